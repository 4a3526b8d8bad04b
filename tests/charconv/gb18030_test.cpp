/*
 * Checks the GB18030 converter under different option words, then the index arithmetic and the
 * table searches separately. The fixture builds one default descriptor, and With derives variants
 * from it, so one byte sequence can be shown to map differently, or not at all, depending on the
 * options. The character tests go through the shared table walkers; the index and range table
 * tests need no descriptor and call the functions directly.
 */
#include "charconv/gb18030.h"

#include <gtest/gtest.h>

#include "charconv/range_tables.h"
#include "cjk_cases.h"

namespace charconv {
namespace {

using E = ConversionError;
using namespace testing_cjk;

class GbTest : public ::testing::Test {
  protected:
    void SetUp() override { BuildGbDescriptor(&d_); }
    // Returns a changed copy, which leaves d_ at its defaults. The option word is replaced as a
    // whole, so a caller must pass all the bits it needs.
    GbCharsetDescriptor With(uint32_t options) const {
        GbCharsetDescriptor d = d_;
        d.options = options;
        return d;
    }
    GbCharsetDescriptor d_{};
};

TEST_F(GbTest, DecodesGb18030) {
    // Truncated rows report the length the character needs: 2 after a lone lead, 4 once a digit
    // such as 0x30 follows. Invalid rows stop at the fault: a bad third byte gives 2 and a bad
    // fourth gives 3, both leaving the faulty byte unread, whereas a bad second byte such as 0x7F
    // is consumed, though a zero byte is not.
    const DecodeCase cases[] = {
        {"A", E::Ok, 1, 0x41},
        {"\xB0\xA1", E::Ok, 2, 0x554A},
        {"\x81\x40", E::Ok, 2, 0x4E02},  // GBK
        {"\xA2\xE3", E::Ok, 2, 0x20AC},
        {"\xA8\xBC", E::Ok, 2, 0xE7C7},  // the 2000 edition
        {"\xA8\xBF", E::Ok, 2, 0x01F9},
        {"\xAA\xA1", E::Ok, 2, 0xE000},  // user-defined
        {"\x81\x30\x81\x30", E::Ok, 4, 0x0080},
        {"\x81\x35\xF4\x37", E::Ok, 4, 0x1E3F},
        {"\x82\x35\x87\x38", E::Ok, 4, 0x4DB5},
        {"\x84\x31\xA4\x39", E::Ok, 4, 0xFFFF},
        {"\x84\x31\xA5\x30", E::Unmappable, 4, 0},
        {"\x95\x32\x82\x36", E::Unmappable, 4, 0},  // U+20000 needs the plane options
        {"\x80", E::InvalidInput, 1, 0},
        {"\xFF", E::InvalidInput, 1, 0},
        {"\x81", E::Truncated, 2, 0},
        {"\x81\x30", E::Truncated, 4, 0},
        {"\x81\x30\x81", E::Truncated, 4, 0},
        {std::string("\x81\x30\x00", 3), E::InvalidInput, 2, 0},
        {"\x81\x30\x7F\x30", E::InvalidInput, 2, 0},
        {"\x81\x30\x81\x7F", E::InvalidInput, 3, 0},
        {std::string("\x81\x00", 2), E::InvalidInput, 1, 0},
        {"\x81\x7F", E::InvalidInput, 2, 0},
        {"\x81\x20", E::InvalidInput, 2, 0},
    };
    ExpectDecodes(&d_, cases, std::size(cases));
}

TEST_F(GbTest, OptionWordChangesTheMapping) {
    // The 2005 mapping swaps two characters: U+1E3F takes the two-byte code 0xA8BC and U+E7C7 the
    // four-byte one, the reverse of the default tables above. Both directions have to change
    // together, or a round trip would turn one into the other.
    const GbCharsetDescriptor v2005 = With(0x5001C);
    const DecodeCase cases2005[] = {{"\xA8\xBC", E::Ok, 2, 0x1E3F},
                                    {"\x81\x35\xF4\x37", E::Ok, 4, 0xE7C7}};
    ExpectDecodes(&v2005, cases2005, std::size(cases2005));
    const EncodeCase encodes2005[] = {{0x1E3F, E::Ok, "\xA8\xBC"},
                                      {0xE7C7, E::Ok, "\x81\x35\xF4\x37"}};
    ExpectEncodes(&v2005, encodes2005, std::size(encodes2005));

    // Four-byte codes form one linear count. 0x95328236 is number 254536, and 0x90308130, number
    // 189000, stands for U+10000, so the result is 0x10000 + 65536 = U+20000.
    const GbCharsetDescriptor planes = With(0x4007C);
    const DecodeCase planeCases[] = {{"\x95\x32\x82\x36", E::Ok, 4, 0x20000},
                                     {"\xE3\x32\x9A\x35", E::Ok, 4, 0x10FFFF}};
    ExpectDecodes(&planes, planeCases, std::size(planeCases));
    const EncodeCase planeEncodes[] = {{0x20000, E::Ok, "\x95\x32\x82\x36"}};
    ExpectEncodes(&planes, planeEncodes, std::size(planeEncodes));

    const GbCharsetDescriptor limits = With(0x4047C);
    // By the same count these codes would be U+4DB6 and U+2A6D7. The first directly follows
    // 0x82358738, which the default options decode to U+4DB5, and this option word refuses both.
    const DecodeCase limitCases[] = {{"\x82\x35\x87\x39", E::Unmappable, 4, 0},
                                     {"\x98\x35\xF3\x37", E::Unmappable, 4, 0}};
    ExpectDecodes(&limits, limitCases, std::size(limitCases));

    // With this word the single byte 0x80 is the euro sign in both directions; by default the byte
    // is invalid and the euro encodes as 0xA2E3.
    const GbCharsetDescriptor euroByte = With(0x4001D);
    const DecodeCase euroCases[] = {{"\x80", E::Ok, 1, 0x20AC}};
    ExpectDecodes(&euroByte, euroCases, std::size(euroCases));
    const EncodeCase euroEncodes[] = {{0x20AC, E::Ok, "\x80"}};
    ExpectEncodes(&euroByte, euroEncodes, std::size(euroEncodes));

    const GbCharsetDescriptor noUserDefined = With(0x40018);
    // The default options decode this code to U+E000.
    const DecodeCase udCases[] = {{"\xAA\xA1", E::Unmappable, 2, 0}};
    ExpectDecodes(&noUserDefined, udCases, std::size(udCases));
}

TEST_F(GbTest, Gb2312Alone) {
    const GbCharsetDescriptor gb2312 = With(kGb2312Options);
    // Codes outside GB 2312 are still parsed at full length before being refused, so the four-byte
    // row consumes 4 and a caller can step over the whole character.
    const DecodeCase cases[] = {
        {"\xB0\xA1", E::Ok, 2, 0x554A},
        {"\xA1\xA1", E::Ok, 2, 0x3000},
        {"\xA8\xC5", E::Ok, 2, 0x3105},  // bopomofo stays
        {"\xA2\xA1", E::Unmappable, 2, 0},
        {"\xA6\xE0", E::Unmappable, 2, 0},
        {"\xA8\xBB", E::Unmappable, 2, 0},
        {"\xA2\xE3", E::Unmappable, 2, 0},
        {"\xAA\xA1", E::Unmappable, 2, 0},
        {"\x81\x40", E::Unmappable, 2, 0},
        {"\x81\x30\x81\x30", E::Unmappable, 4, 0},
    };
    ExpectDecodes(&gb2312, cases, std::size(cases));
    const EncodeCase encodes[] = {
        {0x554A, E::Ok, "\xB0\xA1"}, {0x4E02, E::Unmappable, ""}, {0x3400, E::Unmappable, ""}};
    ExpectEncodes(&gb2312, encodes, std::size(encodes));
}

TEST_F(GbTest, Encodes) {
    const EncodeCase cases[] = {
        {0x41, E::Ok, "A"},
        {0x554A, E::Ok, "\xB0\xA1"},
        {0x20AC, E::Ok, "\xA2\xE3"},
        {0x0080, E::Ok, "\x81\x30\x81\x30"},
        {0x1E3F, E::Ok, "\x81\x35\xF4\x37"},
        {0xE7C7, E::Ok, "\xA8\xBC"},
        {0xFFFF, E::Ok, "\x84\x31\xA4\x39"},
        {0x20000, E::Unmappable, ""},
        {0xD800, E::IllegalSequence, ""},
    };
    ExpectEncodes(&d_, cases, std::size(cases));
    // The walker always offers eight bytes, so the short buffer is tried directly. With room for 3
    // the call fails, and written reports the 4 bytes needed, not bytes stored.
    uint8_t out[4];
    uint32_t written = 0;
    EXPECT_EQ(EncodeGbChar(0x80, &d_, out, 3, &written), E::OutputTooSmall);
    EXPECT_EQ(written, 4u);
}

// Indices cover three blocks: 94 * 94 = 8836 codes with both bytes from 0xA1, then 32 leads from
// 0x81 with 190 trails each (6080), then 94 leads from 0xA1 with the 96 trails below 0xA1. Trail
// 0x7F belongs to no block, hence -1. The loop visits every index, so no two of them may share a
// code.
TEST(GbIndexTest, CodesAndIndicesRoundTrip) {
    EXPECT_EQ(GbCodeToIndex(0xA1A1), 0);
    EXPECT_EQ(GbCodeToIndex(0x8140), 8836);
    EXPECT_EQ(GbCodeToIndex(0xA140), 8836 + 6080);
    EXPECT_EQ(GbCodeToIndex(0x817F), -1);
    for (uint32_t i = 0; i < 8836 + 6080 + 94 * 96; ++i) {
        ASSERT_EQ(GbCodeToIndex(GbIndexToCode(i)), static_cast<int32_t>(i));
    }
}

// The range searches on a small table with an unmapped run and a compressed run.
TEST(RangeTableTest, LinearAndCompressedForms) {
    // An entry starts a run that lasts until the next entry's code, the last one until the limit
    // 30: code 12 gives 100 + 2 = 102. A value of 0 marks an unmapped run, here 13 to 19.
    const CodePair linear[] = {{10, 100}, {13, 0}, {20, 200}};
    const struct {
        uint32_t code;
        uint32_t value;
    } forward[] = {{9, 0}, {10, 100}, {12, 102}, {13, 0}, {19, 0}, {20, 200}, {29, 209}, {30, 0}};
    for (const auto& f : forward) {
        EXPECT_EQ(FindInRangeTable(linear, linear + 3, f.code, 30), f.value) << f.code;
    }
    EXPECT_EQ(FindInRangeTableReverse(linear, linear + 3, 102, 30), 12);
    // Adding 3 to the first run would reach 103, but that means code 13, which already belongs to
    // the next entry, so the reverse search must reject it.
    EXPECT_EQ(FindInRangeTableReverse(linear, linear + 3, 103, 30), -1);
    EXPECT_EQ(FindInRangeTableReverse(linear, linear + 3, 209, 30), 29);

    // An entry with code 0 closes the run opened just before it and holds its last value: 0x20 to
    // 0x24 map to 0x600 to 0x604. Entries without such a partner map a single code, so 0x11 and
    // 0x31 find nothing.
    const CodePair compressed[] = {{0x10, 0x500}, {0x20, 0x600}, {0, 0x604}, {0x30, 0x42}};
    const struct {
        uint32_t code;
        uint32_t value;
    } pairs[] = {{0x10, 0x500}, {0x11, 0},    {0x20, 0x600}, {0x24, 0x604},
                 {0x25, 0},     {0x30, 0x42}, {0x31, 0}};
    for (const auto& p : pairs) {
        EXPECT_EQ(FindInCompressedPairs(compressed, compressed + 4, p.code), p.value) << p.code;
    }

    // Hints start runs of one high byte: 0x4E.. from index 1, 0x4F.. from index 4.
    const uint16_t table[] = {0x3000, 0x4E00, 0x4E05, 0x4E09, 0x4F00, 0x4F10, 0x5000};
    const uint16_t hints[] = {1, 4, 0};
    EXPECT_EQ(FindCodeByHints(table, 0, 6, hints, 0x4E09), 3);
    EXPECT_EQ(FindCodeByHints(table, 0, 6, hints, 0x4F10), 5);
    EXPECT_EQ(FindCodeByHints(table, 0, 6, hints, 0x5000), -1);  // no hint reaches its run
    // The search enters the right run but the value lies between 0x4E00 and 0x4E05, so only an
    // exact match counts.
    EXPECT_EQ(FindCodeByHints(table, 0, 6, hints, 0x4E01), -1);
}

}  // namespace
}  // namespace charconv
