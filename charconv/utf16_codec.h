// One-character UTF-16 codecs (RFC 2781) in three families: 16-bit units in the machine's
// order (`Utf16`), big-endian bytes (`Utf16Be`) and little-endian bytes (`Utf16Le`). Every member
// behaves alike in the three; they differ only in how a unit is read or written. Lengths and
// rooms are in 16-bit units. Also the UTF-32 helpers that the charset converters use.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "charconv/conversion_error.h"

namespace charconv {

// Chosen at compile time as the parameter of Utf16Codec. Native also changes the pointer type the
// codec works on, not just the order of the bytes.
enum class ByteOrder : uint8_t { Native, Big, Little };

// Tests the whole 32-bit value, so 0x1D800 is not a surrogate. A caller interested only in the low
// 16 bits has to mask first, as CheckUcs2Unit does.
inline bool IsSurrogate(uint32_t v) {
    return v >= 0xD800 && v <= 0xDFFF;
}

// Builds the value from single bytes, so the result does not depend on the machine's order and p
// needs no alignment: 0x12 0x34 gives 0x1234.
inline uint16_t LoadBe16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint16_t LoadLe16(const uint8_t* p) {
    return static_cast<uint16_t>((p[1] << 8) | p[0]);
}
inline void StoreBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void StoreLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more shifted by
// 24 would reach the sign bit.
inline uint32_t LoadBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint32_t LoadLe32(const uint8_t* p) {
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}
inline void StoreBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
// Copying through memcpy lets p have any alignment, which a cast to uint32_t* would not.
inline uint32_t LoadNative32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void StoreNative32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Stateless: every member is static and works on a single character. Decoding and copying members
// rest on DecodeUtf16Char, encoding ones on EncodeUtf16Char, and these reach memory through Load
// and Store, so byte order is handled in just those two places.
template <ByteOrder Order>
struct Utf16Codec {
    // Native units are char16_t; the byte families address bytes, two per unit.
    using Unit = std::conditional_t<Order == ByteOrder::Native, char16_t, uint8_t>;

    // The index counts units, so in the byte families unit 3 starts at byte 6. The branches must
    // be `if constexpr`: Unit differs between families, and the byte loaders would not accept a
    // char16_t pointer. No bounds are checked; callers compare with the available count first.
    static uint16_t Load(const Unit* p, uint32_t i) {
        if constexpr (Order == ByteOrder::Native) {
            return p[i];
        } else if constexpr (Order == ByteOrder::Big) {
            return LoadBe16(p + 2 * i);
        } else {
            return LoadLe16(p + 2 * i);
        }
    }
    // Mirrors Load, with the same unit index. The caller has already checked the room.
    static void Store(Unit* p, uint32_t i, uint16_t v) {
        if constexpr (Order == ByteOrder::Native) {
            p[i] = v;
        } else if constexpr (Order == ByteOrder::Big) {
            StoreBe16(p + 2 * i, v);
        } else {
            StoreLe16(p + 2 * i, v);
        }
    }

    // A high surrogate followed by a low one: the code point, length 2; a high surrogate as the
    // last unit: Truncated, length 2, value 0; any other surrogate unit: IllegalSequence,
    // length 1, the unit as value; else the unit. Null or empty input: NullSource, length 0.
    [[nodiscard]] static ConversionError DecodeUtf16Char(const Unit* units, uint32_t available,
                                                         uint32_t* length, uint32_t* codePoint) {
        // Results are gathered in locals and stored once at the end, so both output pointers are
        // optional and are also filled in when the status is an error.
        uint32_t n = 0;
        uint32_t v = 0;
        ConversionError status = ConversionError::Ok;
        if (units == nullptr || available == 0) {
            status = ConversionError::NullSource;
        } else {
            const uint16_t u = Load(units, 0);
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (available < 2) {
                    // The length reports what the character needs, not what is there: with one
                    // unit available it is still 2. A caller must not advance by it without
                    // comparing it with the available count.
                    n = 2;
                    status = ConversionError::Truncated;
                } else {
                    const uint16_t l = Load(units, 1);
                    if (l >= 0xDC00 && l <= 0xDFFF) {
                        n = 2;
                        // Each surrogate carries ten bits, offset by 0x10000. For D83D DE00 the
                        // high part gives 0x3D << 10 = 0xF400 and the low part 0x200, so the sum
                        // is 0x1F600.
                        v = 0x10000 + ((uint32_t{u} - 0xD800) << 10) + (l - 0xDC00);
                    } else {
                        // Only the high unit is consumed, so the unit after it can be decoded on
                        // its own next time: D800 0041 yields length 1 and leaves 0041 in place.
                        n = 1;
                        v = u;
                        status = ConversionError::IllegalSequence;
                    }
                }
            } else {
                n = 1;
                v = u;
                // A low surrogate seen first has no high one before it in this input, so it cannot
                // start a character.
                if (u >= 0xDC00 && u <= 0xDFFF) {
                    status = ConversionError::IllegalSequence;
                }
            }
        }
        if (length != nullptr) {
            *length = n;
        }
        if (codePoint != nullptr) {
            *codePoint = v;
        }
        return status;
    }

