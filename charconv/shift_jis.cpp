/*
 * Converts between Shift_JIS bytes, JIS plane, row and cell, and Unicode, one character per call.
 * Decoding sorts the first byte into single byte, katakana or lead, turns a pair into a row and
 * cell, and takes the code point from built tables or the descriptor's dispatcher. Encoding gets a
 * packed JIS code first and then runs the row arithmetic backwards. The descriptor's tables and
 * handlers must be set up before either. Rows run past 94 here: leads 0xF0 to 0xFC give rows 95 to
 * 120, which stand for plane 2 from option level 4 on.
 */
#include "charconv/shift_jis.h"

#include "charconv/generated/jis_tables.h"
#include "charconv/multibyte_char.h"
#include "charconv/utf16_codec.h"

namespace charconv {
namespace {

using E = ConversionError;

// The gap from 0xA1 to 0xDF belongs to the single-byte katakana.
bool IsLead(uint32_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsTrail(uint32_t b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// Row and cell of a valid lead and trail.
void LeadTrailToRowCell(uint32_t lead, uint32_t trail, uint32_t* row, uint32_t* cell) {
    // Each lead covers two rows: 0x81 gives rows 1 and 2, 0x9F gives 61 and 62, and 0xE0 goes on
    // with 63.
    uint32_t r = lead < 0xA0 ? (lead - 0x81) * 2 + 1 : (lead - 0xE0) * 2 + 63;
    // The upper trails select the second row of the pair. For 0x88 0x9F the first row is 15, so
    // the result is row 16, cell 1. Lower trails above 0x7F subtract one more, because 0x7F is not
    // a trail: 0x7E is cell 63 and 0x80 is cell 64.
    if (trail >= 0x9F) {
        ++r;
        *cell = trail - 0x9E;
    } else {
        *cell = trail < 0x7F ? trail - 0x3F : trail - 0x40;
    }
    *row = r;
}

uint32_t LevelOf(uint32_t options) {
    return (options >> kJisLevelShift) & 7;
}

// The trail byte of a cell: odd rows take the lower half of the trail range, even rows the upper.
uint32_t TrailOf(uint32_t row, uint32_t cell) {
    // The parity must be that of the Shift_JIS row, so a plane 2 row is mapped before it gets
    // here.
    if (row & 1) {
        return cell < 64 ? cell + 0x3F : cell + 0x40;
    }
    return cell + 0x9E;
}

}  // namespace

JapaneseCharsetDescriptor* BuildShiftJisDescriptor(JapaneseCharsetDescriptor* d) {
    if (d == nullptr) {
        return nullptr;
    }
    d->identity = kShiftJisTag;
    d->decode = DecodeShiftJisChar;
    d->encode = EncodeShiftJis;
    InitJapaneseDescriptorTables(d);
    return d;
}

ConversionError DecodeShiftJisChar(const CharsetDescriptor* descriptor, const uint8_t* bytes,
                                   uint32_t available, uint32_t* consumed, uint32_t* codePoint) {
    uint32_t unusedConsumed = 0;
    uint32_t unusedCodePoint = 0;
    // Missing outs are pointed at locals so that later steps can store without checking.
    if (consumed == nullptr) {
        consumed = &unusedConsumed;
    }
    if (codePoint == nullptr) {
        codePoint = &unusedCodePoint;
    }
    const auto* d = static_cast<const JapaneseCharsetDescriptor*>(descriptor);
    // This failure and the next leave the caller's outs as they were.
    if (d == nullptr) {
        return E::NoDescriptor;
    }
    if (bytes == nullptr || available == 0) {
        return E::NullSource;
    }
    const uint32_t b = bytes[0];
    *consumed = 1;
    if (b < 0x80) {
        return DecodeBaseByte(d->base, b, codePoint);
    }
    if (b >= 0xA1 && b <= 0xDF) {
        // The table only switches the range on here. The mapping is an offset: 0xA1 + 0xFEC0 is
        // U+FF61 and 0xDF gives U+FF9F.
        if (d->halfWidthKatakana == nullptr) {
            return E::Unmappable;
        }
        *codePoint = b + 0xFEC0;
        return E::Ok;
    }
    if (!IsLead(b)) {
        return E::InvalidInput;  // 0x80, 0xA0, 0xFD-0xFF
    }
    *consumed = 2;
    // Consumed is already 2, so a truncated character reports the length it needs.
    if (available < 2) {
        return E::Truncated;
    }
    const uint32_t t = bytes[1];
    if (!IsTrail(t)) {
        // A zero byte is left unconsumed so that a terminator after a stray lead is still seen;
        // other bad trails are consumed with the lead.
        if (t == 0) {
            *consumed = 1;
        }
        return E::InvalidInput;
    }
    uint32_t row = 0;
    uint32_t cell = 0;
    LeadTrailToRowCell(b, t, &row, &cell);
    // Rows 3-8 and the kanji rows with the built handlers: the JIS X 0208 cell list and the
    // table decide, with no replacements; everything else goes through the dispatcher.
    if (((row - 3u) <= 5u && d->rows[0] == DecodeJisRows1To8) ||
        ((row - 16u) <= 68u && d->rows[4] == DecodeJisKanji0208)) {
        const uint32_t bit = cell - 1;
        // Each row takes 12 bytes, its 94 cell bits rounded up, lowest bit first. Row 16, cell 1
        // is bit 0 of byte 180.
        if (!((generated::kJis0208Cells[(row - 1) * 12 + bit / 8] >> (bit % 8)) & 1)) {
            return E::Unmappable;
        }
        const uint32_t v = generated::kJisPlane1[(row - 1) * 94 + bit];
        // A zero or a surrogate is not a usable character, so such a cell is left to the
        // dispatcher.
        if (v != 0 && !IsSurrogate(v)) {
            *codePoint = v;
            return E::Ok;
        }
    }
    return DecodeJisRowCell(d, row, cell, codePoint);
}

ConversionError DecodeShiftJisToUcs2(const CharsetDescriptor* descriptor, const uint8_t* bytes,
                                     uint32_t available, uint32_t* consumed, char16_t* unit) {
    return DecodeCharToUcs2(DecodeShiftJisChar, descriptor, bytes, available, consumed, unit);
}

ConversionError EncodeShiftJis(uint32_t cp, const CharsetDescriptor* descriptor,
                               uint8_t* destination, uint32_t room, uint32_t* written) {
    uint32_t unusedWritten = 0;
    if (written == nullptr) {
        written = &unusedWritten;
    }
    *written = 0;
    const auto* d = static_cast<const JapaneseCharsetDescriptor*>(descriptor);
    // UnicodeToJis checks the code point and the descriptor before any lookup.
    uint32_t code = 0;
    const ConversionError s = UnicodeToJis(cp, d, &code);
    if (s != E::Ok) {
        return s;
    }
    // The plane sits from bit 14 up, the row in bits 7 to 13 and the cell in bits 0 to 6: plane 1,
    // row 16, cell 1 is 0x4801. Plane 0 holds single-byte codes.
    const uint32_t plane = code >> 14;
    if (plane == 0) {
        // These can't go out as single bytes: from 0x81 on, a decoder would take them for leads.
        if (code >= 0x80 && code <= 0x9F) {
            return E::OutOfRange;
        }
        return StoreCodeBytes(code, 1, destination, room, written);
    }
    return WriteShiftJis(plane, (code >> 7) & 0x7F, code & 0x7F, d->options, destination, room,
                         written);
}

ConversionError EncodeShiftJis16(uint32_t value, const CharsetDescriptor* descriptor,
                                 uint8_t* destination, uint32_t room, uint32_t* written) {
    // Higher bits are dropped, so 0x13042 encodes as U+3042.
    return EncodeShiftJis(value & 0xFFFF, descriptor, destination, room, written);
}

ConversionError JisToShiftJis(uint32_t plane, uint32_t row, uint32_t cell, uint32_t options,
                              uint16_t* code) {
    if (cell == 0 || cell > 94) {
        return E::IllegalSequence;
    }
    uint32_t lead = 0;
    ConversionError s = E::Ok;
    if (plane == 1) {
        if (row == 0 || row > 120) {
            return E::IllegalSequence;
        }
        // Inverts the lead arithmetic of decoding: row 62 gives 0x9F, row 63 gives 0xE0 and row
        // 120 gives 0xFC, the last lead.
        lead = row <= 62 ? (row - 1) / 2 + 0x81 : (row - 63) / 2 + 0xE0;
        // The status is only noted here, so a caller that ignores it still gets the computed code.
        if (row > 94 && (options & 0xF) == 0) {
            s = E::IllegalSequence;
        }
    } else if (plane == 2) {
        if (LevelOf(options) < 4) {
            return E::OutOfRange;
        }
        // Replaces the plane 2 row by its Shift_JIS row, which both the lead and the trail are
        // computed from. Zero means it has none.
        row = JisPlane2Row(row);
        if (row == 0) {
            return E::Unmappable;
        }
        lead = (row - 63) / 2 + 0xE0;
    } else {
        return E::IllegalSequence;
    }
    if (code != nullptr) {
        *code = static_cast<uint16_t>(lead << 8 | TrailOf(row, cell));
    }
    return s;
}

ConversionError WriteShiftJis(uint32_t plane, uint32_t row, uint32_t cell, uint32_t options,
                              uint8_t* destination, uint32_t room, uint32_t* written) {
    uint16_t code = 0;
    const ConversionError s = JisToShiftJis(plane, row, cell, options, &code);
    // An unencodable position reports 0 bytes, while a destination that is missing or too small
    // reports the 2 bytes needed.
    if (s != E::Ok) {
        if (written != nullptr) {
            *written = 0;
        }
        return s;
    }
    return StoreCodeBytes(code, 2, destination, room, written);
}

ConversionError ShiftJisToJis(uint32_t options, uint16_t code, uint32_t* plane, uint32_t* row,
                              uint32_t* cell) {
    const uint32_t lead = code >> 8;
    const uint32_t trail = code & 0xFF;
    if (!IsLead(lead) || !IsTrail(trail)) {
        return E::InvalidInput;
    }
    uint32_t p = 1;
    uint32_t r = 0;
    uint32_t c = 0;
    LeadTrailToRowCell(lead, trail, &r, &c);
    ConversionError s = E::Ok;
    // Rows past 94 are read by option: plane 2 from level 4, plane 1 with the high rows option,
    // otherwise OutOfRange. Even then the outs below receive the position.
    if (r > 94) {
        if (LevelOf(options) >= 4) {
            p = 2;
            r = JisPlane2RowOf(r);
        } else if (!(options & kJisOptionHighRows)) {
            s = E::OutOfRange;
        }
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
    return s;
}

ConversionError ReadShiftJisCode(const uint8_t* bytes, uint32_t available, uint32_t* length,
                                 uint16_t* code) {
    // Both outs are required, unlike in the decoder. The code is stored only on Ok.
    if (bytes == nullptr || available == 0) {
        return E::NullSource;
    }
    const uint32_t b = bytes[0];
    *length = 1;
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
        *code = static_cast<uint16_t>(b);
        return E::Ok;
    }
    if (!IsLead(b)) {
        return E::InvalidInput;
    }
    // Reports the length the character needs, not the one byte present.
    if (available < 2) {
        *length = 2;
        return E::Truncated;
    }
    // As in decoding, a zero trail is not counted as part of the character.
    if (!IsTrail(bytes[1])) {
        *length = bytes[1] == 0 ? 1 : 2;
        return E::InvalidInput;
    }
    *length = 2;
    *code = static_cast<uint16_t>(b << 8 | bytes[1]);
    return E::Ok;
}

ConversionError CheckShiftJisCode(uint16_t code, uint8_t* destination, uint32_t room,
                                  uint32_t* length) {
    uint8_t bytes[2];
    uint32_t n = 1;
    // Splits the code into the bytes it would be written as, so the reader can validate it.
    if (code < 0x100) {
        bytes[0] = static_cast<uint8_t>(code);
    } else {
        bytes[0] = static_cast<uint8_t>(code >> 8);
        bytes[1] = static_cast<uint8_t>(code);
        n = 2;
    }
    uint32_t read = 0;
    uint16_t checked = 0;
    const ConversionError s = ReadShiftJisCode(bytes, n, &read, &checked);
    // Both checks are needed: 0x0088 is a lead alone and fails as Truncated, while 0x4142 reads
    // fine as the single byte 0x41 but leaves one byte over, which makes it InvalidInput.
    if (s != E::Ok || read != n) {
        return s != E::Ok ? s : E::InvalidInput;
    }
    return StoreCodeBytes(code, n, destination, room, length);
}

}  // namespace charconv
