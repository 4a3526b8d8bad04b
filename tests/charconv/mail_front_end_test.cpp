// ConvertText and ConvertCharset over memory, counting and file descriptors.
#include "charconv/mail_front_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/charconv/front_fixture.h"
#include "tests/mime/stream_fixture.h"

namespace charconv {
namespace {

using test::kAmple;
using test::Le;
using test::RunFront;

struct Case {
    const char* what;
    uint32_t from;
    uint32_t to;
    std::string input;
    uint32_t capacity;
    int32_t rc;
    uint32_t length;
    std::string bytes;
};

const std::string kNone;

std::string Repeat(const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

// Every case runs into a block filled with 0xAA behind a guard area. When the text leaves room,
// a NUL of the target's unit size must follow it; nothing may be written past the capacity.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // UTF-8, both ways.
        {"utf8 to ucs2", 2, 1, "h\xC3\xA9llo \xE6\x97\xA5", kAmple, 1, 14,
         Le(u"h\u00e9llo \u65e5")},
        {"ucs2 to utf8", 1, 2, Le(u"h\u00e9llo \u65e5"), kAmple, 1, 10,
         "h\xC3\xA9llo \xE6\x97\xA5"},
        {"utf8 four-byte char", 2, 1, "a\xF0\x9F\x98\x80", kAmple, -21, 2, Le(u"a")},
        {"utf8 bad byte", 2, 1,
         "a\xFF"
         "b",
         kAmple, -21, 2, Le(u"a")},
        {"utf8 truncated", 2, 1, "ab\xE6\x97", kAmple, -21, 4, Le(u"ab")},
        {"ucs2 surrogate to utf8", 1, 2, Le(u"a\xD83D\xDE00"), kAmple, -21, 1, "a"},
        // Modified UTF-7 of mailbox names.
        {"utf7 ampersand", 1, 6, Le(u"a&b&"), kAmple, 1, 6, "a&-b&-"},
        {"utf7 e-acute", 1, 6, Le(u"a\u00e9b"), kAmple, 1, 7, "a&AOk-b"},
        {"utf7 runs", 1, 6, Le(u"\u00e9x\u00e9\u00e9"), kAmple, 1, 14, "&AOk-x&AOkA6Q-"},
        {"utf7 run at end", 1, 6, Le(u"Mail\u65e5\u672c"), kAmple, 1, 12, "Mail&ZeVnLA-"},
        {"utf7 tab and del", 1, 6, Le(u"\t\x7f"), kAmple, 1, 8, "&AAkAfw-"},
        // The whole name is checked before anything is written.
        {"utf7 surrogate pair", 1, 6, Le(u"a\xD83D\xDE00"), kAmple, -21, 0, kNone},
        {"utf7 name of 256 units", 1, 6, Le(std::u16string(256, u'a')), kAmple, 1, 256,
         std::string(256, 'a')},
        {"utf7 name of 257 units", 1, 6, Le(std::u16string(257, u'a')), kAmple, -1, 0, kNone},
        {"utf7 decode", 6, 1, "a&AOk-b", kAmple, 1, 6, Le(u"a\u00e9b")},
        {"utf7 decode ampersand", 6, 1, "&-&-x", kAmple, 1, 6, Le(u"&&x")},
        {"utf7 decode runs", 6, 1, "&AOk-x&AOkA6Q-", kAmple, 1, 8, Le(u"\u00e9x\u00e9\u00e9")},
        {"utf7 decode raw byte", 6, 1, "\xE9", kAmple, 1, 2, Le(u"\u00e9")},
        {"utf7 decode no hyphen", 6, 1, "a&AOk", kAmple, -1, 0, kNone},
        {"utf7 decode lone ampersand", 6, 1, "a&", kAmple, -1, 0, kNone},
        {"utf7 decode odd run", 6, 1, "&AAAA-", kAmple, -1, 0, kNone},
        {"utf7 decode bad base64", 6, 1, "&A/k-", kAmple, -21, 0, kNone},
        {"utf7 decode one char run", 6, 1, "&A-", kAmple, -21, 0, kNone},
        {"utf7 decode surrogate pair", 6, 1, "&2D3eAA-", kAmple, -21, 0, kNone},
        {"utf7 decode nul run ends text", 6, 1, "a&AAA-b", kAmple, 1, 2, Le(u"a")},
        // "AEEAQQBB" is the base64 of three units U+0041; 85 of them and "AEE" make 512 bytes.
        {"utf7 decode run of 512 bytes", 6, 1, "&" + Repeat("AEEAQQBB", 85) + "AEE-", kAmple, 1,
         512, Le(std::u16string(256, u'A'))},
        {"utf7 decode run over 512 bytes", 6, 1, "&" + Repeat("AEEAQQBB", 85) + "AEEAQQ-", kAmple,
         -1, 0, kNone},
        // US-ASCII and ISO-8859-1, both ways.
        {"ascii to ucs2", 11, 1, "abc", kAmple, 1, 6, Le(u"abc")},
        {"ascii high byte", 11, 1, "a\x80", kAmple, -21, 2, Le(u"a")},
        {"ucs2 to ascii", 1, 11, Le(u"abc"), kAmple, 1, 3, "abc"},
        {"ucs2 to ascii unmappable", 1, 11, Le(u"a\u00e9"), kAmple, -21, 1, "a"},
        {"latin1 to ucs2", 12, 1, "\xE9\xFF", kAmple, 1, 4, Le(u"\u00e9\u00ff")},
        {"ucs2 to latin1", 1, 12, Le(u"\u00e9\u00ff"), kAmple, 1, 2, "\xE9\xFF"},
        {"ucs2 to latin1 unmappable", 1, 12, Le(u"\u0100"), kAmple, -21, 0, kNone},
        {"ucs2 to iso-8859-2", 1, 13, Le(u"a"), kAmple, -2, 0, kNone},
        {"ucs2 to iso-8859-5", 1, 16, Le(u"a"), kAmple, -2, 0, kNone},
        {"ucs2 to iso-8859-9", 1, 20, Le(u"a"), kAmple, -2, 0, kNone},
        {"ucs2 to iso-8859-10", 1, 21, Le(u"a"), kAmple, -2, 0, kNone},
        {"ucs2 to windows-1251", 1, 23, Le(u"a"), kAmple, -2, 0, kNone},
        {"ucs2 to windows-1252", 1, 24, Le(u"a"), kAmple, -2, 0, kNone},
        // Source-only single-byte charsets.
        {"iso-8859-2", 13, 1, "\xA1", kAmple, 1, 2, Le(u"\u0104")},
        {"iso-8859-3", 14, 1, "\xA1", kAmple, 1, 2, Le(u"\u0126")},
        {"iso-8859-4", 15, 1, "\xA1", kAmple, 1, 2, Le(u"\u0104")},
        {"iso-8859-5", 16, 1, "\xA1", kAmple, 1, 2, Le(u"\u0401")},
        {"iso-8859-6", 17, 1, "\xAC", kAmple, 1, 2, Le(u"\u060c")},
        {"iso-8859-7", 18, 1, "\xA1", kAmple, 1, 2, Le(u"\u2018")},
        {"iso-8859-8", 19, 1, "\xE0", kAmple, 1, 2, Le(u"\u05d0")},
        {"iso-8859-9", 20, 1, "\xD0", kAmple, 1, 2, Le(u"\u011e")},
        {"iso-8859-10", 21, 1, "\xA1", kAmple, 1, 2, Le(u"\u0104")},
        {"windows-1251", 23, 1, "\xC0", kAmple, 1, 2, Le(u"\u0410")},
        {"windows-1252", 24, 1, "\x80", kAmple, 1, 2, Le(u"\u20ac")},
        {"windows-1252 unmapped", 24, 1, "\x81", kAmple, -21, 0, kNone},
        {"iso-8859-6 unmapped", 17, 1, "\xA1", kAmple, -21, 0, kNone},
        // Japanese, both ways; Korean and Chinese to the program's text.
        {"shift_jis to ucs2", 8, 1, "a\x93\xFA\x96\x7B\xB1", kAmple, 1, 8,
         Le(u"a\u65e5\u672c\uff71")},
        {"shift_jis id 35", 35, 1, "\x93\xFA", kAmple, 1, 2, Le(u"\u65e5")},
        {"ucs2 to shift_jis", 1, 8, Le(u"a\u65e5\u672c\uff71"), kAmple, 1, 6,
         "a\x93\xFA\x96\x7B\xB1"},
        {"shift_jis bad byte", 8, 1, "a\x80", kAmple, -21, 2, Le(u"a")},
        {"shift_jis lone lead", 8, 1, "a\x93", kAmple, -21, 2, Le(u"a")},
        {"ucs2 to shift_jis unmappable", 1, 8, Le(u"\u00e9"), kAmple, -21, 0, kNone},
        {"iso-2022-jp to ucs2", 7, 1, "a\x1B$BF|K\\\x1B(B", kAmple, 1, 6, Le(u"a\u65e5\u672c")},
        {"ucs2 to iso-2022-jp", 1, 7, Le(u"a\u65e5\u672c"), kAmple, 1, 11, "a\x1B$BF|K\\\x1B(B"},
        {"iso-2022-jp return does not fit", 1, 7, Le(u"\u65e5"), 6, -22, 0, kNone},
        {"iso-2022-jp exact room", 1, 7, Le(u"\u65e5"), 8, 1, 8, "\x1B$BF|\x1B(B"},
        {"iso-2022-jp truncated escape", 7, 1, "a\x1B$", kAmple, -21, 2, Le(u"a")},
        {"euc-kr id 30", 30, 1, "a\xC7\xD1", kAmple, 1, 4, Le(u"a\ud55c")},
        {"euc-kr id 31", 31, 1, "\xC7\xD1", kAmple, 1, 2, Le(u"\ud55c")},
        {"euc-kr bad byte", 30, 1, "\xFF", kAmple, -21, 0, kNone},
        {"gb 18030", 33, 1, "\xD6\xD0\x81\x30\x81\x30", kAmple, 1, 4, Le(u"\u4e2d\u0080")},
        {"gb truncated", 33, 1, "\xD6", kAmple, -21, 0, kNone},
        {"big5", 34, 1, "\xA4\xA4", kAmple, 1, 2, Le(u"\u4e2d")},
        {"big5 bad byte", 34, 1, "\x80", kAmple, -21, 0, kNone},
        {"ucs2 to euc-kr", 1, 30, Le(u"a"), kAmple, -2, 0, kNone},
        {"ucs2 to euc-kr 31", 1, 31, Le(u"a"), kAmple, -2, 0, kNone},
        {"ucs2 to gb", 1, 33, Le(u"a"), kAmple, -2, 0, kNone},
        {"ucs2 to big5", 1, 34, Le(u"a"), kAmple, -2, 0, kNone},
        {"ucs2 to shift_jis 35", 1, 35, Le(u"a"), kAmple, -2, 0, kNone},
        // Unsupported pairs.
        {"ucs2 to ucs2", 1, 1, Le(u"a"), kAmple, -2, 0, kNone},
        {"utf8 to utf8", 2, 2, "a", kAmple, -2, 0, kNone},
        {"utf8 to latin1", 2, 12, "a", kAmple, -2, 0, kNone},
        {"id 0", 0, 1, "a", kAmple, -2, 0, kNone},
        {"id 3", 3, 1, "a", kAmple, -2, 0, kNone},
        {"id 22", 22, 1, "a", kAmple, -2, 0, kNone},
        {"id 36", 36, 1, "a", kAmple, -2, 0, kNone},
        {"ucs2 to unknown id", 1, 99, Le(u"a"), kAmple, -2, 0, kNone},
        // Sizes: the counted size is enough, the NUL follows only when it fits.
        {"exact room", 2, 1, "abcd", 8, 1, 8, Le(u"abcd")},
        {"room for the nul", 2, 1, "abcd", 10, 1, 8, Le(u"abcd")},
        {"odd room", 2, 1, "abcd", 9, 1, 8, Le(u"abcd")},
        {"room too small", 2, 1, "abcd", 5, -22, 4, Le(u"ab")},
        {"no room", 2, 1, "abcd", 0, -22, 0, kNone},
        {"utf8 char does not fit", 1, 2, Le(u"a\u00e9"), 2, -22, 1, "a"},
        {"utf7 exact room", 1, 6, Le(u"a\u00e9"), 6, 1, 6, "a&AOk-"},
        {"utf7 room too small", 1, 6, Le(u"a\u00e9b"), 6, -22, 6, "a&AOk-"},
        // A short output counts only what was written whole: no half "&-" or run.
        {"utf7 ampersand does not fit", 1, 6, Le(u"a&"), 2, -22, 1, "a"},
        {"utf7 run does not fit", 1, 6, Le(u"a\u00e9"), 4, -22, 1, "a"},
        {"utf7 decode exact room", 6, 1, "ab&AOk-", 6, 1, 6, Le(u"ab\u00e9")},
        {"utf7 decode run does not fit", 6, 1, "ab&AOkA6Q-", 6, -22, 6, Le(u"ab\u00e9")},
        {"utf7 decode byte does not fit", 6, 1, "abc", 4, -22, 4, Le(u"ab")},
        // The text ends at its length or at its first NUL.
        {"empty utf8", 2, 1, "", kAmple, 1, 0, kNone},
        {"empty ucs2", 1, 2, "", kAmple, 1, 0, kNone},
        {"empty utf7", 6, 1, "", kAmple, 1, 0, kNone},
        {"nul in utf8", 2, 1, std::string("ab\0cd", 5), kAmple, 1, 4, Le(u"ab")},
        {"nul unit in ucs2", 1, 2, Le(std::u16string(u"ab\0cd", 5)), kAmple, 1, 2, "ab"},
        {"nul in utf7", 6, 1, std::string("a\0&", 3), kAmple, 1, 2, Le(u"a")},
        {"odd ucs2 length", 1, 2, "abc", kAmple, -21, 0, kNone},
        {"odd ucs2 length to utf7", 1, 6, "abc", kAmple, -21, 0, kNone},
    };
    return cases;
}

TEST(ConvertText, TableOfPairsAndEdges) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const test::FrontRun run = RunFront(c.from, c.to, c.input, c.capacity);
        EXPECT_EQ(run.rc, c.rc);
        EXPECT_EQ(run.length, c.length);
        EXPECT_TRUE(run.guardIntact);
        if (c.rc == 1 || c.rc == -21 || c.rc == -22) {
            EXPECT_EQ(run.bytes, c.bytes);
        }
        if (c.rc == 1 || (c.rc == -21 && c.length > 0)) {
            // The NUL of the target's unit follows the text when there is room for it.
            const size_t unit = c.to == 1 ? 2 : 1;
            if (run.after.size() >= unit) {
                EXPECT_EQ(run.after.substr(0, unit), std::string(unit, '\0'));
            } else {
                EXPECT_EQ(run.after, std::string(run.after.size(), '\xAA'));
            }
        }
    }
}

