/*
 * Checks the text helpers of the cache store with small literal inputs and compares the lists,
 * texts and return values they give. The splitters and CSV parsers fill a list handed in by the
 * caller, so the table loops give each case a fresh one. The quoting test joins two helpers: what
 * one writes, the other must read back.
 */
#include "store/cache_text.h"

#include "store/cache_connection.h"

#include <gtest/gtest.h>

namespace store {
namespace {

TEST(CacheText, SplitText) {
    struct Case {
        const char* delimiter;
        const char* text;
        List<Text> parts;
    } const cases[] = {
        {",", "a,,b", {"a", "", "b"}},
        {",", "a,b,", {"a", "b", ""}},
        {",", ",", {"", ""}},
        {",", "", {}},
        {"\r\n", "1,2\r\n3,4", {"1,2", "3,4"}},
        {"\r\n", "x\r\n", {"x", ""}},
        {"ab", "xabyab", {"x", "y", ""}},
    };
    // A trailing delimiter opens one more, empty part: "a,b," gives "a", "b" and "". Empty text
    // still gives no parts at all, not one empty part.
    for (const Case& c : cases) {
        List<Text> out;
        SplitText(c.delimiter, c.text, out);
        EXPECT_EQ(out, c.parts) << c.text;
    }
    // Both calls share one list, which must still be empty after a null and then an empty
    // delimiter.
    List<Text> none;
    SplitText(nullptr, "a,b", none);
    SplitText("", "a,b", none);
    EXPECT_TRUE(none.empty());

    List<Text> two;
    SplitTextTwoDelimiters(",", ";", "a;b,c", two);
    EXPECT_EQ(two, (List<Text>{"a", "b", "c"}));
    List<Text> onlyB;
    SplitTextTwoDelimiters(nullptr, "\r\n", "1\r\n2\r\n", onlyB);
    EXPECT_EQ(onlyB, (List<Text>{"1", "2", ""}));
}

TEST(CacheText, ParseCsvFields) {
    struct Case {
        const char* text;
        int answer;
        List<Text> fields;
    } const cases[] = {
        {"a,b", 1, {"a", "b"}},
        {"a,,b", 1, {"a", "", "b"}},
        {"\"x,y\",z", 1, {"x,y", "z"}},
        {"\"say \"\"hi\"\"\"", 1, {"say \"hi\""}},
        {"\"line\r\nbreak\",1\r\n2,3", 1, {"line\r\nbreak", "1", "2", "3"}},
        {"a\"b", 0, {}},
        {"\"open", 0, {}},
        {"\"x\"y", 0, {}},
        {"", 1, {}},
    };
    // An unquoted line break only ends a field, so rows run together in one flat list. Output is
    // compared only for accepted text; what a refused one leaves behind is not pinned.
    for (const Case& c : cases) {
        List<Text> out;
        EXPECT_EQ(ParseCsvFields(c.text, out), c.answer) << c.text;
        if (c.answer == 1) {
            EXPECT_EQ(out, c.fields) << c.text;
        }
    }
}

TEST(CacheText, QuotedFieldsReadBackUnchanged) {
    const char* const texts[] = {"plain",    "a,b", "say \"hi\"", "two\r\nlines",
                                 "lf\nonly", "\"",  ",",          ""};
    for (const char* text : texts) {
        Text field = text;
        QuoteCsvField(field);
        List<Text> out;
        // The extra field shows that the quoted one ends exactly where it should.
        ASSERT_EQ(ParseCsvFields(field + ",end", out), 1) << text;
        EXPECT_EQ(out, (List<Text>{text, "end"})) << field;
    }
    Text plain = "no specials";
    QuoteCsvField(plain);
    EXPECT_EQ(plain, "no specials");
}

TEST(CacheText, ParseCsvAnswerSkipsTheTwoLeadingLines) {
    List<List<Text>> rows;
    ASSERT_EQ(ParseCsvAnswer("COUNT 2\r\nA,B\r\n1,\"x,y\"\r\n2,", rows), 1);
    EXPECT_EQ(rows, (List<List<Text>>{{"1", "x,y"}, {"2", ""}}));
    List<List<Text>> empty;
    ASSERT_EQ(ParseCsvAnswer("COUNT 0\r\nA,B\r\n", empty), 1);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(ParseCsvAnswer("A,B\r\n1,2", empty), 0);
}

TEST(CacheText, SortUniqueJoin) {
    // The input list is used up by the call.
    List<Text> members{"b", "a", "b", ""};
    Text out;
    EXPECT_EQ(SortUniqueJoin(members, out), 1);
    EXPECT_EQ(out, "a,b");
    EXPECT_TRUE(members.empty());

    // Order is by byte value: 'B' is 0x42 and comes before 'a' at 0x61.
    List<Text> bytes{"b", "B", "a", "a"};
    Text ordered;
    SortUniqueJoin(bytes, ordered);
    EXPECT_EQ(ordered, "B,a,b");
}

TEST(CacheText, DigitsAndBlanks) {
    // Empty text passes, so a caller that needs a number must test for emptiness itself.
    EXPECT_EQ(IsAllDigits(""), 1);
    EXPECT_EQ(IsAllDigits("0123"), 1);
    EXPECT_EQ(IsAllDigits("12a"), 0);
    EXPECT_EQ(IsAllBlank(" \t\r\n"), 1);
    EXPECT_EQ(IsAllBlank(" x"), 0);
}

}  // namespace
}  // namespace store
