/*
 * Fast decoding of the common characters of Shift_JIS, GB 18030 and EUC-KR into 16-bit units. Each
 * run decoder passes a step for one character to the shared loop in Walk, which stores units until
 * the step returns 0. That 0 is no verdict on the text: the character is left unread for the
 * caller's general path to judge. The run decoders ignore the descriptor they are given and read
 * the generated tables directly, so FindCharsetDecodeRun hands one out only when the descriptor's
 * fields match what the tables and fixed rules assume.
 */
#include "charconv/charset_runs.h"

#include "charconv/euc_kr.h"
#include "charconv/gb18030.h"
#include "charconv/generated/euc_kr_tables.h"
#include "charconv/generated/gb18030_tables.h"
#include "charconv/generated/jis_tables.h"
#include "charconv/shift_jis.h"
#include "charconv/utf16_codec.h"

namespace charconv::detail {
namespace {

namespace g = generated;

// Bytes available from q: 2 when both exist (the second of a NUL-terminated text may be its NUL,
// which the callers refuse as a trail).
bool HasTwo(const uint8_t* q, const uint8_t* end) {
    // Without an end pointer a nonzero first byte is enough, because q[1] is then at worst the
    // terminating NUL and can be read.
    return end == nullptr ? q[0] != 0 : end - q >= 2;
}

// The step returns the length of the character at q and sets its code point, or returns 0 to stop
// the run. It must refuse a NUL, since nothing else ends a text without an end pointer.
template <typename Step>
uint32_t Walk(const uint8_t** p, const uint8_t* end, char16_t* out, uint32_t budget,
              uint32_t* lastUnits, uint32_t* lastChar, Step step) {
    const uint8_t* q = *p;
    uint32_t n = 0;
    uint32_t units = 0;
    uint32_t cp = 0;
    while (n < budget && (end == nullptr || q < end)) {
        const uint32_t len = step(q, end, &cp);
        // Stopping before q moves leaves *p on the refused character, so the general path starts
        // exactly there.
        if (len == 0) {
            break;
        }
        // Each character takes one unit, so `out` needs room for `budget` units.
        if (out != nullptr) {
            out[n] = static_cast<char16_t>(cp);
        }
        ++n;
        q += len;
        units = len;
    }
    // An empty run leaves both outs as the caller had them.
    if (n != 0) {
        *lastUnits = units;
        *lastChar = cp;
    }
    *p = q;
    return n;
}

// Shift_JIS (Windows-31J): ASCII, half-width katakana, and rows 1-8 and 16-84 of JIS X 0208.
uint32_t ShiftJisRun(const CharsetDescriptor*, const uint8_t** p, const uint8_t* end, char16_t* out,
                     uint32_t budget, uint32_t* lastUnits, uint32_t* lastChar) {
    return Walk(p, end, out, budget, lastUnits, lastChar,
                [](const uint8_t* q, const uint8_t* e, uint32_t* cp) -> uint32_t {
                    const uint32_t b = q[0];
                    if (b < 0x80) {
                        *cp = b;
                        // A NUL ends the run even in a text with an end pointer.
                        return b != 0 ? 1 : 0;
                    }
                    // 0xA1 becomes U+FF61 and 0xDF becomes U+FF9F.
                    if (b >= 0xA1 && b <= 0xDF) {
                        *cp = b + 0xFEC0;
                        return 1;
                    }
                    if (b > 0x9F && b < 0xE0) {
                        return 0;
                    }
                    // HasTwo comes last in the test and must hold before q[1] is read below.
                    if (b == 0x80 || b > 0xEA || !HasTwo(q, e)) {
                        return 0;  // rows from 85 on take the general path
                    }
                    const uint32_t t = q[1];
                    // The lower bound also refuses the NUL that HasTwo may have let through as the
                    // second byte.
                    if (t < 0x40 || t > 0xFC || t == 0x7F) {
                        return 0;
                    }
                    // Each lead byte covers two rows of 94 cells, and trails from 0x9F on belong
                    // to the second. 0x88 0x9F starts with row 7 * 2 + 1 = 15, moves on to row 16
                    // and gets cell 0x9F - 0x9E = 1.
                    uint32_t row = b < 0xA0 ? (b - 0x81) * 2 + 1 : (b - 0xE0) * 2 + 63;
                    uint32_t cell = 0;
                    if (t >= 0x9F) {
                        ++row;
                        cell = t - 0x9E;
                    } else {
                        // The unused trail 0x7F is skipped: 0x7E gives cell 63 and 0x80 gives cell
                        // 64.
                        cell = t < 0x7F ? t - 0x3F : t - 0x40;
                    }
                    if (row > 84 || (row > 8 && row < 16)) {
                        return 0;
                    }
                    const uint32_t bit = cell - 1;
                    // The bitmap keeps 12 bytes per row, lowest bit first. Cell 10 is bit 9, found
                    // in byte 1 of its row under mask 2.
                    if (!((g::kJis0208Cells[(row - 1) * 12 + bit / 8] >> (bit % 8)) & 1)) {
                        return 0;
                    }
                    uint32_t v = g::kJisPlane1[(row - 1) * 94 + bit];
                    if (v == 0 || IsSurrogate(v)) {
                        return 0;
                    }
                    // The replacements apply to rows 1 and 2 alone. A table value of 0x301C there
                    // is returned as 0xFF5E.
                    if (row <= 2) {
                        switch (v) {  // the Microsoft forms of option 0x100
                            case 0x2014:
                                v = 0x2015;
                                break;
                            case 0x301C:
                                v = 0xFF5E;
                                break;
                            case 0x2212:
                                v = 0xFF0D;
                                break;
                            case 0x2016:
                                v = 0x2225;
                                break;
                            case 0x00A2:
                                v = 0xFFE0;
                                break;
                            case 0x00A3:
                                v = 0xFFE1;
                                break;
                            case 0x00AC:
                                v = 0xFFE2;
                                break;
                            default:
                                break;
                        }
                    }
                    *cp = v;
                    return 2;
                });
}

// GB 18030 with option word 0x4001C: ASCII and every two-byte code the table maps.
uint32_t GbRun(const CharsetDescriptor*, const uint8_t** p, const uint8_t* end, char16_t* out,
               uint32_t budget, uint32_t* lastUnits, uint32_t* lastChar) {
    return Walk(p, end, out, budget, lastUnits, lastChar,
                [](const uint8_t* q, const uint8_t* e, uint32_t* cp) -> uint32_t {
                    const uint32_t b = q[0];
                    if (b < 0x80) {
                        *cp = b;
                        return b != 0 ? 1 : 0;
                    }
                    if (b == 0x80 || b == 0xFF || !HasTwo(q, e)) {
                        return 0;
                    }
                    const uint32_t t = q[1];
                    // This also turns away the digits 0x30 to 0x39, which are the second byte of a
                    // four-byte GB 18030 code.
                    if (t < 0x40 || t == 0x7F || t == 0xFF) {
                        return 0;
                    }
                    // A lead byte has 190 trails, with 0x7F left out of the numbering: 0x7E is 62
                    // and 0x80 is 63. For 0xB0 0xA1 the index is 47 * 190 + 96 = 9026.
                    const uint32_t v =
                        g::kGbTwoByte[(b - 0x81) * 190 + (t < 0x7F ? t - 0x40 : t - 0x41)];
                    if (v == 0) {
                        return 0;
                    }
                    *cp = v;
                    return 2;
                });
}

// EUC-KR: ASCII other than SO, hangul and hanja.
uint32_t EucKrRun(const CharsetDescriptor*, const uint8_t** p, const uint8_t* end, char16_t* out,
                  uint32_t budget, uint32_t* lastUnits, uint32_t* lastChar) {
    return Walk(p, end, out, budget, lastUnits, lastChar,
                [](const uint8_t* q, const uint8_t* e, uint32_t* cp) -> uint32_t {
                    const uint32_t b = q[0];
                    if (b < 0x80) {
                        *cp = b;
                        // SO ends the run just as NUL does, although it is below 0x80.
                        return b != 0 && b != 0x0E ? 1 : 0;
                    }
                    // Leads 0xB0 to 0xC8 index the hangul table and 0xCA to 0xFD the hanja table.
                    // Letting 0xC9 through would make the unsigned hanja index wrap below zero.
                    if (b < 0xB0 || b == 0xC9 || b > 0xFD || !HasTwo(q, e)) {
                        return 0;
                    }
                    const uint32_t t = q[1];
                    if (t < 0xA1 || t > 0xFE) {
                        return 0;
                    }
                    // Both tables start at 0: 0xB0 0xA1 is the first hangul, and 0xCA 0xA1 gives
                    // 202 * 94 + 161 - 19149 = 0 for the first hanja.
                    const uint32_t v = b <= 0xC8 ? g::kKsHangul[(b - 0xB0) * 94 + t - 0xA1]
                                                 : g::kKsHanja[b * 94 + t - 19149];
                    if (v == 0) {
                        return 0;
                    }
                    *cp = v;
                    return 2;
                });
}

}  // namespace

CharsetDecodeRun FindCharsetDecodeRun(const CharsetDescriptor* descriptor) {
    if (descriptor == nullptr) {
        return nullptr;
    }
    // The decode function tells which family the descriptor belongs to, and so which derived type
    // the cast may use.
    if (descriptor->decode == DecodeShiftJisChar) {
        const auto* d = static_cast<const JapaneseCharsetDescriptor*>(descriptor);
        JapaneseCharsetDescriptor built{};
        BuildShiftJisDescriptor(&built);
        // ShiftJisRun has the option 0x100 forms written into it, so a descriptor with a different
        // option word or row handler must keep to the general path.
        bool same = d->options == built.options && d->base == built.base &&
                    d->halfWidthKatakana != nullptr && d->jisX0212 == built.jisX0212;
        for (int i = 0; i < 7; ++i) {
            same = same && d->rows[i] == built.rows[i];
        }
        return same ? ShiftJisRun : nullptr;
    }
    if (descriptor->decode == DecodeGbChar) {
        const auto* d = static_cast<const GbCharsetDescriptor*>(descriptor);
        GbCharsetDescriptor built{};
        BuildGbDescriptor(&built);
        // GbRun uses one table for all two-byte codes, so every handler of the descriptor has to
        // be the built one for the results to agree.
        const bool same = d->identity == built.identity && d->options == built.options &&
                          d->base == built.base && d->symbols == built.symbols &&
                          d->hanzi == built.hanzi && d->gbkLow == built.gbkLow &&
                          d->gbkHigh == built.gbkHigh && d->gbkSymbols == built.gbkSymbols;
        return same ? GbRun : nullptr;
    }
    if (descriptor->decode == DecodeEucKrChar) {
        const auto* d = static_cast<const EucKrCharsetDescriptor*>(descriptor);
        // The base must be US-ASCII because the run returns bytes below 0x80 unchanged.
        const bool same = d->identity == kEucKrTag && d->base == GetCharsetUsAscii() &&
                          d->unifiedTrails == nullptr;
        return same ? EucKrRun : nullptr;
    }
    return nullptr;
}

}  // namespace charconv::detail
