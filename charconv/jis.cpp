/*
 * Converts between Unicode code points and JIS plane, row and cell positions, steered by the
 * options, row handlers and hooks of a JapaneseCharsetDescriptor. Decoding goes through
 * DecodeJisRowCell, which checks the cell and hands the row to the handler in its slot. Encoding
 * goes through UnicodeToJis, which tries the single-byte set, the descriptor's hooks and the main
 * tables and yields one packed code; the packed and parts forms reshape that result. The
 * descriptor has to be filled first, for example by InitJapaneseDescriptorTables. No state is kept
 * between calls.
 */
#include "charconv/jis.h"

#include "charconv/generated/jis_tables.h"
#include "charconv/multibyte_char.h"
#include "charconv/range_tables.h"
#include "charconv/utf16_codec.h"

namespace charconv {
namespace {

using E = ConversionError;
namespace g = generated;

// Row and cell take seven bits each, so rows up to 120 fit below the plane. Code(1, 1, 32) is
// 0x4000 + 0x80 + 0x20 = 0x40A0. Plane 0 holds plain byte values, for which RowOf and CellOf mean
// nothing: 0xB1 would split into row 1, cell 0x31.
constexpr uint32_t Code(uint32_t plane, uint32_t row, uint32_t cell) {
    return plane << 14 | row << 7 | cell;
}
constexpr uint32_t PlaneOf(uint32_t code) {
    return code >> 14;
}
constexpr uint32_t RowOf(uint32_t code) {
    return (code >> 7) & 0x7F;
}
constexpr uint32_t CellOf(uint32_t code) {
    return code & 0x7F;
}

uint32_t LevelOf(const JapaneseCharsetDescriptor* d) {
    return (d->options >> kJisLevelShift) & 7;
}

// Tests one bit in a map of 12 bytes a row, lowest bit first: cell 94 is bit 93, so byte 11, bit
// 5. Row and cell count from 1 and are not checked here; a 0 would wrap and index far outside the
// table.
bool Defined0208(uint32_t row, uint32_t cell) {
    const uint32_t bit = cell - 1;
    return (g::kJis0208Cells[(row - 1) * 12 + bit / 8] >> (bit % 8)) & 1;
}

uint32_t Plane1Value(uint32_t row, uint32_t cell) {
    return g::kJisPlane1[(row - 1) * 94 + cell - 1];
}

// A stored plane-1 value to a code point: 0 unmapped, two-code-point cells unmapped, values
// in the surrogate range from the side table.
ConversionError Plane1ToUnicode(uint32_t value, uint32_t* codePoint) {
    // Both values must be caught before the surrogate test and the store, since neither is a
    // character.
    if (value == 0 || value == g::kJisPlane1Sequence) {
        return E::Unmappable;
    }
    if (IsSurrogate(value)) {
        // The surrogate range serves as an index: a stored 0xD805 means entry 5 of the side table,
        // which lets 16-bit cells reach code points above U+FFFF.
        const uint32_t i = value - 0xD800;
        if (i >= sizeof(g::kJisPlane1Supplementary) / sizeof(g::kJisPlane1Supplementary[0])) {
            return E::Unmappable;
        }
        value = g::kJisPlane1Supplementary[i];
    }
    *codePoint = value;
    return E::Ok;
}

// NEC row 13 keeps every cell but 31, 55 and those from 93.
bool IsNecRow13Cell(uint32_t cell) {
    return cell >= 1 && cell < 93 && cell != 31 && cell != 55;
}

// Callers take 0 as no code, which cannot clash with a table code because those carry a plane of 1
// or 2.
uint32_t FindGeneral(uint32_t codePoint) {
    return FindPairValue(g::kJisGeneral, g::kJisGeneral + g::kJisGeneralCount, codePoint);
}

// Only the address matters: UnicodeToJis tests halfWidthKatakana for null and does not read the
// value.
constexpr int kKatakanaMarker = 1;

}  // namespace

// The slot order must match the row ranges in DecodeJisRowCell. A null slot makes its rows
// unmappable, here 9 to 12 and 14 to 15, and the null aboveBmp makes every code point above U+FFFF
// unmappable when encoding.
void InitJapaneseDescriptorTables(JapaneseCharsetDescriptor* d) {
    d->options = kWindows31JOptions;
    d->base = GetCharsetUsAscii();
    d->rows[0] = DecodeJisRows1To8;
    d->rows[1] = nullptr;
    d->rows[2] = DecodeJisRow13Nec;
    d->rows[3] = nullptr;
    d->rows[4] = DecodeJisKanji0208;
    d->rows[5] = DecodeJisNecSelectedIbm;
    d->rows[6] = DecodeJisIbmExtension;
    d->outsideMainTables = UnicodeToNecSelectedIbm;
    d->aboveBmp = nullptr;
    d->halfWidthKatakana = &kKatakanaMarker;
    d->jisX0212 = nullptr;
    d->fallback = nullptr;
}

ConversionError DecodeJisRows1To8(const JapaneseCharsetDescriptor* d, uint32_t row, uint32_t cell,
                                  uint32_t* codePoint) {
    // The row test comes first because Defined0208 would index outside its map for other rows. The
    // map then drops cells that the plane-1 table fills beyond JIS X 0208, the ones
    // ClassifyJisCode puts at level 3.
    if (row < 1 || row > 8 || !Defined0208(row, cell)) {
        return E::Unmappable;
    }
    uint32_t cp = 0;
    const ConversionError s = Plane1ToUnicode(Plane1Value(row, cell), &cp);
    if (s != E::Ok) {
        return s;
    }
    if (row <= 2) {
        const uint32_t options = d->options;
        // These seven replacements have their inverse in UnicodeToJis, where U+2015 goes to row 1,
        // cell 29 and U+FF0D to row 1, cell 61. The two sides have to change together or text
        // stops surviving a round trip.
        if (options & kJisOptionMicrosoft) {
            switch (cp) {
                case 0x2014:
                    cp = 0x2015;
                    break;
                case 0x301C:
                    cp = 0xFF5E;
                    break;
                case 0x2212:
                    cp = 0xFF0D;
                    break;
                case 0x2016:
                    cp = 0x2225;
                    break;
                case 0x00A2:
                    cp = 0xFFE0;
                    break;
                case 0x00A3:
                    cp = 0xFFE1;
                    break;
                case 0x00AC:
                    cp = 0xFFE2;
                    break;
                default:
                    break;
            }
        } else {
            // The backslash and tilde options apply only without the Microsoft option. U+005C then
            // comes from the cell that UnicodeToJis writes for it, row 1, cell 32.
            if ((options & kJisOptionYenBackslash) && cp == 0xFF3C) {
                cp = 0x005C;
            }
            if ((options & kJisOptionOverlineTilde) && d->jisX0212 == nullptr && cp == 0xFF5E) {
                cp = 0x007E;
            }
        }
    }
    *codePoint = cp;
    return E::Ok;
}

ConversionError DecodeJisRow13Nec(const JapaneseCharsetDescriptor*, uint32_t row, uint32_t cell,
                                  uint32_t* codePoint) {
    if (row != 13 || !IsNecRow13Cell(cell)) {
        return E::Unmappable;
    }
    // Cells 80 to 92 have their own table, where cell 84 is entry 4; lower cells share the plane-1
    // table. Defined0208 is not consulted, as this row is accepted by IsNecRow13Cell instead.
    if (cell >= 80) {
        const uint32_t cp = g::kJisRow13Nec[cell - 80];
        if (cp == 0) {
            return E::Unmappable;
        }
        *codePoint = cp;
        return E::Ok;
    }
    return Plane1ToUnicode(Plane1Value(row, cell), codePoint);
}

ConversionError DecodeJisKanji0208(const JapaneseCharsetDescriptor*, uint32_t row, uint32_t cell,
                                   uint32_t* codePoint) {
    // Row 47 ends at cell 51 and row 84 at cell 6, as the cell list says.
    if (row < 16 || row > 84 || !Defined0208(row, cell)) {
        return E::Unmappable;
    }
    return Plane1ToUnicode(Plane1Value(row, cell), codePoint);
}

ConversionError DecodeJisNecSelectedIbm(const JapaneseCharsetDescriptor* d, uint32_t row,
                                        uint32_t cell, uint32_t* codePoint) {
    if (!(d->options & kJisOptionNecSelected) || row < 89 || row > 92) {
        return E::Unmappable;
    }
    uint32_t index = 0;
    if (row < 92 || cell < 79) {
        // The run starts at entry 28: row 89, cell 1 gives 0 + 1 + 27 = 28, and row 92, cell 78
        // gives 282 + 78 + 27 = 387. Entries 0 to 9 and 20 to 23 sit at the end of row 92 and are
        // handled below.
        index = (row - 89) * 94 + cell + 27;
    } else if (cell <= 80) {
        // 0xEEED and 0xEEEE: Windows-31J leaves them undefined.
        return E::Unmappable;
    } else if (cell <= 90) {
        index = cell - 81;  // small roman numerals, the first ten IBM characters
    } else {
        index = cell - 71;  // U+FFE2, U+FFE4, U+FF07, U+FF02
    }
    if (index >= g::kIbmExtensionCount) {
        return E::Unmappable;
    }
    *codePoint = g::kIbmExtension[index];
    return E::Ok;
}

ConversionError DecodeJisIbmExtension(const JapaneseCharsetDescriptor*, uint32_t row, uint32_t cell,
                                      uint32_t* codePoint) {
    if (row < 115 || row > 119) {
        return E::Unmappable;
    }
    // The whole IBM list lies here in table order from row 115, cell 1, which is entry 0. The
    // count test cuts off the unused end of the last row.
    const uint32_t index = (row - 115) * 94 + cell - 1;
    if (index >= g::kIbmExtensionCount) {
        return E::Unmappable;
    }
    *codePoint = g::kIbmExtension[index];
    return E::Ok;
}

uint32_t UnicodeToNecSelectedIbm(const JapaneseCharsetDescriptor*, uint32_t codePoint) {
    // One bit for each code point up to U+FFFF turns away most characters without a search; the
    // range test must precede it to stay inside the map.
    if (codePoint > 0xFFFF || !((g::kIbmExtensionBits[codePoint / 8] >> (codePoint % 8)) & 1)) {
        return 0;
    }
    // The searched array holds indexes into kIbmExtension sorted by the code point they lead to,
    // so each comparison goes through the index. The loop stops at the first entry not below
    // codePoint, which may be the end of the array, hence the end test before *lo is read.
    const uint16_t* lo = g::kIbmExtensionByCodePoint;
    const uint16_t* hi = lo + g::kIbmExtensionCount;
    while (lo < hi) {
        const uint16_t* mid = lo + (hi - lo) / 2;
        if (g::kIbmExtension[*mid] < codePoint) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == g::kIbmExtensionByCodePoint + g::kIbmExtensionCount ||
        g::kIbmExtension[*lo] != codePoint) {
        return 0;
    }
    const uint32_t entry = *lo;
    // Roman numerals, U+FFE2 and the characters of row 13 or JIS X 0208 keep those codes.
    if ((entry >= 10 && entry <= 20) || (entry >= 24 && entry <= 27)) {
        return 0;
    }
    // Inverts the index arithmetic of DecodeJisNecSelectedIbm. Entry 0 becomes 362 = 3 * 94 + 80,
    // so row 92, cell 81; entry 28 becomes 0, so row 89, cell 1. After the exclusions above, the
    // middle case serves entries 21 to 23.
    const uint32_t index = entry <= 9 ? entry + 362 : entry <= 27 ? entry + 352 : entry - 28;
    return Code(1, 89 + index / 94, index % 94 + 1);
}

ConversionError DecodeJisRowCell(const JapaneseCharsetDescriptor* d, uint32_t row, uint32_t cell,
                                 uint32_t* codePoint) {
    if (d == nullptr) {
        return E::NoDescriptor;
    }
    // The handlers index their tables by cell without checking it, so this test protects them all.
    // Row 0 passes here, lands in slot 0 and is refused by the handler's own row test.
    if (row > 120 || cell < 1 || cell > 94) {
        return E::Unmappable;
    }
    const int slot = row <= 8    ? 0
                     : row <= 12 ? 1
                     : row == 13 ? 2
                     : row <= 15 ? 3
                     : row <= 84 ? 4
                     : row <= 94 ? 5
                                 : 6;
    const JisRowHandler handler = d->rows[slot];
    if (handler == nullptr) {
        return E::Unmappable;
    }
    uint32_t cp = 0;
    const ConversionError s = handler(d, row, cell, &cp);
    if (s != E::Ok) {
        return s;
    }
    // Tested after the handler has run, so an unmappable cell is reported as such even without an
    // out pointer.
    if (codePoint == nullptr) {
        return E::NoOutputBuffer;
    }
    *codePoint = cp;
    return E::Ok;
}

// Gives level 1 or 2 to a JIS X 0208 cell (split at row 48), 3 to another filled cell of plane 1
// and 4 to plane 2. Plane 2 is judged by its row alone, so Ok there does not prove that the cell
// holds a character. The row is the JIS X 0213 plane-2 row, not the Shift_JIS row from 95 up.
ConversionError ClassifyJisCode(uint32_t plane, uint32_t row, uint32_t cell, uint32_t* level) {
    uint32_t l = 0;
    if (cell >= 1 && cell <= 94 && row >= 1 && row <= 94) {
        if (plane == 1) {
            if (Defined0208(row, cell)) {
                l = row < 48 ? 1 : 2;
            } else if (Plane1Value(row, cell) != 0) {
                l = 3;
            }
        } else if (plane == 2 && JisPlane2Row(row) != 0) {
            l = 4;
        }
    }
    if (l == 0) {
        return E::Unmappable;
    }
    if (level != nullptr) {
        *level = l;
    }
    return E::Ok;
}

// The order decides which code wins: single-byte set, C1 controls, outsideMainTables, main tables,
// then fallback. Only a main-table code is checked against the descriptor's level; the hooks'
// codes are returned as they come. jisCode is written without a null test, so the caller must
// supply it.
ConversionError UnicodeToJis(uint32_t cp, const JapaneseCharsetDescriptor* d, uint32_t* jisCode) {
    if (const ConversionError s = CheckEncodable(cp); s != E::Ok) {
        return s;
    }
    if (d == nullptr) {
        return E::NoDescriptor;
    }
    const uint32_t options = d->options;
    const uint32_t level = LevelOf(d);
    uint32_t code = 0;
    if (cp > 0xFFFF) {
        code = d->aboveBmp != nullptr ? d->aboveBmp(d, cp) : 0;
        if (code == 0) {
            return E::Unmappable;
        }
        *jisCode = code;
        return E::Ok;
    }
    uint8_t byte = 0;
    // Because the base set goes first, the U+005C, U+007E and U+00A5 cases further down are
    // reached only when the base set lacks that character.
    if (d->base != nullptr && UnicodeToSingleByte(cp, d->base, &byte) == E::Ok) {
        *jisCode = byte;
        return E::Ok;
    }
    if (cp >= 0x80 && cp <= 0x9F) {
        *jisCode = cp;
        return E::Ok;
    }
    // Runs before the main tables, so a character this hook knows takes the hook's code even if a
    // table has another; 0 lets the search go on.
    if (d->outsideMainTables != nullptr) {
        code = d->outsideMainTables(d, cp);
        if (code != 0) {
            *jisCode = code;
            return E::Ok;
        }
    }
    const bool microsoft = options & kJisOptionMicrosoft;
    if (cp < 0x3000) {
        // Holds the characters whose cell depends on the options. A code left at 0 falls through
        // to the general table, except for U+203E, which is refused at once when the overline
        // option is on.
        switch (cp) {
            case 0x005C:
                code = (options & kJisOptionYenBackslash) ? Code(1, 1, 32) : 0;
                break;
            case 0x00A5:
                code = (options & kJisOptionYenBackslash) ? 0 : Code(1, 1, 79);
                break;
            case 0x007E:
                code = (options & kJisOptionOverlineTilde) && level >= 3 && d->fallback == nullptr
                           ? Code(1, 2, 18)
                           : 0;
                break;
            case 0x203E:
                code = (options & kJisOptionOverlineTilde) ? 0 : Code(1, 1, 17);
                if (code == 0) {
                    return E::Unmappable;
                }
                break;
            case 0x2211:
                // Row 13, cell 84 is let through by the NEC special clause of the acceptance test
                // below, whatever the level.
                code = (options & kJisOptionNecSpecial) ? Code(1, 13, 84) : 0;
                break;
            case 0x2015:
                code = microsoft ? Code(1, 1, 29) : 0;
                break;
            case 0x2225:
                code = microsoft ? Code(1, 1, 34) : 0;
                break;
            default:
                break;
        }
        if (code == 0) {
            code = FindGeneral(cp);
        }
    } else if (cp <= 0x30FF) {
        code = g::kJisFromU3000[cp - 0x3000];
    } else if (cp >= 0x4E00 && cp <= 0x9FFF) {
        code = g::kJisFromU4E00[cp - 0x4E00];
    } else if (cp >= 0xFF01 && cp <= 0xFF60) {
        if (microsoft && cp == 0xFF0D) {
            code = Code(1, 1, 61);
        } else if (microsoft && cp == 0xFF5E) {
            code = Code(1, 1, 33);
        } else if (cp == 0xFF3C && !microsoft && (options & kJisOptionYenBackslash)) {
            // With this option row 1, cell 32 belongs to U+005C, so the full-width backslash is
            // refused, without trying the fallback.
            return E::Unmappable;
        } else {
            code = g::kJisFromUFF01[cp - 0xFF01];
        }
    } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
        if (d->halfWidthKatakana == nullptr) {
            return E::Unmappable;
        }
        *jisCode = cp - 0xFEC0;
        return E::Ok;
    } else if (cp >= 0xFFE0 && cp <= 0xFFE5) {
        switch (cp) {
            case 0xFFE0:
                code = microsoft ? Code(1, 1, 81) : 0;
                break;
            case 0xFFE1:
                code = microsoft ? Code(1, 1, 82) : 0;
                break;
            case 0xFFE2:
                code = microsoft ? Code(1, 2, 44) : 0;
                break;
            case 0xFFE3:
                code = Code(1, 1, 17);
                break;
            case 0xFFE5:
                code = Code(1, 1, 79);
                break;
            default:
                break;
        }
        if (code == 0) {
            code = FindGeneral(cp);
        }
    } else {
        code = FindGeneral(cp);
    }
    if (code != 0) {
        const uint32_t plane = PlaneOf(code);
        const uint32_t row = RowOf(code);
        const uint32_t cell = CellOf(code);
        uint32_t klass = 0;
        bool accepted = false;
        if (plane == 1) {
            // A cell passes when its level does not exceed the descriptor's, so a descriptor of
            // level 2 refuses a level 3 cell. NEC row 13 has a separate way in, through its
            // option.
            accepted = (ClassifyJisCode(plane, row, cell, &klass) == E::Ok && klass <= level) ||
                       ((options & kJisOptionNecSpecial) && row == 13 && IsNecRow13Cell(cell));
        } else if (plane == 2) {
            accepted = level >= 4;
        }
        if (accepted) {
            *jisCode = code;
            return E::Ok;
        }
    }
    // Reached both when no table has the character and when its code was refused by level, so the
    // fallback can supply a replacement for either.
    code = d->fallback != nullptr ? d->fallback(d, cp) : 0;
    if (code == 0) {
        return E::Unmappable;
    }
    *jisCode = code;
    return E::Ok;
}

