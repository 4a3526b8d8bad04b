/*
 * Checks the table-driven single-byte charsets: decoding one byte to a code point, encoding it
 * back, and the statuses for input that has no mapping. Two tables of cases pin down the edge
 * values of chosen charsets, and a loop over the whole descriptor list then proves that each byte
 * that decodes also encodes to itself. The last test builds a descriptor from a small hand-made
 * table to show how the first byte, entry count and zero entries of a table decide the result. The
 * descriptors obtained from the getters are only read here.
 */
#include "charconv/single_byte.h"

#include <gtest/gtest.h>

namespace charconv {
namespace {

using E = ConversionError;

// The name is used for the failure trace alone; the identity is compared with the one stored in
// the descriptor.
struct Named {
    const char* name;
    const SingleByteCharsetDescriptor* descriptor;
    uint32_t identity;
};

const Named kAll[] = {
    {"US-ASCII", GetCharsetUsAscii(), 0x04420000},
    {"ISO-8859-1", GetCharsetIso8859_1(), 0x06410000},
    {"ISO-8859-2", GetCharsetIso8859_2(), 0x06420000},
    {"ISO-8859-3", GetCharsetIso8859_3(), 0x06430000},
    {"ISO-8859-4", GetCharsetIso8859_4(), 0x06440000},
    {"ISO-8859-5", GetCharsetIso8859_5(), 0x064C0000},
    {"ISO-8859-6", GetCharsetIso8859_6(), 0x06470000},
    {"ISO-8859-7", GetCharsetIso8859_7(), 0x06690000},
    {"ISO-8859-8", GetCharsetIso8859_8(), 0x065E0000},
    {"ISO-8859-9", GetCharsetIso8859_9(), 0x064D0000},
    {"ISO-8859-10", GetCharsetIso8859_10(), 0x06560000},
    {"Windows-1251", GetCharsetWindows1251(), 0x070004E3},
    {"Windows-1252", GetCharsetWindows1252(), 0x070004E4},
    {"none", GetPlaceholderNone(), 0x000F0000},
    {"nul", GetPlaceholderNul(), 0x000F0001},
    {"controls", GetPlaceholderControls(), 0x00400000},
};

struct Decode {
    const SingleByteCharsetDescriptor* d;
    uint8_t byte;
    E status;
    uint32_t value;
};

TEST(SingleByteTest, DecodeEdgeCases) {
    // A byte beyond the charset's range is InvalidInput, as 0x80 in US-ASCII, while a hole inside
    // the range is Unmappable, as 0x81 in Windows-1252. Most upper ISO-8859-5 bytes lie 0x360
    // below their code point: 0xA1 + 0x360 = 0x0401 and 0xFF + 0x360 = 0x045F. A0, AD, F0 and FD
    // break that rule and so have their own cases.
    const Decode cases[] = {
        {GetCharsetUsAscii(), 0x41, E::Ok, 0x41},
        {GetCharsetUsAscii(), 0x7F, E::Ok, 0x7F},
        {GetCharsetUsAscii(), 0x80, E::InvalidInput, 0},
        {GetCharsetWindows1252(), 0x80, E::Ok, 0x20AC},
        {GetCharsetWindows1252(), 0x81, E::Unmappable, 0},
        {GetCharsetWindows1252(), 0x9F, E::Ok, 0x0178},
        {GetCharsetIso8859_1(), 0xFF, E::Ok, 0xFF},
        {GetCharsetIso8859_5(), 0xA0, E::Ok, 0xA0},
        {GetCharsetIso8859_5(), 0xAD, E::Ok, 0xAD},
        {GetCharsetIso8859_5(), 0xA1, E::Ok, 0x0401},
        {GetCharsetIso8859_5(), 0xF0, E::Ok, 0x2116},
        {GetCharsetIso8859_5(), 0xFD, E::Ok, 0xA7},
        {GetCharsetIso8859_5(), 0xFF, E::Ok, 0x045F},
        {GetCharsetIso8859_6(), 0xA1, E::Unmappable, 0},
        {GetCharsetIso8859_7(), 0xA4, E::Ok, 0x20AC},
        {GetCharsetIso8859_7(), 0xA5, E::Ok, 0x20AF},
        {GetCharsetIso8859_7(), 0xAA, E::Ok, 0x037A},
        {GetCharsetIso8859_8(), 0xFD, E::Ok, 0x200E},
        {GetCharsetIso8859_8(), 0xFE, E::Ok, 0x200F},
        {GetCharsetIso8859_2(), 0x85, E::Ok, 0x85},  // C1 bytes are their own code points
        {GetPlaceholderNone(), 0x00, E::Unmappable, 0},
        {GetPlaceholderNone(), 0x41, E::Unmappable, 0},
        {GetPlaceholderNul(), 0x00, E::Ok, 0},
        {GetPlaceholderNul(), 0x01, E::Unmappable, 0},
        {GetPlaceholderControls(), 0x1F, E::Ok, 0x1F},
        {GetPlaceholderControls(), 0x20, E::Unmappable, 0},
    };
    for (const Decode& c : cases) {
        // The start value 99 shows that a failed decode stores 0 and does not leave cp alone. A
        // failed byte still counts as consumed, so a caller can step over it.
        uint32_t cp = 99;
        uint32_t consumed = 0;
        EXPECT_EQ(DecodeSingleByte(c.d, &c.byte, 1, &consumed, &cp), c.status)
            << std::hex << c.d->identity << " " << int{c.byte};
        EXPECT_EQ(cp, c.value) << std::hex << c.d->identity << " " << int{c.byte};
        EXPECT_EQ(consumed, 1u);
    }
    const uint8_t b = 0x41;
    uint32_t consumed = 9;
    uint32_t cp = 0;
    EXPECT_EQ(DecodeSingleByte(nullptr, &b, 1, &consumed, &cp), E::NoDescriptor);
    EXPECT_EQ(DecodeSingleByte(GetCharsetUsAscii(), nullptr, 1, &consumed, &cp), E::NullSource);
    // An empty source gets the same status as a null one.
    EXPECT_EQ(DecodeSingleByte(GetCharsetUsAscii(), &b, 0, &consumed, &cp), E::NullSource);
    EXPECT_EQ(SingleByteToUnicode(GetCharsetUsAscii(), 0x41, nullptr), E::NoOutputBuffer);
    char16_t unit = 0;
    EXPECT_EQ(SingleByteToUcs2(GetCharsetWindows1252(), 0x80, &unit), E::Ok);
    EXPECT_EQ(unit, u'\u20AC');
}

struct Encode {
    const SingleByteCharsetDescriptor* d;
    uint32_t cp;
    E status;
    uint8_t byte;
};

TEST(SingleByteTest, EncodeEdgeCases) {
    // The three ISO-8859-5 refusals guard the 0x360 offset: 0x045D - 0x360 = 0xFD, but that byte
    // belongs to U+00A7, so an encoder that trusted the subtraction alone would write the wrong
    // character.
    const Encode cases[] = {
        {GetCharsetUsAscii(), 0x41, E::Ok, 0x41},
        {GetCharsetUsAscii(), 0x00, E::Ok, 0x00},
        {GetCharsetUsAscii(), 0xE9, E::Unmappable, 0},
        {GetCharsetIso8859_1(), 0xFF, E::Ok, 0xFF},
        {GetCharsetIso8859_1(), 0x100, E::Unmappable, 0},
        {GetCharsetIso8859_5(), 0x045D, E::Unmappable, 0},  // would be 0xFD, which is U+00A7
        {GetCharsetIso8859_5(), 0x0450, E::Unmappable, 0},  // would be 0xF0, which is U+2116
        {GetCharsetIso8859_5(), 0x040D, E::Unmappable, 0},  // would be 0xAD
        {GetCharsetIso8859_5(), 0x2116, E::Ok, 0xF0},
        {GetCharsetIso8859_5(), 0x00A7, E::Ok, 0xFD},
        {GetCharsetIso8859_5(), 0x0401, E::Ok, 0xA1},
        {GetCharsetIso8859_5(), 0x045F, E::Ok, 0xFF},
        {GetCharsetWindows1252(), 0x20AC, E::Ok, 0x80},
        {GetCharsetWindows1252(), 0x81, E::Unmappable, 0},
        {GetCharsetWindows1251(), 0x0416, E::Ok, 0xC6},
        {GetCharsetIso8859_7(), 0x20AC, E::Ok, 0xA4},
        {GetPlaceholderNul(), 0x00, E::Ok, 0x00},
        {GetPlaceholderNul(), 0x41, E::Unmappable, 0},
        {GetPlaceholderControls(), 0x0A, E::Ok, 0x0A},
        {GetCharsetUsAscii(), 0x80000000u, E::InvalidInput, 0},
    };
    for (const Encode& c : cases) {
        uint8_t out = 0xEE;
        // Starting from 9 proves that a refused character sets written to 0. The failures after
        // the loop differ: when the character is encodable and only the room is missing, written
        // holds the needed length, 1.
        uint32_t written = 9;
        const E s = EncodeSingleByte(c.cp, c.d, &out, 1, &written);
        EXPECT_EQ(s, c.status) << std::hex << c.d->identity << " U+" << c.cp;
        if (s == E::Ok) {
            EXPECT_EQ(out, c.byte);
            EXPECT_EQ(written, 1u);
        } else {
            EXPECT_EQ(written, 0u);
        }
    }
    uint8_t out = 0;
    uint32_t written = 0;
    EXPECT_EQ(EncodeSingleByte(0x41, GetCharsetUsAscii(), &out, 0, &written), E::OutputTooSmall);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(EncodeSingleByte(0x41, GetCharsetUsAscii(), nullptr, 0, &written), E::NoOutputBuffer);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(UnicodeToSingleByte(0x41, nullptr, &out), E::NoDescriptor);
    // 0x1D800 is not itself a surrogate, but its low 16 bits, 0xD800, are, and the expected status
    // is the one for a surrogate.
    EXPECT_EQ(UnicodeToSingleByteChecked16(0x1D800, GetCharsetUsAscii(), &out), E::IllegalSequence);
}

TEST(SingleByteTest, EveryDescriptorRefusesSurrogatesAndRoundTripsItsBytes) {
    for (const Named& n : kAll) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(n.descriptor->identity, n.identity);
        EXPECT_EQ(n.descriptor->options, 0u);
        uint8_t out = 0;
        uint32_t written = 9;
        // The surrogate check has to come before any table lookup, since even the placeholder
        // without mappings must answer IllegalSequence and not Unmappable.
        EXPECT_EQ(EncodeSingleByte(0xD800, n.descriptor, &out, 1, &written), E::IllegalSequence);
        EXPECT_EQ(written, 0u);
        int mapped = 0;
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t cp = 0;
            if (SingleByteToUnicode(n.descriptor, b, &cp) != E::Ok) {
                continue;
            }
            ++mapped;
            // Two bytes of one charset that decoded to the same code point would fail here,
            // because encoding can return just one of them.
            ASSERT_EQ(UnicodeToSingleByte(cp, n.descriptor, &out), E::Ok) << b;
            EXPECT_EQ(out, b);
        }
        // Without this count a descriptor that decoded nothing would pass the loop unnoticed. The
        // "none" placeholder is exempt because it maps no byte.
        if (n.descriptor != GetPlaceholderNone()) {
            EXPECT_GT(mapped, 0);
        }
    }
}

