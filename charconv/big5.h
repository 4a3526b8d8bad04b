// Big5 (traditional Chinese) as Windows code page 950 reads it: the symbols, the frequent and
// the less frequent characters and the ETEN extension at 0xF9D6-0xF9FE, with the euro sign at
// 0xA3E1; 0xC6A1-0xC8FE and the user-defined areas are not mapped.
#pragma once

#include <cstdint>

#include "charconv/charset_descriptor.h"
#include "charconv/single_byte.h"

namespace charconv {

struct Big5CharsetDescriptor;

// Decodes one two-byte code of a region; Unmappable beyond the region or for an empty entry.
using Big5RegionHandler = ConversionError (*)(const Big5CharsetDescriptor* descriptor,
                                              uint32_t lead, uint32_t trail, uint32_t* codePoint);

inline constexpr uint32_t kBig5Tag = 0x5280;
inline constexpr uint32_t kBig5Options = 0x22100;
inline constexpr uint32_t kBig5OptionEuro = 0x2000;             // 0xA3E1 is U+20AC
inline constexpr uint32_t kBig5OptionControlPictures = 0x4000;  // 0xA3C0-0xA3E0: U+2400-U+2421

struct Big5CharsetDescriptor : CharsetDescriptor {
    const SingleByteCharsetDescriptor* base;
    Big5RegionHandler symbols;       // leads 0xA1-0xA3
    Big5RegionHandler frequent;      // 0xA440-0xC67E
    Big5RegionHandler lessFrequent;  // 0xC940-0xF9D5
    Big5RegionHandler extension;     // 0xC67F-0xC8FE and 0xF9D6-0xF9FE
    Big5RegionHandler leadsFA;       // 0xFA-0xFE: none
    Big5RegionHandler leads8E;       // 0x8E-0xA0: none
    Big5RegionHandler leads81;       // 0x81-0x8D: none
    uint32_t (*fromUnicode)(const Big5CharsetDescriptor* descriptor, uint32_t codePoint);
};

// Fills the descriptor (tag 0x5280, options 0x22100) and returns it.
Big5CharsetDescriptor* BuildBig5Descriptor(Big5CharsetDescriptor* storage);

// One character: below 0x80 the base table; 0x80 and 0xFF InvalidInput; other leads take a
// trail 0x40-0x7E or 0xA1-0xFE (else InvalidInput, length 1 for a NUL trail); a lone lead is
// Truncated; a lead without a handler or a code without a character Unmappable.
[[nodiscard]] ConversionError DecodeBig5Char(const CharsetDescriptor* descriptor,
                                             const uint8_t* bytes, uint32_t available,
                                             uint32_t* consumed, uint32_t* codePoint);
[[nodiscard]] ConversionError DecodeBig5ToUcs2(const CharsetDescriptor* descriptor,
                                               const uint8_t* bytes, uint32_t available,
                                               uint32_t* consumed, char16_t* unit);
// Above 0x7FFFFFFF InvalidInput, a surrogate IllegalSequence, no descriptor NoDescriptor; the
// base table, then UnicodeToBig5 (0 Unmappable); two bytes, lead first, written 2 also when
// they do not fit.
[[nodiscard]] ConversionError EncodeBig5Char(uint32_t codePoint,
                                             const CharsetDescriptor* descriptor,
                                             uint8_t* destination, uint32_t room,
                                             uint32_t* written);
[[nodiscard]] ConversionError EncodeBig5Char16(uint32_t value, const CharsetDescriptor* descriptor,
                                               uint8_t* destination, uint32_t room,
                                               uint32_t* written);
// The Big5 code of a code point under the descriptor's options, or 0.
uint32_t UnicodeToBig5(const Big5CharsetDescriptor* descriptor, uint32_t codePoint);

// Between a Big5 code and its linear index from 0x8140 (157 codes per lead: trails 0x40-0x7E
// and 0xA1-0xFE); -1 / 0 for what is not a Big5 code or index.
int32_t Big5CodeToIndex(uint32_t code);
uint32_t Big5IndexToCode(uint32_t index);

}  // namespace charconv
