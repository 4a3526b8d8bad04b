/*
 * Pins down how one row of CSV text is cut into fields inside its own buffer, and where the next
 * row begins. The first test runs a table of single rows through SplitCsvFields and checks the
 * returned pointer before the fields. The second feeds that pointer back in until it meets the
 * terminator, as a reader of a whole answer would.
 */
#include "mailapi/csv_fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mailapi {
namespace {

struct SplitCase {
    const char* name;
    std::string row;
    int n;
    // No value means the pointer must be null because the row ran out of fields; an empty string
    // means a field that is there but empty. An empty row with n = 2 gives "" and then null.
    std::vector<std::optional<std::string>> fields;
    std::string rest;  // what follows the returned pointer
};

TEST(CsvFieldsTest, SplitsOneRowInPlace) {
    const SplitCase cases[] = {
        {"quoted field with a doubled quote and an empty last field",
         "a,\"b\"\"c\",\r\nnext,row\r\n", 4, {"a", "b\"c", "", std::nullopt}, "next,row\r\n"},
        {"more fields than asked: the rest of the row is skipped", "1,2,3,4,5\r\nx", 3,
         {"1", "2", "3"}, "x"},
        {"exactly n fields and a comma before the row end", "a,b,\r\nx", 2, {"a", "b"}, "x"},
        {"a quote never closed runs to the end of the text", "a,\"bc\r\nnext", 3,
         {"a", "bc\r\nnext", std::nullopt}, ""},
        {"last row without CR LF", "a,b", 2, {"a", "b"}, ""},
        {"a lone LF ends the row", "a\nb", 1, {"a"}, "b"},
        {"a lone CR ends the row", "a\rb", 1, {"a"}, "b"},
        {"text after the closing quote is skipped", "\"ab\"xy,c\r\n", 2, {"ab", "c"}, ""},
        {"empty row", "\r\nx", 2, {"", std::nullopt}, "x"},
        {"fewer fields than asked", "a\r\n", 4, {"a", std::nullopt, std::nullopt, std::nullopt},
         ""},
        {"quoted comma and line end", "\"x,\r\ny\",z\r\n", 2, {"x,\r\ny", "z"}, ""},
        {"no fields asked: the row is skipped", "a,b\r\nc", 0, {}, "c"},
        {"empty text", "", 2, {"", std::nullopt}, ""},
    };
    for (const SplitCase& c : cases) {
        std::vector<char> text(c.row.begin(), c.row.end());
        text.push_back('\0');
        // The extra slot keeps data() pointing at real storage when n is 0.
        std::vector<char*> fields(static_cast<size_t>(c.n) + 1, nullptr);
        char* next = SplitCsvFields(text.data(), c.n, fields.data());
        // The range is checked before next is read as a string. The furthest place allowed is the
        // terminator, where the last row ends.
        ASSERT_GE(next, text.data()) << c.name;
        ASSERT_LE(next, text.data() + text.size() - 1) << c.name;
        EXPECT_EQ(std::string(next), c.rest) << c.name;
        for (int k = 0; k < c.n; ++k) {
            if (c.fields[static_cast<size_t>(k)].has_value()) {
                ASSERT_NE(fields[static_cast<size_t>(k)], nullptr) << c.name << " field " << k;
                EXPECT_EQ(std::string(fields[static_cast<size_t>(k)]),
                          *c.fields[static_cast<size_t>(k)])
                    << c.name << " field " << k;
            } else {
                EXPECT_EQ(fields[static_cast<size_t>(k)], nullptr) << c.name << " field " << k;
            }
        }
    }
}

// Row by row to the end of an answer: every row is visited once and the
// walk ends at the terminator.
TEST(CsvFieldsTest, WalksAnAnswerRowByRow) {
    std::string answer = "1,\"a\"\r\n2,\"b,\"\"\"\r\n3,c";
    std::vector<char> text(answer.begin(), answer.end());
    text.push_back('\0');
    std::vector<std::string> seen;
    char* row = text.data();
    while (*row != '\0') {
        char* fields[2];
        row = SplitCsvFields(row, 2, fields);
        // Joining needs both pointers non-null, which holds because every row of this answer has
        // two fields. In the second row the quoted comma stays and the doubled quote becomes one,
        // giving b,".
        seen.push_back(std::string(fields[0]) + "|" + fields[1]);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1|a", "2|b,\"", "3|c"}));
}

}  // namespace
}  // namespace mailapi