// A counting output reports exactly what the writing run writes, so a caller that sizes a
// block with a first call can repeat the call into a block of that size. A text that stops at
// a character it can't convert counts its readable prefix, and a block of that size receives
// the prefix whole with -21; a block a byte short of it is full (-22).
TEST(ConvertText, CountThenExactBlock) {
    for (const Case& c : Cases()) {
        if ((c.rc != 1 && c.rc != -21) || c.length == 0)
            continue;
        SCOPED_TRACE(c.what);
        const test::FrontRun count = test::CountFront(c.from, c.to, c.input);
        ASSERT_EQ(count.rc, c.rc);
        EXPECT_EQ(count.length, c.length);
        const test::FrontRun exact = RunFront(c.from, c.to, c.input, count.length);
        EXPECT_EQ(exact.rc, c.rc);
        EXPECT_EQ(exact.bytes, c.bytes);
        EXPECT_TRUE(exact.guardIntact);
        if (c.rc == -21) {
            const test::FrontRun shorter = RunFront(c.from, c.to, c.input, count.length - 1);
            EXPECT_EQ(shorter.rc, -22);
            EXPECT_LT(shorter.length, c.length);
            EXPECT_EQ(shorter.bytes, c.bytes.substr(0, shorter.length));
        }
    }
}

