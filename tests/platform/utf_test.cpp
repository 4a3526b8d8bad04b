/*
 * Runs the conversions between UTF-8 and UTF-16 in both directions and compares the results with
 * tables of exact expected units. Ill-formed input is expected to give U+FFFD and not an error.
 * The last test covers null pointers, explicit lengths, embedded NULs and the reuse of one
 * converter. Results are copied with their own length, so a NUL inside a text takes part in the
 * comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/oru/oru.h"

namespace {

std::u16string ToU16(const OruWString& s) { return std::u16string(s.GetText(), s.GetLength()); }
std::string ToStd(const OruString& s) { return std::string(s.GetText(), s.GetLength()); }

// The number of replacements depends on how far a sequence was valid. F0 9F 98 is the start of a
// valid character, so the three bytes give one U+FFFD. In E0 80 80 the second byte may not follow
// E0, so each byte stands alone and gives its own, three in all.
TEST(UtfTest, Utf8ToUtf16ReplacesEachMaximalIllFormedSubpart) {
    // Expected values follow Unicode 15 section 3.9 (U+FFFD per maximal
    // subpart), which is also what Python's "replace" handler produces.
    const struct {
        std::string input;
        std::u16string expected;
    } cases[] = {
        {"plain", u"plain"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},            // supplementary -> pair
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},            // U+10FFFF
        {"\xC0\x80", u"\xFFFD\xFFFD"},                    // overlong NUL
        {"\xE0\x80\x80", u"\xFFFD\xFFFD\xFFFD"},          // overlong, bad second byte
        {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},          // encoded surrogate
        {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
        {"\xE2\x82", u"\xFFFD"},                          // truncated: one subpart
        {"\xF0\x9F\x98", u"\xFFFD"},
        {"\xE2\x82" "A", u"\xFFFD" "A"},
        {"\x80\xBF", u"\xFFFD\xFFFD"},                    // lone continuations
        {"\xFF\xFE", u"\xFFFD\xFFFD"},
        {"a\xF0\x9F\x98\x80" "b\xC3", u"a\xD83D\xDE00" "b\xFFFD"},
    };
    for (const auto& c : cases) {
        OruWString out = Oru_Utf8ToWString(c.input.data(), static_cast<int32_t>(c.input.size()));
        // Reports the length of the input, as its bytes may not be printable text.
        EXPECT_EQ(ToU16(out), c.expected) << "input of " << c.input.size() << " bytes";
    }
}

// A high surrogate forms a pair only with the low one directly after it. In D800 D800 DC00 the
// first unit is replaced by EF BF BD, and the second pairs with DC00 to give U+10000, which is F0
// 90 80 80.
TEST(UtfTest, Utf16ToUtf8ReplacesLoneSurrogates) {
    const struct {
        std::u16string input;
        std::string expected;
    } cases[] = {
        {u"abc", "abc"},
        {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"\xD83D", "\xEF\xBF\xBD"},                      // high at the end
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},    // reversed pair
        {u"\xD83D" "A", "\xEF\xBF\xBD" "A"},
        {u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
    };
    for (const auto& c : cases) {
        OruString out = Oru_WStringToUtf8(c.input.data(), static_cast<int32_t>(c.input.size()));
        EXPECT_EQ(ToStd(out), c.expected);
    }
}

TEST(UtfTest, NullAndLengthArguments) {
    EXPECT_TRUE(Oru_Utf8ToWString(nullptr).IsEmpty());
    // A bare nullptr has no character type, so the cast names the pointer form that is meant.
    EXPECT_TRUE(Oru_WStringToUtf8(static_cast<const char16_t*>(nullptr)).IsEmpty());
    EXPECT_EQ(ToU16(Oru_Utf8ToWString("abcdef", 3)), u"abc");
    // With a count of 3 the NUL is an ordinary character and the b behind it is kept.
    EXPECT_EQ(ToU16(Oru_Utf8ToWString("a\0b", 3)), std::u16string(u"a\0b", 3));
    OruUtfConverter converter;
    // Before any conversion the converter gives an empty text and not a null pointer.
    EXPECT_STREQ(converter.GetUtf8(), "");
    ASSERT_TRUE(converter.InitFromWString(OruWString(u"\u00E9t\u00E9")));
    EXPECT_STREQ(converter.GetUtf8(), "\xC3\xA9t\xC3\xA9");
    // The length is in bytes: two for each accented letter and one for the t make 5.
    EXPECT_EQ(converter.GetUtf8Length(), 5);
    // Length -1 stops at the NUL; an explicit length takes the NUL along.
    ASSERT_TRUE(converter.InitFromWString(u"ab\0c"));
    EXPECT_EQ(converter.GetUtf8Length(), 2);
    ASSERT_TRUE(converter.InitFromWString(u"ab\0c", 4));
    EXPECT_EQ(converter.GetUtf8Length(), 4);
    // The length argument counts UTF-16 units, so 2 units become 3 bytes here.
    EXPECT_EQ(ToStd(Oru_WStringToUtf8(u"\u00E9x\u00E9", 2)), "\xC3\xA9x");
    // Nothing to convert is a success that leaves an empty text.
    EXPECT_TRUE(converter.InitFromWString(nullptr));
    EXPECT_STREQ(converter.GetUtf8(), "");
    // Converts a real text first, so that the zero-length call is seen to clear it.
    ASSERT_TRUE(converter.InitFromWString(u"x"));
    EXPECT_TRUE(converter.InitFromWString(u"x", 0));
    EXPECT_EQ(converter.GetUtf8Length(), 0);
}

}  // namespace
