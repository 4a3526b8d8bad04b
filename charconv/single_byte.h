// Single-byte charsets: the table converter and the fifteen constant descriptors.
#pragma once

#include <cstdint>

#include "charconv/charset_descriptor.h"
#include "charconv/conversion_error.h"

namespace charconv {

// Byte-to-Unicode table of a single-byte charset. Bytes below `first` are their own code
// points. At or above it the to-Unicode function decides when present (0 unmapped, negative
// invalid); else bytes from `first` to first + count - 1 take their entry (0 unmapped) and
// bytes beyond are invalid. For encoding the from-Unicode function decides when present
// (0 unmappable); else the entries are searched from the start.
struct SingleByteTable {
    int32_t (*toUnicode)(const SingleByteTable* table, uint32_t byte);
    uint32_t (*fromUnicode)(const SingleByteTable* table, uint32_t codePoint);
    uint16_t first;
    uint16_t count;
    const uint16_t* codePoints;
};

// Identity word: class in bits 24-31 (4 94-set, 6 96-set, 7 code page, 0 placeholder), the
// ISO 2022 final byte in bits 16-23, the code page number in bits 0-15. Options are 0.
struct SingleByteCharsetDescriptor : CharsetDescriptor {
    const SingleByteTable* table;  // null: ISO-8859-1 (every byte its own code point)
};

const SingleByteCharsetDescriptor* GetCharsetUsAscii();
const SingleByteCharsetDescriptor* GetCharsetIso8859_1();
const SingleByteCharsetDescriptor* GetCharsetIso8859_2();
const SingleByteCharsetDescriptor* GetCharsetIso8859_3();
const SingleByteCharsetDescriptor* GetCharsetIso8859_4();
const SingleByteCharsetDescriptor* GetCharsetIso8859_5();
const SingleByteCharsetDescriptor* GetCharsetIso8859_6();
const SingleByteCharsetDescriptor* GetCharsetIso8859_7();  // 2003 edition
const SingleByteCharsetDescriptor* GetCharsetIso8859_8();
const SingleByteCharsetDescriptor* GetCharsetIso8859_9();
const SingleByteCharsetDescriptor* GetCharsetIso8859_10();
const SingleByteCharsetDescriptor* GetCharsetWindows1251();
const SingleByteCharsetDescriptor* GetCharsetWindows1252();
// Placeholder sets: nothing maps / only the byte 0 maps / only 0x00-0x1F map.
const SingleByteCharsetDescriptor* GetPlaceholderNone();
const SingleByteCharsetDescriptor* GetPlaceholderNul();
const SingleByteCharsetDescriptor* GetPlaceholderControls();

// Fills a descriptor with the two words, the table and the two functions below.
void InitSingleByteDescriptor(SingleByteCharsetDescriptor* descriptor, uint32_t identity,
                              uint32_t options, const SingleByteTable* table);

// Null descriptor: NoDescriptor; null bytes or length 0: NullSource; else consumed 1 and the
// value of SingleByteToUnicode.
[[nodiscard]] ConversionError DecodeSingleByte(const CharsetDescriptor* descriptor,
                                               const uint8_t* bytes, uint32_t available,
                                               uint32_t* consumed, uint32_t* codePoint);
// UnicodeToSingleByteChecked; on success written 1 and the byte stored (NoOutputBuffer without
// a destination, OutputTooSmall with room 0); on failure written 0.
[[nodiscard]] ConversionError EncodeSingleByte(uint32_t codePoint,
                                               const CharsetDescriptor* descriptor,
                                               uint8_t* destination, uint32_t room,
                                               uint32_t* written);

// The byte lookup. No descriptor: NoDescriptor (value 0); a table value of 0: Unmappable; a
// negative one InvalidInput (value 0). Without an output pointer a success is NoOutputBuffer.
[[nodiscard]] ConversionError SingleByteToUnicode(const CharsetDescriptor* descriptor,
                                                  uint32_t byte, uint32_t* codePoint);
// The same delivering one 16-bit unit.
[[nodiscard]] ConversionError SingleByteToUcs2(const CharsetDescriptor* descriptor, uint32_t byte,
                                               char16_t* unit);
// The same with the value always stored (0 on failure), never NoOutputBuffer.
[[nodiscard]] ConversionError SingleByteToUnicodeStored(const CharsetDescriptor* descriptor,
                                                        uint32_t byte, uint32_t* codePoint);
// The code-point lookup; Unmappable when the charset has no byte for it.
[[nodiscard]] ConversionError UnicodeToSingleByte(uint32_t codePoint,
                                                  const CharsetDescriptor* descriptor,
                                                  uint8_t* byte);
// Above 0x7FFFFFFF InvalidInput, a surrogate IllegalSequence (byte 0), else UnicodeToSingleByte.
[[nodiscard]] ConversionError UnicodeToSingleByteChecked(uint32_t codePoint,
                                                         const CharsetDescriptor* descriptor,
                                                         uint8_t* byte);
// On the low 16 bits; only the surrogate range is checked.
[[nodiscard]] ConversionError UnicodeToSingleByteChecked16(uint32_t value,
                                                           const CharsetDescriptor* descriptor,
                                                           uint8_t* byte);

}  // namespace charconv