// A character that can't be converted ends the text, wherever it stands: the output holds the
// text before it (its length is that text's), then a NUL, and the result is -21; with room for
// less than that text it is -22. Prefixes run over the 16-byte blocks of the ASCII path and
// mix one-, two- and three-byte characters.
TEST(ConvertText, ReadablePrefixBeforeABadCharacter) {
    struct Piece {
        char16_t unit;
        const char* utf8;
    };
    const Piece ascii[] = {{u'a', "a"}, {u'b', "b"}, {u' ', " "}};
    const Piece mixed[] = {{u'a', "a"}, {u'\u00e9', "\xC3\xA9"}, {u'\u65e5', "\xE6\x97\xA5"}};
    struct Kind {
        const char* what;
        uint32_t from;
        uint32_t to;
        const Piece* pieces;
        std::string bad;  // in the source's form; a tail follows it
    };
    const Kind kinds[] = {
        {"utf8 emoji", 2, 1, ascii, "\xF0\x9F\x98\x80"},
        {"utf8 0xFF", 2, 1, ascii, "\xFF"},
        {"utf8 lone continuation", 2, 1, mixed, "\x80"},
        {"utf8 overlong", 2, 1, mixed, "\xC0\x80"},
        {"utf8 encoded surrogate", 2, 1, mixed, "\xED\xA0\x80"},
        {"utf8 cut sequence", 2, 1, mixed, "\xE6\x97"},
        {"utf8 emoji after mixed", 2, 1, mixed, "\xF0\x9F\x98\x80"},
        {"ucs2 lone surrogate to utf8", 1, 2, mixed, Le(u"\xDC00")},
        {"ucs2 pair to utf8", 1, 2, mixed, Le(u"\xD83D\xDE00")},
        {"ucs2 to ascii", 1, 11, ascii, Le(u"\u00e9")},
        {"shift_jis bad byte", 8, 1, ascii, "\x80"},
    };
    for (const Kind& k : kinds) {
        for (uint32_t n = 0; n <= 40; ++n) {
            SCOPED_TRACE(std::string(k.what) + " after " + std::to_string(n));
            std::u16string prefix;
            std::string prefix8;
            for (uint32_t i = 0; i < n; ++i) {
                const Piece& p = k.pieces[i % 3];
                prefix += p.unit;
                prefix8 += p.utf8;
            }
            const bool decoding = k.to == 1;
            const std::string input =
                (decoding ? prefix8 : Le(prefix)) + k.bad + (decoding ? "tail" : Le(u"tail"));
            const std::string expected = decoding ? Le(prefix) : prefix8;
            const uint32_t unit = decoding ? 2 : 1;

            const test::FrontRun run = RunFront(k.from, k.to, input);
            EXPECT_EQ(run.rc, -21);
            ASSERT_EQ(run.length, expected.size());
            EXPECT_EQ(run.bytes, expected);
            EXPECT_EQ(run.after.substr(0, unit), std::string(unit, '\0'));
            const test::FrontRun count = test::CountFront(k.from, k.to, input);
            EXPECT_EQ(count.rc, -21);
            EXPECT_EQ(count.length, expected.size());

            const uint32_t size = static_cast<uint32_t>(expected.size());
            const test::FrontRun exact = RunFront(k.from, k.to, input, size);
            EXPECT_EQ(exact.rc, -21);
            EXPECT_EQ(exact.bytes, expected);
            EXPECT_TRUE(exact.guardIntact);
            if (size > 0) {
                const test::FrontRun shorter = RunFront(k.from, k.to, input, size - 1);
                EXPECT_EQ(shorter.rc, -22);
                EXPECT_EQ(shorter.bytes, expected.substr(0, shorter.length));
                EXPECT_GE(shorter.length + 3 * unit, size);
                EXPECT_TRUE(shorter.guardIntact);
            }
        }
    }
    // The second pass starts from the charset's initial state, not from where the first pass
    // stopped inside a two-byte set.
    const test::FrontRun jis = RunFront(7, 1, "ab\x1B$BF|K\\\x80\x1B(B");
    EXPECT_EQ(jis.rc, -21);
    EXPECT_EQ(jis.bytes, Le(u"ab\u65e5\u672c"));
}

