/*
 * Checks reading and writing one UTF-16 character at a time through three codecs that differ in
 * byte order. One template runs the same table through each: Store lays the code units out in the
 * codec's own form, DecodeUtf16Char reads them back, and EncodeUtf16Char is then checked by
 * decoding its output. Further tests cover length queries, narrowing to 16 bits and copies that
 * change byte order.
 */
#include "charconv/utf16_codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace charconv {
namespace {

using E = ConversionError;

// The units are plain 16-bit values, independent of byte order. A length of 2 with Truncated
// counts the unit that is absent, while IllegalSequence reports 1 and hands back the offending
// unit.
struct DecodeCase {
    std::vector<uint16_t> units;
    E status;
    uint32_t length;
    uint32_t value;
};

const DecodeCase kDecodeCases[] = {
    {{0x0041}, E::Ok, 1, 0x41},
    {{0xFFFF}, E::Ok, 1, 0xFFFF},
    {{0xD83D, 0xDE00}, E::Ok, 2, 0x1F600},
    {{0xDBFF, 0xDFFF}, E::Ok, 2, 0x10FFFF},
    {{0xD83D}, E::Truncated, 2, 0},  // high surrogate as the last unit
    {{0xD83D, 0x0041}, E::IllegalSequence, 1, 0xD83D},
    {{0xDE00, 0x0041}, E::IllegalSequence, 1, 0xDE00},
};

// The three families must read the same characters from their own representations.
template <typename Codec>
void CheckFamily(ByteOrder order) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(testing::PrintToString(c.units));
        // The native codec needs one storage element per code unit, the byte-based ones need two.
        std::vector<typename Codec::Unit> storage(c.units.size() *
                                                  (order == ByteOrder::Native ? 1 : 2));
        for (size_t i = 0; i < c.units.size(); ++i) {
            Codec::Store(storage.data(), static_cast<uint32_t>(i), c.units[i]);
        }
        // Store and DecodeUtf16Char could share a wrong byte order and still agree, so this looks
        // at the raw first byte: 0xD83D must begin with 0xD8.
        if (order == ByteOrder::Big) {
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(storage.data())[0], c.units[0] >> 8);
        }
        uint32_t length = 9;
        uint32_t value = 9;
        EXPECT_EQ(Codec::DecodeUtf16Char(storage.data(), static_cast<uint32_t>(c.units.size()),
                                         &length, &value),
                  c.status);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(value, c.value);
    }
    uint32_t length = 9;
    EXPECT_EQ(Codec::DecodeUtf16Char(nullptr, 1, &length, nullptr), E::NullSource);
    EXPECT_EQ(length, 0u);

    // Encoding and decoding agree on every length boundary.
    for (uint32_t v : {0x0u, 0x7Fu, 0xD7FFu, 0xE000u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        // The capacity passed below counts code units, not storage elements: a pair fills four
        // bytes in the byte-based codecs but two elements in the native one.
        typename Codec::Unit buffer[4] = {};
        uint32_t written = 0;
        ASSERT_EQ(Codec::EncodeUtf16Char(v, buffer, 2, &written), E::Ok);
        uint32_t back = 0;
        uint32_t n = 0;
        EXPECT_EQ(Codec::DecodeUtf16Char(buffer, written, &n, &back), E::Ok);
        EXPECT_EQ(back, v);
    }
    typename Codec::Unit buffer[4] = {};
    uint32_t written = 0;
    EXPECT_EQ(Codec::EncodeUtf16Char(0x10000, buffer, 1, &written), E::OutputTooSmall);
    EXPECT_EQ(written, 2u);
    // 0x110000 is past the last Unicode character yet fits in 31 bits, which sets OutOfRange apart
    // from the InvalidInput given when the top bit is set.
    EXPECT_EQ(Codec::EncodeUtf16Char(0x110000, buffer, 2, &written), E::OutOfRange);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(Codec::EncodeUtf16Char(0x80000000u, buffer, 2, &written), E::InvalidInput);
    EXPECT_EQ(Codec::EncodeUtf16Char(0x41, nullptr, 0, &written), E::NoOutputBuffer);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(Codec::EncodeUtf16Char(0xDC00, buffer, 2, &written), E::IllegalSequence);
}