TEST(SingleByteTest, InitFillsACustomDescriptor) {
    // The table starts at byte 0xFE and has two entries, so 0xFE gives U+263A and 0xFF meets the
    // zero entry, which means no mapping.
    static const uint16_t entries[] = {0x263A, 0};
    static const SingleByteTable table = {nullptr, nullptr, 0xFE, 2, entries};
    SingleByteCharsetDescriptor d{};
    InitSingleByteDescriptor(&d, 0x07000001, 5, &table);
    EXPECT_EQ(d.decode, DecodeSingleByte);
    EXPECT_EQ(d.encode, EncodeSingleByte);
    EXPECT_EQ(d.options, 5u);
    uint32_t cp = 0;
    EXPECT_EQ(SingleByteToUnicode(&d, 0xFE, &cp), E::Ok);
    EXPECT_EQ(cp, 0x263Au);
    EXPECT_EQ(SingleByteToUnicode(&d, 0xFF, &cp), E::Unmappable);
    uint8_t b = 0;
    EXPECT_EQ(UnicodeToSingleByte(0x263A, &d, &b), E::Ok);
    EXPECT_EQ(b, 0xFE);
    // With one entry from 0x80 on, 0x81 lies past the end of the table. That is InvalidInput,
    // unlike the zero entry above. The second initialisation also shows that a descriptor can be
    // given another table.
    static const SingleByteTable shortTable = {nullptr, nullptr, 0x80, 1, entries};
    InitSingleByteDescriptor(&d, 0x07000001, 0, &shortTable);
    EXPECT_EQ(SingleByteToUnicode(&d, 0x81, &cp), E::InvalidInput);
}

}  // namespace
}  // namespace charconv