ConversionError UnicodeToJisPacked(uint32_t cp, const JapaneseCharsetDescriptor* d,
                                   uint32_t* packed) {
    if (cp > 0x10FFFF) {
        return E::IllegalSequence;
    }
    uint32_t code = 0;
    const ConversionError s = UnicodeToJis(cp, d, &code);
    if (s != E::Ok) {
        return s;
    }
    if (packed == nullptr) {
        return E::NoOutputBuffer;
    }
    // The top byte is 1 for a single byte, 4 for plane 1 up to row 94 and 3 otherwise; plane, row
    // and cell fill the lower bytes. Byte 0x41 packs to 0x01000041, and plane 1, row 1, cell 32 to
    // 0x04010120.
    const uint32_t plane = PlaneOf(code);
    if (plane == 0) {
        *packed = code | 1u << 24;
        return E::Ok;
    }
    const uint32_t row = RowOf(code);
    const uint32_t length = plane == 1 && row <= 94 ? 4 : 3;
    *packed = CellOf(code) | row << 8 | plane << 16 | length << 24;
    return E::Ok;
}

ConversionError UnicodeToJisParts(uint32_t cp, const JapaneseCharsetDescriptor* d, uint32_t* plane,
                                  uint32_t* row, uint32_t* cell) {
    uint32_t code = 0;
    const ConversionError s = UnicodeToJis(cp, d, &code);
    if (s != E::Ok) {
        return s;
    }
    uint32_t p = PlaneOf(code);
    uint32_t r = RowOf(code);
    uint32_t c = CellOf(code);
    // A single byte may have bit 7 set, which RowOf would read as row 1, so the entire byte is
    // returned as the cell with row 0.
    if (p == 0) {
        r = 0;
        c = code;
    } else if (r >= 95) {
        // Rows from 95 up exist only in the Shift_JIS numbering and lie outside a 94 by 94 plane.
        return E::OutOfRange;
    }
    if (plane != nullptr) {
        *plane = p;
    }
    if (row != nullptr) {
        *row = r;
    }
    if (cell != nullptr) {
        *cell = c;
    }
    return E::Ok;
}

