// Steps shared by the one-character calls of the charset converters (Big5, GB, EUC-KR, the
// Japanese charsets, the generic descriptor calls): the code point check before a lookup, the
// decode of a byte through the single-byte base, the store of a code's bytes and the narrowing
// of a decoded character to one UCS-2 unit.
#pragma once

#include <cstdint>

#include "charconv/charset_descriptor.h"
#include "charconv/conversion_error.h"
#include "charconv/single_byte.h"
#include "charconv/utf16_codec.h"

namespace charconv {

// Above 0x7FFFFFFF InvalidInput, a surrogate IllegalSequence, else Ok.
inline ConversionError CheckEncodable(uint32_t codePoint) {
    if (codePoint > 0x7FFFFFFF) {
        return ConversionError::InvalidInput;
    }
    return IsSurrogate(codePoint) ? ConversionError::IllegalSequence : ConversionError::Ok;
}

// A byte below 0x80 through the charset's single-byte base; ASCII needs no lookup.
inline ConversionError DecodeBaseByte(const SingleByteCharsetDescriptor* base, uint32_t byte,
                                      uint32_t* codePoint) {
    if (base == GetCharsetUsAscii()) {
        *codePoint = byte;
        return ConversionError::Ok;
    }
    return SingleByteToUnicode(base, byte, codePoint);
}

// Stores the n bytes (1 to 4) of a code, the most significant first. `*written` (when given) is
// n also when nothing is stored: NoOutputBuffer without a destination, OutputTooSmall when room
// is below n.
inline ConversionError StoreCodeBytes(uint32_t code, uint32_t n, uint8_t* destination,
                                      uint32_t room, uint32_t* written) {
    if (written != nullptr) {
        *written = n;
    }
    if (destination == nullptr) {
        return ConversionError::NoOutputBuffer;
    }
    if (room < n) {
        return ConversionError::OutputTooSmall;
    }
    for (uint32_t i = 0; i < n; ++i) {
        destination[i] = static_cast<uint8_t>(code >> (8 * (n - 1 - i)));
    }
    return ConversionError::Ok;
}

// Decodes one character with `decode`; a code point above U+FFFF becomes OutOfRange with unit 0.
// Both outs are optional.
inline ConversionError DecodeCharToUcs2(CharsetDecodeFunction decode,
                                        const CharsetDescriptor* descriptor, const uint8_t* bytes,
                                        uint32_t available, uint32_t* consumed, char16_t* unit) {
    uint32_t n = 0;
    uint32_t cp = 0;
    ConversionError s = decode(descriptor, bytes, available, &n, &cp);
    if (consumed != nullptr) {
        *consumed = n;
    }
    if (s == ConversionError::Ok && cp > 0xFFFF) {
        cp = 0;
        s = ConversionError::OutOfRange;
    }
    if (unit != nullptr) {
        *unit = static_cast<char16_t>(cp);
    }
    return s;
}

}  // namespace charconv
