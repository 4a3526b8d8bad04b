// The GB family of simplified Chinese charsets: GB 2312, GBK and GB 18030, chosen by the
// descriptor's option word. The built descriptor (0x4001C) reads GB 18030-2000 with the
// user-defined areas and the four-byte codes of the Basic Multilingual Plane, without
// four-byte codes above U+FFFF; the option word 0x10000 selects GB 2312 alone.
#pragma once

#include <cstdint>

#include "charconv/charset_descriptor.h"
#include "charconv/single_byte.h"

namespace charconv {

struct GbCharsetDescriptor;

using GbRegionHandler = ConversionError (*)(const GbCharsetDescriptor* descriptor, uint32_t lead,
                                            uint32_t trail, uint32_t* codePoint);
// Four bytes to a code point.
using GbFourByteHandler = ConversionError (*)(const GbCharsetDescriptor* descriptor,
                                              const uint8_t* bytes, uint32_t* codePoint);

inline constexpr uint32_t kGbTag = 0xE180;
inline constexpr uint32_t kGbEucTag = 0x2180;  // the variant that passes C1 controls through
inline constexpr uint32_t kGb18030Options = 0x4001C;
inline constexpr uint32_t kGb2312Options = 0x10000;

// Option word bits and values.
inline constexpr uint32_t kGbOptionEuroByte = 0x1;     // the byte 0x80 is U+20AC
inline constexpr uint32_t kGbOptionUserDefined = 0x4;  // user-defined areas to U+E000 on
inline constexpr uint32_t kGbOptionPrivateUse = 0x8;   // two-byte codes mapped to private use
inline constexpr uint32_t kGbOptionFourByteBmp = 0x10;
inline constexpr uint32_t kGbOptionSupplementaryAll = 0x40;  // with 0x20: every plane
inline constexpr uint32_t kGbOptionPlane2 = 0x20;            // alone: U+20000-U+2FFFF
inline constexpr uint32_t kGbOption2000Limits = 0x400;

struct GbCharsetDescriptor : CharsetDescriptor {
    const SingleByteCharsetDescriptor* base;
    GbRegionHandler symbols;     // 0xA1A1-0xAFFE
    GbRegionHandler hanzi;       // 0xB0A1-0xFEFE
    GbRegionHandler gbkLow;      // 0x8140-0xA0FE
    GbRegionHandler gbkHigh;     // 0xAA40-0xFEA0
    GbRegionHandler gbkSymbols;  // 0xA840-0xA9A0 (leads 0xA1-0xA9, trails below 0xA1)
    GbFourByteHandler fourByte;  // DecodeGb18030FourByte
    uint32_t (*twoByteFromUnicode)(const GbCharsetDescriptor* descriptor, uint32_t codePoint);
    uint32_t (*fourByteFromUnicode)(const GbCharsetDescriptor* descriptor, uint32_t codePoint);
};

// Fills the descriptor (tag 0xE180, options 0x4001C) and returns it. The option word may be
// changed afterwards (0x10000 for GB 2312 alone).
GbCharsetDescriptor* BuildGbDescriptor(GbCharsetDescriptor* storage);

// One character: below 0x80 the base table; 0x80 U+20AC under option 0x1, else InvalidInput;
// 0xFF InvalidInput. A second byte 0x30-0x39 starts a four-byte code (fewer than 4 bytes:
// Truncated, or InvalidInput when the third byte is a NUL; a third byte outside 0x81-0xFE or a
// fourth outside 0x30-0x39 InvalidInput with the length up to the bad byte). Another second
// byte below 0x40, 0x7F or 0xFF is InvalidInput (length 1 for a NUL). A code without a
// character under the options is Unmappable.
[[nodiscard]] ConversionError DecodeGbChar(const CharsetDescriptor* descriptor,
                                           const uint8_t* bytes, uint32_t available,
                                           uint32_t* consumed, uint32_t* codePoint);
[[nodiscard]] ConversionError DecodeGbToUcs2(const CharsetDescriptor* descriptor,
                                             const uint8_t* bytes, uint32_t available,
                                             uint32_t* consumed, char16_t* unit);
// Range checks as everywhere; U+20AC under 0x1 the byte 0x80; the base table; a two-byte code;
// a four-byte code (room below 4 OutputTooSmall). Written is the code's length also when it
// does not fit; none is Unmappable.
[[nodiscard]] ConversionError EncodeGbChar(uint32_t codePoint, const CharsetDescriptor* descriptor,
                                           uint8_t* destination, uint32_t room, uint32_t* written);
[[nodiscard]] ConversionError EncodeGbChar16(uint32_t value, const CharsetDescriptor* descriptor,
                                             uint8_t* destination, uint32_t room,
                                             uint32_t* written);

// The four-byte decoder of the built descriptor.
ConversionError DecodeGb18030FourByte(const GbCharsetDescriptor* descriptor, const uint8_t* bytes,
                                      uint32_t* codePoint);
// The two-byte code (lead << 8 | trail) of a code point under the options, or 0.
uint32_t UnicodeToGbTwoByte(const GbCharsetDescriptor* descriptor, uint32_t codePoint);
// The four-byte code (first byte highest) of a code point under the options, or 0.
uint32_t UnicodeToGb18030FourByte(const GbCharsetDescriptor* descriptor, uint32_t codePoint);

// Between a two-byte code and one index space: the 94x94 region (lead and trail from 0xA1)
// first, then the leads 0x81-0xA0 (190 codes each), then the trails 0x40-0xA0 of the leads
// from 0xA1 (96 codes each). -1 / 0 for what is outside.
int32_t GbCodeToIndex(uint32_t code);
uint32_t GbIndexToCode(uint32_t index);

}  // namespace charconv
