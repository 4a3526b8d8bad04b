// One-character UTF-8 codec, in the 31-bit form of the first UTF-8 definition (RFC 2279):
// leads 0xC0-0xDF start 2-byte, 0xE0-0xEF 3-byte, 0xF0-0xF7 4-byte, 0xF8-0xFB 5-byte and
// 0xFC-0xFD 6-byte sequences; 0x80-0xBF, 0xFE and 0xFF never start one. Every out pointer may
// be null unless said otherwise.
#pragma once

#include <cstdint>

#include "charconv/conversion_error.h"

namespace charconv {

// Decodes one character from at most `available` bytes.
// - no bytes / available 0: NullSource, length 0, value 0;
// - a lead that never starts a sequence: InvalidInput, length 0;
// - all n bytes present: the first bad continuation byte at index i gives InvalidInput with
//   length i; an overlong form or a surrogate gives IllegalSequence with the value delivered;
// - fewer than n bytes: a bad continuation byte at index k gives InvalidInput with length k+1,
//   else Truncated with length n; the value is 0.
[[nodiscard]] ConversionError DecodeUtf8Char(const uint8_t* bytes, uint32_t available,
                                             uint32_t* length, uint32_t* codePoint);
[[nodiscard]] ConversionError Utf8CharLength(const uint8_t* bytes, uint32_t available,
                                             uint32_t* length);
// NullSource for null; 0 for ASCII and 0xC2-0xFD; InvalidInput for 0x80-0xBF, 0xFE, 0xFF;
// IllegalSequence for 0xC0 and 0xC1.
[[nodiscard]] ConversionError CheckUtf8LeadByte(const uint8_t* bytes);
// Decodes one character and copies its bytes (also those of a bad sequence) when they fit.
[[nodiscard]] ConversionError CopyUtf8Char(const uint8_t* bytes, uint32_t available,
                                           uint32_t* length, uint8_t* destination, uint32_t room,
                                           uint32_t* written, uint32_t* codePoint);
// DecodeUtf8Char; a success without a code-point pointer becomes NoOutputBuffer.
[[nodiscard]] ConversionError DecodeUtf8CharChecked(const uint8_t* bytes, uint32_t available,
                                                    uint32_t* length, uint32_t* codePoint);
// 1-6 by value; above 0x7FFFFFFF 0 with InvalidInput; a surrogate gets its length and
// IllegalSequence; no length pointer: InvalidArgument.
[[nodiscard]] ConversionError Utf8EncodedLength(uint32_t codePoint, uint32_t* length);
// Writes the encoded form when it fits (a surrogate is written and gives IllegalSequence).
// Too little room: OutputTooSmall, written = needed length, nothing written. No destination or
// no room: written = length and NoOutputBuffer / OutputTooSmall.
[[nodiscard]] ConversionError EncodeUtf8Char(uint32_t codePoint, uint8_t* destination,
                                             uint32_t room, uint32_t* written);
[[nodiscard]] ConversionError Utf8EncodedLength16(uint32_t value, uint32_t* length);
[[nodiscard]] ConversionError EncodeUtf8Char16(uint32_t value, uint8_t* destination, uint32_t room,
                                               uint32_t* written);
// Decodes; a value above U+FFFF gives OutOfRange (unit 0); no unit pointer turns a success into
// NoOutputBuffer.
[[nodiscard]] ConversionError DecodeUtf8CharToUcs2(const uint8_t* bytes, uint32_t available,
                                                   uint32_t* length, char16_t* unit);

// Write exactly that many bytes with no checks; nothing for a null destination.
void WriteUtf8Bytes1(uint32_t codePoint, uint8_t* destination);
void WriteUtf8Bytes2(uint32_t codePoint, uint8_t* destination);
void WriteUtf8Bytes3(uint32_t codePoint, uint8_t* destination);
void WriteUtf8Bytes4(uint32_t codePoint, uint8_t* destination);
void WriteUtf8Bytes5(uint32_t codePoint, uint8_t* destination);
void WriteUtf8Bytes6(uint32_t codePoint, uint8_t* destination);

// Length 1-6 of a value of at most 0x7FFFFFFF, with no checks.
inline uint32_t Utf8LengthOf(uint32_t codePoint) {
    return codePoint < 0x80        ? 1
           : codePoint < 0x800     ? 2
           : codePoint < 0x10000   ? 3
           : codePoint < 0x200000  ? 4
           : codePoint < 0x4000000 ? 5
                                   : 6;
}
// Writes Utf8LengthOf(codePoint) bytes with no checks.
void WriteUtf8Unchecked(uint32_t codePoint, uint8_t* destination);

}  // namespace charconv
