// Quoted-printable (RFC 2045 section 6.7) for bodies and for the Q form of
// encoded words (RFC 2047 section 4.2), and the percent decoding of RFC 2231
// parameter values, which shares the escape decoder. Each codec works on an
// open stream and stores the bytes it wrote during the call into `count` when
// it is set.
#pragma once

#include <cstdint>

#include "mime/data_stream.h"

namespace mime {

// Encodes the whole input in lines of at most 76 characters, the soft line
// break "=" included. CR LF is kept as a line break; printable ASCII other than
// "=", "?" and "_" stays; a space stays unless a line break or the end of the
// input follows it; every other byte (tab, DEL, a bare CR or LF among them) is
// written as "=" and two upper-case hexadecimal digits, after a soft line break
// when it would not fit on the line. 1; -1 when a read or write failed; -22 when
// a write took fewer bytes.
[[nodiscard]] int32_t EncodeQuotedPrintable(uint32_t* count, DataStream* stream);

// Decodes the whole input. "=" before CR LF or before a bare LF is a soft line
// break and dropped with it; "=" and two hexadecimal digits (either case) give
// the byte; "=" followed by anything else is kept as it stands; "=" with fewer
// than two characters after it ends the decoding. In header mode an
// underscore stands for a space. 1; -1 when a read or write failed; -22 when a
// write took fewer bytes.
[[nodiscard]] int32_t DecodeQuotedPrintable(uint32_t* count, DataStream* stream, bool headerMode);
[[nodiscard]] int32_t DecodeQuotedPrintableBody(uint32_t* count, DataStream* stream);
[[nodiscard]] int32_t DecodeQuotedPrintableHeader(uint32_t* count, DataStream* stream);

// Decodes "%" and two hexadecimal digits over the whole input; "%" before CR LF
// is dropped with them, "%" followed by anything else is kept, "%" with fewer
// than two characters after it ends the decoding. Always 1: a byte the output
// doesn't take ends the decoding quietly.
int32_t DecodePercent(uint32_t* count, DataStream* stream);

}  // namespace mime
