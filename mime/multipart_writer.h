// Whole outgoing messages: a header section and its parts composed into one
// MIME document (RFC 2045, RFC 2046 section 5.1), and a message recomposed
// with one of its parts replaced.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"

namespace mime {

// Most top-level parts ReplacePart recomposes.
inline constexpr uint32_t kMaxReplaceParts = 8;

// Writes the header section (tagged kTagHeaderSection, lines ending in CR LF,
// no empty line, as WriteMimeHeaderStart makes it), then the body:
// - no parts: "Content-Type: text/plain; charset=..." and an empty body;
// - one part and a header whose Content-Type isn't multipart: the part right
//   after the header (a kTagBodyPart part copied as it is, a source part
//   through WritePart);
// - otherwise a multipart body: the header's own boundary when its
//   Content-Type is multipart and names one, else a fresh one (MakeBoundary)
//   announced in a "Content-Type: multipart/mixed" line; each part after its
//   delimiter line, then the closing delimiter. A part of kind 0 (or of a
//   tag that is neither kTagBodyPart, a source kind nor a media type the
//   writer writes) leaves its place empty.
// Sets the output's length to everything written and tags it kTagMessage.
// 1; -1 a header whose Content-Type names a type that isn't multipart with
// two parts or more, or a failed step; -3 a write took fewer bytes; -7 the
// header isn't tagged kTagHeaderSection; -9 no header section (or no parts
// array for a count above 0); -10 no output; WritePart's codes.
[[nodiscard]] int32_t ComposeMultipart(DataDescriptor* output, const DataDescriptor* header,
                                       const DataDescriptor* parts, uint32_t count);

// Recomposes the message with its index-th top-level part replaced by `part`:
// the message's header section and parts are taken and ComposeMultipart writes
// the result (the message's own boundary is kept). ComposeMultipart's result;
// -1 more than kMaxReplaceParts parts, an index beyond the last part, or a
// message whose header or parts can't be read; -9 without message or part;
// -10 without output.
[[nodiscard]] int32_t ReplacePart(DataDescriptor* output, const DataDescriptor* message,
                                  const DataDescriptor* part, uint32_t index);

}  // namespace mime
