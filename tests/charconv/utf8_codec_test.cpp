/*
 * Checks decoding, encoding, measuring and copying of single UTF-8 characters, in the extended
 * form that runs to six bytes and 31-bit values. A table drives the decoder through good, damaged,
 * cut-off and overlong input, and the encoder is checked by feeding its output back to the
 * decoder. Status and reported length are tested together, since the length carries meaning on
 * failure too.
 */
#include "charconv/utf8_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace charconv {
namespace {

using E = ConversionError;

// The decoder is given available as its byte count; in this table it equals the size of bytes.
// Both length and value are checked even when status is an error.
struct DecodeCase {
    std::vector<uint8_t> bytes;
    uint32_t available;
    E status;
    uint32_t length;
    uint32_t value;
};

TEST(Utf8CodecTest, DecodeCharCoversEveryOutcome) {
    // Worked example: E6 97 A5 contributes payload bits 0x6, 0x17 and 0x25, and 0x6 << 12 | 0x17
    // << 6 | 0x25 is 0x65E5. The overlong C1 BF gives 0x1 << 6 | 0x3F, or 0x7F, which one byte
    // could hold, hence IllegalSequence. A truncated sequence reports the full length its lead
    // asks for.
    const DecodeCase cases[] = {
        {{0x41}, 1, E::Ok, 1, 0x41},
        {{0xC3, 0xA9}, 2, E::Ok, 2, 0xE9},
        {{0xE6, 0x97, 0xA5}, 3, E::Ok, 3, 0x65E5},
        {{0xF0, 0x9F, 0x98, 0x80}, 4, E::Ok, 4, 0x1F600},
        // The 31-bit forms: above U+10FFFF and 5- and 6-byte sequences are characters here.
        {{0xF4, 0x90, 0x80, 0x80}, 4, E::Ok, 4, 0x110000},
        {{0xF7, 0xBF, 0xBF, 0xBF}, 4, E::Ok, 4, 0x1FFFFF},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, 5, E::Ok, 5, 0x200000},
        {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, 6, E::Ok, 6, 0x7FFFFFFF},
        // Bad continuation with every byte present: length is the index of the bad byte.
        {{0xC3, 0x28}, 2, E::InvalidInput, 1, 0},
        {{0xE2, 0x82, 0x28}, 3, E::InvalidInput, 2, 0},
        // Fewer bytes than the lead asks for: a bad byte at index k gives length k + 1.
        {{0xE2, 0x28}, 2, E::InvalidInput, 2, 0},
        {{0xC3}, 1, E::Truncated, 2, 0},
        {{0xE2, 0x82}, 2, E::Truncated, 3, 0},
        {{0xF0, 0x9F, 0x98}, 3, E::Truncated, 4, 0},
        // Leads that never start a sequence.
        {{0x80}, 1, E::InvalidInput, 0, 0},
        {{0xBF, 0x80}, 2, E::InvalidInput, 0, 0},
        {{0xFE}, 1, E::InvalidInput, 0, 0},
        {{0xFF}, 1, E::InvalidInput, 0, 0},
        // Overlong forms and surrogates deliver their value with IllegalSequence.
        {{0xC0, 0x80}, 2, E::IllegalSequence, 2, 0},
        {{0xC1, 0xBF}, 2, E::IllegalSequence, 2, 0x7F},
        {{0xE0, 0x80, 0xAF}, 3, E::IllegalSequence, 3, 0x2F},
        {{0xF0, 0x8F, 0xBF, 0xBF}, 4, E::IllegalSequence, 4, 0xFFFF},
        {{0xF8, 0x87, 0xBF, 0xBF, 0xBF}, 5, E::IllegalSequence, 5, 0x1FFFFF},
        {{0xFC, 0x83, 0xBF, 0xBF, 0xBF, 0xBF}, 6, E::IllegalSequence, 6, 0x3FFFFFF},
        {{0xED, 0xA0, 0x80}, 3, E::IllegalSequence, 3, 0xD800},
        {{0xED, 0xBF, 0xBF}, 3, E::IllegalSequence, 3, 0xDFFF},
        {{0xEE, 0x80, 0x80}, 3, E::Ok, 3, 0xE000},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // No case expects 99, so an output the decoder leaves unset fails the comparison.
        uint32_t length = 99;
        uint32_t value = 99;
        EXPECT_EQ(DecodeUtf8Char(c.bytes.data(), c.available, &length, &value), c.status);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(value, c.value);
    }
}

TEST(Utf8CodecTest, NullOrEmptySourceIsNullSource) {
    const uint8_t b = 0x41;
    uint32_t length = 9;
    uint32_t value = 9;
    EXPECT_EQ(DecodeUtf8Char(nullptr, 4, &length, &value), E::NullSource);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(value, 0u);
    // A valid pointer with a count of zero gets the same status as a null one.
    EXPECT_EQ(DecodeUtf8Char(&b, 0, &length, &value), E::NullSource);
    EXPECT_EQ(DecodeUtf8CharChecked(&b, 1, &length, nullptr), E::NoOutputBuffer);
}

