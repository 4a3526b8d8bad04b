/*
 * Checks the narrow and wide string classes for buffer ownership, the shared empty value, length
 * limits and ordering. The plain tests use literal text and look closely at aliasing, where a
 * string is assigned or appended from its own buffer. The typed tests run one body for both
 * classes and take their text from the Width specialisations. Many checks compare buffer addresses
 * rather than contents, because the address shows whether text was copied, moved or replaced by
 * the shared empty value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "platform/oru/oru.h"

namespace {

TEST(OruStringTest, EmptyStringsShareOneValueThatIsNeverFreed) {
    OruString a;
    OruString b("");
    OruString c("x");
    c.Clear();
    EXPECT_TRUE(a.IsSharedEmpty());
    EXPECT_TRUE(b.IsSharedEmpty());
    EXPECT_TRUE(c.IsSharedEmpty());
    // Compares addresses, not characters: an empty string with a buffer of its own would fail here
    // although its text is equal.
    EXPECT_EQ(a.GetText(), OruString::SharedEmpty());
    EXPECT_EQ(c.GetText(), b.GetText());
    EXPECT_STREQ(a.GetText(), "");
    OruWString w;
    OruWString w2(u"");
    EXPECT_TRUE(w.IsSharedEmpty());
    EXPECT_EQ(w2.GetText(), OruWString::SharedEmpty());
}

TEST(OruStringTest, AssignmentFromItselfOrItsOwnTextKeepsTheText) {
    OruString s("hello world");
    OruString& same = s;
    s = same;
    EXPECT_STREQ(s.GetText(), "hello world");
    s = s.GetText();
    EXPECT_STREQ(s.GetText(), "hello world");
    // A part of its own buffer: copied before the old buffer is freed.
    ASSERT_TRUE(s.Set(s.GetText() + 6, 5));
    EXPECT_STREQ(s.GetText(), "world");
    EXPECT_EQ(s.GetLength(), 5);
    // Source and destination are the same object, so the 5 old characters must still be readable
    // while the string grows to 10.
    ASSERT_TRUE(s.Append(s));
    EXPECT_STREQ(s.GetText(), "worldworld");

    OruWString w(u"abc");
    OruWString& wsame = w;
    w = wsame;
    // The pointer refers to the buffer being extended, and only its first 2 units are added: abc
    // becomes abcab.
    ASSERT_TRUE(w.Append(w.GetText(), 2));
    EXPECT_EQ(w, OruWString(u"abcab"));
}

TEST(OruStringTest, CopiesAndMovesOwnTheirText) {
    OruString a("abc");
    OruString b = a;
    EXPECT_NE(a.GetText(), b.GetText());
    EXPECT_EQ(a, b);
    OruString c = std::move(a);
    EXPECT_TRUE(a.IsSharedEmpty());
    EXPECT_STREQ(c.GetText(), "abc");
    // The explicit length counts past the inner zero. A comparison that stopped at the first zero
    // would call this equal to "a".
    OruString embedded("a\0b", 3);
    EXPECT_EQ(embedded.GetLength(), 3);
    EXPECT_NE(embedded, OruString("a"));
}

TEST(OruStringTest, CompareIsBytewiseUnsigned) {
    EXPECT_LT(OruString("abc").Compare(OruString("abd")), 0);
    // 0xC3 is 195, above 'z' at 122. Compared as signed char it would be -61 and sort first.
    EXPECT_GT(OruString("\xC3\xA9").Compare(OruString("z")), 0);
    EXPECT_EQ(OruString("same").Compare(OruString("same")), 0);
    EXPECT_LT(OruString("ab").Compare(OruString("abc")), 0);
    // The same rule for 16-bit units: 0xFF01 must count as 65281, not as a negative number.
    EXPECT_GT(OruWString(u"\xFF01").Compare(OruWString(u"z")), 0);
}

// The narrow and wide strings share one implementation; these run it through
// both classes.
template <class String>
struct Width;
// Both specialisations give the same letters in their own character type, so the lengths expected
// by the typed tests hold for either class.
template <>
struct Width<OruString> {
    static const char* Text() { return "abc"; }
    static const char* Other() { return "xyz"; }
};
template <>
struct Width<OruWString> {
    static const char16_t* Text() { return u"abc"; }
    static const char16_t* Other() { return u"xyz"; }
};

template <class String>
class OruStringWidthTest : public ::testing::Test {};
using StringWidths = ::testing::Types<OruString, OruWString>;
TYPED_TEST_SUITE(OruStringWidthTest, StringWidths);

TYPED_TEST(OruStringWidthTest, MoveHandsOverTheBufferAndEmptiesTheSource) {
    using W = Width<TypeParam>;
    TypeParam a(W::Text());
    // Kept only to compare addresses; the buffer belongs to whichever string it was last moved
    // into.
    const auto* buffer = a.GetText();
    TypeParam b(std::move(a));
    EXPECT_EQ(b.GetText(), buffer);
    EXPECT_EQ(b.GetLength(), 3);
    EXPECT_TRUE(a.IsSharedEmpty());
    EXPECT_EQ(a.GetLength(), 0);

    // Move assignment frees the target's old buffer (LeakSanitizer would see it).
    TypeParam c(W::Other());
    c = std::move(b);
    EXPECT_EQ(c.GetText(), buffer);
    EXPECT_EQ(c, TypeParam(W::Text()));
    EXPECT_TRUE(b.IsSharedEmpty());
    TypeParam& same = c;
    // Moving a string onto itself must not free or empty the buffer it is about to take.
    c = std::move(same);
    EXPECT_EQ(c, TypeParam(W::Text()));
}

TYPED_TEST(OruStringWidthTest, LengthLimitRefusesSetAndAppendBeforeReadingTheText) {
    using W = Width<TypeParam>;
    // A length of INT32_MAX units cannot be stored; the text behind it is never read.
    TypeParam s(W::Text());
    EXPECT_FALSE(s.Append(W::Other(), INT32_MAX));
    EXPECT_EQ(s, TypeParam(W::Text()));  // a failed append keeps the text
    EXPECT_FALSE(s.Set(W::Other(), INT32_MAX));
    EXPECT_TRUE(s.IsSharedEmpty());  // a failed set leaves the string empty
    EXPECT_TRUE(s.Set(W::Other(), 0));
    EXPECT_TRUE(s.IsSharedEmpty());
    // A null text counts as nothing to add, so the call succeeds whatever length comes with it.
    EXPECT_TRUE(s.Append(nullptr, 5));
    EXPECT_TRUE(s.IsSharedEmpty());
}

TYPED_TEST(OruStringWidthTest, AppendToTheSharedEmptyValueAllocatesOnce) {
    using W = Width<TypeParam>;
    TypeParam s;
    ASSERT_TRUE(s.Append(W::Text(), 2));
    EXPECT_FALSE(s.IsSharedEmpty());
    EXPECT_EQ(s.GetLength(), 2);
    // The source has a 'c' at this index, so the terminator must be written by the append and not
    // copied along.
    EXPECT_EQ(s.GetText()[2], 0);
    ASSERT_TRUE(s.Append(W::Other()));
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(s.GetText()[5], 0);
    EXPECT_NE(s, TypeParam(W::Text()));
}

}  // namespace
