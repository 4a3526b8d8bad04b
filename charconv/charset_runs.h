// Runs of ordinary characters of a multibyte charset, decoded straight into UCS-2 by the charset
// stream driver. Internal to charconv.
#pragma once

#include <cstdint>

#include "charconv/charset_descriptor.h"

namespace charconv::detail {

// Decodes, from *p, at most `budget` characters that the descriptor's decode function would
// return as a success with a code point from U+0001 to U+FFFF, one unit each into `out` (only
// counted when `out` is null). Stops before anything else: a NUL, a code that is invalid,
// unmappable or truncated, or `end` (null: the text ends at its NUL, which is never passed).
// Returns the characters taken; *p moves past them and *lastUnits / *lastChar describe the
// last one.
using CharsetDecodeRun = uint32_t (*)(const CharsetDescriptor* descriptor, const uint8_t** p,
                                      const uint8_t* end, char16_t* out, uint32_t budget,
                                      uint32_t* lastUnits, uint32_t* lastChar);

// The run decoder for a descriptor that has one (a built Shift_JIS, GB 18030 or EUC-KR
// descriptor with its own option word and handlers), else null.
CharsetDecodeRun FindCharsetDecodeRun(const CharsetDescriptor* descriptor);

}  // namespace charconv::detail
