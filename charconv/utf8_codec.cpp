/*
 * Converts between UTF-8 bytes and code points one character at a time, keeping no state between
 * calls. DecodeUtf8Char does the whole analysis of a sequence, and the copying, checked and UCS-2
 * variants call it and then adjust its status for their own outputs. In the other direction
 * Utf8LengthOf picks the sequence length and one of the fixed-length writers lays out the bits.
 * Lengths and values are often delivered along with an error status, so callers must look at the
 * status before using them.
 */
#include "charconv/utf8_codec.h"

namespace charconv {
namespace {

using E = ConversionError;

// Smallest value that needs a sequence of the indexed length; a smaller decoded value is overlong.
// Entries 0 and 1 only pad the index, since those lengths return before the lookup.
constexpr uint32_t kMinimum[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};

// Sequence length of a lead byte, 0 for one that never starts a sequence.
uint32_t SequenceLength(uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xC0) {
        return 0;
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    if (lead < 0xF8) {
        return 4;
    }
    if (lead < 0xFC) {
        return 5;
    }
    if (lead < 0xFE) {
        return 6;
    }
    return 0;
}

bool IsContinuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// Lets the decoder set both outputs at every exit without testing the pointers there.
void Store(uint32_t* length, uint32_t lengthValue, uint32_t* codePoint, uint32_t value) {
    if (length != nullptr) {
        *length = lengthValue;
    }
    if (codePoint != nullptr) {
        *codePoint = value;
    }
}

}  // namespace

ConversionError DecodeUtf8Char(const uint8_t* bytes, uint32_t available, uint32_t* length,
                               uint32_t* codePoint) {
    if (bytes == nullptr || available == 0) {
        Store(length, 0, codePoint, 0);
        return E::NullSource;
    }
    const uint8_t lead = bytes[0];
    const uint32_t n = SequenceLength(lead);
    if (n == 1) {
        Store(length, 1, codePoint, lead);
        return E::Ok;
    }
    if (n == 0) {
        Store(length, 0, codePoint, 0);
        return E::InvalidInput;
    }
    // The bytes that are present are checked first, so a broken sequence is not mistaken for one
    // that needs more input: E2 82 gives Truncated with length 3, while E2 41 gives InvalidInput
    // with length 2.
    if (available < n) {
        for (uint32_t k = 1; k < available; ++k) {
            if (!IsContinuation(bytes[k])) {
                Store(length, k + 1, codePoint, 0);
                return E::InvalidInput;
            }
        }
        Store(length, n, codePoint, 0);
        return E::Truncated;
    }
    // The lead keeps 7 - n value bits.
    uint32_t value = lead & (0x7Fu >> n);
    // Each continuation byte adds six low bits. For E2 82 AC the value goes 0x2, 0x82, 0x20AC. Six
    // bytes give 1 + 30 bits, so the shift cannot overflow 32 bits.
    for (uint32_t i = 1; i < n; ++i) {
        if (!IsContinuation(bytes[i])) {
            Store(length, i, codePoint, 0);
            return E::InvalidInput;
        }
        value = (value << 6) | (bytes[i] & 0x3Fu);
    }
    // Stored before the two range tests, so an overlong form or a surrogate still reaches the
    // caller with its length and value.
    Store(length, n, codePoint, value);
    // C0 80 decodes to 0, below the 0x80 that two bytes require.
    if (value < kMinimum[n]) {
        return E::IllegalSequence;
    }
    // Three bytes is the only length to test: a surrogate in a longer form has already failed the
    // minimum.
    if (n == 3 && value >= 0xD800 && value <= 0xDFFF) {
        return E::IllegalSequence;
    }
    return E::Ok;
}

ConversionError Utf8CharLength(const uint8_t* bytes, uint32_t available, uint32_t* length) {
    return DecodeUtf8Char(bytes, available, length, nullptr);
}

// Judges one byte without reading further. C0 and C1 could only encode values below 0x80, so they
// are overlong whatever follows; other overlong forms, such as E0 80 80, need the full decoder.
ConversionError CheckUtf8LeadByte(const uint8_t* bytes) {
    if (bytes == nullptr) {
        return E::NullSource;
    }
    const uint8_t b = *bytes;
    if (b < 0x80 || (b >= 0xC2 && b <= 0xFD)) {
        return E::Ok;
    }
    if (b == 0xC0 || b == 0xC1) {
        return E::IllegalSequence;
    }
    return E::InvalidInput;
}

ConversionError CopyUtf8Char(const uint8_t* bytes, uint32_t available, uint32_t* length,
                             uint8_t* destination, uint32_t room, uint32_t* written,
                             uint32_t* codePoint) {
    uint32_t n = 0;
    ConversionError status = DecodeUtf8Char(bytes, available, &n, codePoint);
    if (length != nullptr) {
        *length = n;
    }
    // Set before the room is tested, so after OutputTooSmall it tells how much space the character
    // needs.
    if (written != nullptr) {
        *written = n;
    }
    if (status == E::NullSource) {
        return status;
    }
    // A decoding error takes precedence over a missing or short destination, here and in the next
    // test.
    if (destination == nullptr) {
        return status == E::Ok ? E::NoOutputBuffer : status;
    }
    if (room < n) {
        return status == E::Ok ? E::OutputTooSmall : status;
    }
    // A truncated sequence's length counts bytes that are not there: copy only what exists.
    const uint32_t copy = n <= available ? n : available;
    for (uint32_t i = 0; i < copy; ++i) {
        destination[i] = bytes[i];
    }
    return status;
}

ConversionError DecodeUtf8CharChecked(const uint8_t* bytes, uint32_t available, uint32_t* length,
                                      uint32_t* codePoint) {
    ConversionError status = DecodeUtf8Char(bytes, available, length, codePoint);
    if (status == E::Ok && codePoint == nullptr) {
        return E::NoOutputBuffer;
    }
    return status;
}

ConversionError Utf8EncodedLength(uint32_t codePoint, uint32_t* length) {
    if (length == nullptr) {
        return E::InvalidArgument;
    }
    if (codePoint > 0x7FFFFFFF) {
        *length = 0;
        return E::InvalidInput;
    }
    *length = Utf8LengthOf(codePoint);
    // The length, 3 for a surrogate, has been stored by now and stays usable despite the error.
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
        return E::IllegalSequence;
    }
    return E::Ok;
}

