/*
 * Converts single characters of the GB charsets, where the descriptor's option word decides which
 * codes exist. Decoding picks a one-, two- or four-byte form from the first two bytes and calls
 * the handler for the region; encoding tries the one-byte forms, then a two-byte code, then a
 * four-byte code. Four-byte codes are handled as a linear index, which range tables or a fixed
 * offset connect to code points. The two directions apply matching option tests, so a change to a
 * rule in one usually needs its counterpart in the other. No state is kept between calls.
 */
#include "charconv/gb18030.h"

#include "charconv/generated/gb18030_tables.h"
#include "charconv/multibyte_char.h"
#include "charconv/range_tables.h"
#include "charconv/utf16_codec.h"

namespace charconv {
namespace {

using E = ConversionError;
namespace g = generated;

// Exclusive bound of the indexes for the Basic Multilingual Plane: 0x8431A439 is index 39419. It
// also closes the last range in both range table searches.
constexpr uint32_t kBmpFourByteCount = 39420;
constexpr uint32_t kExtensionAFirst = 12439;      // 0x8139EE39
constexpr uint32_t kExtensionALast = 19042;       // 0x82358F32
constexpr uint32_t kExtensionA2000End = 18969;    // 0x82358739, U+4DB6
constexpr uint32_t kSupplementaryFirst = 189000;  // 0x90308130, U+10000
constexpr uint32_t kCode1E3F = 0x8135F437;        // U+1E3F in 2000, U+E7C7 from 2005
constexpr uint32_t kIndex1E3F = 7457;

// Reads the bytes as digits of base 126, 10, 126 and 10. For 0x8135F437 this is ((0 * 10 + 5) *
// 126 + 115) * 10 + 7 = 7457. The subtractions are unsigned, so out-of-range bytes would wrap;
// DecodeGbChar checks them first.
uint32_t FourByteIndex(const uint8_t* b) {
    return (((b[0] - 0x81u) * 10 + (b[1] - 0x30u)) * 126 + (b[2] - 0x81u)) * 10 + (b[3] - 0x30u);
}

// Inverse of FourByteIndex, peeling off the last digit first. Index 189000 leaves 0, then 0, then
// 0 and 15, which gives 0x90308130.
uint32_t FourByteCode(uint32_t index) {
    const uint32_t b4 = index % 10 + 0x30;
    index /= 10;
    const uint32_t b3 = index % 126 + 0x81;
    index /= 126;
    const uint32_t b2 = index % 10 + 0x30;
    const uint32_t b1 = index / 10 + 0x81;
    return b1 << 24 | b2 << 16 | b3 << 8 | b4;
}

// The areas are 0xAAA1-0xAFFE and 0xF8A1-0xFEFE with high trails, and 0xA140-0xA7A0 with low ones.
// The test looks at the code, not at the code point the table holds.
bool IsUserDefined(uint32_t lead, uint32_t trail) {
    if (trail >= 0xA1) {
        return (lead >= 0xAA && lead <= 0xAF) || lead >= 0xF8;
    }
    return lead >= 0xA1 && lead <= 0xA7;
}

// Compares the whole word, so adding any option bit to 0x10000 turns the GB 2312 restrictions off.
bool IsGb2312Only(uint32_t options) {
    return options == kGb2312Options;
}
bool IsCp936(uint32_t options) {
    return (options & 0x101) == 0x101 && options < 0x40000;
}

// The table value of a two-byte code under the option word; the built descriptor's handler of
// every two-byte region.
ConversionError TwoByte(const GbCharsetDescriptor* d, uint32_t lead, uint32_t trail,
                        uint32_t* codePoint) {
    const uint32_t options = d->options;
    const uint32_t code = lead << 8 | trail;
    // GB 2312 keeps only the 94x94 region, and three ranges inside it are withheld as well.
    if (IsGb2312Only(options)) {
        if (lead < 0xA1 || trail < 0xA1 || (code >= 0xA2A1 && code <= 0xA2AA) ||
            (code >= 0xA6E0 && code <= 0xA6FE) || (code >= 0xA8BB && code <= 0xA8C0)) {
            return E::Unmappable;
        }
    }
    if (IsCp936(options) &&
        ((code >= 0xA8BB && code <= 0xA8C0) || (code >= 0xFE50 && code <= 0xFEA0))) {
        return E::Unmappable;
    }
    if (options < 0x40000 && (code == 0xA2E3 || code == 0xA8BF)) {
        return E::Unmappable;
    }
    // Must come before the table lookup, because from 0x50000 this code has a fixed character
    // whatever the table holds. The four-byte code 0x8135F437 takes U+E7C7 in exchange.
    if (options >= 0x50000 && code == 0xA8BC) {
        *codePoint = 0x1E3F;
        return E::Ok;
    }
    // Each lead has 190 cells because trail 0x7F is skipped: 0x7E is cell 62, 0x80 is cell 63 and
    // 0xFE is cell 189.
    const uint32_t cp =
        g::kGbTwoByte[(lead - 0x81) * 190 + (trail < 0x7F ? trail - 0x40 : trail - 0x41)];
    if (cp == 0) {
        return E::Unmappable;
    }
    // User-defined codes depend on their own bit alone. The private-use bit governs the remaining
    // codes whose table value lies in U+E000-U+F8FF.
    if (IsUserDefined(lead, trail)) {
        if (!(options & kGbOptionUserDefined)) {
            return E::Unmappable;
        }
    } else if (cp >= 0xE000 && cp <= 0xF8FF && !(options & kGbOptionPrivateUse)) {
        return E::Unmappable;
    }
    *codePoint = cp;
    return E::Ok;
}

uint32_t TwoByteFromUnicode(const GbCharsetDescriptor* d, uint32_t cp) {
    if (cp > 0xFFFF) {
        return 0;
    }
    // Without this, the round trip below could not produce 0xA8BC for U+1E3F unless the reverse
    // table already listed it.
    if (d->options >= 0x50000 && cp == 0x1E3F) {
        return 0xA8BC;
    }
    const uint32_t code =
        cp >= 0x4E00 && cp <= 0x9FFF
            ? g::kGbFromU4E00[cp - 0x4E00]
            : FindPairValue(g::kGbFromUnicode, g::kGbFromUnicode + g::kGbFromUnicodeCount, cp);
    if (code == 0) {
        return 0;
    }
    // A code counts only when it decodes back to the character under the same options.
    uint32_t back = 0;
    // This applies the option rules to encoding without repeating them. From 0x50000, a table
    // entry giving 0xA8BC for U+E7C7 is dropped here, since that code now decodes to U+1E3F.
    if (TwoByte(d, code >> 8, code & 0xFF, &back) != E::Ok || back != cp) {
        return 0;
    }
    return code;
}

uint32_t FourByteFromUnicode(const GbCharsetDescriptor* d, uint32_t cp) {
    const uint32_t options = d->options;
    if (IsGb2312Only(options)) {
        return 0;
    }
    if (cp >= 0x10000) {
        if (cp > 0x10FFFF) {
            return 0;
        }
        // Both bits together open all supplementary planes, 0x20 alone opens plane 2, and 0x40
        // alone opens none.
        const bool all = (options & 0x60) == 0x60;
        const bool plane2 = (options & 0x60) == kGbOptionPlane2 && cp >= 0x20000 && cp <= 0x2FFFF;
        if (!all && !plane2) {
            return 0;
        }
        if ((options & kGbOption2000Limits) && cp > 0x2A6D6) {
            return 0;
        }
        // Supplementary code points follow each other without gaps, so an offset suffices: U+20000
        // is index 254536, which is 0x95328236.
        return FourByteCode(kSupplementaryFirst + (cp - 0x10000));
    }
    if (options >= 0x50000 && cp == 0xE7C7) {
        return kCode1E3F;
    }
    // This block does not depend on the four-byte BMP bit; only the 2000 limits shorten it, from
    // U+4DB6 on.
    if (cp >= 0x3400 && cp <= 0x4DFF) {
        if ((options & kGbOption2000Limits) && cp >= 0x4DB6) {
            return 0;
        }
    } else if (!(options & kGbOptionFourByteBmp)) {
        return 0;
    }
    // U+1E3F has moved to the two-byte code 0xA8BC, and its former four-byte code now stands for
    // U+E7C7.
    if (options >= 0x50000 && cp == 0x1E3F) {
        return 0;
    }
    const int32_t index = FindInRangeTableReverse(g::kGbFourByteRanges,
                                                  g::kGbFourByteRanges + g::kGbFourByteRangeCount,
                                                  cp, kBmpFourByteCount);
    // A negative index means that no range holds the code point; zero is the answer for no code.
    return index < 0 ? 0 : FourByteCode(static_cast<uint32_t>(index));
}

}  // namespace

GbCharsetDescriptor* BuildGbDescriptor(GbCharsetDescriptor* d) {
    if (d == nullptr) {
        return nullptr;
    }
    d->identity = kGbTag;
    d->options = kGb18030Options;
    d->decode = DecodeGbChar;
    d->encode = EncodeGbChar;
    d->base = GetCharsetUsAscii();
    // Using one handler for all five regions, together with the built option word, enables the
    // direct table path in DecodeGbChar. Replacing a handler or changing the options switches back
    // to the handler calls.
    d->symbols = TwoByte;
    d->hanzi = TwoByte;
    d->gbkLow = TwoByte;
    d->gbkHigh = TwoByte;
    d->gbkSymbols = TwoByte;
    d->fourByte = DecodeGb18030FourByte;
    d->twoByteFromUnicode = TwoByteFromUnicode;
    d->fourByteFromUnicode = FourByteFromUnicode;
    return d;
}

// The caller must have validated the four bytes and must pass a non-null codePoint, as
// DecodeGbChar does. Indexes from 39420 up to 188999 belong to no character.
ConversionError DecodeGb18030FourByte(const GbCharsetDescriptor* d, const uint8_t* bytes,
                                      uint32_t* codePoint) {
    const uint32_t options = d->options;
    if (IsGb2312Only(options)) {
        return E::Unmappable;  // GB 2312 has no four-byte codes
    }
    const uint32_t index = FourByteIndex(bytes);
    if (index < kBmpFourByteCount) {
        if (index >= kExtensionAFirst && index <= kExtensionALast) {
            if ((options & kGbOption2000Limits) && index >= kExtensionA2000End) {
                return E::Unmappable;
            }
        } else if (!(options & kGbOptionFourByteBmp)) {
            return E::Unmappable;
        }
        // Index 7457 is answered before the range table, which would give the character it had
        // under the earlier options.
        if (options >= 0x50000 && index == kIndex1E3F) {
            *codePoint = 0xE7C7;
            return E::Ok;
        }
        const uint32_t cp =
            FindInRangeTable(g::kGbFourByteRanges, g::kGbFourByteRanges + g::kGbFourByteRangeCount,
                             index, kBmpFourByteCount);
        if (cp == 0) {
            return E::Unmappable;
        }
        *codePoint = cp;
        return E::Ok;
    }
    // The first comparison keeps the subtraction from wrapping. The last accepted index, 1237575,
    // is U+10FFFF.
    if (index >= kSupplementaryFirst && index - kSupplementaryFirst <= 0xFFFFF) {
        const uint32_t cp = 0x10000 + (index - kSupplementaryFirst);
        const bool all = (options & 0x60) == 0x60;
        const bool plane2 = (options & 0x60) == kGbOptionPlane2 && cp >= 0x20000 && cp <= 0x2FFFF;
        if ((all || plane2) && !((options & kGbOption2000Limits) && cp > 0x2A6D6)) {
            *codePoint = cp;
            return E::Ok;
        }
    }
    return E::Unmappable;
}

ConversionError DecodeGbChar(const CharsetDescriptor* descriptor, const uint8_t* bytes,
                             uint32_t available, uint32_t* consumed, uint32_t* codePoint) {
    uint32_t unusedConsumed = 0;
    uint32_t unusedCodePoint = 0;
    if (consumed == nullptr) {
        consumed = &unusedConsumed;
    }
    if (codePoint == nullptr) {
        codePoint = &unusedCodePoint;
    }
    // The cast relies on the caller passing a GbCharsetDescriptor; the tag is read later only to
    // choose the variant with C1 controls.
    const auto* d = static_cast<const GbCharsetDescriptor*>(descriptor);
    if (d == nullptr) {
        return E::NoDescriptor;
    }
    if (bytes == nullptr || available == 0) {
        return E::NullSource;
    }
    const uint32_t b = bytes[0];
    const bool euc = d->identity == kGbEucTag;
    *consumed = 1;
    if (b < 0x80) {
        if (euc && b == 0x0E) {
            return E::InvalidInput;
        }
        return DecodeBaseByte(d->base, b, codePoint);
    }
    // Covers 0x80 too, so the euro option has no effect in this variant. 0x8E and 0x8F go on to be
    // read as lead bytes.
    if (euc && b <= 0x9F && b != 0x8E && b != 0x8F) {
        *codePoint = b;
        return E::Ok;
    }
    if (b == 0x80) {
        if (d->options & kGbOptionEuroByte) {
            *codePoint = 0x20AC;
            return E::Ok;
        }
        return E::InvalidInput;
    }
    if (b == 0xFF) {
        return E::InvalidInput;
    }
    *consumed = 2;
    if (available < 2) {
        return E::Truncated;
    }
    const uint32_t t = bytes[1];
    // A digit in second place marks a four-byte code. Without a four-byte handler it falls through
    // to the trail check, which rejects it as below 0x40.
    if (t >= 0x30 && t <= 0x39 && d->fourByte != nullptr) {
        if (available < 3) {
            *consumed = 4;
            return E::Truncated;
        }
        // Checked before the fourth byte is required, so a bad third byte is reported even in
        // short input. The count stays 2, leaving that byte to be read again.
        if (bytes[2] < 0x81 || bytes[2] == 0xFF) {
            return E::InvalidInput;  // also a NUL third byte
        }
        if (available < 4) {
            *consumed = 4;
            return E::Truncated;
        }
        if (bytes[3] < 0x30 || bytes[3] > 0x39) {
            *consumed = 3;
            return E::InvalidInput;
        }
        *consumed = 4;
        return d->fourByte(d, bytes, codePoint);
    }
    if (t < 0x40 || t == 0x7F || t == 0xFF) {
        // A NUL is left unconsumed so that it can still end the text.
        if (t == 0) {
            *consumed = 1;
        }
        return E::InvalidInput;
    }
    // The built descriptor's option word maps every two-byte code as the table holds it.
    if (d->options == kGb18030Options && d->symbols == TwoByte && d->hanzi == TwoByte &&
        d->gbkLow == TwoByte && d->gbkHigh == TwoByte && d->gbkSymbols == TwoByte) {
        // This cell formula has to match the one in TwoByte. No exclusion there applies to
        // 0x4001C: it has both the user-defined and the private-use bit and lies between 0x40000
        // and 0x50000.
        const uint32_t cp = g::kGbTwoByte[(b - 0x81) * 190 + (t < 0x7F ? t - 0x40 : t - 0x41)];
        if (cp == 0) {
            return E::Unmappable;
        }
        *codePoint = cp;
        return E::Ok;
    }
    GbRegionHandler handler = nullptr;
    bool gb2312Region = false;
    if (b < 0xA1) {
        handler = d->gbkLow;
    } else if (t < 0xA1) {
        handler = b <= 0xA9 ? d->gbkSymbols : d->gbkHigh;
    } else {
        gb2312Region = true;
        handler = b < 0xB0 ? d->symbols : d->hanzi;
    }
    if (handler == nullptr) {
        // Inside the 94x94 region a missing handler counts as an incomplete descriptor; outside
        // it, the code simply has no character.
        return gb2312Region ? E::NoDescriptor : E::Unmappable;
    }
    return handler(d, b, t, codePoint);
}

ConversionError DecodeGbToUcs2(const CharsetDescriptor* descriptor, const uint8_t* bytes,
                               uint32_t available, uint32_t* consumed, char16_t* unit) {
    return DecodeCharToUcs2(DecodeGbChar, descriptor, bytes, available, consumed, unit);
}

ConversionError EncodeGbChar(uint32_t cp, const CharsetDescriptor* descriptor, uint8_t* destination,
                             uint32_t room, uint32_t* written) {
    uint32_t unusedWritten = 0;
    if (written == nullptr) {
        written = &unusedWritten;
    }
    *written = 0;
    if (const ConversionError s = CheckEncodable(cp); s != E::Ok) {
        return s;
    }
    const auto* d = static_cast<const GbCharsetDescriptor*>(descriptor);
    if (d == nullptr) {
        return E::NoDescriptor;
    }
    uint32_t code = 0;
    uint32_t n = 1;
    uint8_t byte = 0;
    // Takes precedence over the two-byte table, so under this option the euro sign is written as
    // one byte.
    if (cp == 0x20AC && (d->options & kGbOptionEuroByte)) {
        code = 0x80;
    } else if (d->base != nullptr && UnicodeToSingleByte(cp, d->base, &byte) == E::Ok) {
        code = byte;
    } else if ((code = UnicodeToGbTwoByte(d, cp)) != 0) {
        n = 2;
    } else if ((code = UnicodeToGb18030FourByte(d, cp)) != 0) {
        n = 4;
    } else {
        return E::Unmappable;
    }
    return StoreCodeBytes(code, n, destination, room, written);
}

ConversionError EncodeGbChar16(uint32_t value, const CharsetDescriptor* descriptor,
                               uint8_t* destination, uint32_t room, uint32_t* written) {
    return EncodeGbChar(value & 0xFFFF, descriptor, destination, room, written);
}

uint32_t UnicodeToGbTwoByte(const GbCharsetDescriptor* d, uint32_t codePoint) {
    // Returning 0 for a missing function lets EncodeGbChar move on to the next form.
    if (d == nullptr || d->twoByteFromUnicode == nullptr) {
        return 0;
    }
    return d->twoByteFromUnicode(d, codePoint);
}

uint32_t UnicodeToGb18030FourByte(const GbCharsetDescriptor* d, uint32_t codePoint) {
    if (d == nullptr || d->fourByteFromUnicode == nullptr) {
        return 0;
    }
    return d->fourByteFromUnicode(d, codePoint);
}

// The regions take 94 * 94 = 8836, 32 * 190 = 6080 and 94 * 96 = 9024 indexes. So 0xB0A1 is 15 *
// 94 = 1410, 0x8140 is 8836, 0xA140 is 14916 and 0xFEA0 is the last, 23939.
int32_t GbCodeToIndex(uint32_t code) {
    const uint32_t lead = code >> 8;
    const uint32_t trail = code & 0xFF;
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail == 0x7F || trail == 0xFF) {
        return -1;
    }
    const uint32_t t = trail < 0x7F ? trail - 0x40 : trail - 0x41;
    if (lead >= 0xA1 && trail >= 0xA1) {
        return static_cast<int32_t>((lead - 0xA1) * 94 + (trail - 0xA1));
    }
    if (lead <= 0xA0) {
        return static_cast<int32_t>(8836 + (lead - 0x81) * 190 + t);
    }
    return static_cast<int32_t>(8836 + 6080 + (lead - 0xA1) * 96 + t);
}

uint32_t GbIndexToCode(uint32_t index) {
    // Undoes the gap at 0x7F: cell 62 is 0x7E and cell 63 is 0x80.
    auto trailOf = [](uint32_t t) { return t < 63 ? t + 0x40 : t + 0x41; };
    if (index < 8836) {
        return (0xA1 + index / 94) << 8 | (0xA1 + index % 94);
    }
    index -= 8836;
    if (index < 6080) {
        return (0x81 + index / 190) << 8 | trailOf(index % 190);
    }
    index -= 6080;
    if (index < 94 * 96) {
        return (0xA1 + index / 96) << 8 | trailOf(index % 96);
    }
    return 0;
}

}  // namespace charconv
