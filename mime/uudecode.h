// Decoding of uuencoded data over an open stream.
#pragma once

#include <cstdint>

#include "mime/data_stream.h"

namespace mime {

// Decodes n input bytes (n = 0: the input's length). Data of more than 10
// bytes that begins with "begin" carries a header line, which is stepped over.
// Each line starts with a length character c carrying c - 32 bytes (the grave
// accent 0); every 4 characters give 3 bytes, each worth (c - 32) & 63. A line
// of length 0 ends the decoding. CR and LF after a line are skipped, and so is
// the padding character of a short last group. 1; -7 for fewer than 4 bytes,
// a length above 45, a header line without end or a line cut short; -1 when
// a read or write failed; -22 when a write took fewer bytes. Stores the bytes
// written into `count` when it is set.
[[nodiscard]] int32_t DecodeUuencode(uint32_t* count, DataStream* stream, uint32_t n);

}  // namespace mime