TEST(Utf8CodecTest, LeadByteClasses) {
    // One byte is enough to decide. C0 and C1 can carry at most 0x7F, so they start nothing but
    // overlong forms; 80 to BF are continuation bytes, and FE and FF start no sequence.
    const struct {
        uint8_t lead;
        E status;
    } cases[] = {{0x00, E::Ok},
                 {0x7F, E::Ok},
                 {0x80, E::InvalidInput},
                 {0xBF, E::InvalidInput},
                 {0xC0, E::IllegalSequence},
                 {0xC1, E::IllegalSequence},
                 {0xC2, E::Ok},
                 {0xFD, E::Ok},
                 {0xFE, E::InvalidInput},
                 {0xFF, E::InvalidInput}};
    for (const auto& c : cases) {
        EXPECT_EQ(CheckUtf8LeadByte(&c.lead), c.status) << int{c.lead};
    }
    EXPECT_EQ(CheckUtf8LeadByte(nullptr), E::NullSource);
}

TEST(Utf8CodecTest, EncodeRoundTripsEveryLengthBoundary) {
    // Sequences of one to six bytes hold 7, 11, 16, 21, 26 and 31 bits, so 0x7FF and 0x800, for
    // example, sit on either side of the step from two bytes to three. 0x10FFFF is the Unicode
    // limit, not a length step.
    const uint32_t values[] = {0,         0x7F,      0x80,      0x7FF,    0x800,
                               0xFFFF,    0x10000,   0x10FFFF,  0x1FFFFF, 0x200000,
                               0x3FFFFFF, 0x4000000, 0x7FFFFFFF};
    for (uint32_t v : values) {
        uint8_t buffer[8] = {};
        uint32_t written = 0;
        ASSERT_EQ(EncodeUtf8Char(v, buffer, sizeof buffer, &written), E::Ok) << v;
        uint32_t length = 0;
        ASSERT_EQ(Utf8EncodedLength(v, &length), E::Ok);
        EXPECT_EQ(written, length);
        uint32_t back = 0;
        uint32_t n = 0;
        EXPECT_EQ(DecodeUtf8Char(buffer, written, &n, &back), E::Ok) << v;
        EXPECT_EQ(back, v);
        EXPECT_EQ(n, written);
    }
}

TEST(Utf8CodecTest, EncodeReportsRoomAndRange) {
    // The 0xAA fill makes a stray write visible.
    uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    uint32_t written = 0;
    // Too little room: nothing written, the needed length reported.
    EXPECT_EQ(EncodeUtf8Char(0x65E5, buffer, 2, &written), E::OutputTooSmall);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(EncodeUtf8Char(0x65E5, buffer, 0, &written), E::OutputTooSmall);
    EXPECT_EQ(EncodeUtf8Char(0x65E5, nullptr, 0, &written), E::NoOutputBuffer);
    EXPECT_EQ(written, 3u);
    // A surrogate is written but flagged.
    EXPECT_EQ(EncodeUtf8Char(0xD800, buffer, 4, &written), E::IllegalSequence);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(buffer[0], 0xED);
    // The longest form holds 31 bits, so a value with bit 31 set has no encoding and the reported
    // length is 0.
    EXPECT_EQ(EncodeUtf8Char(0x80000000u, buffer, 4, &written), E::InvalidInput);
    EXPECT_EQ(written, 0u);
    uint32_t length = 0;
    EXPECT_EQ(Utf8EncodedLength(0x80000000u, &length), E::InvalidInput);
    EXPECT_EQ(Utf8EncodedLength(0x41, nullptr), E::InvalidArgument);
    // The 16-bit variants take the low half.
    EXPECT_EQ(EncodeUtf8Char16(0x10041, buffer, 4, &written), E::Ok);
    // 0x10041 taken whole would need four bytes; a length of one shows it was cut to 0x41 first.
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(buffer[0], 0x41);
}

TEST(Utf8CodecTest, CopyAndUcs2Variants) {
    const uint8_t text[] = {0xE6, 0x97, 0xA5, 0xF0, 0x9F, 0x98, 0x80};
    uint8_t out[4] = {};
    uint32_t length = 0;
    uint32_t written = 0;
    uint32_t cp = 0;
    EXPECT_EQ(CopyUtf8Char(text, 7, &length, out, 4, &written, &cp), E::Ok);
    // Seven bytes are available, but just the first of the two characters is consumed.
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(cp, 0x65E5u);
    EXPECT_EQ(out[2], 0xA5);
    EXPECT_EQ(CopyUtf8Char(text, 7, &length, out, 2, &written, &cp), E::OutputTooSmall);
    EXPECT_EQ(CopyUtf8Char(text, 7, &length, nullptr, 0, &written, &cp), E::NoOutputBuffer);

    char16_t unit = 1;
    EXPECT_EQ(DecodeUtf8CharToUcs2(text, 3, &length, &unit), E::Ok);
    EXPECT_EQ(unit, u'\u65E5');
    // Skipping three bytes lands on F0 9F 98 80, which is 0x1F600 and does not fit one char16_t.
    EXPECT_EQ(DecodeUtf8CharToUcs2(text + 3, 4, &length, &unit), E::OutOfRange);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(DecodeUtf8CharToUcs2(text, 3, &length, nullptr), E::NoOutputBuffer);
}

}  // namespace
}  // namespace charconv
