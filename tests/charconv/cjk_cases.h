// Table walkers shared by the Japanese, Chinese and Korean charset tests: one character
// decoded from bytes, or one code point encoded, through the descriptor's generic calls.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "charconv/charset_descriptor.h"

namespace charconv::testing_cjk {

// Runs case tables against one descriptor: a row becomes one decode or encode call, and a mismatch
// is reported without stopping the rows after it. The consumed count is compared for failing rows
// too, so a decode row must state it for errors as well. The resulting character or bytes are
// compared only when the row expects Ok.
struct DecodeCase {
    std::string bytes;
    ConversionError status;
    uint32_t consumed;
    uint32_t codePoint;  // checked on success only
};

struct EncodeCase {
    uint32_t codePoint;
    ConversionError status;
    std::string bytes;  // expected output on success
};

// Writes two digits and a space per byte, so the bytes 0xB0 0xA1 become "B0 A1 ". Iterating as
// unsigned char keeps bytes from 0x80 up positive, which the shift and the table index need.
inline std::string Hex(const std::string& s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

inline void ExpectDecodes(const CharsetDescriptor* d, const DecodeCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const DecodeCase& c = cases[i];
        SCOPED_TRACE(Hex(c.bytes));
        uint32_t consumed = 0;
        uint32_t cp = 0;
        const ConversionError s =
            DecodeWithDescriptor(d, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                 static_cast<uint32_t>(c.bytes.size()), &consumed, &cp);
        // Comparing names instead of enum values makes a mismatch print readable text.
        EXPECT_STREQ(ConversionErrorName(s), ConversionErrorName(c.status));
        EXPECT_EQ(consumed, c.consumed);
        if (c.status == ConversionError::Ok) {
            EXPECT_EQ(cp, c.codePoint);
        }
    }
}

inline void ExpectEncodes(const CharsetDescriptor* d, const EncodeCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const EncodeCase& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << c.codePoint);
        // Eight bytes leave room beyond the longest outputs in the case tables, which are four
        // bytes.
        uint8_t out[8] = {};
        uint32_t written = 0;
        const ConversionError s = EncodeWithDescriptor(c.codePoint, d, out, sizeof out, &written);
        EXPECT_STREQ(ConversionErrorName(s), ConversionErrorName(c.status));
        if (c.status == ConversionError::Ok) {
            EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out), written)), Hex(c.bytes));
        }
    }
}

}  // namespace charconv::testing_cjk
