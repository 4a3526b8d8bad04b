// Charset stream converters over a context made by InitCharsetContext, and the dispatchers by
// unit type. Entries follow the counting / string / counted pattern of unicode_streams.h, with
// a required context (null: InvalidArgument). Encoding drops every U+FEFF of the input; its
// handlers cover InvalidInput, IllegalSequence and Unmappable. Decoding stops at a NUL byte;
// its handlers cover InvalidInput, Unmappable and (UCS-2 output) OutOfRange. Truncated and
// NoDescriptor have no handler.
#pragma once

#include <cstdint>

#include "charconv/charset_descriptor.h"
#include "charconv/conversion_context.h"

namespace charconv {

// ---- encode: Unicode to charset bytes (sizes of the destination in bytes) -----------------

[[nodiscard]] ConversionError MeasureUcs2ToCharset(ConversionContext* context,
                                                   const char16_t* source, uint32_t length,
                                                   uint32_t* consumed, uint32_t* needed);
[[nodiscard]] ConversionError ConvertUcs2ToCharsetString(ConversionContext* context,
                                                         const char16_t* source, uint32_t length,
                                                         uint32_t* consumed, uint8_t* destination,
                                                         uint32_t size, uint32_t* written);
[[nodiscard]] ConversionError ConvertUcs2ToCharsetCounted(ConversionContext* context,
                                                          const char16_t* source, uint32_t length,
                                                          uint32_t* consumed, uint8_t* destination,
                                                          uint32_t size, uint32_t* written);

[[nodiscard]] ConversionError MeasureUcs4ToCharset(ConversionContext* context,
                                                   const uint32_t* source, uint32_t length,
                                                   uint32_t* consumed, uint32_t* needed);
[[nodiscard]] ConversionError ConvertUcs4ToCharsetString(ConversionContext* context,
                                                         const uint32_t* source, uint32_t length,
                                                         uint32_t* consumed, uint8_t* destination,
                                                         uint32_t size, uint32_t* written);
[[nodiscard]] ConversionError ConvertUcs4ToCharsetCounted(ConversionContext* context,
                                                          const uint32_t* source, uint32_t length,
                                                          uint32_t* consumed, uint8_t* destination,
                                                          uint32_t size, uint32_t* written);

// UTF-16 bytes in the context's input order, with byte-order-mark detection; length in units.
[[nodiscard]] ConversionError MeasureUtf16ToCharset(ConversionContext* context,
                                                    const uint8_t* source, uint32_t length,
                                                    uint32_t* consumed, uint32_t* needed);
[[nodiscard]] ConversionError ConvertUtf16ToCharsetString(ConversionContext* context,
                                                          const uint8_t* source, uint32_t length,
                                                          uint32_t* consumed, uint8_t* destination,
                                                          uint32_t size, uint32_t* written);

// UTF-32 bytes in the order of the context's UTF-32 input nibble; length in units.
[[nodiscard]] ConversionError MeasureUtf32ToCharset(ConversionContext* context,
                                                    const uint8_t* source, uint32_t length,
                                                    uint32_t* consumed, uint32_t* needed);
[[nodiscard]] ConversionError ConvertUtf32ToCharsetString(ConversionContext* context,
                                                          const uint8_t* source, uint32_t length,
                                                          uint32_t* consumed, uint8_t* destination,
                                                          uint32_t size, uint32_t* written);

[[nodiscard]] ConversionError MeasureUtf8ToCharset(ConversionContext* context,
                                                   const uint8_t* source, uint32_t length,
                                                   uint32_t* consumed, uint32_t* needed);
[[nodiscard]] ConversionError ConvertUtf8ToCharsetString(ConversionContext* context,
                                                         const uint8_t* source, uint32_t length,
                                                         uint32_t* consumed, uint8_t* destination,
                                                         uint32_t size, uint32_t* written);

// ---- decode: charset bytes to Unicode (sizes of the destination in its units) -------------

[[nodiscard]] ConversionError MeasureCharsetToUcs2(ConversionContext* context,
                                                   const uint8_t* source, uint32_t length,
                                                   uint32_t* consumed, uint32_t* needed);
[[nodiscard]] ConversionError ConvertCharsetToUcs2String(ConversionContext* context,
                                                         const uint8_t* source, uint32_t length,
                                                         uint32_t* consumed, char16_t* destination,
                                                         uint32_t size, uint32_t* written);
[[nodiscard]] ConversionError ConvertCharsetToUcs2Counted(ConversionContext* context,
                                                          const uint8_t* source, uint32_t length,
                                                          uint32_t* consumed, char16_t* destination,
                                                          uint32_t size, uint32_t* written);

[[nodiscard]] ConversionError MeasureCharsetToUcs4(ConversionContext* context,
                                                   const uint8_t* source, uint32_t length,
                                                   uint32_t* consumed, uint32_t* needed);
[[nodiscard]] ConversionError ConvertCharsetToUcs4String(ConversionContext* context,
                                                         const uint8_t* source, uint32_t length,
                                                         uint32_t* consumed, uint32_t* destination,
                                                         uint32_t size, uint32_t* written);
[[nodiscard]] ConversionError ConvertCharsetToUcs4Counted(ConversionContext* context,
                                                          const uint8_t* source, uint32_t length,
                                                          uint32_t* consumed, uint32_t* destination,
                                                          uint32_t size, uint32_t* written);

// UTF-16 bytes in the context's output order; size in units.
[[nodiscard]] ConversionError MeasureCharsetToUtf16(ConversionContext* context,
                                                    const uint8_t* source, uint32_t length,
                                                    uint32_t* consumed, uint32_t* needed);
[[nodiscard]] ConversionError ConvertCharsetToUtf16String(ConversionContext* context,
                                                          const uint8_t* source, uint32_t length,
                                                          uint32_t* consumed, uint8_t* destination,
                                                          uint32_t size, uint32_t* written);

// UTF-32 bytes in the order of the context's UTF-32 output nibble; size in units.
[[nodiscard]] ConversionError MeasureCharsetToUtf32(ConversionContext* context,
                                                    const uint8_t* source, uint32_t length,
                                                    uint32_t* consumed, uint32_t* needed);
[[nodiscard]] ConversionError ConvertCharsetToUtf32String(ConversionContext* context,
                                                          const uint8_t* source, uint32_t length,
                                                          uint32_t* consumed, uint8_t* destination,
                                                          uint32_t size, uint32_t* written);

[[nodiscard]] ConversionError MeasureCharsetToUtf8(ConversionContext* context,
                                                   const uint8_t* source, uint32_t length,
                                                   uint32_t* consumed, uint32_t* needed);
[[nodiscard]] ConversionError ConvertCharsetToUtf8String(ConversionContext* context,
                                                         const uint8_t* source, uint32_t length,
                                                         uint32_t* consumed, uint8_t* destination,
                                                         uint32_t size, uint32_t* written);

// ---- dispatchers by unit type (UnitType); every size here is in bytes ---------------------
// Types 17, 18, 33 and 34 set the matching order nibble and clear detection for the call, and
// restore the options afterwards. An unknown unit type gives InvalidArgument.

// Counting entry of the encode driver over length / unit size units. A non-zero length shorter
// than one unit gives Truncated; so does a success that leaves a partial unit. A null needed
// pointer: InvalidArgument.
[[nodiscard]] ConversionError MeasureEncode(ConversionContext* context, uint32_t unitType,
                                            const void* source, uint32_t length, uint32_t* consumed,
                                            uint32_t* needed);
// Needed plus one NUL byte.
[[nodiscard]] ConversionError MeasureEncodeWithNul(ConversionContext* context, uint32_t unitType,
                                                   const void* source, uint32_t length,
                                                   uint32_t* consumed, uint32_t* needed);
// String entry of the encode driver (a NUL byte after the output), same length rules.
[[nodiscard]] ConversionError ConvertEncode(ConversionContext* context, uint32_t unitType,
                                            const void* source, uint32_t length, uint32_t* consumed,
                                            uint8_t* destination, uint32_t size, uint32_t* written);
// Counting entry of the decode driver; needed in bytes.
[[nodiscard]] ConversionError MeasureDecode(ConversionContext* context, const uint8_t* source,
                                            uint32_t length, uint32_t* consumed, uint32_t unitType,
                                            uint32_t* needed);
// (count + 1) x unit size.
[[nodiscard]] ConversionError MeasureDecodeWithNul(ConversionContext* context,
                                                   const uint8_t* source, uint32_t length,
                                                   uint32_t* consumed, uint32_t unitType,
                                                   uint32_t* needed);
// String entry of the decode driver with size / unit size units; written in bytes. An unknown
// unit type also clears the first byte of the destination.
[[nodiscard]] ConversionError ConvertDecode(ConversionContext* context, const uint8_t* source,
                                            uint32_t length, uint32_t* consumed, uint32_t unitType,
                                            void* destination, uint32_t size, uint32_t* written);

}  // namespace charconv
