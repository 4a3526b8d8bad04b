/*
 * Runs the platform's formatter through one-line wrappers and checks its text and its return
 * value. Narrow formats are printed twice with the same arguments, once by Oru_vsnprintf and once
 * by std::vsnprintf, and the two results must agree. Cases without a reference, such as zero or
 * short buffers, malformed formats and UTF-16 output, are checked against counts and texts written
 * out by hand. The returned length is that of the complete text even when the buffer holds less,
 * so a caller can measure first and print afterwards.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/oru/oru.h"

namespace {

// Both sides go through plain variadic wrappers so that formats the compiler
// would warn about (such as '0' with a precision) can be compared too.
int32_t Ours(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = Oru_vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

int Theirs(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

// glibc's snprintf is the reference for every conversion both support.
#define EXPECT_LIKE_GLIBC(...)                                      \
    do {                                                            \
        char ours[256];                                             \
        char theirs[256];                                           \
        int32_t n = Ours(ours, sizeof(ours), __VA_ARGS__);          \
        int m = Theirs(theirs, sizeof(theirs), __VA_ARGS__);        \
        EXPECT_EQ(n, m) << #__VA_ARGS__;                            \
        EXPECT_STREQ(ours, theirs) << #__VA_ARGS__;                 \
    } while (0)

TEST(FormatTest, NarrowConversionsMatchGlibc) {
    EXPECT_LIKE_GLIBC("plain %% text");
    EXPECT_LIKE_GLIBC("%d|%i|%5d|%-5d|%05d|%+d|% d", 42, -42, 42, 42, -42, 42, 42);
    // Precision 0 prints nothing for the value 0 but still prints 1. A precision also cancels the
    // '0' flag, so "%08.3d" of 7 gives five blanks and 007.
    EXPECT_LIKE_GLIBC("%.3d|%.0d|%.0d|%8.3d|%-8.3d|%08.3d", 7, 0, 1, -7, 7, 7);
    // The last two arguments are zeros because '#' adds no 0x prefix to a zero and a single 0 for
    // octal.
    EXPECT_LIKE_GLIBC("%u|%x|%X|%o|%#x|%#X|%#o|%#x|%#o", 4000000000u, 255u, 255u, 8u, 255u, 255u,
                      8u, 0u, 0u);
    EXPECT_LIKE_GLIBC("%08X|%02x|%07x|%#010x", 0x80102C82u, 5u, 0x3E8u, 0xABCu);
    // The values overflow their length modifiers on purpose: 300 becomes 300 - 256 = 44, and 70000
    // becomes 70000 - 65536 = 4464.
    EXPECT_LIKE_GLIBC("%hhd|%hhu|%hd|%hu", 300, 300, 70000, 70000);
    EXPECT_LIKE_GLIBC("%ld|%lu|%lld|%llu|%lx", -1L, 1UL << 40, -9223372036854775807LL - 1,
                      18446744073709551615ULL, 0xDEADBEEFUL);
    EXPECT_LIKE_GLIBC("%zu|%zd|%jd|%td", sizeof(int), static_cast<ssize_t>(-3), INTMAX_MIN,
                      static_cast<ptrdiff_t>(-9));
    EXPECT_LIKE_GLIBC("%s|%10s|%-10s|%.2s|%*s|%-*s|%.*s", "abc", "abc", "abc", "abc", 6, "ab", 6,
                      "ab", 1, "xyz");
    EXPECT_LIKE_GLIBC("%c|%3c|%-3c|", 'A', 'B', 'C');
    // A negative '*' width means left-justified, so -6 prints 12 followed by four blanks.
    EXPECT_LIKE_GLIBC("%*d|%-*d", -6, 12, 4, 5);
    EXPECT_LIKE_GLIBC("%p|%p", reinterpret_cast<void*>(0x1234), static_cast<void*>(nullptr));
    // 2.005 is stored slightly below its decimal value and gives 2.00; 2.5 with no decimals is a
    // tie and rounds to the even +2.
    EXPECT_LIKE_GLIBC("%f|%.2f|%e|%g|%G|%10.3f|%-10.1e|%+.0f", 3.14159, 2.005, 12345.678, 0.0001,
                      1e20, -1.5, 2.5, 2.5);
    EXPECT_LIKE_GLIBC("%04u/%02u/%02u %02u:%02u:%02u.%03u", 2024u, 2u, 29u, 23u, 59u, 58u, 999u);
    EXPECT_LIKE_GLIBC("%02d:%02d:%02d 0x%x %s(%d): %s() %s", 1, 2, 3, 0x1234u, "file.cpp", 10,
                      "Func", "message");
}

TEST(FormatTest, ZeroSizeFirstPassYieldsTheLengthAndTruncationIsBounded) {
    EXPECT_EQ(Oru_snprintf(nullptr, 0, "%s-%d", "abcdef", 12345), 12);
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(Oru_snprintf(small, sizeof(small), "%s", "abcdefgh"), 8);
    EXPECT_STREQ(small, "abcd");
    char one[1] = {'x'};
    EXPECT_EQ(Oru_snprintf(one, 1, "abc"), 3);
    EXPECT_EQ(one[0], '\0');
    // Untouched when the size is 0.
    char keep[2] = {'k', 'k'};
    EXPECT_EQ(Oru_snprintf(keep, 0, "abc"), 3);
    EXPECT_EQ(keep[0], 'k');
}

TEST(FormatTest, MalformedConversionsFailInsteadOfReadingArguments) {
    char buffer[16];
    // No arguments are passed with these, so a formatter that fetched one for "%k" or "%ly" would
    // have undefined behaviour.
    const char* formats[] = {nullptr, "%", "abc%", "%k", "%ly"};
    for (const char* f : formats) {
        buffer[0] = 'x';
        EXPECT_EQ(Ours(buffer, sizeof(buffer), f), -1) << (f == nullptr ? "(null)" : f);
        EXPECT_LT(std::strlen(buffer), sizeof(buffer));
    }
    EXPECT_EQ(Ours(buffer, sizeof(buffer), "%99999f", 1.0), -1) << "scratch text kept bounded";
    // %n writes nothing through the pointer.
    int untouched = 77;
    EXPECT_EQ(Ours(buffer, sizeof(buffer), "ab%n", &untouched), 2);
    EXPECT_EQ(untouched, 77);
}

// The size counts char16_t units, terminator included, not bytes.
int32_t Wide(char16_t* buffer, size_t size, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = Oru_vswprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

TEST(FormatTest, WideFormatsTakeUtf16TextsAndCountUnits) {
    char16_t out[64];
    EXPECT_EQ(Oru_FormatText(out, 64, u"%llu KB", 9999ULL), 7);
    EXPECT_EQ(std::u16string(out), u"9999 KB");
    EXPECT_EQ(Wide(out, 64, u"\n(%08X)", 0x80102C82u), 11);
    EXPECT_EQ(std::u16string(out), u"\n(80102C82)");
    // The count is 5 for the brackets and bars plus 3 + 5 + 4 + 1 = 18. Precision on a wide text
    // cuts by unit, so "%.1s" keeps just the first half of the surrogate pair.
    EXPECT_EQ(Wide(out, 64, u"[%s|%5s|%-4s|%.1s]", u"\u00E9t\u00E9", u"ab", u"c", u"\xD83D\xDE00"),
              18);
    EXPECT_EQ(std::u16string(out), u"[\u00E9t\u00E9|   ab|c   |\xD83D]");
    // "%hs" decodes UTF-8: two bytes become one unit and four bytes become a pair, so 1 + 2 + '='
    // + the euro sign make 5.
    EXPECT_EQ(Wide(out, 64, u"%hs=%c", "\xC3\xA9\xF0\x9F\x98\x80", 0x20AC), 5);
    EXPECT_EQ(std::u16string(out), u"\u00E9\xD83D\xDE00=\u20AC");
    // Precision on a narrow text counts UTF-16 units and never splits a pair.
    EXPECT_EQ(Wide(out, 64, u"%.2hs", "a\xF0\x9F\x98\x80"), 1);
    EXPECT_EQ(Wide(nullptr, 0, u"%s and %s", u"left", u"right"), 14);
    char16_t small[4];
    EXPECT_EQ(Wide(small, 4, u"%d", 123456), 6);
    EXPECT_EQ(std::u16string(small), u"123");
}

}  // namespace