    [[nodiscard]] static ConversionError Utf16CharLength(const Unit* units, uint32_t available,
                                                         uint32_t* length) {
        // Runs the full decode and drops the value, so the statuses and lengths for bad or
        // truncated input are the same as when decoding.
        return DecodeUtf16Char(units, available, length, nullptr);
    }

    // Copies the unit(s) of one character; Swap exchanges the bytes of each unit.
    template <typename Dst, typename Put>
    static ConversionError CopyWith(const Unit* units, uint32_t available, uint32_t* length,
                                    Dst* destination, uint32_t room, uint32_t* written,
                                    uint32_t* codePoint, Put put) {
        uint32_t n = 0;
        // The status is kept rather than acted on at once, because an ill-formed unit is still
        // copied below and the error is returned afterwards.
        ConversionError status = DecodeUtf16Char(units, available, &n, codePoint);
        if (length != nullptr) {
            *length = n;
        }
        // Set before the destination is looked at, so it tells how many units the character needs
        // even when nothing gets stored. With a null destination the call therefore works as a
        // measurement.
        if (written != nullptr) {
            *written = n;
        }
        if (status == ConversionError::NullSource) {
            return status;
        }
        if (destination == nullptr) {
            // A decoding error takes precedence over a missing or short destination; the buffer
            // statuses appear only for a well-formed character.
            return status == ConversionError::Ok ? ConversionError::NoOutputBuffer : status;
        }
        if (room < n) {
            return status == ConversionError::Ok ? ConversionError::OutputTooSmall : status;
        }
        // Keeps the loop inside the input for a truncated pair, where n is 2 but one unit is
        // available: that single unit is copied. The room check above still asks for 2.
        const uint32_t copy = n <= available ? n : available;
        for (uint32_t i = 0; i < copy; ++i) {
            put(destination, i, Load(units, i));
        }
        return status;
    }

    [[nodiscard]] static ConversionError CopyUtf16Char(const Unit* units, uint32_t available,
                                                       uint32_t* length, Unit* destination,
                                                       uint32_t room, uint32_t* written,
                                                       uint32_t* codePoint) {
        // Load and Store use the same order here, so the units come out unchanged.
        return CopyWith(units, available, length, destination, room, written, codePoint,
                        [](Unit* d, uint32_t i, uint16_t v) { Store(d, i, v); });
    }
    [[nodiscard]] static ConversionError CopyUtf16CharSwapped(const Unit* units, uint32_t available,
                                                              uint32_t* length, Unit* destination,
                                                              uint32_t room, uint32_t* written,
                                                              uint32_t* codePoint) {
        return CopyWith(units, available, length, destination, room, written, codePoint,
                        [](Unit* d, uint32_t i, uint16_t v) {
                            // The shifts happen in int, so 0x1234 first becomes 0x123412 and the
                            // cast keeps 0x3412. Decoding happens before the swap, so codePoint
                            // holds the value of the unswapped text.
                            Store(d, i, static_cast<uint16_t>((v >> 8) | (v << 8)));
                        });
    }
    [[nodiscard]] static ConversionError CopyUtf16CharToNative(const Unit* units,
                                                               uint32_t available, uint32_t* length,
                                                               char16_t* destination, uint32_t room,
                                                               uint32_t* written,
                                                               uint32_t* codePoint) {
        // Load has already turned the bytes into a number, so a plain assignment gives machine
        // order whatever the family. The room counts char16_t units.
        return CopyWith(units, available, length, destination, room, written, codePoint,
                        [](char16_t* d, uint32_t i, uint16_t v) { d[i] = v; });
    }

