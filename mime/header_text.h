// Helpers the header writer uses to decide whether 16-bit text needs encoding
// and to write plain 16-bit text as bytes.
#pragma once

#include <cstdint>

#include "mime/data_stream.h"

namespace mime {

// Class of the run of units that begins at the start index: 0 when its first
// unit is printable ASCII (0x20 to 0x7E), 1 otherwise; the run's length in
// units is stored. The run ends before the first unit of the other class or
// before the terminating 0; at most 1,048,575 units are looked at. -7 when the
// start unit is the terminating 0, when the run doesn't end within the limit,
// or for a null pointer.
[[nodiscard]] int32_t ClassifyTextRun(uint32_t* length, const char16_t* text, uint32_t start);

// Writes the low byte of each of the n units and stops at the first write that
// takes nothing. Returns the result of the last write (1 when every byte was
// taken, 0 or -1 for the write that stopped it; 0 for n = 0).
int32_t WriteLowBytes(DataStream* stream, const char16_t* units, uint32_t n);
// The same, writing a backslash before each byte equal to the quote character
// or to a backslash.
int32_t WriteLowBytesEscaped(DataStream* stream, const char16_t* units, uint32_t n, char quote);

}  // namespace mime
