/*
 * Converts one character through the function pointers a descriptor carries, so the caller need
 * not know the charset. Encoding hands its arguments straight to the descriptor. The decoding
 * variants all go through DecodeWithDescriptor, which yields a code point, and then narrow or
 * re-encode it. A descriptor that is null or lacks the needed function is reported as an error
 * instead of being called.
 */
#include "charconv/charset_descriptor.h"

#include "charconv/multibyte_char.h"
#include "charconv/utf16_codec.h"
#include "charconv/utf8_codec.h"

namespace charconv {

using E = ConversionError;

uint32_t UnitSizeOf(uint32_t unitType) {
    switch (unitType) {
        case kUnitUtf8:
            return 1;
        case kUnitUtf16:
        case kUnitUtf16Be:
        case kUnitUtf16Le:
        case kUnitUcs2:
            return 2;
        case kUnitUtf32:
        case kUnitUtf32Be:
        case kUnitUtf32Le:
        case kUnitUcs4:
            return 4;
        default:
            // 0 marks an unknown unit type, so test for it before dividing by the size.
            return 0;
    }
}

ConversionError EncodeWithDescriptor(uint32_t codePoint, const CharsetDescriptor* descriptor,
                                     uint8_t* destination, uint32_t room, uint32_t* written) {
    if (descriptor == nullptr || descriptor->encode == nullptr) {
        if (written != nullptr) {
            *written = 0;
        }
        // The code point is judged first, so one that cannot be encoded gets its own error even
        // when there is no descriptor.
        const ConversionError s = CheckEncodable(codePoint);
        return s != E::Ok ? s : E::NoDescriptor;
    }
    return descriptor->encode(codePoint, descriptor, destination, room, written);
}

ConversionError EncodeWithDescriptor16(uint32_t value, const CharsetDescriptor* descriptor,
                                       uint8_t* destination, uint32_t room, uint32_t* written) {
    return EncodeWithDescriptor(value & 0xFFFF, descriptor, destination, room, written);
}

ConversionError DecodeWithDescriptor(const CharsetDescriptor* descriptor, const uint8_t* bytes,
                                     uint32_t length, uint32_t* consumed, uint32_t* codePoint) {
    if (descriptor == nullptr || descriptor->decode == nullptr) {
        if (consumed != nullptr) {
            *consumed = 0;
        }
        if (codePoint != nullptr) {
            *codePoint = 0;
        }
        return E::NoDescriptor;
    }
    // The descriptor's function gets valid pointers even when the caller passes null. Starting
    // from 0 means that a function which returns early without writing them, as DecodeBig5Char
    // does for empty input, still reports 0.
    uint32_t n = 0;
    uint32_t cp = 0;
    ConversionError s = descriptor->decode(descriptor, bytes, length, &n, &cp);
    if (consumed != nullptr) {
        *consumed = n;
    }
    if (codePoint != nullptr) {
        *codePoint = cp;
    }
    return s;
}

ConversionError DecodeWithDescriptorToUcs2(const CharsetDescriptor* descriptor,
                                           const uint8_t* bytes, uint32_t length,
                                           uint32_t* consumed, char16_t* unit) {
    uint32_t cp = 0;
    ConversionError s = DecodeWithDescriptor(descriptor, bytes, length, consumed, &cp);
    // A larger code point does not fit one unit; a plain cast would turn 0x1F600 into 0xF600. The
    // unit becomes 0, while consumed keeps the length of the character.
    if (s == E::Ok && cp > 0xFFFF) {
        cp = 0;
        s = E::OutOfRange;
    }
    // A missing output is an error only after a good decode; otherwise the decoding error is the
    // one returned.
    if (unit != nullptr) {
        *unit = static_cast<char16_t>(cp);
    } else if (s == E::Ok) {
        return E::NoOutputBuffer;
    }
    return s;
}

ConversionError DecodeWithDescriptorToUtf16(const CharsetDescriptor* descriptor,
                                            const uint8_t* bytes, uint32_t length,
                                            uint32_t* consumed, char16_t* destination,
                                            uint32_t room, uint32_t* written) {
    uint32_t cp = 0;
    ConversionError s = DecodeWithDescriptor(descriptor, bytes, length, consumed, &cp);
    // Stops here on failure, because cp may still be 0 and would be written out as a NUL
    // character.
    if (s != E::Ok) {
        if (written != nullptr) {
            *written = 0;
        }
        return s;
    }
    // consumed is already set by now, so if this step fails the caller must not advance the source
    // on the strength of it.
    return Utf16::EncodeUtf16Char(cp, destination, room, written);
}

ConversionError DecodeWithDescriptorToUtf8(const CharsetDescriptor* descriptor,
                                           const uint8_t* bytes, uint32_t length,
                                           uint32_t* consumed, uint8_t* destination, uint32_t room,
                                           uint32_t* written) {
    uint32_t cp = 0;
    ConversionError s = DecodeWithDescriptor(descriptor, bytes, length, consumed, &cp);
    // Same rule as for UTF-16: a failed decode writes nothing to the destination and reports 0
    // written.
    if (s != E::Ok) {
        if (written != nullptr) {
            *written = 0;
        }
        return s;
    }
    return EncodeUtf8Char(cp, destination, room, written);
}

}  // namespace charconv
