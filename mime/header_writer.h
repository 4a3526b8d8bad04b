// Header lines of outgoing messages: one field from 16-bit text, parameters,
// the header section behind "MIME-Version: 1.0", and lines appended to a
// section. Values are encoded and folded by EncodeHeaderValue.
//
// Names and raw lines come from the caller; none of them may start a header
// line of its own: a field name holding CR, LF or ":" is refused, and so is a
// raw line holding CR or LF other than as a fold (CR LF followed by a space or
// tab, RFC 5322 section 2.2.3) or ending in one.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"
#include "mime/data_stream.h"

namespace mime {

// Whether the name can stand before a field's colon: no CR, LF or ":".
bool IsSafeHeaderName(const char* name);
// Whether the line is one header line: not empty, and every CR LF is followed
// by a space or tab and something after it; no other CR or LF.
bool IsSafeHeaderLine(const char* line);

// Writes the name, ": " and the encoded value into the output (no CR LF) and
// sets the output's length. 1; -1 when a write fell short or the value can't
// be encoded; -7 without name or for a name IsSafeHeaderName refuses; -10
// without output.
[[nodiscard]] int32_t WriteHeaderLine(DataDescriptor* output, const char* name,
                                      const char16_t* value);

// The same on an open stream. Without a name one space is written instead of
// the name and ": " (the value then starts at column 1); without a value
// nothing follows. 1; -1 when a write fell short, the value can't be encoded
// or the name is refused.
[[nodiscard]] int32_t WriteHeaderField(DataStream* stream, const char* name, const char16_t* value);

// Writes `name="value"` (the value encoded, with the quote flag), or ` "value"`
// without a name. The writer passes names with a leading space (" charset",
// " name", " filename"), so each parameter follows its ";" (RFC 2045 section
// 5.1). 1, or -1 when a write fell short, the value can't be encoded or the
// name holds CR or LF.
[[nodiscard]] int32_t WriteParamValue(DataStream* stream, const char* name, const char16_t* value);
// The same into a descriptor; sets its length. -10 without output, -7 without
// name or value.
[[nodiscard]] int32_t WriteParamValueTo(DataDescriptor* output, const char* name,
                                        const char16_t* value);

// Writes "MIME-Version: 1.0" and CR LF, then each of the `count` lines
// followed by CR LF; sets the output's length and tags it kTagHeaderSection.
// The lines are checked before anything is written. 1; -3 when the output
// took fewer bytes (a memory output keeps what fit); -1 when a write failed;
// -7 without array, for a null line among the first `count`, or for a line
// IsSafeHeaderLine refuses; -10 without output.
[[nodiscard]] int32_t WriteMimeHeaderStart(DataDescriptor* output, const char* const* lines,
                                           uint32_t count);

// Writes the line and CR LF after the descriptor's data (at offset plus
// length) and adds their length to it. 1; -3 a memory block without room for
// them; -7 no line, an empty one, or one IsSafeHeaderLine refuses; -1 when the
// write fails; -10 without descriptor.
[[nodiscard]] int32_t AppendHeaderLine(DataDescriptor* descriptor, const char* line);

}  // namespace mime
