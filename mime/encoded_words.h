// Header text that is not plain ASCII: RFC 2047 encoded words in field values
// and display names, and RFC 2231 extended parameter values (possibly split
// into numbered continuations) in attachment file names. Both are turned into
// the program's 16-bit text (CharsetId 1) through the charset front end.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"

namespace mime {

// Decodes the raw header text of the input into 16-bit text followed by one 0
// unit. Encoded words ("=?" charset "?" B|Q "?" text "?=") in a charset the
// table names, with at most 1,024 bytes of text decoding to at most 255 bytes,
// are converted; any other "=?" is written as it stands and reading goes on
// after it. White space and folds between two encoded words vanish (RFC 2047
// section 6.2); a fold elsewhere adds one space to the blanks before it; a tab
// outside words becomes a space, other control bytes are dropped, bytes of
// 0x80 and above become the units U+0080 to U+00FF. Blanks at the end are not
// written. On success the output's length is the bytes of text without the 0
// unit and its charset is 1.
// 1; -22 the output can't take all of it (length: everything written); -7 a
// fold inside an encoded word; -1 the input can't be read; -9, -10, -100.
[[nodiscard]] int32_t DecodeEncodedWords(DataDescriptor* output, const DataDescriptor* input);

// Decodes one RFC 2231 value (charset "'" language "'" percent-encoded text)
// into 16-bit text in the output (charset 1). A value that names its charset
// stores the id through `charset` (when given) for the continuations after
// it; a value without the two apostrophes uses the id passed in (-1 when
// `charset` is null). 1; -1 a charset name of more than 15 bytes or unknown,
// a missing second apostrophe, output and input sharing data, or a failed
// conversion; -22 the output is too small; -7 more than 765 bytes of encoded
// text; -9, -10, -100.
[[nodiscard]] int32_t DecodeExtendedParamValue(uint32_t* charset, DataDescriptor* output,
                                               const DataDescriptor* input);

// The file name of a body part as 16-bit text, from the first that applies:
// the Content-Disposition's "filename"; its "filename*" or the RFC 2231
// continuations "filename*0", "filename*0*", ...; the Content-Type's "name".
// The name is what the sender wrote: it may hold "/", "..", control characters
// or a device prefix, so no caller may build a path from it without checking
// it first.
// 1; -12 no file name; -22 the output is too small (what fit stays written);
// -1 output and part sharing data, or a segment that can't be read or decoded
// (what was appended before stays); -9, -10, -100.
[[nodiscard]] int32_t GetAttachmentFileName(DataDescriptor* output, const DataDescriptor* part);

}  // namespace mime