void WriteUtf8Bytes1(uint32_t cp, uint8_t* d) {
    if (d != nullptr) {
        d[0] = static_cast<uint8_t>(cp);
    }
}

// The lead carries the top five bits and the second byte the low six: 0xE9 becomes C3 A9. As in
// the longer writers, the masks drop bits that do not fit the form, so the caller must choose the
// right length.
void WriteUtf8Bytes2(uint32_t cp, uint8_t* d) {
    if (d != nullptr) {
        d[0] = static_cast<uint8_t>(0xC0 | ((cp >> 6) & 0x1F));
        d[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    }
}

void WriteUtf8Bytes3(uint32_t cp, uint8_t* d) {
    if (d != nullptr) {
        d[0] = static_cast<uint8_t>(0xE0 | ((cp >> 12) & 0x0F));
        d[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        d[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    }
}

// Three bits go into the lead, then three groups of six: 0x1F600 becomes F0 9F 98 80.
void WriteUtf8Bytes4(uint32_t cp, uint8_t* d) {
    if (d != nullptr) {
        d[0] = static_cast<uint8_t>(0xF0 | ((cp >> 18) & 0x07));
        d[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        d[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        d[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    }
}

void WriteUtf8Bytes5(uint32_t cp, uint8_t* d) {
    if (d != nullptr) {
        d[0] = static_cast<uint8_t>(0xF8 | ((cp >> 24) & 0x03));
        d[1] = static_cast<uint8_t>(0x80 | ((cp >> 18) & 0x3F));
        d[2] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        d[3] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        d[4] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    }
}

// The lead holds only bit 30, so 0x7FFFFFFF becomes FD BF BF BF BF BF.
void WriteUtf8Bytes6(uint32_t cp, uint8_t* d) {
    if (d != nullptr) {
        d[0] = static_cast<uint8_t>(0xFC | ((cp >> 30) & 0x01));
        d[1] = static_cast<uint8_t>(0x80 | ((cp >> 24) & 0x3F));
        d[2] = static_cast<uint8_t>(0x80 | ((cp >> 18) & 0x3F));
        d[3] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        d[4] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        d[5] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    }
}

// The destination must have room for Utf8LengthOf(cp) bytes, as no size is passed in.
void WriteUtf8Unchecked(uint32_t cp, uint8_t* d) {
    switch (Utf8LengthOf(cp)) {
        case 1:
            WriteUtf8Bytes1(cp, d);
            break;
        case 2:
            WriteUtf8Bytes2(cp, d);
            break;
        case 3:
            WriteUtf8Bytes3(cp, d);
            break;
        case 4:
            WriteUtf8Bytes4(cp, d);
            break;
        case 5:
            WriteUtf8Bytes5(cp, d);
            break;
        default:
            WriteUtf8Bytes6(cp, d);
            break;
    }
}

ConversionError EncodeUtf8Char(uint32_t codePoint, uint8_t* destination, uint32_t room,
                               uint32_t* written) {
    if (codePoint > 0x7FFFFFFF) {
        if (written != nullptr) {
            *written = 0;
        }
        return E::InvalidInput;
    }
    const uint32_t n = Utf8LengthOf(codePoint);
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (written != nullptr) {
        *written = n;
    }
    // With no space at all a surrogate is reported ahead of the missing buffer.
    if (destination == nullptr || room == 0) {
        if (surrogate) {
            return E::IllegalSequence;
        }
        return destination != nullptr ? E::OutputTooSmall : E::NoOutputBuffer;
    }
    if (room < n) {
        return E::OutputTooSmall;
    }
    WriteUtf8Unchecked(codePoint, destination);
    return surrogate ? E::IllegalSequence : E::Ok;
}

// Only the low 16 bits count: 0x10041 is measured as 0x41.
ConversionError Utf8EncodedLength16(uint32_t value, uint32_t* length) {
    return Utf8EncodedLength(value & 0xFFFF, length);
}

ConversionError EncodeUtf8Char16(uint32_t value, uint8_t* destination, uint32_t room,
                                 uint32_t* written) {
    return EncodeUtf8Char(value & 0xFFFF, destination, room, written);
}

ConversionError DecodeUtf8CharToUcs2(const uint8_t* bytes, uint32_t available, uint32_t* length,
                                     char16_t* unit) {
    // Decoding into a local gives a value to range-check even when the caller passes no unit
    // pointer; it is 0 if the sequence is malformed or truncated.
    uint32_t cp = 0;
    ConversionError status = DecodeUtf8Char(bytes, available, length, &cp);
    // Tested before the status, so an overlong form whose value exceeds 0xFFFF also ends as
    // OutOfRange.
    if (cp > 0xFFFF) {
        if (unit != nullptr) {
            *unit = 0;
        }
        return E::OutOfRange;
    }
    if (unit != nullptr) {
        *unit = static_cast<char16_t>(cp);
    } else if (status == E::Ok) {
        return E::NoOutputBuffer;
    }
    return status;
}

}  // namespace charconv
