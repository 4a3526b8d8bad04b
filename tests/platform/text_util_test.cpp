/*
 * Checks the number parsing, random numbers and small C-style text helpers of the library. The
 * tests fix the results at the edges, such as null text, values beyond 32 bits and non-ASCII
 * characters. The random generator keeps its state between calls, so a test must seed it before
 * expecting a given sequence.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/oru/oru.h"

namespace {

TEST(TextUtilTest, AtoiReadsLeadingDigitsAndSaturates) {
    // 2147483648 is one above the maximum and must stay at INT32_MAX instead of wrapping to a
    // negative number.
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"0", 0},
        {"42abc", 42},
        {"  -17", -17},
        {"+8", 8},
        {"abc", 0},
        {"", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
        {"07", 7},
        {"1 2", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Oru_atoi(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(Oru_atoi(nullptr), 0);
}

TEST(TextUtilTest, RandIsRepeatableFromASeedAnd15Bits) {
    Oru_srand(12345);
    int32_t first[8];
    for (auto& v : first) {
        v = Oru_rand();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 0x7FFF);
    }
    Oru_srand(12345);
    for (int32_t v : first) {
        EXPECT_EQ(Oru_rand(), v);
    }
    Oru_srand(12346);
    bool differs = false;
    for (int32_t v : first) {
        // One differing value among the eight is enough, since two seeds may agree at some
        // positions.
        differs |= Oru_rand() != v;
    }
    EXPECT_TRUE(differs);
}

TEST(TextUtilTest, SmallHelpers) {
    EXPECT_EQ(Oru_toupper('a'), 'A');
    EXPECT_EQ(Oru_toupper('z'), 'Z');
    EXPECT_EQ(Oru_toupper('1'), '1');
    EXPECT_EQ(Oru_toupper(0xE9), 0xE9);  // only ASCII changes
    EXPECT_EQ(Oru_strlen(nullptr), 0u);
    EXPECT_EQ(Oru_strlen("user@host"), 9u);
    const char* address = "user@host";
    EXPECT_EQ(Oru_strchr(address, '@'), address + 4);
    EXPECT_EQ(Oru_strchr(address, '#'), nullptr);
    // The comparison is case-sensitive: 'N' is 78 and 'n' is 110.
    EXPECT_LT(Oru_strcmp("INBOX", "Inbox"), 0);
    EXPECT_EQ(Oru_strcmp(nullptr, nullptr), 0);
    const char* words[] = {"pear", "apple", "fig"};
    // The elements are pointers, so the comparator receives pointers to them and must dereference
    // once.
    Oru_qsort(words, 3, sizeof(words[0]), [](const void* a, const void* b) {
        return Oru_strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
    });
    EXPECT_STREQ(words[0], "apple");
    EXPECT_STREQ(words[2], "pear");
    Oru_UnknownD41FD265();
}

}  // namespace
