/*
 * Converts single characters between Big5 codes and Unicode code points, driven by a descriptor
 * that BuildBig5Descriptor fills. Decoding sorts a lead and trail byte into a region and calls
 * that region's handler, which reads a table of 157 entries per lead byte; a null handler makes
 * the region unmappable. Encoding tries the single-byte base table first and then the descriptor's
 * fromUnicode, where 0 means there is no code. The option bits are read from the descriptor on
 * each call and must agree in both directions for a round trip. The index functions are plain
 * arithmetic and need no descriptor.
 */
#include "charconv/big5.h"

#include "charconv/generated/big5_tables.h"
#include "charconv/multibyte_char.h"
#include "charconv/range_tables.h"
#include "charconv/utf16_codec.h"

namespace charconv {
namespace {

using E = ConversionError;
namespace g = generated;

// 63 low trails and 94 high ones make the 157 codes per lead used throughout.
bool IsTrail(uint32_t t) {
    return (t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE);
}

// Closes the gap between the two trail ranges: 0x7E gives 62, 0xA1 gives 63 and 0xFE gives 156.
// Only meaningful for a trail that IsTrail accepts.
uint32_t TrailIndex(uint32_t t) {
    return t < 0x7F ? t - 0x40 : t - 0x62;
}

// The table entry of a code inside [first, first + count).
ConversionError RegionValue(uint32_t lead, uint32_t trail, uint32_t first, uint32_t count,
                            uint32_t* codePoint) {
    // Linear positions let a region start or end in the middle of a lead's row. The test for index
    // < base must come first, because the unsigned subtraction would wrap.
    const uint32_t base = (first >> 8) * 157 + TrailIndex(first & 0xFF);
    const uint32_t index = lead * 157 + TrailIndex(trail);
    if (index < base || index - base >= count) {
        return E::Unmappable;
    }
    // The table begins at lead 0xA1, so code 0xA140 is entry 0.
    const uint32_t cp = g::kBig5ToUnicode[index - 0xA1 * 157];
    if (cp == 0) {
        return E::Unmappable;
    }
    *codePoint = cp;
    return E::Ok;
}

ConversionError Symbols(const Big5CharsetDescriptor* d, uint32_t lead, uint32_t trail,
                        uint32_t* codePoint) {
    const uint32_t code = lead << 8 | trail;
    // With the option on, 0xA3C0 gives U+2400 and 0xA3DF gives U+241F, while 0xA3E0 skips U+2420
    // and gives U+2421. kBig5Options leaves this bit clear and sets the euro bit.
    if (code >= 0xA3C0 && code <= 0xA3E0 && (d->options & kBig5OptionControlPictures)) {
        *codePoint = code == 0xA3E0 ? 0x2421 : 0x2400 + (code - 0xA3C0);
        return E::Ok;
    }
    if (code == 0xA3E1 && (d->options & kBig5OptionEuro)) {
        *codePoint = 0x20AC;
        return E::Ok;
    }
    // 408 is two full rows of 157 plus 94, so the table part ends at 0xA3BF, just below the
    // optional codes.
    return RegionValue(lead, trail, 0xA140, 408, codePoint);
}

ConversionError Frequent(const Big5CharsetDescriptor*, uint32_t lead, uint32_t trail,
                         uint32_t* codePoint) {
    // 5401 is 34 rows of 157 plus 63, which ends at 0xC67E.
    return RegionValue(lead, trail, 0xA440, 5401, codePoint);
}

ConversionError LessFrequent(const Big5CharsetDescriptor*, uint32_t lead, uint32_t trail,
                             uint32_t* codePoint) {
    // 7652 is 48 rows of 157 plus 116, which ends at 0xF9D5, one code before the extension.
    return RegionValue(lead, trail, 0xC940, 7652, codePoint);
}

// 0xC67F-0xC8FE hold nothing here; 0xF9D6-0xF9FE are the 41 ETEN characters.
ConversionError Extension(const Big5CharsetDescriptor*, uint32_t lead, uint32_t trail,
                          uint32_t* codePoint) {
    // Codes from 0xC6A1 to 0xC8FE also arrive here; they lie below the base, so RegionValue
    // answers Unmappable.
    return RegionValue(lead, trail, 0xF9D6, 41, codePoint);
}

uint32_t FromUnicode(const Big5CharsetDescriptor* d, uint32_t cp) {
    // Settled before the table is searched, so with the option off the euro sign has no code
    // whatever the table holds.
    if (cp == 0x20AC) {
        return (d->options & kBig5OptionEuro) ? 0xA3E1 : 0;
    }
    if (d->options & kBig5OptionControlPictures) {
        if (cp >= 0x2400 && cp <= 0x241F) {
            return 0xA3C0 + (cp - 0x2400);
        }
        if (cp == 0x2421) {
            return 0xA3E0;
        }
    }
    // Compatibility ideographs that Big5 carries as duplicates of unified ones.
    if (cp == 0xFA0C) {
        return 0xC94A;
    }
    if (cp == 0xFA0D) {
        return 0xDDFC;
    }
    return FindPairValue(g::kBig5FromUnicode, g::kBig5FromUnicode + g::kBig5FromUnicodeCount, cp);
}

}  // namespace

// Fills storage the caller owns and allocates nothing; null in gives null out.
Big5CharsetDescriptor* BuildBig5Descriptor(Big5CharsetDescriptor* d) {
    if (d == nullptr) {
        return nullptr;
    }
    d->identity = kBig5Tag;
    d->options = kBig5Options;
    d->decode = DecodeBig5Char;
    d->encode = EncodeBig5Char;
    d->base = GetCharsetUsAscii();
    d->symbols = Symbols;
    d->frequent = Frequent;
    d->lessFrequent = LessFrequent;
    d->extension = Extension;
    d->leadsFA = nullptr;
    d->leads8E = nullptr;
    d->leads81 = nullptr;
    d->fromUnicode = FromUnicode;
    return d;
}

ConversionError DecodeBig5Char(const CharsetDescriptor* descriptor, const uint8_t* bytes,
                               uint32_t available, uint32_t* consumed, uint32_t* codePoint) {
    // Both outputs are optional; a null one is pointed at a local so the code below can write
    // without testing.
    uint32_t unusedConsumed = 0;
    uint32_t unusedCodePoint = 0;
    if (consumed == nullptr) {
        consumed = &unusedConsumed;
    }
    if (codePoint == nullptr) {
        codePoint = &unusedCodePoint;
    }
    const auto* d = static_cast<const Big5CharsetDescriptor*>(descriptor);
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
    if (b == 0x80 || b == 0xFF) {
        return E::InvalidInput;
    }
    *consumed = 2;
    // The length is already 2 here, the size the character needs, although only one byte is there.
    // A caller must look at the status before advancing by it.
    if (available < 2) {
        return E::Truncated;
    }
    const uint32_t t = bytes[1];
    if (!IsTrail(t)) {
        // A NUL after a lead is not swallowed: with length 1 the next call starts at the NUL
        // itself.
        if (t == 0) {
            *consumed = 1;
        }
        return E::InvalidInput;
    }
    const uint32_t code = b << 8 | t;
    Big5RegionHandler handler = nullptr;
    // The order of the tests matters, as each relies on the earlier ones having failed. Lead 0xF9
    // is split by its trail: 0xF9D5 goes to lessFrequent, 0xF9D6 to extension.
    if (b <= 0x8D) {
        handler = d->leads81;
    } else if (b <= 0xA0) {
        handler = d->leads8E;
    } else if (b <= 0xA3) {
        handler = d->symbols;
    } else if (code <= 0xC67E) {
        handler = d->frequent;
    } else if (code <= 0xC8FE || (code >= 0xF9D6 && b == 0xF9)) {
        handler = d->extension;
    } else if (b <= 0xF9) {
        handler = d->lessFrequent;
    } else {
        handler = d->leadsFA;
    }
    if (handler == nullptr) {
        return E::Unmappable;
    }
    return handler(d, b, t, codePoint);
}

ConversionError DecodeBig5ToUcs2(const CharsetDescriptor* descriptor, const uint8_t* bytes,
                                 uint32_t available, uint32_t* consumed, char16_t* unit) {
    return DecodeCharToUcs2(DecodeBig5Char, descriptor, bytes, available, consumed, unit);
}

ConversionError EncodeBig5Char(uint32_t cp, const CharsetDescriptor* descriptor,
                               uint8_t* destination, uint32_t room, uint32_t* written) {
    uint32_t unusedWritten = 0;
    if (written == nullptr) {
        written = &unusedWritten;
    }
    *written = 0;
    if (const ConversionError s = CheckEncodable(cp); s != E::Ok) {
        return s;
    }
    const auto* d = static_cast<const Big5CharsetDescriptor*>(descriptor);
    if (d == nullptr) {
        return E::NoDescriptor;
    }
    uint8_t byte = 0;
    // The base table wins, so a character it holds is written as one byte and fromUnicode is not
    // asked.
    if (d->base != nullptr && UnicodeToSingleByte(cp, d->base, &byte) == E::Ok) {
        return StoreCodeBytes(byte, 1, destination, room, written);
    }
    const uint32_t code = UnicodeToBig5(d, cp);
    if (code == 0) {
        return E::Unmappable;
    }
    return StoreCodeBytes(code, 2, destination, room, written);
}

ConversionError EncodeBig5Char16(uint32_t value, const CharsetDescriptor* descriptor,
                                 uint8_t* destination, uint32_t room, uint32_t* written) {
    // Only the low 16 bits count: 0x120AC is encoded as U+20AC.
    return EncodeBig5Char(value & 0xFFFF, descriptor, destination, room, written);
}

uint32_t UnicodeToBig5(const Big5CharsetDescriptor* d, uint32_t codePoint) {
    if (d == nullptr || d->fromUnicode == nullptr || codePoint > 0xFFFF) {
        return 0;
    }
    return d->fromUnicode(d, codePoint);
}

// Code 0xA440 gives (0xA4 - 0x81) * 157 = 5495. A value above 0xFFFF has a lead above 0xFE and so
// gives -1.
int32_t Big5CodeToIndex(uint32_t code) {
    const uint32_t lead = code >> 8;
    const uint32_t trail = code & 0xFF;
    if (lead < 0x81 || lead > 0xFE || !IsTrail(trail)) {
        return -1;
    }
    return static_cast<int32_t>((lead - 0x81) * 157 + TrailIndex(trail));
}

uint32_t Big5IndexToCode(uint32_t index) {
    // Leads 0x81 to 0xFE are 126 rows, so the last valid index is 19781, code 0xFEFE.
    if (index >= 126 * 157) {
        return 0;
    }
    const uint32_t lead = 0x81 + index / 157;
    const uint32_t t = index % 157;
    // Undoes TrailIndex: positions 0 to 62 become 0x40 to 0x7E, and 63 becomes 0xA1.
    return lead << 8 | (t < 63 ? t + 0x40 : t + 0x62);
}

}  // namespace charconv
