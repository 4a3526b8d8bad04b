/*
 * Checks the decoding of encoded words, of extended parameter values and of attachment file names,
 * all into 16-bit text. Each helper wraps the raw bytes in an input descriptor, gives the decoder
 * a block of a chosen size, and turns the result into UTF-8 so that the tables can hold readable
 * strings. Output lengths are in bytes, two per unit, and leave out the closing zero, though the
 * block must have room for it. Text that can't be decoded as an encoded word mostly comes back raw
 * with success, while a bad extended value is an error.
 */
#include "mime/encoded_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/part_reader.h"
#include "tests/mime/reader_fixture.h"
#include "tests/mime/stream_fixture.h"

namespace mime {
namespace {

using test::Crlf;
using test::MemoryInput;
using test::MemoryOutput;
using test::Utf8Of;

struct Decoded {
    int32_t rc;
    std::string text;
    uint32_t length;
};

// The room is in bytes, so the default of 1024 holds 511 units and the closing zero. The text is
// taken from whatever length the call left behind, so a cut result can be inspected too.
Decoded Decode(const std::string& raw, uint32_t room = 1024) {
    DataDescriptor in = MemoryInput(raw);
    std::vector<uint8_t> block(room);
    DataDescriptor out = MemoryOutput(&block);
    int32_t rc = DecodeEncodedWords(&out, &in);
    return {rc, Utf8Of(block, out.length), out.length};
}

TEST(EncodedWordsTest, DecodesWordsAndKeepsTheRest) {
    // One byte over the limit: 256 decoded bytes leave the word raw, while the row with 255
    // decodes.
    const std::string longWord = "=?UTF-8?Q?" + std::string(256, 'a') + "?=";
    // Blanks are the subtle part. Those after an encoded word are held back, since another word
    // may follow and the gap between two words must vanish. A fold becomes one space and swallows
    // the blanks after it, so "one", blank, fold, tab, blank, "two" keeps two spaces. The literal
    // with \x01 is split because a following c would be read as another hex digit.
    struct Case {
        std::string raw;
        int32_t rc;
        std::string text;
    } cases[] = {
        {"plain text", kMimeOk, "plain text"},
        {"a =?UTF-8?B?w6k=?= b", kMimeOk, "a \xC3\xA9 b"},
        {"=?utf-8?q?caf=C3=A9?= =?UTF-8?B?w6k=?=", kMimeOk, "caf\xC3\xA9\xC3\xA9"},
        {"=?utf-8?q?a?=\r\n =?utf-8?q?b?=", kMimeOk, "ab"},  // a fold between words vanishes
        {"=?utf-8?q?a_b?=", kMimeOk, "a b"},
        {"=?us-ascii?Q?x?=", kMimeOk, "x"},
        {"=?ISO-2022-JP?B?GyRCJCIbKEI=?=", kMimeOk, "=?ISO-2022-JP?B?GyRCJCIbKEI=?="},
        {"=?iso-8859-1?q?caf=E9?=", kMimeOk, "=?iso-8859-1?q?caf=E9?="},
        {"=?utf-8?x?abc?=", kMimeOk, "=?utf-8?x?abc?="},
        {"=?utf-8?b?!!!!?=", kMimeOk, "=?utf-8?b?!!!!?="},
        {"=?utf-8?q?unterminated", kMimeOk, "=?utf-8?q?unterminated"},
        {"=?utf-8?q?=FF?=", kMimeOk, "=?utf-8?q?=FF?="},  // not UTF-8: raw
        {longWord, kMimeOk, longWord},                    // 256 decoded bytes: raw
        {"=?UTF-8?Q?" + std::string(255, 'a') + "?=", kMimeOk, std::string(255, 'a')},
        {"one\r\n two", kMimeOk, "one two"},  // a fold adds one space to the blanks before it
        {"one \r\n\t two", kMimeOk, "one  two"},
        {"a\tb\x01"
         "c",
         kMimeOk, "a bc"},
        {"caf\xE9", kMimeOk, "caf\xC3\xA9"},  // a raw byte becomes the unit of its value
        {"trailing   ", kMimeOk, "trailing   "},
        {"=?utf-8?q?x?=  \t", kMimeOk, "x"},  // blanks held back at the end are dropped
        {"x\r\n", kMimeOk, "x"},
        {"=?utf-8?q?a\r\n b?=", kMimeBadArgument, ""},
        {"", kMimeOk, ""},
    };
    for (const Case& c : cases) {
        Decoded d = Decode(c.raw);
        EXPECT_EQ(d.rc, c.rc) << c.raw;
        // The text of a failed call isn't compared, so the fold inside a word is judged by its
        // status alone.
        if (c.rc == kMimeOk) {
            EXPECT_EQ(d.text, c.text) << c.raw;
        }
    }
}

TEST(EncodedWordsTest, ReportsAnOutputWithoutRoomForTheEnd) {
    // Three units and the closing zero need exactly 8 bytes, yet the reported length is 6.
    Decoded fits = Decode("abc", 8);
    EXPECT_EQ(fits.rc, kMimeOk);
    EXPECT_EQ(fits.length, 6u);
    // Six bytes hold all the text but not the zero, so the status is "full" although nothing is
    // missing from the length.
    Decoded noZero = Decode("abc", 6);
    EXPECT_EQ(noZero.rc, kMimeOutputFull);
    EXPECT_EQ(noZero.length, 6u);
    Decoded cut = Decode("abcdef", 6);
    EXPECT_EQ(cut.rc, kMimeOutputFull);
    EXPECT_EQ(cut.text, "abc");
}

struct Extended {
    int32_t rc;
    std::string text;
    // The value after the call, which may have been changed by it.
    uint32_t charset;
};

// The charset goes both ways: the by-value parameter is lent to the call as its in/out variable
// and then returned. With passCharset false the call gets a null pointer, and the returned charset
// is just the input.
Extended DecodeExtended(const std::string& raw, uint32_t charset, bool passCharset = true) {
    DataDescriptor in = MemoryInput(raw);
    std::vector<uint8_t> block(2048);
    DataDescriptor out = MemoryOutput(&block);
    int32_t rc = DecodeExtendedParamValue(passCharset ? &charset : nullptr, &out, &in);
    return {rc, rc == kMimeOk ? Utf8Of(block, out.length) : "", charset};
}

// A value without a charset prefix relies on the caller's charset and fails when there is no
// pointer to take it from. A recognized name is stored before the rest is checked, so "utf-8'caf",
// which lacks the second quote, fails with the charset already set. After the prefix 765
// characters pass and 766 don't.
TEST(ExtendedValueTest, DecodesCharsetLanguageAndText) {
    struct Case {
        std::string raw;
        uint32_t charsetIn;
        bool pass;
        int32_t rc;
        std::string text;
        uint32_t charsetOut;
    } cases[] = {
        {"utf-8'en'caf%C3%A9.txt", 0, true, kMimeOk, "caf\xC3\xA9.txt", kCharsetUtf8},
        {"US-ASCII''a%20b", 0, true, kMimeOk, "a b", kCharsetUsAscii},
        {"%C3%A9", kCharsetUtf8, true, kMimeOk, "\xC3\xA9", kCharsetUtf8},
        {"%C3%A9", 0, false, kMimeFailed, "", 0},
        {"iso-8859-1''caf%E9", 0, true, kMimeFailed, "", 0},
        {"utf-8'caf", 0, true, kMimeFailed, "", kCharsetUtf8},
        {"a-very-long-charset''x", 0, true, kMimeFailed, "", 0},
        {"utf-8''" + std::string(765, 'a'), 0, true, kMimeOk, std::string(765, 'a'), kCharsetUtf8},
        {"utf-8''" + std::string(766, 'a'), 0, true, kMimeBadArgument, "", kCharsetUtf8},
    };
    for (const Case& c : cases) {
        Extended e = DecodeExtended(c.raw, c.charsetIn, c.pass);
        EXPECT_EQ(e.rc, c.rc) << c.raw;
        EXPECT_EQ(e.text, c.text) << c.raw;
        if (c.pass) {
            EXPECT_EQ(e.charset, c.charsetOut) << c.raw;
        }
    }
}

struct Name {
    int32_t rc;
    std::string text;
};

// Builds a whole part, since the function looks for the header itself: the first line break ends
// the field and the second makes the empty line before the body.
Name FileName(const std::string& header, uint32_t room = 4096) {
    std::string part = Crlf(header + "\n\nbody\n");
    DataDescriptor in = MemoryInput(part);
    std::vector<uint8_t> block(room);
    DataDescriptor out = MemoryOutput(&block);
    // The name is read back from the start of the block, so it has to be written there.
    out.offset = 0;
    int32_t rc = GetAttachmentFileName(&out, &in);
    return {rc, Utf8Of(block, out.length)};
}

// A disposition file name beats the Content-Type name, which serves only as a fallback. Numbered
// sections join from 0 up to the first gap: with 0, 1 and 3 present the result is "ab". An empty
// file name counts as not found.
TEST(FileNameTest, ChoosesAndJoinsTheSources) {
    const std::string longName(600, 'n');
    struct Case {
        std::string header;
        int32_t rc;
        std::string name;
    } cases[] = {
        {"Content-Disposition: attachment; filename=\"a b.txt\"", kMimeOk, "a b.txt"},
        {"Content-Disposition: attachment; filename=\"=?utf-8?b?w6k=?=.txt\"", kMimeOk,
         "\xC3\xA9.txt"},
        {"Content-Disposition: attachment; filename*=utf-8''%C3%A9.txt", kMimeOk, "\xC3\xA9.txt"},
        // Two extended sections make one value: the character split between them comes out whole.
        {"Content-Disposition: attachment;\n filename*0*=utf-8''%C3;\n filename*1*=%A9.txt",
         kMimeOk, "\xC3\xA9.txt"},
        // A plain section between extended ones; the first section's charset serves the rest.
        {"Content-Disposition: attachment; filename*0*=utf-8''%C3%A9; filename*1=-x-;"
         " filename*2*=%C3%A9",
         kMimeOk, "\xC3\xA9-x-\xC3\xA9"},
        {"Content-Disposition: attachment; filename*0=\"a\"; filename*1=\"b\"; filename*3=\"d\"",
         kMimeOk, "ab"},
        {"Content-Type: image/png; name=\"pic.png\"\nContent-Disposition: attachment", kMimeOk,
         "pic.png"},
        {"Content-Type: image/png; name=\"pic.png\"\nContent-Disposition: attachment;"
         " filename=\"file.png\"",
         kMimeOk, "file.png"},
        {"Content-Disposition: attachment; filename*0*=iso-8859-1''caf%E9", kMimeFailed, ""},
        {"Content-Disposition: attachment", kMimeFieldNotFound, ""},
        {"Content-Disposition: attachment; filename=\"\"", kMimeFieldNotFound, ""},
        {"Content-Disposition: attachment; filename=\"" + longName + "\"", kMimeOk, longName},
    };
    for (const Case& c : cases) {
        Name n = FileName(c.header);
        EXPECT_EQ(n.rc, c.rc) << c.header;
        EXPECT_EQ(n.text, c.name) << c.header;
    }
    // "abc" and its zero fill the 8 bytes exactly, so it is the second section that overflows: the
    // joined name needs 14.
    Name small = FileName(
        "Content-Disposition: attachment; filename*0*=utf-8''abc;"
        " filename*1*=def",
        8);
    EXPECT_EQ(small.rc, kMimeOutputFull);
    Name plainSmall = FileName("Content-Disposition: attachment; filename=abcdef", 8);
    EXPECT_EQ(plainSmall.rc, kMimeOutputFull);
}

TEST(FileNameTest, LongDispositionIsStillAnAttachment) {
    std::string sections;
    // Only section 0 carries the charset prefix. Twelve sections of 60 characters make a field
    // value of over 900 characters and a name of 720.
    for (int k = 0; k < 12; ++k)
        sections += ";\n filename*" + std::to_string(k) + "*=" + (k == 0 ? "utf-8''" : "") +
                    std::string(60, 'x');
    std::string part =
        Crlf("Content-Type: application/octet-stream\nContent-Disposition: attachment" + sections +
             "\n\nbody\n");
    DataDescriptor in = MemoryInput(part);
    // The disposition type stands at the very front, so the length of the parameters after it must
    // not hide it.
    EXPECT_EQ(IsAttachmentPart(&in), 1);
    std::vector<uint8_t> block(4096);
    DataDescriptor out = MemoryOutput(&block);
    ASSERT_EQ(GetAttachmentFileName(&out, &in), kMimeOk);
    EXPECT_EQ(Utf8Of(block, out.length), std::string(720, 'x'));
}

}  // namespace
}  // namespace mime