TEST(Utf16CodecTest, EveryFamilyDecodesAndEncodesAlike) {
    CheckFamily<Utf16>(ByteOrder::Native);
    CheckFamily<Utf16Be>(ByteOrder::Big);
    CheckFamily<Utf16Le>(ByteOrder::Little);
}

TEST(Utf16CodecTest, LengthsAndUcs2Variants) {
    uint32_t length = 0;
    EXPECT_EQ(Utf16::Utf16EncodedLength(0xD800, &length), E::IllegalSequence);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(Utf16::Utf16EncodedLength(0x10FFFF, &length), E::Ok);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(Utf16::Utf16EncodedLength(0x110000, &length), E::OutOfRange);
    EXPECT_EQ(Utf16::Utf16EncodedLength(0x80000000u, &length), E::InvalidInput);
    EXPECT_EQ(Utf16::Utf16EncodedLength(0x41, nullptr), E::InvalidArgument);
    EXPECT_EQ(Utf16::Utf16LengthOfUtf32(0x110000, &length), E::InvalidInput);
    // These bytes read as big-endian 0x0001F600, which is above 0xFFFF and so takes two units.
    const uint8_t be[4] = {0x00, 0x01, 0xF6, 0x00};
    EXPECT_EQ(Utf16::Utf16LengthOfUtf32Be(be, &length), E::Ok);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(Utf16::Utf16LengthOfUtf32Be(nullptr, &length), E::NullSource);

    const char16_t pair[] = {0xD83D, 0xDE00};
    char16_t unit = 1;
    // The pair decodes to 0x1F600, too large for one char16_t; starting unit at 1 proves that the
    // call sets it to 0.
    EXPECT_EQ(Utf16::DecodeUtf16CharToUcs2(pair, 2, &length, &unit), E::OutOfRange);
    EXPECT_EQ(unit, 0);
    const char16_t a[] = {0x0041};
    EXPECT_EQ(Utf16::DecodeUtf16CharChecked(a, 1, &length, nullptr), E::NoOutputBuffer);
    uint32_t swapped = 0;
    EXPECT_EQ(Utf16::DecodeUtf16CharSwapped32(a, 1, &length, &swapped), E::Ok);
    EXPECT_EQ(swapped, 0x41000000u);
    EXPECT_EQ(CheckUcs2Unit(0xDFFF, &length), E::IllegalSequence);
    EXPECT_EQ(CheckUcs2Unit(0x41, nullptr), E::InvalidArgument);
}

TEST(Utf16CodecTest, CopyVariantsConvertByteOrder) {
    const uint8_t be[] = {0xD8, 0x3D, 0xDE, 0x00};
    uint8_t swapped[4] = {};
    char16_t native[2] = {};
    uint32_t length = 0;
    uint32_t written = 0;
    uint32_t cp = 0;
    // Swapping exchanges the bytes inside each unit and keeps the units in order: D8 3D becomes 3D
    // D8. Lengths are in units, so 2 covers all four bytes.
    EXPECT_EQ(Utf16Be::CopyUtf16CharSwapped(be, 2, &length, swapped, 2, &written, &cp), E::Ok);
    EXPECT_EQ(cp, 0x1F600u);
    EXPECT_EQ(swapped[0], 0x3D);
    EXPECT_EQ(swapped[1], 0xD8);
    EXPECT_EQ(Utf16Be::CopyUtf16CharToNative(be, 2, &length, native, 2, &written, &cp), E::Ok);
    EXPECT_EQ(native[0], 0xD83D);
    EXPECT_EQ(native[1], 0xDE00);
    EXPECT_EQ(Utf16Be::CopyUtf16CharToNative(be, 2, &length, native, 1, &written, &cp),
              E::OutputTooSmall);
    EXPECT_EQ(written, 2u);
}

}  // namespace
}  // namespace charconv