// The same cases with a file on either side give the same code, length and bytes.
TEST(ConvertTextFiles, TableThroughFiles) {
    int index = 0;
    for (const Case& c : Cases()) {
        if (c.capacity != kAmple || c.input.empty())
            continue;  // an empty file is unreadable
        SCOPED_TRACE(c.what);
        const std::string inPath = mime::test::DevicePath("in" + std::to_string(index));
        const std::string outPath = mime::test::DevicePath("out" + std::to_string(index));
        ++index;
        mime::test::WriteHostFile(inPath, c.input);

        mime::DataDescriptor fileIn = mime::test::FileInput(inPath);
        fileIn.charset = c.from;
        std::vector<char16_t> block(4096);
        mime::DataDescriptor memoryOut{};
        memoryOut.kind = mime::kDataMemory;
        memoryOut.charset = c.to;
        memoryOut.capacity = 8192;
        memoryOut.data = block.data();
        EXPECT_EQ(ConvertText(&memoryOut, &fileIn), c.rc);
        EXPECT_EQ(memoryOut.length, c.length);
        if (c.rc == 1 || c.rc == -21) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data()), memoryOut.length),
                      c.bytes);
        }

        mime::DataDescriptor memoryIn = test::MemoryText(c.input, c.from);
        mime::DataDescriptor fileOut = mime::test::FileOutput(outPath);
        fileOut.charset = c.to;
        EXPECT_EQ(ConvertText(&fileOut, &memoryIn), c.rc);
        EXPECT_EQ(fileOut.length, c.length);
        if (c.rc == 1 || (c.rc == -21 && c.length > 0)) {
            EXPECT_EQ(mime::test::ReadHostFile(outPath), c.bytes);
        }
    }
}

