// The JIS machinery behind Shift_JIS and ISO-2022-JP: the Japanese descriptor, the row
// dispatcher that turns a JIS row and cell into Unicode, and UnicodeToJis, which turns a code
// point into a JIS code under the descriptor's option word.
//
// A JIS code is plane << 14 | row << 7 | cell, rows and cells counted from 1. Plane 0 holds the
// single-byte codes (the byte itself: 0x00-0x7F, and half-width katakana 0xA1-0xDF); plane 1 is
// JIS X 0208 and JIS X 0213 plane 1 (rows 1-94, extended to 95-120 for the Shift_JIS
// user-defined and IBM rows); plane 2 is JIS X 0213 plane 2.
#pragma once

#include <cstdint>

#include "charconv/charset_descriptor.h"
#include "charconv/conversion_error.h"
#include "charconv/single_byte.h"

namespace charconv {

struct Iso2022Config;
struct JapaneseCharsetDescriptor;

// Decodes one row and cell; a missing handler means Unmappable.
using JisRowHandler = ConversionError (*)(const JapaneseCharsetDescriptor* descriptor, uint32_t row,
                                          uint32_t cell, uint32_t* codePoint);
// A JIS code for a code point the main tables do not give, or 0.
using UnicodeToJisHook = uint32_t (*)(const JapaneseCharsetDescriptor* descriptor,
                                      uint32_t codePoint);

// Option word bits.
inline constexpr uint32_t kJisOptionNecSpecial = 0x1;   // encode NEC row 13, U+2211 to 13-84
inline constexpr uint32_t kJisOptionNecSelected = 0x2;  // decode rows 89-92
inline constexpr uint32_t kJisOptionHighRows = 0x4;     // Shift_JIS rows above 94
inline constexpr uint32_t kJisOptionMicrosoft = 0x100;  // the Windows-31J mappings
inline constexpr uint32_t kJisOptionYenBackslash = 0x1000;
inline constexpr uint32_t kJisOptionOverlineTilde = 0x2000;
inline constexpr uint32_t kJisLevelShift = 16;  // bits 16-18: the JIS level
// The option word of both built descriptors: Windows code page 932 (Windows-31J).
inline constexpr uint32_t kWindows31JOptions = 0x20107;

inline constexpr uint32_t kShiftJisTag = 0x4000;
inline constexpr uint32_t kIso2022JpTag = 0x2000;

struct JapaneseCharsetDescriptor : CharsetDescriptor {
    const Iso2022Config* iso2022Config;  // ISO-2022-JP only
    const SingleByteCharsetDescriptor* base;
    // Rows 0-8, 9-12, 13, 14-15, 16-84, 85-94 and 95-120.
    JisRowHandler rows[7];
    UnicodeToJisHook outsideMainTables;  // UnicodeToNecSelectedIbm
    UnicodeToJisHook aboveBmp;           // none
    const void* halfWidthKatakana;       // non-null enables half-width katakana
    JisRowHandler jisX0212;              // none; its presence disables U+FF5E to U+007E
    UnicodeToJisHook fallback;           // none; its absence lets U+007E go to 2-18 at level 3+
};

// Fills the fields both Japanese descriptors share (words 6 to 18) and the option word.
void InitJapaneseDescriptorTables(JapaneseCharsetDescriptor* descriptor);

// The row handlers of the built descriptors.
ConversionError DecodeJisRows1To8(const JapaneseCharsetDescriptor* descriptor, uint32_t row,
                                  uint32_t cell, uint32_t* codePoint);
ConversionError DecodeJisRow13Nec(const JapaneseCharsetDescriptor* descriptor, uint32_t row,
                                  uint32_t cell, uint32_t* codePoint);
ConversionError DecodeJisKanji0208(const JapaneseCharsetDescriptor* descriptor, uint32_t row,
                                   uint32_t cell, uint32_t* codePoint);
ConversionError DecodeJisNecSelectedIbm(const JapaneseCharsetDescriptor* descriptor, uint32_t row,
                                        uint32_t cell, uint32_t* codePoint);
ConversionError DecodeJisIbmExtension(const JapaneseCharsetDescriptor* descriptor, uint32_t row,
                                      uint32_t cell, uint32_t* codePoint);
// The NEC-selected IBM code (rows 89-92) of an IBM extension character that neither JIS X 0208
// nor row 13 holds, or 0.
uint32_t UnicodeToNecSelectedIbm(const JapaneseCharsetDescriptor* descriptor, uint32_t codePoint);

// The row dispatcher: rows 0-8, 9-12, 13, 14-15, 16-84, 85-94, 95-120 go to the descriptor's
// handlers; rows above 120 and cells outside 1-94 are Unmappable. No out pointer turns a
// success into NoOutputBuffer.
[[nodiscard]] ConversionError DecodeJisRowCell(const JapaneseCharsetDescriptor* descriptor,
                                               uint32_t row, uint32_t cell, uint32_t* codePoint);

// Code point to JIS code: above 0x7FFFFFFF InvalidInput, a surrogate IllegalSequence, no
// descriptor NoDescriptor, nothing acceptable at the descriptor's level Unmappable.
[[nodiscard]] ConversionError UnicodeToJis(uint32_t codePoint,
                                           const JapaneseCharsetDescriptor* descriptor,
                                           uint32_t* jisCode);
// UnicodeToJis (above U+10FFFF IllegalSequence) packed as cell | row << 8 | plane << 16 |
// length << 24, the length 1 for a single byte, 4 for plane 1 rows 1-94, else 3.
[[nodiscard]] ConversionError UnicodeToJisPacked(uint32_t codePoint,
                                                 const JapaneseCharsetDescriptor* descriptor,
                                                 uint32_t* packed);
// UnicodeToJis split into parts; rows of 95 and above in a non-zero plane give OutOfRange; a
// single byte comes back as row 0 with the byte as cell.
[[nodiscard]] ConversionError UnicodeToJisParts(uint32_t codePoint,
                                                const JapaneseCharsetDescriptor* descriptor,
                                                uint32_t* plane, uint32_t* row, uint32_t* cell);
// The same on the low 16 bits of the value.
[[nodiscard]] ConversionError UnicodeToJisParts16(uint32_t value,
                                                  const JapaneseCharsetDescriptor* descriptor,
                                                  uint32_t* plane, uint32_t* row, uint32_t* cell);
// The same on four bytes holding the code point, big-endian or in machine order; above
// U+10FFFF InvalidInput.
[[nodiscard]] ConversionError UnicodeToJisPartsBe(const uint8_t* bytes,
                                                  const JapaneseCharsetDescriptor* descriptor,
                                                  uint32_t* plane, uint32_t* row, uint32_t* cell);
[[nodiscard]] ConversionError UnicodeToJisPartsNative(const uint8_t* bytes,
                                                      const JapaneseCharsetDescriptor* descriptor,
                                                      uint32_t* plane, uint32_t* row,
                                                      uint32_t* cell);

// JIS X 0208 non-kanji and level-1 kanji are level 1, level-2 kanji level 2, the other JIS
// X 0213 plane-1 characters level 3, plane 2 level 4; anything else Unmappable.
[[nodiscard]] ConversionError ClassifyJisCode(uint32_t plane, uint32_t row, uint32_t cell,
                                              uint32_t* level);

// Rows 1, 3, 4, 5, 8, 12-15 and 78-94 of JIS X 0213 plane 2 to Shift_JIS rows 95-120, 0 for
// any other row; JisPlane2RowOf is the inverse (0 outside 95-120).
uint32_t JisPlane2Row(uint32_t plane2Row);
uint32_t JisPlane2RowOf(uint32_t shiftJisRow);

// Between a row and cell (1-94) and the two-byte JIS form (row + 0x20) << 8 | (cell + 0x20).
uint16_t JisCellToCode(uint32_t row, uint32_t cell);
void JisCodeToCell(uint16_t code, uint32_t* row, uint32_t* cell);

}  // namespace charconv