    // 1 below U+10000 (a surrogate: IllegalSequence), 2 up to U+10FFFF, else 0 with OutOfRange
    // (to 0x7FFFFFFF) or InvalidInput (above). No length pointer: InvalidArgument.
    [[nodiscard]] static ConversionError Utf16EncodedLength(uint32_t codePoint, uint32_t* length) {
        if (length == nullptr) {
            return ConversionError::InvalidArgument;
        }
        if (codePoint < 0x10000) {
            *length = 1;
            // The length is 1 even for a surrogate, which matches EncodeUtf16Char: that stores the
            // unit and reports the same error.
            return IsSurrogate(codePoint) ? ConversionError::IllegalSequence : ConversionError::Ok;
        }
        if (codePoint <= 0x10FFFF) {
            *length = 2;
            return ConversionError::Ok;
        }
        *length = 0;
        return codePoint <= 0x7FFFFFFF ? ConversionError::OutOfRange
                                       : ConversionError::InvalidInput;
    }

    [[nodiscard]] static ConversionError EncodeUtf16Char(uint32_t codePoint, Unit* destination,
                                                         uint32_t room, uint32_t* written) {
        uint32_t n = 0;
        // Values with no UTF-16 form are turned away before the destination is examined, so they
        // give the same status with or without a buffer.
        if (codePoint > 0x10FFFF) {
            if (written != nullptr) {
                *written = 0;
            }
            return codePoint <= 0x7FFFFFFF ? ConversionError::OutOfRange
                                           : ConversionError::InvalidInput;
        }
        n = codePoint < 0x10000 ? 1 : 2;
        // Written before the buffer checks, so a call that ends in NoOutputBuffer or
        // OutputTooSmall still tells the size needed.
        if (written != nullptr) {
            *written = n;
        }
        if (destination == nullptr) {
            return ConversionError::NoOutputBuffer;
        }
        // A pair is stored whole or not at all. This check comes before the surrogate test, so a
        // surrogate with no room gives OutputTooSmall, whereas CopyWith reports the decoding error
        // first.
        if (room < n) {
            return ConversionError::OutputTooSmall;
        }
        if (n == 1) {
            Store(destination, 0, static_cast<uint16_t>(codePoint));
            // The surrogate has been stored by now; the status lets the caller decide whether to
            // keep it.
            return IsSurrogate(codePoint) ? ConversionError::IllegalSequence : ConversionError::Ok;
        }
        // The reverse of the sum in DecodeUtf16Char. For 0x1F600, v is 0xF600: v >> 10 is 0x3D,
        // giving D83D, and the low ten bits are 0x200, giving DE00.
        const uint32_t v = codePoint - 0x10000;
        Store(destination, 0, static_cast<uint16_t>(0xD800 + (v >> 10)));
        Store(destination, 1, static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
        return ConversionError::Ok;
    }

    // Looks at the low 16 bits only, so the length is always 1 when a pointer is given and the
    // range errors cannot occur: 0x1F600 is measured as 0xF600.
    [[nodiscard]] static ConversionError Utf16EncodedLength16(uint32_t value, uint32_t* length) {
        return Utf16EncodedLength(value & 0xFFFF, length);
    }
    // The same masking as in Utf16EncodedLength16, so one unit is stored at most and the upper
    // half of value is dropped silently.
    [[nodiscard]] static ConversionError EncodeUtf16Char16(uint32_t value, Unit* destination,
                                                           uint32_t room, uint32_t* written) {
        return EncodeUtf16Char(value & 0xFFFF, destination, room, written);
    }

    // A pair (value above U+FFFF) gives OutOfRange and unit 0.
    [[nodiscard]] static ConversionError DecodeUtf16CharToUcs2(const Unit* units,
                                                               uint32_t available, uint32_t* length,
                                                               char16_t* unit) {
        // Decoded into a local because the range test below needs the value even when the caller
        // passes no unit pointer.
        uint32_t cp = 0;
        ConversionError status = DecodeUtf16Char(units, available, length, &cp);
        // The length stays 2, so a caller can step over the whole pair after the error.
        if (cp > 0xFFFF) {
            cp = 0;
            status = ConversionError::OutOfRange;
        }
        if (unit != nullptr) {
            *unit = static_cast<char16_t>(cp);
        } else if (status == ConversionError::Ok) {
            // A missing unit pointer is reported only if decoding succeeded; a pair without one
            // still gives OutOfRange.
            return ConversionError::NoOutputBuffer;
        }
        return status;
    }

    [[nodiscard]] static ConversionError DecodeUtf16CharChecked(const Unit* units,
                                                                uint32_t available,
                                                                uint32_t* length,
                                                                uint32_t* codePoint) {
        ConversionError status = DecodeUtf16Char(units, available, length, codePoint);
        // Differs from DecodeUtf16Char only in treating a missing codePoint as an error. The
        // length has been stored by then, and a decoding error is passed on unchanged.
        if (status == ConversionError::Ok && codePoint == nullptr) {
            return ConversionError::NoOutputBuffer;
        }
        return status;
    }

    // The code point with its four bytes reversed.
    [[nodiscard]] static ConversionError DecodeUtf16CharSwapped32(const Unit* units,
                                                                  uint32_t available,
                                                                  uint32_t* length,
                                                                  uint32_t* codePoint) {
        uint32_t cp = 0;
        ConversionError status = DecodeUtf16Char(units, available, length, &cp);
        // Swapped whatever the status: 0x1F600 becomes 0x00F60100, and the unit of an illegal
        // sequence is reversed too.
        if (codePoint != nullptr) {
            *codePoint = __builtin_bswap32(cp);
        }
        return status;
    }

    [[nodiscard]] static ConversionError Utf16LengthOfUtf32(uint32_t codePoint, uint32_t* length) {
        // UTF-32 input knows a single range error: 0x110000 is InvalidInput here but OutOfRange in
        // Utf16EncodedLength. The null check covers this branch only; within the range, a missing
        // length pointer gives InvalidArgument.
        if (codePoint > 0x10FFFF) {
            if (length != nullptr) {
                *length = 0;
            }
            return ConversionError::InvalidInput;
        }
        return Utf16EncodedLength(codePoint, length);
    }
    [[nodiscard]] static ConversionError Utf16LengthOfUtf32Be(const uint8_t* bytes,
                                                              uint32_t* length) {
        // On null the length is left untouched. Otherwise four bytes are read with no count to
        // check against, so the caller must guarantee them.
        if (bytes == nullptr) {
            return ConversionError::NullSource;
        }
        return Utf16LengthOfUtf32(LoadBe32(bytes), length);
    }
    // For UTF-32 in the machine's order. The bytes need no alignment, because LoadNative32 copies
    // them.
    [[nodiscard]] static ConversionError Utf16LengthOfUtf32Native(const uint8_t* bytes,
                                                                  uint32_t* length) {
        if (bytes == nullptr) {
            return ConversionError::NullSource;
        }
        return Utf16LengthOfUtf32(LoadNative32(bytes), length);
    }
    [[nodiscard]] static ConversionError EncodeUtf16FromUtf32(uint32_t codePoint, Unit* destination,
                                                              uint32_t room, uint32_t* written) {
        // Filtered ahead of EncodeUtf16Char so that its OutOfRange status cannot come up; its
        // buffer and surrogate statuses still pass through.
        if (codePoint > 0x10FFFF) {
            if (written != nullptr) {
                *written = 0;
            }
            return ConversionError::InvalidInput;
        }
        return EncodeUtf16Char(codePoint, destination, room, written);
    }
    [[nodiscard]] static ConversionError EncodeUtf16FromUtf32Be(const uint8_t* bytes,
                                                                Unit* destination, uint32_t room,
                                                                uint32_t* written) {
        if (bytes == nullptr) {
            return ConversionError::NullSource;
        }
        // The name's byte order belongs to the UTF-32 input. The output order comes from the
        // class, so the little-endian family can encode from big-endian input.
        return EncodeUtf16FromUtf32(LoadBe32(bytes), destination, room, written);
    }
    [[nodiscard]] static ConversionError EncodeUtf16FromUtf32Native(const uint8_t* bytes,
                                                                    Unit* destination,
                                                                    uint32_t room,
                                                                    uint32_t* written) {
        // Checked before the load and without touching written, so a caller should not read the
        // count after NullSource.
        if (bytes == nullptr) {
            return ConversionError::NullSource;
        }
        return EncodeUtf16FromUtf32(LoadNative32(bytes), destination, room, written);
    }
};

using Utf16 = Utf16Codec<ByteOrder::Native>;
using Utf16Be = Utf16Codec<ByteOrder::Big>;
using Utf16Le = Utf16Codec<ByteOrder::Little>;

// Length 1; a surrogate unit gives IllegalSequence; no length pointer: InvalidArgument.
[[nodiscard]] inline ConversionError CheckUcs2Unit(uint32_t unit, uint32_t* length) {
    if (length == nullptr) {
        return ConversionError::InvalidArgument;
    }
    *length = 1;
    // Masked to 16 bits, so 0x1D800 is judged as 0xD800 and rejected. The length is already 1 by
    // then, which lets a caller skip the bad unit.
    return IsSurrogate(unit & 0xFFFF) ? ConversionError::IllegalSequence : ConversionError::Ok;
}

}  // namespace charconv