TEST(ConvertText, CountingRunReportsItsOwnFailures) {
    // A counting run has no output buffer: a character error is still -21, the size needed up
    // to the bad character stays reported.
    test::FrontRun run = test::CountFront(2, 1, "ab\xFF");
    EXPECT_EQ(run.rc, -21);
    EXPECT_EQ(run.length, 4u);
    run = test::CountFront(1, 16, Le(u"a"));
    EXPECT_EQ(run.rc, -2);
    EXPECT_EQ(run.length, 0u);
    run = test::CountFront(6, 1, "&AOk");
    EXPECT_EQ(run.rc, -1);
}

TEST(ConvertText, MissingDescriptorsAndBadInputs) {
    mime::DataDescriptor out{};
    out.charset = 1;
    const std::string text = "abc";
    mime::DataDescriptor in = test::MemoryText(text, 2);
    EXPECT_EQ(ConvertText(&out, nullptr), -9);
    EXPECT_EQ(ConvertText(nullptr, &in), -10);
    EXPECT_EQ(ConvertText(nullptr, nullptr), -9);

    mime::DataDescriptor noBlock = in;
    noBlock.data = nullptr;
    EXPECT_EQ(ConvertText(&out, &noBlock), -1);
    mime::DataDescriptor noData = in;
    noData.kind = 0;
    EXPECT_EQ(ConvertText(&out, &noData), -1);
    noData.kind = 5;
    EXPECT_EQ(ConvertText(&out, &noData), -1);
}

