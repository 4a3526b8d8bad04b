// Shift_JIS over the JIS machinery of jis.h. With the option word 0x20107 it is Windows code
// page 932 (Windows-31J): JIS X 0208 with the Microsoft mappings, NEC row 13, the NEC-selected
// IBM extensions (rows 89-92), the IBM extensions (rows 115-119) and half-width katakana; the
// user-defined rows 95-114 are not mapped.
#pragma once

#include <cstdint>

#include "charconv/jis.h"

namespace charconv {

// Fills the Shift_JIS descriptor (tag 0x4000, options 0x20107) and returns it; iso2022Config
// is left as it is found.
JapaneseCharsetDescriptor* BuildShiftJisDescriptor(JapaneseCharsetDescriptor* storage);

// One character: bytes below 0x80 through the base table, 0xA1-0xDF half-width katakana, leads
// 0x81-0x9F and 0xE0-0xFC with a trail 0x40-0xFC other than 0x7F through the row dispatcher.
// 0x80, 0xA0 and 0xFD-0xFF are InvalidInput (length 1); a bad trail is InvalidInput (length 1
// for a NUL trail, else 2); a lone lead Truncated.
[[nodiscard]] ConversionError DecodeShiftJisChar(const CharsetDescriptor* descriptor,
                                                 const uint8_t* bytes, uint32_t available,
                                                 uint32_t* consumed, uint32_t* codePoint);
// The same delivering a 16-bit unit; above U+FFFF OutOfRange.
[[nodiscard]] ConversionError DecodeShiftJisToUcs2(const CharsetDescriptor* descriptor,
                                                   const uint8_t* bytes, uint32_t available,
                                                   uint32_t* consumed, char16_t* unit);
// UnicodeToJis, then one byte (plane 0 below 0x80 or 0xA0-0xFF; 0x80-0x9F OutOfRange) or two
// through WriteShiftJis. Written is 1 or 2 also with NoOutputBuffer or OutputTooSmall.
[[nodiscard]] ConversionError EncodeShiftJis(uint32_t codePoint,
                                             const CharsetDescriptor* descriptor,
                                             uint8_t* destination, uint32_t room,
                                             uint32_t* written);
[[nodiscard]] ConversionError EncodeShiftJis16(uint32_t value, const CharsetDescriptor* descriptor,
                                               uint8_t* destination, uint32_t room,
                                               uint32_t* written);

// The Shift_JIS code of a JIS code. Plane 1: rows 1-62 lead (row - 1) / 2 + 0x81, rows 63-120
// lead (row - 63) / 2 + 0xE0; odd rows trail cell + 0x3F (cell below 64) or cell + 0x40, even
// rows cell + 0x9E; rows above 94 need one of option bits 0-3 (else IllegalSequence, the code
// still produced). Plane 2 (level 4 and up, else OutOfRange): the Shift_JIS-2004 leads
// 0xF0-0xFC for its rows 1, 3, 4, 5, 8, 12-15 and 78-94 (others Unmappable). Other planes,
// cell 0 or above 94: IllegalSequence.
[[nodiscard]] ConversionError JisToShiftJis(uint32_t plane, uint32_t row, uint32_t cell,
                                            uint32_t options, uint16_t* code);
// JisToShiftJis and the two bytes, lead first; NoOutputBuffer without a destination,
// OutputTooSmall below 2 bytes of room, written 2 in both cases.
[[nodiscard]] ConversionError WriteShiftJis(uint32_t plane, uint32_t row, uint32_t cell,
                                            uint32_t options, uint8_t* destination, uint32_t room,
                                            uint32_t* written);
// The inverse. Below level 4 rows above 94 need option 0x4 (else OutOfRange with the parts
// stored); from level 4 they are plane 2. Codes outside the Shift_JIS ranges: InvalidInput.
[[nodiscard]] ConversionError ShiftJisToJis(uint32_t options, uint16_t code, uint32_t* plane,
                                            uint32_t* row, uint32_t* cell);
// One code from bytes: a byte below 0x80 or 0xA1-0xDF (length 1); a lead 0x81-0x9F or
// 0xE0-0xFC with a trail 0x40-0xFC other than 0x7F (length 2). 0x80, 0xA0, 0xFD-0xFF and bad
// trails InvalidInput; a lone lead Truncated; no bytes NullSource.
[[nodiscard]] ConversionError ReadShiftJisCode(const uint8_t* bytes, uint32_t available,
                                               uint32_t* length, uint16_t* code);
// Validates a code as ReadShiftJisCode would and writes its bytes (NoOutputBuffer without a
// destination, OutputTooSmall with too little room; the length is set in every case).
[[nodiscard]] ConversionError CheckShiftJisCode(uint16_t code, uint8_t* destination, uint32_t room,
                                                uint32_t* length);

}  // namespace charconv
