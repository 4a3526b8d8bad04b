/*
 * Checks how a 16-bit header value is written from a given column: as plain ASCII where possible,
 * else as base64 UTF-8 encoded words, folded onto lines that begin with a tab. Short values are
 * compared character for character together with the column reached. Long ones are checked by rule
 * and by decoding them back, so their exact cutting points stay free. Text that can't be encoded
 * and blocks that are too small must give -1.
 */
#include "mime/header_encoder.h"

#include <gtest/gtest.h>

#include "tests/mime/writer_fixture.h"

namespace mime {
namespace {

using test::DecodeWords;
using test::EncodeValue;
using test::FoldingProblems;

struct ExactCase {
    const char* what;
    std::u16string value;
    // Where the value starts on its line, such as 9 after "Subject: ".
    uint32_t column;
    bool quote;
    std::string expected;
    // Counted on the last line written, with the tab as one column: after a fold, tab, space and
    // ten letters give 12.
    uint32_t endColumn;
};

TEST(EncodeHeaderValue, WritesExactText) {
    // With no space to fold at, the line may run long: 9 + 200 = 209.
    const std::u16string longWord(200, u'x');
    const ExactCase cases[] = {
        {"plain ASCII as it is", u"Hello there", 9, false, "Hello there", 20},
        {"empty value", u"", 9, false, "", 9},
        {"ASCII without spaces stays on one line", longWord, 9, false, std::string(200, 'x'), 209},
        {"folds at the first space far enough on",
         u"aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffffffffff gggggggggg", 20, false,
         "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffffffffff\r\n\t gggggggggg", 12},
        {"a line break takes the encoded form", u"a\r\nb", 9, false, "=?UTF-8?B?YQ0KYg==?=", 29},
        {"quote flag escapes quotes and backslashes", u"say \"hi\" \\o/", 0, true,
         "say \\\"hi\\\" \\\\o/", 15},
        {"a start at column 76 folds first", u"abc", 76, false, "\r\n\tabc", 4},
        {"accented text as one word", u"caf\u00e9", 9, false, "=?UTF-8?B?Y2Fmw6k=?=", 29},
        {"column 55 starts the word on a folded line", u"\u65e5\u672c", 55, false,
         "\r\n\t=?UTF-8?B?5pel5pys?=", 21},
    };
    for (const ExactCase& c : cases) {
        const test::Encoded e = EncodeValue(c.value, c.column, c.quote);
        EXPECT_EQ(e.rc, 1) << c.what;
        EXPECT_EQ(e.text, c.expected) << c.what;
        EXPECT_EQ(e.column, c.endColumn) << c.what;
    }
}

struct FoldCase {
    const char* what;
    std::u16string value;
    uint32_t column;
};

// Every long non-ASCII value: whole characters per word, words of at most 75
// characters, lines of at most 76, continuation lines begin with a tab, and
// the reader gets the value back.
TEST(EncodeHeaderValue, FoldsEncodedWordsWithinLimits) {
    // Japanese and Chinese characters take three UTF-8 bytes, accented ones two. A 75-character
    // word has room for 60 base64 characters, or 45 bytes, so the 108 Japanese characters need at
    // least eight words, and the mixed texts shift where a character may be cut.
    std::u16string japanese, chinese, accented, mixed;
    for (int i = 0; i < 12; ++i)
        japanese += u"\u65e5\u672c\u8a9e\u306e\u4ef6\u540d\u3067\u3059\u3002";
    for (int i = 0; i < 15; ++i)
        chinese += u"\u4e2d\u6587\u90ae\u4ef6\u4e3b\u9898\u6d4b\u8bd5";
    for (int i = 0; i < 20; ++i)
        accented += u"\u00e9t\u00e9 \u00e0 Z\u00fcrich ";
    for (int i = 0; i < 10; ++i)
        mixed += u"Re: \u4f1a\u8b70 agenda \u00fc ";
    const FoldCase cases[] = {
        {"Japanese after Subject", japanese, 9},
        {"Chinese after Subject", chinese, 9},
        {"accented after Subject", accented, 9},
        {"mixed scripts", mixed, 9},
        {"Japanese from column 0", japanese, 0},
        {"Japanese from column 60", japanese, 60},
        {"Japanese from column 75", japanese, 75},
        {"one CJK character at column 70", u"\u65e5", 70},
    };
    for (const FoldCase& c : cases) {
        const test::Encoded e = EncodeValue(c.value, c.column);
        ASSERT_EQ(e.rc, 1) << c.what;
        // The starting column is passed on because the first line is already partly used. An empty
        // string means no problem was found.
        EXPECT_EQ(FoldingProblems(e.text, c.column), "") << c.what << ":\n" << e.text;
        EXPECT_EQ(DecodeWords(e.text), c.value) << c.what;
        // Without this, a value copied out unencoded could go unnoticed.
        EXPECT_NE(e.text.find("=?UTF-8?B?"), std::string::npos) << c.what;
    }
}

TEST(EncodeHeaderValue, RefusesWhatItCannotWrite) {
    // Characters above U+FFFF are not part of the program's 16-bit text.
    EXPECT_EQ(EncodeValue(u"a\U0001F600b", 9).rc, -1);
    EXPECT_EQ(EncodeValue(u"\xd800x", 9).rc, -1);
    // A block that fills up.
    EXPECT_EQ(EncodeValue(u"Hello there", 0, false, 5).rc, -1);
    // The encoded word takes 20 characters, far more than the 8 available.
    EXPECT_EQ(EncodeValue(u"\u65e5\u672c", 0, false, 8).rc, -1);
}

}  // namespace
}  // namespace mime
