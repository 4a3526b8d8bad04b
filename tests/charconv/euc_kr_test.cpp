/*
 * Checks EUC-KR conversion in both directions, mostly through the shared table walkers, and the
 * symbol decoders of the different KS X 1001 editions directly. The fixture builds a fresh
 * descriptor for each test; tests that need a different identity or option word change a copy, so
 * the built one stays valid for the rest of the test.
 */
#include "charconv/euc_kr.h"

#include <gtest/gtest.h>

#include "cjk_cases.h"

namespace charconv {
namespace {

using E = ConversionError;
using namespace testing_cjk;

class EucKrTest : public ::testing::Test {
  protected:
    void SetUp() override { BuildEucKrDescriptor(&d_); }
    EucKrCharsetDescriptor d_{};
};

TEST_F(EucKrTest, Decodes) {
    // The consumed count depends on the failure. A lone lead byte 0xB0 is Truncated and reports 2,
    // the length it needs; with a zero byte behind it only the lead is consumed, while a bad trail
    // such as 0x5B is consumed too. Strings holding a zero byte need an explicit length, or the
    // literal would end there.
    const DecodeCase cases[] = {
        {"A", E::Ok, 1, 0x41},
        {"\xB0\xA1", E::Ok, 2, 0xAC00},
        {"\xC8\xFE", E::Ok, 2, 0xD79D},
        {"\xA2\xE6", E::Ok, 2, 0x20AC},
        {"\xA2\xE7", E::Ok, 2, 0x00AE},
        {"\xA2\xE8", E::Ok, 2, 0x327E},
        {"\xA1\xA1", E::Ok, 2, 0x3000},
        {"\xCA\xA1", E::Ok, 2, 0x4F3D},     // the first hanja
        {"\xFD\xFE", E::Ok, 2, 0x8A70},     // the last
        {"\xC9\xA1", E::Unmappable, 2, 0},  // user-defined
        {"\xFE\xA1", E::Unmappable, 2, 0},
        {"\xA2\xE9", E::Unmappable, 2, 0},
        // Unified hangul code layout: the extension is refused, never misread.
        {"\x81\x41", E::InvalidInput, 2, 0},
        {"\xA0\xFE", E::InvalidInput, 2, 0},
        {"\xB0\x41", E::InvalidInput, 2, 0},
        // Lone C1 controls.
        {"\x85", E::Ok, 1, 0x85},
        {"\x85\x20", E::Ok, 1, 0x85},
        {"\x80", E::Ok, 1, 0x80},
        {"\x8E", E::InvalidInput, 1, 0},
        {"\x8F\x41", E::InvalidInput, 2, 0},
        {"\x8F", E::InvalidInput, 1, 0},
        {"\xA0", E::InvalidInput, 1, 0},
        {"\xFF", E::InvalidInput, 1, 0},
        {"\x0E", E::InvalidInput, 1, 0},
        {"\xB0", E::Truncated, 2, 0},
        {std::string("\xB0\x00", 2), E::InvalidInput, 1, 0},
        {"\xB0\x5B", E::InvalidInput, 2, 0},
    };
    ExpectDecodes(&d_, cases, std::size(cases));
}

TEST_F(EucKrTest, Encodes) {
    const EncodeCase cases[] = {
        {0x41, E::Ok, "A"},          {0xAC00, E::Ok, "\xB0\xA1"}, {0xD79D, E::Ok, "\xC8\xFE"},
        {0x20AC, E::Ok, "\xA2\xE6"}, {0x4F3D, E::Ok, "\xCA\xA1"}, {0x0085, E::Ok, "\x85"},
        {0xAC02, E::Unmappable, ""},  // precomposed hangul outside KS X 1001
        {0x000E, E::Unmappable, ""}, {0x008E, E::Unmappable, ""}, {0xD800, E::IllegalSequence, ""},
    };
    ExpectEncodes(&d_, cases, std::size(cases));
}

TEST_F(EucKrTest, RefusesOtherDescriptorsAndOptions) {
    EucKrCharsetDescriptor other = d_;
    // A wrong identity stops the call before any byte is read, hence a consumed count of 0 even
    // for plain "A".
    other.identity = 0x2481;
    const DecodeCase decodes[] = {{"A", E::NoDescriptor, 0, 0}};
    ExpectDecodes(&other, decodes, std::size(decodes));
    EucKrCharsetDescriptor newer = d_;
    newer.options = 0x20000;
    // The surrogate still gives IllegalSequence with a refused option word, so the code point is
    // checked before the descriptor.
    const EncodeCase encodes[] = {{0xAC00, E::NoDescriptor, ""}, {0xD800, E::IllegalSequence, ""}};
    ExpectEncodes(&newer, encodes, std::size(encodes));
}

// Later editions extend row 0xA2: the 1992 decoder ends at 0xA2E5, the 1998 one accepts 0xA2E6 but
// not 0xA2E8, and the default decoder accepts 0xA2E8 as well.
TEST_F(EucKrTest, SymbolEditions) {
    uint32_t cp = 0;
    EXPECT_EQ(DecodeKsSymbols(&d_, 0xA2E8, &cp), E::Ok);
    EXPECT_EQ(cp, 0x327Eu);
    EXPECT_EQ(DecodeKsSymbols1998(&d_, 0xA2E8, &cp), E::Unmappable);
    EXPECT_EQ(DecodeKsSymbols1998(&d_, 0xA2E6, &cp), E::Ok);
    EXPECT_EQ(DecodeKsSymbols1992(&d_, 0xA2E6, &cp), E::Unmappable);
    EXPECT_EQ(DecodeKsSymbols1992(&d_, 0xA2E5, &cp), E::Ok);
}

}  // namespace
}  // namespace charconv