TEST(ConvertText, MemoryInputIsBoundedByItsLengthAndOffset) {
    // No NUL anywhere after the text: only the length may end it.
    const std::string block = "xxabcdefgh";
    mime::DataDescriptor in = test::MemoryText(block, 2);
    in.offset = 2;
    in.length = 3;
    std::vector<char16_t> out(16, 0x7777);
    mime::DataDescriptor o{};
    o.kind = mime::kDataMemory;
    o.charset = 1;
    o.capacity = 32;
    o.data = out.data();
    ASSERT_EQ(ConvertText(&o, &in), 1);
    EXPECT_EQ(o.length, 6u);
    EXPECT_EQ(std::u16string(out.data(), 4), std::u16string(u"abc\0", 4));
}

TEST(ConvertText, OutputAtAnOffsetAndOddAddresses) {
    // 16-bit text read from and written to odd addresses arrives intact.
    std::string block = "?" + Le(u"\u00e9t\u00e9");
    mime::DataDescriptor in = test::MemoryText(block, 1);
    in.offset = 1;
    in.length = 6;
    std::vector<uint8_t> out(16, 0xAA);
    mime::DataDescriptor o{};
    o.kind = mime::kDataMemory;
    o.charset = 2;
    o.offset = 3;
    o.capacity = 8;
    o.data = out.data();
    ASSERT_EQ(ConvertText(&o, &in), 1);
    EXPECT_EQ(o.length, 5u);
    EXPECT_EQ(std::string(out.begin() + 3, out.begin() + 9), std::string("\xC3\xA9t\xC3\xA9\0", 6));

    const std::string utf8 = "\xC3\xA9t";
    mime::DataDescriptor in8 = test::MemoryText(utf8, 2);
    mime::DataDescriptor o16 = o;
    o16.charset = 1;
    o16.offset = 1;
    o16.capacity = 4;  // exactly the text: no NUL
    std::fill(out.begin(), out.end(), 0xAA);
    ASSERT_EQ(ConvertText(&o16, &in8), 1);
    EXPECT_EQ(o16.length, 4u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "\xAA" + Le(u"\u00e9t") + "\xAA");

    // The aligned copy is sized by what the text needs, not by the capacity, so a huge
    // capacity at an odd address neither wraps the copy's size nor asks for that much memory.
    o16.capacity = 0xFFFFFFFFu;
    std::fill(out.begin(), out.end(), 0xAA);
    ASSERT_EQ(ConvertText(&o16, &in8), 1);
    EXPECT_EQ(o16.length, 4u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 8),
              "\xAA" + Le(u"\u00e9t") + std::string("\0\0", 2) + "\xAA");
}

