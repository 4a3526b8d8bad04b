/*
 * Checks conversion between Shift_JIS bytes and Unicode in both directions, and the arithmetic
 * between double-byte codes and JIS row and cell numbers. The fixture builds one descriptor, which
 * the table tests hand with their cases to shared decode and encode checkers. The descriptor's
 * option word steers which characters can be reached, so the option test changes copies of it. The
 * last test runs a short text through the context-based dispatchers, which need a context
 * initialised with the descriptor first.
 */
#include "charconv/shift_jis.h"

#include <gtest/gtest.h>

#include "charconv/charset_streams.h"
#include "cjk_cases.h"

namespace charconv {
namespace {

using E = ConversionError;
using namespace testing_cjk;

class ShiftJisTest : public ::testing::Test {
  protected:
    void SetUp() override { BuildShiftJisDescriptor(&d_); }
    JapaneseCharsetDescriptor d_{};
};

TEST_F(ShiftJisTest, DecodesWindows31J) {
    // Each entry gives the bytes, status, bytes consumed and code point. A lead byte covers two
    // rows: for 93 FA, (0x93 - 0x81) * 2 + 1 = 37, and a trail of 0x9F or more picks the second
    // row, 38, with cell 0xFA - 0x9F + 1 = 92. On errors the consumed count varies: 1 for a bad
    // lead or a NUL trail, 2 for the other bad trails, and 2 for a lone lead although just one
    // byte is there.
    const DecodeCase cases[] = {
        {"A", E::Ok, 1, 0x41},
        {"\x5C", E::Ok, 1, 0x5C},
        {"\xB1", E::Ok, 1, 0xFF71},
        {"\x93\xFA", E::Ok, 2, 0x65E5},
        {"\x81\x5C", E::Ok, 2, 0x2015},  // Microsoft form of 1-29
        {"\x81\x60", E::Ok, 2, 0xFF5E},
        {"\x81\x61", E::Ok, 2, 0x2225},
        {"\x81\x5F", E::Ok, 2, 0xFF3C},
        {"\x81\xCA", E::Ok, 2, 0xFFE2},
        {"\x87\x40", E::Ok, 2, 0x2460},  // row 13 from the JIS table
        {"\x87\x9A", E::Ok, 2, 0x2235},  // row 13 from the NEC table
        {"\x87\x5D", E::Ok, 2, 0x2169},  // row 13 cell 30; cell 31 (0x875E) is not defined
        {"\x87\x5E", E::Unmappable, 2, 0},
        {"\x87\x9D", E::Unmappable, 2, 0},  // cell 93
        {"\xED\x40", E::Ok, 2, 0x7E8A},     // first NEC-selected IBM character
        {"\xEE\xEC", E::Ok, 2, 0x9ED1},     // row 92 cell 78: the last IBM table entry
        {"\xEE\xED", E::Unmappable, 2, 0},
        {"\xEE\xEE", E::Unmappable, 2, 0},
        {"\xEE\xEF", E::Ok, 2, 0x2170},  // cells 81-90: small roman numerals
        {"\xEE\xF9", E::Ok, 2, 0xFFE2},  // cells 91-94
        {"\xEE\xFC", E::Ok, 2, 0xFF02},
        {"\xFA\x40", E::Ok, 2, 0x2170},
        {"\xFC\x4B", E::Ok, 2, 0x9ED1},     // IBM index 387
        {"\xFC\x4C", E::Unmappable, 2, 0},  // index 388: past the table
        {"\xFC\xFC", E::Unmappable, 2, 0},  // row 120
        {"\xF0\x40", E::Unmappable, 2, 0},  // user-defined
        {"\x85\x40", E::Unmappable, 2, 0},  // row 9
        {"\x88\x9E", E::Unmappable, 2, 0},  // row 15 cell 94... row 16 starts at 0x889F
        {"\x88\x9F", E::Ok, 2, 0x4E9C},
        {"\x98\x73", E::Unmappable, 2, 0},  // row 47 past cell 51
        {"\x80", E::InvalidInput, 1, 0},
        {"\xA0", E::InvalidInput, 1, 0},
        {"\xFD", E::InvalidInput, 1, 0},
        {"\xFF", E::InvalidInput, 1, 0},
        {std::string("\x81\x00", 2), E::InvalidInput, 1, 0},
        {"\x81\x7F", E::InvalidInput, 2, 0},
        {"\x81\x3F", E::InvalidInput, 2, 0},
        {"\x81", E::Truncated, 2, 0},
    };
    ExpectDecodes(&d_, cases, std::size(cases));
}

TEST_F(ShiftJisTest, EncodesWindows31J) {
    // Encoding is not the plain inverse of decoding. U+2016 and U+2225 both give 81 61, yet 81 61
    // decodes to U+2225. Where a character has several codes, one is fixed: U+2170 is decoded from
    // both EE EF and FA 40 but encoded as EE EF.
    const EncodeCase cases[] = {
        {0x41, E::Ok, "A"},
        {0x5C, E::Ok, "\x5C"},
        {0x7E, E::Ok, "\x7E"},
        {0xFF71, E::Ok, "\xB1"},
        {0x65E5, E::Ok, "\x93\xFA"},
        {0x2016, E::Ok, "\x81\x61"},
        {0x2225, E::Ok, "\x81\x61"},
        {0x2014, E::Ok, "\x81\x5C"},
        {0x2015, E::Ok, "\x81\x5C"},
        {0xFF5E, E::Ok, "\x81\x60"},
        {0x301C, E::Ok, "\x81\x60"},
        {0xFF0D, E::Ok, "\x81\x7C"},
        {0x00A5, E::Ok, "\x81\x8F"},
        {0x203E, E::Ok, "\x81\x50"},
        {0xFFE2, E::Ok, "\x81\xCA"},
        {0x2252, E::Ok, "\x81\xE0"},  // JIS X 0208 before NEC row 13
        {0x2211, E::Ok, "\x87\x94"},  // only in row 13
        {0x2160, E::Ok, "\x87\x54"},  // row 13 before the IBM rows
        {0x7E8A, E::Ok, "\xED\x40"},  // NEC-selected rows before the IBM rows
        {0x2170, E::Ok, "\xEE\xEF"},
        {0xFFE4, E::Ok, "\xEE\xFA"},
        {0x00A0, E::Unmappable, ""},  // JIS X 0213 only
        {0x20000, E::Unmappable, ""},
        {0xE000, E::Unmappable, ""},
        {0x0080, E::OutOfRange, ""},
        {0xD800, E::IllegalSequence, ""},
        {0x80000000, E::InvalidInput, ""},
    };
    ExpectEncodes(&d_, cases, std::size(cases));
}

TEST_F(ShiftJisTest, EncodeReportsTheLengthWhenItDoesNotFit) {
    uint8_t out[2];
    uint32_t written = 0;
    // The needed length is reported even on failure, so a caller can size its buffer from the
    // failed call.
    EXPECT_EQ(EncodeShiftJis(0x65E5, &d_, out, 1, &written), E::OutputTooSmall);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(EncodeShiftJis(0x41, &d_, nullptr, 0, &written), E::NoOutputBuffer);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(EncodeShiftJis(0x41, nullptr, out, 2, &written), E::NoDescriptor);
}

// The level bits decide which JIS X 0213 characters are reachable; the Microsoft bit decides
// the forms of rows 1 and 2.
TEST_F(ShiftJisTest, OptionWordSelectsLevelAndForms) {
    JapaneseCharsetDescriptor level3 = d_;
    level3.options = 0x30107;
    const EncodeCase level3Cases[] = {{0x00A0, E::Ok, "\x85\x41"}};  // 1-9-2
    ExpectEncodes(&level3, level3Cases, std::size(level3Cases));

    JapaneseCharsetDescriptor jis = d_;
    jis.options = 0x20007;  // without the Microsoft mappings
    // The same bytes gave U+2015 and U+FF5E under the fixture's own options, so a text must be
    // decoded and encoded with the same option word.
    const DecodeCase jisDecodes[] = {{"\x81\x5C", E::Ok, 2, 0x2014},
                                     {"\x81\x60", E::Ok, 2, 0x301C}};
    ExpectDecodes(&jis, jisDecodes, std::size(jisDecodes));
    const EncodeCase jisEncodes[] = {{0x2015, E::Unmappable, ""}, {0x2014, E::Ok, "\x81\x5C"}};
    ExpectEncodes(&jis, jisEncodes, std::size(jisEncodes));

    JapaneseCharsetDescriptor noNec = d_;
    noNec.options = 0x20106;  // NEC row 13 not encoded
    const EncodeCase noNecCases[] = {{0x2460, E::Unmappable, ""}};
    ExpectEncodes(&noNec, noNecCases, std::size(noNecCases));
}

TEST_F(ShiftJisTest, JisAndShiftJisCodesRoundTrip) {
    for (uint32_t row = 1; row <= 120; ++row) {
        for (uint32_t cell = 1; cell <= 94; ++cell) {
            uint16_t code = 0;
            // Rows 95 to 120 use the leads F0 to FC, two rows to a lead. The ASSERT ends the test
            // at the first bad code instead of reporting up to 11,280 of them.
            ASSERT_EQ(JisToShiftJis(1, row, cell, 0x20107, &code), E::Ok) << row << "-" << cell;
            uint32_t plane = 0, r = 0, c = 0;
            ASSERT_EQ(ShiftJisToJis(0x20107, code, &plane, &r, &c), E::Ok);
            EXPECT_EQ(plane, 1u);
            EXPECT_EQ(r, row);
            EXPECT_EQ(c, cell);
        }
    }
    uint16_t code = 0;
    // The code is stored even though the status is an error. Row 95 of plane 1 and row 1 of plane
    // 2 share F0 40, so the option word has to tell the planes apart.
    EXPECT_EQ(JisToShiftJis(1, 95, 1, 0x20100, &code), E::IllegalSequence);
    EXPECT_EQ(code, 0xF040);
    EXPECT_EQ(JisToShiftJis(2, 1, 1, 0x20107, &code), E::OutOfRange);
    EXPECT_EQ(JisToShiftJis(2, 1, 1, 0x40107, &code), E::Ok);
    EXPECT_EQ(code, 0xF040);
    EXPECT_EQ(JisToShiftJis(2, 8, 1, 0x40107, &code), E::Ok);
    // Rows 1 and 8 of plane 2 share the lead F0; row 8 takes the trails from 9F upwards.
    EXPECT_EQ(code, 0xF09F);
    EXPECT_EQ(JisToShiftJis(2, 2, 1, 0x40107, &code), E::Unmappable);
    EXPECT_EQ(JisToShiftJis(1, 1, 0, 0x20107, &code), E::IllegalSequence);
    uint32_t plane = 0, row = 0, cell = 0;
    EXPECT_EQ(ShiftJisToJis(0x20103, 0xF040, &plane, &row, &cell), E::OutOfRange);
    EXPECT_EQ(row, 95u);
    EXPECT_EQ(ShiftJisToJis(0x40107, 0xF09F, &plane, &row, &cell), E::Ok);
    EXPECT_EQ(plane, 2u);
    EXPECT_EQ(row, 8u);
}

TEST_F(ShiftJisTest, ConvertsTextThroughTheDispatchers) {
    ConversionContext ctx;
    ASSERT_EQ(InitCharsetContext(&ctx, &d_), E::Ok);
    const uint8_t text[] = "\x93\xFA\x96\x7B\xB1 A";
    char16_t out[8] = {};
    uint32_t consumed = 0;
    uint32_t written = 0;
    // The length 7 leaves out the literal's NUL. The output size and written are in bytes, hence
    // written / 2 for the number of units.
    ASSERT_EQ(ConvertDecode(&ctx, text, 7, &consumed, kUnitUcs2, reinterpret_cast<uint8_t*>(out),
                            sizeof out, &written),
              E::Ok);
    EXPECT_EQ(consumed, 7u);
    EXPECT_EQ(std::u16string(out, written / 2), u"日本ｱ A");

    const char16_t back[] = u"日本ｱ A";
    uint32_t needed = 0;
    // The length 10 is five units of two bytes; they need 2 + 2 + 1 + 1 + 1 = 7 bytes.
    ASSERT_EQ(MeasureEncode(&ctx, kUnitUcs2, back, 10, &consumed, &needed), E::Ok);
    EXPECT_EQ(needed, 7u);
}

}  // namespace
}  // namespace charconv
