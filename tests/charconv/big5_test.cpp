/*
 * Checks Big5 conversion in both directions against tables of cases that give the expected status,
 * length and character or bytes. Each fixture test starts from a newly built descriptor, and
 * option variants are made on copies so that the default one stays unchanged. The index test needs
 * no descriptor and checks the arithmetic between codes and table positions.
 */
#include "charconv/big5.h"

#include <gtest/gtest.h>

#include "cjk_cases.h"

namespace charconv {
namespace {

using E = ConversionError;
using namespace testing_cjk;

class Big5Test : public ::testing::Test {
  protected:
    void SetUp() override { BuildBig5Descriptor(&d_); }
    Big5CharsetDescriptor d_{};
};

TEST_F(Big5Test, Decodes) {
    const DecodeCase cases[] = {
        {"A", E::Ok, 1, 0x41},
        {"\xA1\x40", E::Ok, 2, 0x3000},
        {"\xA4\x40", E::Ok, 2, 0x4E00},
        {"\xC6\x7E", E::Ok, 2, 0x7C72},  // the last frequent character
        {"\xC9\x40", E::Ok, 2, 0x4E42},
        {"\xF9\xD5", E::Ok, 2, 0x9F98},
        {"\xF9\xF9", E::Ok, 2, 0x2550},  // ETEN box drawing
        {"\xA3\xE1", E::Ok, 2, 0x20AC},
        {"\xA3\xC0", E::Unmappable, 2, 0},  // control pictures need option 0x4000
        {"\xC6\xA1", E::Unmappable, 2, 0},
        {"\xC8\xFE", E::Unmappable, 2, 0},
        {"\xFA\x40", E::Unmappable, 2, 0},  // user-defined
        {"\x81\x40", E::Unmappable, 2, 0},
        {"\x80", E::InvalidInput, 1, 0},
        {"\xFF", E::InvalidInput, 1, 0},
        {"\xA4", E::Truncated, 2, 0},
        {std::string("\xA4\x00", 2), E::InvalidInput, 1, 0},
        {"\xA4\x80", E::InvalidInput, 2, 0},
        {"\xA4\x7F", E::InvalidInput, 2, 0},
    };
    ExpectDecodes(&d_, cases, std::size(cases));

    // A3 C0 failed above and decodes here, so the option alone decides. The two codes lie 0x20
    // apart but their characters 0x21, so one fixed offset can't serve both.
    Big5CharsetDescriptor pictures = d_;
    pictures.options |= kBig5OptionControlPictures;
    const DecodeCase withPictures[] = {{"\xA3\xC0", E::Ok, 2, 0x2400},
                                       {"\xA3\xE0", E::Ok, 2, 0x2421}};
    ExpectDecodes(&pictures, withPictures, std::size(withPictures));
}

TEST_F(Big5Test, Encodes) {
    const EncodeCase cases[] = {
        {0x41, E::Ok, "A"},          {0x4E00, E::Ok, "\xA4\x40"}, {0x20AC, E::Ok, "\xA3\xE1"},
        {0x5341, E::Ok, "\xA4\x51"},  // the frequent code, not the symbol-row duplicate
        {0x5159, E::Ok, "\xA2\x59"},  // an ideograph only the symbol rows hold
        {0xFA0C, E::Ok, "\xC9\x4A"}, {0x2550, E::Ok, "\xA2\xA4"},  // the symbol row before the ETEN
                                                                   // duplicate
        {0x2400, E::Unmappable, ""}, {0xAC00, E::Unmappable, ""}, {0xDFFF, E::IllegalSequence, ""},
    };
    ExpectEncodes(&d_, cases, std::size(cases));

    // Without the option the euro fails in both directions, yet the decoder still reports both
    // bytes as taken.
    Big5CharsetDescriptor noEuro = d_;
    noEuro.options &= ~kBig5OptionEuro;
    const EncodeCase euro[] = {{0x20AC, E::Unmappable, ""}};
    ExpectEncodes(&noEuro, euro, std::size(euro));
    const DecodeCase euroBytes[] = {{"\xA3\xE1", E::Unmappable, 2, 0}};
    ExpectDecodes(&noEuro, euroBytes, std::size(euroBytes));
}

TEST(Big5IndexTest, CodesAndIndicesRoundTrip) {
    // Each lead byte owns 157 positions: 63 trails from 0x40 to 0x7E, then 94 from 0xA1 to 0xFE.
    // So 0x81A1 is 63 and 0x8240 is 157, while trail 0x80 lies in the gap.
    EXPECT_EQ(Big5CodeToIndex(0x8140), 0);
    EXPECT_EQ(Big5CodeToIndex(0x81A1), 63);
    EXPECT_EQ(Big5CodeToIndex(0x8240), 157);
    EXPECT_EQ(Big5CodeToIndex(0x8180), -1);
    // Leads 0x81 to 0xFE make 126 rows, 19782 positions in total.
    for (uint32_t i = 0; i < 126 * 157; ++i) {
        ASSERT_EQ(Big5CodeToIndex(Big5IndexToCode(i)), static_cast<int32_t>(i));
    }
}

}  // namespace
}  // namespace charconv