TEST(ConvertCharset, ReportsConsumedAndUsesTheCallersContext) {
    const std::string text = "ab\xC3\xA9";
    mime::DataDescriptor in = test::MemoryText(text, 2);
    std::vector<char16_t> out(8);
    mime::DataDescriptor o{};
    o.kind = mime::kDataMemory;
    o.charset = 1;
    o.capacity = 16;
    o.data = out.data();
    ConversionContext context;
    uint32_t consumed = 99;
    ASSERT_EQ(ConvertCharset(&consumed, &o, &in, &context), 1);
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(ConvertCharsetAlt(nullptr, &o, &in, nullptr), 1);
    EXPECT_EQ(o.length, 6u);
}

// "a" passes through every supported pair; each source-only id is refused as a target with the
// output length cleared.
TEST(ConvertText, SupportedPairs) {
    for (uint32_t id : {2u, 6u, 7u, 8u, 11u, 12u}) {
        EXPECT_EQ(RunFront(1, id, Le(u"a")).bytes, "a") << id;
        EXPECT_EQ(RunFront(id, 1, "a").bytes, Le(u"a")) << id;
    }
    for (uint32_t id :
         {13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 21u, 23u, 24u, 30u, 31u, 33u, 34u, 35u}) {
        const test::FrontRun to = RunFront(id, 1, "a");
        EXPECT_EQ(to.rc, 1) << id;
        EXPECT_EQ(to.bytes, Le(u"a")) << id;
        const test::FrontRun from = RunFront(1, id, Le(u"a"));
        EXPECT_EQ(from.rc, -2) << id;
        EXPECT_EQ(from.length, 0u) << id;
    }
}

TEST(SmallHelpers, ExtendTheLowByte) {
    EXPECT_EQ(SignExtendByte(0x7F), 127);
    EXPECT_EQ(SignExtendByte(0x80), -128);
    EXPECT_EQ(SignExtendByte(0x12FF), -1);
    EXPECT_EQ(ZeroExtendByte(0x12FF), 0xFFu);
    EXPECT_EQ(ZeroExtendByte(0x80), 0x80u);
    EXPECT_EQ(ReturnOne(7, 9), 1);
}

// ---- files ---------------------------------------------------------------------------------

mime::DataDescriptor FileText(const std::string& path, uint32_t charset, uint32_t offset = 0,
                              uint32_t length = 0) {
    mime::DataDescriptor d = mime::test::FileInput(path, offset, length);
    d.charset = charset;
    return d;
}

TEST(ConvertTextFiles, FileInputIntoMemory) {
    const std::string path = mime::test::DevicePath("in.txt");
    mime::test::WriteHostFile(path, "--h\xC3\xA9llo");
    std::vector<char16_t> out(16);
    mime::DataDescriptor o{};
    o.kind = mime::kDataMemory;
    o.charset = 1;
    o.capacity = 32;
    o.data = out.data();

    mime::DataDescriptor whole = FileText(path, 2);  // length 0: the file's size
    ASSERT_EQ(ConvertText(&o, &whole), 1);
    EXPECT_EQ(o.length, 14u);
    EXPECT_EQ(std::u16string(out.data(), 8), std::u16string(u"--h\u00e9llo\0", 8));

    mime::DataDescriptor part = FileText(path, 2, 2, 4);
    ASSERT_EQ(ConvertText(&o, &part), 1);
    EXPECT_EQ(o.length, 6u);
    EXPECT_EQ(std::u16string(out.data(), 4), std::u16string(u"h\u00e9l\0", 4));

    mime::DataDescriptor rest = FileText(path, 2, 2);
    ASSERT_EQ(ConvertText(&o, &rest), 1);
    EXPECT_EQ(o.length, 10u);
}

