/*
 * Checks a fixed buffer that hands out text space from front to back, each text followed by two
 * zero bytes, and the copies and conversions built on it. The tests reset the arena, bring its
 * free space to an edge and then compare the result code, the out pointer, the free count and the
 * cursor. A full arena answers -16, and an unknown mode or a character without a counterpart -1.
 * Modes 0, 1 and 2 stand for UTF-16, UTF-8 and Shift_JIS.
 */
#include "mailapi/string_arena.h"

#include "mailapi/mail_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace mailapi {
namespace {

class ArenaTest : public testing::Test {
  protected:
    // The reset puts the cursor at the start of the buffer and makes the whole size free, which
    // the arithmetic in LeaveFree relies on.
    void SetUp() override { ArenaReset(arena_.get()); }

    // Uses the arena up to `left` free bytes.
    void LeaveFree(uint32_t left) {
        // A commit takes two bytes more than its length: for 40 free bytes it commits kArenaSize -
        // 42, which uses kArenaSize - 40. This holds only on a freshly reset arena.
        ASSERT_EQ(ArenaCommit(kArenaSize - left - 2, arena_.get()), 0);
        ASSERT_EQ(arena_->freeBytes, left);
    }

    std::unique_ptr<StringArena> arena_ = std::make_unique<StringArena>();
};

TEST_F(ArenaTest, CommitTakesTheTextAndTwoZeroBytesAndRefusesOneMore) {
    StringArena& arena = *arena_;
    // Filled with a visible byte, so that the zeros written by the commit can be told from old
    // content.
    std::memset(arena.buffer, 'x', kArenaSize);
    // One byte too many: the length plus two would be kArenaSize + 1. The refusal must leave the
    // free count and the cursor alone.
    EXPECT_EQ(ArenaCommit(kArenaSize - 1, &arena), -16);
    EXPECT_EQ(arena.freeBytes, kArenaSize);
    EXPECT_EQ(arena.cursor, arena.buffer);
    ASSERT_EQ(ArenaCommit(kArenaSize - 2, &arena), 0);
    EXPECT_EQ(arena.freeBytes, 0u);
    EXPECT_EQ(arena.buffer[kArenaSize - 2], 0);
    EXPECT_EQ(arena.buffer[kArenaSize - 1], 0);
    // The commit writes only the two zeros; the text in front of them is expected to be in place
    // already.
    EXPECT_EQ(arena.buffer[kArenaSize - 3], 'x');
    // Even an empty text needs its two zero bytes, and none are left.
    EXPECT_EQ(ArenaCommit(0, &arena), -16);
}

// The narrow copy uses the commit's bound: a text and its two terminator
// bytes must fit. Longer texts are refused before a byte is written, so
// nothing behind the buffer (the free count and cursor live there) moves.
TEST_F(ArenaTest, NarrowCopyFitsExactlyAndRefusesEveryLongerText) {
    const uint32_t kLeft = 40;
    LeaveFree(kLeft);
    uint8_t* cursor = arena_->cursor;
    // With 40 bytes free the longest text has 38. Length 39 is the telling one: it would fit with
    // a single terminator byte but not with two.
    for (uint32_t length : {kLeft - 1, kLeft, kLeft + 1, kLeft + 2}) {
        const std::string text(length, 'a');
        const char* out = nullptr;
        EXPECT_EQ(ArenaCopyNarrow(&out, text.c_str(), arena_.get()), -16) << length;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(arena_->freeBytes, kLeft);
        EXPECT_EQ(arena_->cursor, cursor);
    }
    const std::string fits(kLeft - 2, 'b');
    const char* out = nullptr;
    ASSERT_EQ(ArenaCopyNarrow(&out, fits.c_str(), arena_.get()), 0);
    EXPECT_STREQ(out, fits.c_str());
    EXPECT_EQ(arena_->freeBytes, 0u);
}

// One row of the conversion table. Both texts are held as raw bytes without terminators, so UTF-16
// and 8-bit texts fit the same fields.
struct Conversion {
    const char* name;
    int32_t sourceMode;
    std::string source;  // bytes of the text without its terminator
    int32_t targetMode;
    std::string expected;
};

// Gives the bytes of the units as they lie in memory, two for each unit and without a terminator.
std::string Utf16(std::u16string text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// The source as a terminated text of its mode.
std::string Terminated(const std::string& bytes, int32_t mode) {
    return bytes + std::string(mode == MAILAPI_STRING_MODE_UTF16 ? 2 : 1, '\0');
}

TEST_F(ArenaTest, ConvertedCopiesBetweenTheModes) {
    const Conversion cases[] = {
        {"utf16 to utf8", 0, Utf16(u"caf\u00e9"), 1, "caf\xc3\xa9"},
        {"utf8 to utf16", 1, "\xe6\x97\xa5\xe6\x9c\xac", 0, Utf16(u"\u65e5\u672c")},
        {"utf16 to sjis", 0, Utf16(u"\u65e5\u672c"), 2, "\x93\xfa\x96\x7b"},
        {"sjis to utf16", 2, "\x93\xfa\x96\x7b", 0, Utf16(u"\u65e5\u672c")},
        {"utf8 to utf8 copied", 1, "plain", 1, "plain"},
        {"utf16 to utf16 copied", 0, Utf16(u"ab"), 0, Utf16(u"ab")},
    };
    for (const Conversion& c : cases) {
        ArenaReset(arena_.get());
        const std::string source = Terminated(c.source, c.sourceMode);
        const void* out = nullptr;
        const int32_t rc =
            ArenaCopyConverted(&out, c.targetMode, source.data(), c.sourceMode, arena_.get());
        // The result counts the converted bytes and both zero bytes in every mode: "plain" gives
        // 7, and "ab" in UTF-16 gives 4 + 2 = 6.
        ASSERT_EQ(rc, static_cast<int32_t>(c.expected.size() + 2)) << c.name;
        ASSERT_NE(out, nullptr);
        // Built with an explicit length, because UTF-16 text such as 'a' 0 'b' 0 has zero bytes
        // inside it.
        EXPECT_EQ(std::string(static_cast<const char*>(out), c.expected.size()), c.expected)
            << c.name;
        EXPECT_EQ(static_cast<const uint8_t*>(out)[c.expected.size()], 0);
        EXPECT_EQ(static_cast<const uint8_t*>(out)[c.expected.size() + 1], 0);
        if (c.targetMode == MAILAPI_STRING_MODE_UTF16) {
            // The text will be read as two-byte units, which need an even address.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(out) % 2, 0u) << c.name;
        }
    }
}

TEST_F(ArenaTest, ConvertedFromUtf8ToShiftJisKeepsTheUtf16StepInTheArena) {
    const char* text = "\xe6\x97\xa5\xe6\x9c\xac";  // two characters
    const void* out = nullptr;
    // There is a step through UTF-16 on this way, but the result counts the final text alone: four
    // bytes and two zeros.
    ASSERT_EQ(ArenaCopyConverted(&out, MAILAPI_STRING_MODE_SJIS, text, MAILAPI_STRING_MODE_UTF8,
                                 arena_.get()),
              6);
    EXPECT_EQ(std::string(static_cast<const char*>(out)), "\x93\xfa\x96\x7b");
    // Both texts stay: 4 + 2 bytes of UTF-16, then 4 + 2 of Shift_JIS.
    EXPECT_EQ(arena_->freeBytes, kArenaSize - 12);
    // The intermediate text lies first in the buffer: U+65E5 and U+672C with the low byte first,
    // then its two zeros.
    EXPECT_EQ(std::memcmp(arena_->buffer, "\xe5\x65\x2c\x67\0\0", 6), 0);
}

TEST_F(ArenaTest, ConvertedOfATextInsideTheArenaInItsModeIsNotCopied) {
    const char* stored = nullptr;
    ASSERT_EQ(ArenaCopyNarrow(&stored, "inside", arena_.get()), 0);
    const uint32_t before = arena_->freeBytes;
    const void* out = nullptr;
    // The result here is 6, the bare length of "inside"; a copy would have returned 8. Nothing is
    // taken from the arena, so no terminator bytes are counted.
    EXPECT_EQ(ArenaCopyConverted(&out, 1, stored, 1, arena_.get()), 6);
    EXPECT_EQ(out, stored);
    EXPECT_EQ(arena_->freeBytes, before);
}

TEST_F(ArenaTest, ConvertedFailuresLeaveTheOutPointer) {
    // A recognisable pointer: if a failing call wrote to the out parameter, even a null, the
    // comparison would show it.
    const void* const kKept = "kept";
    struct Failure {
        const char* name;
        int32_t targetMode;
        const void* text;
        int32_t sourceMode;
        uint32_t freeLeft;
        int32_t expected;
    };
    const char16_t emoji[] = u"\U0001F600";
    // The room is measured after the conversion: "abcdef" becomes 12 bytes of UTF-16 and needs 14,
    // and the ten letters copied unchanged need 12, so both miss the 10 free bytes.
    const Failure cases[] = {
        {"unknown target mode", 3, "x", 1, kArenaSize, -1},
        {"unknown source mode", 1, "x", -1, kArenaSize, -1},
        {"no room for the converted text", 0, "abcdef", 1, 10, -16},
        {"no room for a copy", 1, "abcdefghij", 1, 10, -16},
        {"a character Shift_JIS lacks", 2, emoji, 0, kArenaSize, -1},
    };
    for (const Failure& c : cases) {
        ArenaReset(arena_.get());
        // The full size stands for an untouched arena. LeaveFree cannot express it, since
        // kArenaSize - left - 2 would wrap below zero.
        if (c.freeLeft < kArenaSize) {
            LeaveFree(c.freeLeft);
        }
        const void* out = kKept;
        EXPECT_EQ(ArenaCopyConverted(&out, c.targetMode, c.text, c.sourceMode, arena_.get()),
                  c.expected)
            << c.name;
        EXPECT_EQ(out, kKept) << c.name;
    }
}

TEST_F(ArenaTest, EmptyAndNullTextsGiveNull) {
    const char16_t empty16[] = u"";
    struct Case {
        const void* text;
        int32_t mode;
    } cases[] = {{nullptr, 0}, {nullptr, 1}, {"", 1}, {"", 2}, {empty16, 0}};
    for (const Case& c : cases) {
        // Starts as non-null because an empty text, unlike a failure, must write the out pointer:
        // the result is 0 and the pointer becomes null.
        const void* out = "not null";
        EXPECT_EQ(ArenaCopyConverted(&out, 1, c.text, c.mode, arena_.get()), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(IsEmptyText(c.text, c.mode), 1);
    }
    // In mode 0 a text is empty only when both bytes of its first unit are 0.
    const char oneByte[] = {'a', 0, 0, 0};
    EXPECT_EQ(IsEmptyText(oneByte, 0), 0);
    // The first byte is zero but the second is not, so a check of one byte would wrongly call this
    // text empty.
    EXPECT_EQ(IsEmptyText("\0a", 0), 0);
    // Counts bytes, not units, and leaves the terminator out: three units make 6.
    EXPECT_EQ(Utf16ByteLength(u"abc"), 6u);
}

}  // namespace
}  // namespace mailapi
