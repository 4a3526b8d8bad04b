// The common head of every charset descriptor and the generic calls through it.
#pragma once

#include <cstdint>

#include "charconv/conversion_error.h"

namespace charconv {

struct CharsetDescriptor;

// Decodes one character: `*consumed` is the length of the character or of the bad sequence.
using CharsetDecodeFunction = ConversionError (*)(const CharsetDescriptor* descriptor,
                                                  const uint8_t* bytes, uint32_t available,
                                                  uint32_t* consumed, uint32_t* codePoint);
// Encodes one code point: `*written` is the code's length even when it did not fit
// (NoOutputBuffer without a destination, OutputTooSmall when the room is too small).
using CharsetEncodeFunction = ConversionError (*)(uint32_t codePoint,
                                                  const CharsetDescriptor* descriptor,
                                                  uint8_t* destination, uint32_t room,
                                                  uint32_t* written);

// Common head; each family's descriptor starts with it and adds its own fields.
struct CharsetDescriptor {
    // Single-byte: class << 24 | ISO 2022 final byte << 16 | code page. Multibyte: a type tag
    // (0x2000 ISO-2022-JP, 0x4000 Shift_JIS, 0x5280 Big5, 0xE180 GB, 0x2480 EUC-KR). 0 is refused.
    uint32_t identity;
    uint32_t options;  // variant flags of the family
    CharsetDecodeFunction decode;
    CharsetEncodeFunction encode;
};

// Unit types: the Unicode side of a charset conversion.
enum UnitType : uint32_t {
    kUnitUtf8 = 8,
    kUnitUtf16 = 16,    // byte order from the context (encode: input nibble with detection)
    kUnitUtf16Be = 17,  // detection off
    kUnitUtf16Le = 18,  // detection off
    kUnitUcs2 = 19,     // machine order
    kUnitUtf32 = 32,    // byte order from the context's UTF-32 byte
    kUnitUtf32Be = 33,
    kUnitUtf32Le = 34,
    kUnitUcs4 = 35,  // 32-bit code points, machine order
};

// Size in bytes of one unit of a unit type, 0 for an unknown type.
uint32_t UnitSizeOf(uint32_t unitType);

// The descriptor's encode function. With no descriptor or no encode function: above 0x7FFFFFFF
// InvalidInput, a surrogate IllegalSequence, else NoDescriptor; written 0.
[[nodiscard]] ConversionError EncodeWithDescriptor(uint32_t codePoint,
                                                   const CharsetDescriptor* descriptor,
                                                   uint8_t* destination, uint32_t room,
                                                   uint32_t* written);
// On the low 16 bits of the value.
[[nodiscard]] ConversionError EncodeWithDescriptor16(uint32_t value,
                                                     const CharsetDescriptor* descriptor,
                                                     uint8_t* destination, uint32_t room,
                                                     uint32_t* written);
// The descriptor's decode function; none: NoDescriptor with both outs 0.
[[nodiscard]] ConversionError DecodeWithDescriptor(const CharsetDescriptor* descriptor,
                                                   const uint8_t* bytes, uint32_t length,
                                                   uint32_t* consumed, uint32_t* codePoint);
// Decodes; a success above U+FFFF becomes OutOfRange (unit 0); no unit pointer turns a success
// into NoOutputBuffer.
[[nodiscard]] ConversionError DecodeWithDescriptorToUcs2(const CharsetDescriptor* descriptor,
                                                         const uint8_t* bytes, uint32_t length,
                                                         uint32_t* consumed, char16_t* unit);
// Decode, then write the code point as UTF-16 units in the machine's order (room in units).
[[nodiscard]] ConversionError DecodeWithDescriptorToUtf16(const CharsetDescriptor* descriptor,
                                                          const uint8_t* bytes, uint32_t length,
                                                          uint32_t* consumed, char16_t* destination,
                                                          uint32_t room, uint32_t* written);
// Decode, then write the code point as UTF-8 (room in bytes).
[[nodiscard]] ConversionError DecodeWithDescriptorToUtf8(const CharsetDescriptor* descriptor,
                                                         const uint8_t* bytes, uint32_t length,
                                                         uint32_t* consumed, uint8_t* destination,
                                                         uint32_t room, uint32_t* written);

}  // namespace charconv