TEST(ConvertTextFiles, FileInputLimitsAndFailures) {
    std::vector<char16_t> out(kFrontFileLimit + 8);
    mime::DataDescriptor o{};
    o.kind = mime::kDataMemory;
    o.charset = 1;
    o.capacity = static_cast<uint32_t>(out.size() * 2);
    o.data = out.data();

    const std::string atLimit = mime::test::DevicePath("limit.txt");
    mime::test::WriteHostFile(atLimit, std::string(kFrontFileLimit, 'a'));
    mime::DataDescriptor in = FileText(atLimit, 2);
    EXPECT_EQ(ConvertText(&o, &in), 1);
    EXPECT_EQ(o.length, 2 * kFrontFileLimit);

    // One byte more would be cut: nothing is converted instead.
    const std::string over = mime::test::DevicePath("over.txt");
    mime::test::WriteHostFile(over, std::string(kFrontFileLimit + 1, 'a'));
    in = FileText(over, 2);
    EXPECT_EQ(ConvertText(&o, &in), -1);
    EXPECT_EQ(o.length, 0u);

    const std::string empty = mime::test::DevicePath("empty.txt");
    mime::test::WriteHostFile(empty, "");
    in = FileText(empty, 2);
    EXPECT_EQ(ConvertText(&o, &in), -1);
    const std::string missing = mime::test::DevicePath("missing.txt");
    in = FileText(missing, 2);
    EXPECT_EQ(ConvertText(&o, &in), -1);
    in = FileText(missing, 2, 0, 10);
    EXPECT_EQ(ConvertText(&o, &in), -1);
    in = FileText(atLimit, 2, kFrontFileLimit);  // offset at the end: nothing left
    EXPECT_EQ(ConvertText(&o, &in), -1);
}

TEST(ConvertTextFiles, FileOutput) {
    const std::string path = mime::test::DevicePath("out.txt");
    mime::test::WriteHostFile(path, "0123456789");
    const std::string text = Le(u"h\u00e9");
    mime::DataDescriptor in = test::MemoryText(text, 1);
    mime::DataDescriptor o = mime::test::FileOutput(path, 2);
    o.charset = 2;
    ASSERT_EQ(ConvertText(&o, &in), 1);
    EXPECT_EQ(o.length, 3u);
    // Written at the offset, without a NUL; the bytes behind it keep their content.
    EXPECT_EQ(mime::test::ReadHostFile(path),
              "01h\xC3\xA9"
              "56789");

    // A file-to-file run.
    const std::string source = mime::test::DevicePath("src.txt");
    mime::test::WriteHostFile(source, "&ZeVnLA-");
    const std::string target = mime::test::DevicePath("dst.txt");
    mime::DataDescriptor fin = FileText(source, 6);
    mime::DataDescriptor fout = mime::test::FileOutput(target);
    fout.charset = 1;
    ASSERT_EQ(ConvertText(&fout, &fin), 1);
    EXPECT_EQ(mime::test::ReadHostFile(target), Le(u"\u65e5\u672c"));
}

TEST(ConvertTextFiles, FileOutputFailures) {
    // A character error writes the text before it; one at the very start writes nothing.
    const std::string path = mime::test::DevicePath("bad.txt");
    mime::test::WriteHostFile(path, "");
    const std::string bad = "ab\xFF";
    mime::DataDescriptor in = test::MemoryText(bad, 2);
    mime::DataDescriptor o = mime::test::FileOutput(path);
    o.charset = 1;
    EXPECT_EQ(ConvertText(&o, &in), -21);
    EXPECT_EQ(o.length, 4u);
    EXPECT_EQ(mime::test::ReadHostFile(path), Le(u"ab"));
    const std::string first = "\xFF";
    in = test::MemoryText(first, 2);
    const std::string none = mime::test::DevicePath("none.txt");
    o = mime::test::FileOutput(none);
    o.charset = 1;
    EXPECT_EQ(ConvertText(&o, &in), -21);
    EXPECT_EQ(o.length, 0u);
    EXPECT_FALSE(mime::test::HostFileExists(none));

    // A text longer than the file limit: what fits is written and the call fails.
    const std::string big(kFrontFileLimit, 'a');
    mime::DataDescriptor bigIn = test::MemoryText(big, 2);
    const std::string bigPath = mime::test::DevicePath("big.txt");
    mime::test::WriteHostFile(bigPath, "");
    mime::DataDescriptor bigOut = mime::test::FileOutput(bigPath);
    bigOut.charset = 1;
    EXPECT_EQ(ConvertText(&bigOut, &bigIn), -22);
    EXPECT_GE(bigOut.length, kFrontFileLimit);
    EXPECT_EQ(mime::test::ReadHostFile(bigPath).size(), bigOut.length);

    // A path the stream can't open.
    const std::string refusedPath = "nodevice:x/../../y";
    mime::DataDescriptor refused = mime::test::FileOutput(refusedPath);
    refused.charset = 1;
    const std::string ok = "ab";
    mime::DataDescriptor okIn = test::MemoryText(ok, 2);
    EXPECT_EQ(ConvertText(&refused, &okIn), -1);
}

}  // namespace
}  // namespace charconv
