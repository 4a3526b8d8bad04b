/*
 * Turns what the open handle holds into lists that tests can compare, from its CSV text or its
 * cells.
 */
#include "tests/store/store_fixture.h"

#include "store/cache_text.h"

namespace store {

List<List<Text>> StoreFixture::Rows() const {
    List<List<Text>> rows;
    const char* text = CacheGetResultText(handle_);
    EXPECT_NE(text, nullptr);
    if (text != nullptr) {
        EXPECT_EQ(ParseCsvAnswer(text, rows), 1) << text;
    }
    return rows;
}

List<Text> StoreFixture::Cells(uint32_t column) const {
    List<Text> cells;
    for (uint32_t row = 0; row < CacheGetRowCount(handle_); ++row) {
        const char* cell = CacheGetCell(handle_, row, column);
        // A null cell becomes empty text, so the two look alike.
        cells.push_back(cell != nullptr ? cell : "");
    }
    return cells;
}

}  // namespace store