ConversionError UnicodeToJisParts16(uint32_t value, const JapaneseCharsetDescriptor* d,
                                    uint32_t* plane, uint32_t* row, uint32_t* cell) {
    // The upper half is discarded, not rejected: 0x1FF61 is converted as U+FF61.
    return UnicodeToJisParts(value & 0xFFFF, d, plane, row, cell);
}

ConversionError UnicodeToJisPartsBe(const uint8_t* bytes, const JapaneseCharsetDescriptor* d,
                                    uint32_t* plane, uint32_t* row, uint32_t* cell) {
    if (bytes == nullptr) {
        return E::NullSource;
    }
    // Needs four readable bytes. The range is tested here so that a bad value gives InvalidInput
    // before UnicodeToJis sees it.
    const uint32_t cp = LoadBe32(bytes);
    if (cp > 0x10FFFF) {
        return E::InvalidInput;
    }
    return UnicodeToJisParts(cp, d, plane, row, cell);
}

ConversionError UnicodeToJisPartsNative(const uint8_t* bytes, const JapaneseCharsetDescriptor* d,
                                        uint32_t* plane, uint32_t* row, uint32_t* cell) {
    if (bytes == nullptr) {
        return E::NullSource;
    }
    const uint32_t cp = LoadNative32(bytes);
    if (cp > 0x10FFFF) {
        return E::InvalidInput;
    }
    return UnicodeToJisParts(cp, d, plane, row, cell);
}

