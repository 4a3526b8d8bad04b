// The five Unicode-to-Unicode stream converters. Each has three entries with the arguments
// context (may be null: default options, no handlers, no result record), source, source length
// in source units (0: up to the first NUL, which the source must then hold), consumed out
// (source units; optional), and then:
// - counting entry: needed out (required). Nothing is written; the result is the number of
//   destination units the whole conversion needs; NoOutputBuffer from the driver becomes 0.
// - string entry: destination, size in destination units, written out. Output plus a NUL unit
//   after it when size is not 0; written excludes the NUL. A null destination: NoOutputBuffer.
// - counted entry: the same without the NUL.
// A decoded NUL ends every conversion. With no handler the first bad character ends the call;
// what came before it stays written and counted. When the output does not fit, the walk goes on
// counting: the result is OutputTooSmall, consumed covers the characters up to the first that
// did not fit and written the units actually written.
#pragma once

#include <cstdint>

#include "charconv/conversion_context.h"

namespace charconv {

// UTF-8 to UTF-8: each valid sequence copied byte for byte (validation and measuring).
[[nodiscard]] ConversionError ConvertUtf8(ConversionContext* context, const uint8_t* source,
                                          uint32_t length, uint32_t* consumed, uint32_t* needed);
[[nodiscard]] ConversionError ConvertUtf8String(ConversionContext* context, const uint8_t* source,
                                                uint32_t length, uint32_t* consumed,
                                                uint8_t* destination, uint32_t size,
                                                uint32_t* written);
[[nodiscard]] ConversionError ConvertUtf8Counted(ConversionContext* context, const uint8_t* source,
                                                 uint32_t length, uint32_t* consumed,
                                                 uint8_t* destination, uint32_t size,
                                                 uint32_t* written);

// UCS-2 (machine order) to UTF-16 bytes in the context's output order; a surrogate unit is
// IllegalSequence.
[[nodiscard]] ConversionError MeasureUcs2ToUtf16(ConversionContext* context, const char16_t* source,
                                                 uint32_t length, uint32_t* consumed,
                                                 uint32_t* needed);
[[nodiscard]] ConversionError ConvertUcs2ToUtf16String(ConversionContext* context,
                                                       const char16_t* source, uint32_t length,
                                                       uint32_t* consumed, uint8_t* destination,
                                                       uint32_t size, uint32_t* written);
[[nodiscard]] ConversionError ConvertUcs2ToUtf16Counted(ConversionContext* context,
                                                        const char16_t* source, uint32_t length,
                                                        uint32_t* consumed, uint8_t* destination,
                                                        uint32_t size, uint32_t* written);

// UCS-2 to UTF-8 (1 to 3 bytes per unit); a surrogate unit is IllegalSequence.
[[nodiscard]] ConversionError MeasureUcs2ToUtf8(ConversionContext* context, const char16_t* source,
                                                uint32_t length, uint32_t* consumed,
                                                uint32_t* needed);
[[nodiscard]] ConversionError ConvertUcs2ToUtf8String(ConversionContext* context,
                                                      const char16_t* source, uint32_t length,
                                                      uint32_t* consumed, uint8_t* destination,
                                                      uint32_t size, uint32_t* written);
[[nodiscard]] ConversionError ConvertUcs2ToUtf8Counted(ConversionContext* context,
                                                       const char16_t* source, uint32_t length,
                                                       uint32_t* consumed, uint8_t* destination,
                                                       uint32_t size, uint32_t* written);

// UTF-16 bytes in the context's input order to UCS-2; a pair is OutOfRange. With detection
// on, U+FFFE flips the order and counts as U+FEFF.
[[nodiscard]] ConversionError MeasureUtf16ToUcs2(ConversionContext* context, const uint8_t* source,
                                                 uint32_t length, uint32_t* consumed,
                                                 uint32_t* needed);
[[nodiscard]] ConversionError ConvertUtf16ToUcs2String(ConversionContext* context,
                                                       const uint8_t* source, uint32_t length,
                                                       uint32_t* consumed, char16_t* destination,
                                                       uint32_t size, uint32_t* written);
[[nodiscard]] ConversionError ConvertUtf16ToUcs2Counted(ConversionContext* context,
                                                        const uint8_t* source, uint32_t length,
                                                        uint32_t* consumed, char16_t* destination,
                                                        uint32_t size, uint32_t* written);

// UTF-8 to UCS-2; a character above U+FFFF is OutOfRange.
[[nodiscard]] ConversionError MeasureUtf8ToUcs2(ConversionContext* context, const uint8_t* source,
                                                uint32_t length, uint32_t* consumed,
                                                uint32_t* needed);
[[nodiscard]] ConversionError ConvertUtf8ToUcs2String(ConversionContext* context,
                                                      const uint8_t* source, uint32_t length,
                                                      uint32_t* consumed, char16_t* destination,
                                                      uint32_t size, uint32_t* written);
[[nodiscard]] ConversionError ConvertUtf8ToUcs2Counted(ConversionContext* context,
                                                       const uint8_t* source, uint32_t length,
                                                       uint32_t* consumed, char16_t* destination,
                                                       uint32_t size, uint32_t* written);

}  // namespace charconv
