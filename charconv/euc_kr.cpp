/*
 * Converts single characters between EUC-KR bytes and code points, driven by a descriptor that
 * holds function pointers next to the generated tables. Decoding sorts the lead byte into a
 * region, then the trail byte, and either reads a table or calls the descriptor's handler for that
 * region. Encoding tries C1 controls, then the base table, then the descriptor's reverse lookup.
 * In the table lookups a zero means that there is no character. Nothing is kept between calls, but
 * a descriptor has to be filled before either direction accepts it.
 */
#include "charconv/euc_kr.h"

#include "charconv/generated/euc_kr_tables.h"
#include "charconv/multibyte_char.h"
#include "charconv/range_tables.h"
#include "charconv/utf16_codec.h"

namespace charconv {
namespace {

using E = ConversionError;
namespace g = generated;

bool IsTrail(uint32_t b) {
    return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
}

// The tag is compared before the cast because the base type alone does not show that the larger
// structure is really there.
const EucKrCharsetDescriptor* AsEucKr(const CharsetDescriptor* descriptor) {
    if (descriptor == nullptr || descriptor->identity != kEucKrTag) {
        return nullptr;
    }
    return static_cast<const EucKrCharsetDescriptor*>(descriptor);
}

uint32_t FromUnicode(const EucKrCharsetDescriptor* d, uint32_t cp) {
    // The syllable block is dense, so it is indexed directly: U+AC00 is entry 0 and U+D7A3 entry
    // 11171. A zero entry falls to the optional extraHangul hook; other code points are searched
    // in a pair table.
    if (cp >= 0xAC00 && cp <= 0xD7A3) {
        const uint32_t code = g::kKsFromHangul[cp - 0xAC00];
        if (code != 0) {
            return code;
        }
        return d->extraHangul != nullptr ? d->extraHangul(d, cp) : 0;
    }
    return FindPairValue(g::kKsFromUnicode, g::kKsFromUnicode + g::kKsFromUnicodeCount, cp);
}

}  // namespace

EucKrCharsetDescriptor* BuildEucKrDescriptor(EucKrCharsetDescriptor* d) {
    if (d == nullptr) {
        return nullptr;
    }
    d->identity = kEucKrTag;
    // Has to stay below 0x20000, or EncodeEucKrChar treats the descriptor as unusable.
    d->options = 0x10000;
    d->decode = DecodeEucKrChar;
    d->encode = EncodeEucKrChar;
    d->base = GetCharsetUsAscii();
    d->symbols = DecodeKsSymbols;
    // With both unified handlers null, DecodeEucKrChar still recognises the extension's two-byte
    // codes by length but answers InvalidInput.
    d->unifiedLeads = nullptr;
    d->unifiedTrails = nullptr;
    d->fromUnicode = FromUnicode;
    d->extraHangul = nullptr;
    return d;
}

ConversionError DecodeKsSymbols(const EucKrCharsetDescriptor*, uint32_t code, uint32_t* codePoint) {
    const uint32_t cp =
        FindInCompressedPairs(g::kKsSymbolPairs, g::kKsSymbolPairs + g::kKsSymbolPairCount, code);
    // The output is left untouched on failure and is written without a null check, so callers have
    // to pass a real pointer.
    if (cp == 0) {
        return E::Unmappable;
    }
    *codePoint = cp;
    return E::Ok;
}

ConversionError DecodeKsSymbols1998(const EucKrCharsetDescriptor* d, uint32_t code,
                                    uint32_t* codePoint) {
    if (code >= 0xA2E8 && code <= 0xA2FE) {
        return E::Unmappable;
    }
    return DecodeKsSymbols(d, code, codePoint);
}

ConversionError DecodeKsSymbols1992(const EucKrCharsetDescriptor* d, uint32_t code,
                                    uint32_t* codePoint) {
    if (code >= 0xA2E6 && code <= 0xA2FE) {
        return E::Unmappable;
    }
    return DecodeKsSymbols(d, code, codePoint);
}

ConversionError DecodeEucKrChar(const CharsetDescriptor* descriptor, const uint8_t* bytes,
                                uint32_t available, uint32_t* consumed, uint32_t* codePoint) {
    uint32_t unusedConsumed = 0;
    uint32_t unusedCodePoint = 0;
    if (consumed == nullptr) {
        consumed = &unusedConsumed;
    }
    if (codePoint == nullptr) {
        codePoint = &unusedCodePoint;
    }
    // Failing here or at the source check leaves the caller's consumed count unwritten.
    const EucKrCharsetDescriptor* d = AsEucKr(descriptor);
    if (d == nullptr) {
        return E::NoDescriptor;
    }
    if (bytes == nullptr || available == 0) {
        return E::NullSource;
    }
    const uint32_t b = bytes[0];
    *consumed = 1;
    if (b < 0x80) {
        if (b == 0x0E) {
            return E::InvalidInput;
        }
        return DecodeBaseByte(d->base, b, codePoint);
    }
    if (b <= 0xA0) {
        // A lead of the unified hangul code's extension when a trail of that code follows;
        // otherwise a C1 control on its own.
        if (b >= 0x81 && available >= 2 && IsTrail(bytes[1])) {
            *consumed = 2;
            if (d->unifiedLeads == nullptr) {
                return E::InvalidInput;
            }
            return d->unifiedLeads(d, b, bytes[1], codePoint);
        }
        // Reached only when no valid trail follows, so a lone 0x85 becomes U+0085, while these
        // three have no single-byte meaning.
        if (b == 0x8E || b == 0x8F || b == 0xA0) {
            return E::InvalidInput;
        }
        *codePoint = b;
        return E::Ok;
    }
    if (b == 0xFF) {
        return E::InvalidInput;
    }
    *consumed = 2;
    // The count is then 2, the length the character needs, although only one byte is available.
    if (available < 2) {
        return E::Truncated;
    }
    const uint32_t t = bytes[1];
    if (!IsTrail(t)) {
        // Consuming just the lead leaves the NUL in place, so the caller can still see it as the
        // end of its text.
        if (t == 0) {
            *consumed = 1;
        }
        return E::InvalidInput;
    }
    if (t < 0xA1) {
        if (d->unifiedTrails == nullptr) {
            return E::InvalidInput;
        }
        return d->unifiedTrails(d, b, t, codePoint);
    }
    uint32_t cp = 0;
    if (b <= 0xAF) {
        if (d->symbols == nullptr) {
            return E::NoDescriptor;
        }
        return d->symbols(d, b << 8 | t, codePoint);
    }
    if (b <= 0xC8) {
        // Rows hold 94 cells: 0xB0A1 is entry 0 and 0xC8FE is 24 * 94 + 93 = 2349.
        cp = g::kKsHangul[(b - 0xB0) * 94 + t - 0xA1];
    } else if (b == 0xC9) {
        cp = 0;  // user-defined
    } else {
        // The constant is 0xCA * 94 + 0xA1, so 0xCAA1 gives 0 and 0xFDFE gives 4887. Lead 0xFE
        // starts at 4888 and is cut off by the bound.
        const uint32_t index = b * 94 + t - 19149;
        cp = index < 4888 ? g::kKsHanja[index] : 0;
    }
    if (cp == 0) {
        return E::Unmappable;
    }
    *codePoint = cp;
    return E::Ok;
}

ConversionError DecodeEucKrToUcs2(const CharsetDescriptor* descriptor, const uint8_t* bytes,
                                  uint32_t available, uint32_t* consumed, char16_t* unit) {
    return DecodeCharToUcs2(DecodeEucKrChar, descriptor, bytes, available, consumed, unit);
}

ConversionError EncodeEucKrChar(uint32_t cp, const CharsetDescriptor* descriptor,
                                uint8_t* destination, uint32_t room, uint32_t* written) {
    uint32_t unusedWritten = 0;
    if (written == nullptr) {
        written = &unusedWritten;
    }
    *written = 0;
    const EucKrCharsetDescriptor* d = AsEucKr(descriptor);
    const bool usable = d != nullptr && d->options < 0x20000;
    if (usable) {
        if (cp == 0x0E || cp == 0x8E || cp == 0x8F) {
            return E::Unmappable;
        }
    }
    // Range errors take precedence over a missing descriptor, so a bad value is reported as such
    // even without one.
    if (const ConversionError s = CheckEncodable(cp); s != E::Ok) {
        return s;
    }
    if (!usable) {
        return E::NoDescriptor;
    }
    uint32_t code = 0;
    uint32_t n = 2;
    uint8_t byte = 0;
    // Taken before the base table so that C1 controls keep their own value as one byte.
    if (cp >= 0x80 && cp <= 0x9F) {
        code = cp;
        n = 1;
    } else if (d->base != nullptr && UnicodeToSingleByte(cp, d->base, &byte) == E::Ok) {
        code = byte;
        n = 1;
    } else {
        if (d->fromUnicode == nullptr) {
            return E::NoDescriptor;
        }
        code = d->fromUnicode(d, cp);
        if (code == 0) {
            return E::Unmappable;
        }
    }
    return StoreCodeBytes(code, n, destination, room, written);
}

ConversionError EncodeEucKrChar16(uint32_t value, const CharsetDescriptor* descriptor,
                                  uint8_t* destination, uint32_t room, uint32_t* written) {
    // Only the low 16 bits count: 0x1AC00 is encoded as U+AC00.
    return EncodeEucKrChar(value & 0xFFFF, descriptor, destination, room, written);
}

uint32_t UnicodeToEucKr(const EucKrCharsetDescriptor* d, uint32_t codePoint) {
    if (d == nullptr || d->fromUnicode == nullptr) {
        return 0;
    }
    return d->fromUnicode(d, codePoint);
}

}  // namespace charconv
