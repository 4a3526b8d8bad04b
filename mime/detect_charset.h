// Chooses the charset a piece of the program's 16-bit text is written in.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"

namespace mime {

// Reads the 16-bit text (units in the machine's order) through a stream, 32 bytes at a time.
// When no unit exceeds 126 the id is 11 (US-ASCII); an empty text is US-ASCII too. Otherwise a
// preferred id of 2 gives 2 (UTF-8); for any other preferred id the text is converted into
// that charset, counting only (ConvertText): a character it can't hold (-21) gives 2, success
// gives the preferred id, and any other failure gives 11 and returns -1. Returns 1; -1 when the
// id pointer or the descriptor is null or the stream can't be opened or read (the id is then
// left as it was).
[[nodiscard]] int32_t DetectCharset(uint32_t* id, const DataDescriptor* text, uint32_t preferred);

}  // namespace mime
