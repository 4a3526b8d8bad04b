#include <gtest/gtest.h>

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
    ASSERT_TRUE(s.Append(s));
    EXPECT_STREQ(s.GetText(), "worldworld");

    OruWString w(u"abc");
    OruWString& wsame = w;
    w = wsame;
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
    OruString embedded("a\0b", 3);
    EXPECT_EQ(embedded.GetLength(), 3);
    EXPECT_NE(embedded, OruString("a"));
}

TEST(OruStringTest, CompareIsBytewiseUnsigned) {
    EXPECT_LT(OruString("abc").Compare(OruString("abd")), 0);
    EXPECT_GT(OruString("\xC3\xA9").Compare(OruString("z")), 0);
    EXPECT_EQ(OruString("same").Compare(OruString("same")), 0);
    EXPECT_LT(OruString("ab").Compare(OruString("abc")), 0);
    EXPECT_GT(OruWString(u"\xFF01").Compare(OruWString(u"z")), 0);
}

}  // namespace