namespace {
// Shift_JIS rows 95-120 in order: the JIS X 0213 plane-2 rows they carry.
constexpr uint8_t kPlane2Rows[26] = {1,  8,  3,  4,  5,  12, 13, 14, 15, 78, 79, 80, 81,
                                     82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94};
}  // namespace

// Finds the Shift_JIS row that carries a plane-2 row: row 8 is at index 1, giving 96. Rows not in
// the list, such as 2, give 0, which ClassifyJisCode relies on to refuse them.
uint32_t JisPlane2Row(uint32_t plane2Row) {
    for (uint32_t i = 0; i < 26; ++i) {
        if (kPlane2Rows[i] == plane2Row) {
            return 95 + i;
        }
    }
    return 0;
}

// The inverse of JisPlane2Row: 96 gives 8, and a row outside 95 to 120 gives 0.
uint32_t JisPlane2RowOf(uint32_t shiftJisRow) {
    return shiftJisRow >= 95 && shiftJisRow <= 120 ? kPlane2Rows[shiftJisRow - 95] : 0;
}

// Adds 0x20 to each part, so row 16, cell 1 becomes 0x3021. Nothing is checked; rows and cells of
// 1 to 94 give bytes 0x21 to 0x7E.
uint16_t JisCellToCode(uint32_t row, uint32_t cell) {
    return static_cast<uint16_t>((row + 0x20) << 8 | (cell + 0x20));
}

// Undoes JisCellToCode; either out pointer may be null. The subtraction is unsigned, so a byte
// below 0x20 wraps to a huge number, and callers must check the range before using the result as
// an index.
void JisCodeToCell(uint16_t code, uint32_t* row, uint32_t* cell) {
    if (row != nullptr) {
        *row = (code >> 8) - 0x20u;
    }
    if (cell != nullptr) {
        *cell = (code & 0xFFu) - 0x20u;
    }
}

}  // namespace charconv
