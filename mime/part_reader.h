// MIME parts, attachments and body text (RFC 2046 section 5.1). A multipart
// body is walked one level deep: the top-level parts of the message are its
// parts, and a multipart part inside is never descended into. A single-part
// message is its own part 0, and its own attachment 0 when it is one.
//
// A part found in a multipart body is a copy of the message's descriptor with
// offset and length narrowed to the part (tag kTagBodyPart): its bytes start
// after the CR LF that ends its delimiter line ("--" and the boundary at the
// start of a line) and end before the CR LF that precedes the next one. Parts
// are numbered from 0 in the order of their delimiter lines; attachments
// (IsAttachmentPart) from 0 among themselves, in part order.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"

namespace mime {

// Most parts a walk looks at.
inline constexpr uint32_t kMaxParts = 257;
// Largest part header brought into memory for a file-backed part.
inline constexpr uint32_t kMaxPartHeader = 32768;
// Decoded bytes of a text/plain body that are converted to 16-bit text.
inline constexpr uint32_t kMaxTextBody = 131072;

// 1 when the part's first Content-Disposition begins with "attachment"
// (ASCII case ignored) and its Content-Type is text/plain, image/jpeg,
// image/gif, image/png, image/bmp or application/octet-stream; else 0. So a
// text/html part never is one, nor is a part without Content-Type.
int32_t IsAttachmentPart(const DataDescriptor* part);

// Locates part N (from 0) of a multipart message or part. Sharing kind and
// data with the input, the output is pointed at the part (nothing copied);
// otherwise the part's bytes are copied into it. Either way its length is the
// part's and its tag kTagBodyPart. Part N of the last delimiter, or the last
// part of a body without its closing delimiter, runs to the end of the data.
// 1; -11 no boundary, no delimiter line, or no part N; -7 N above 256; -1;
// -9 without input; -10 without output.
[[nodiscard]] int32_t FindMultipartPart(DataDescriptor* output, const DataDescriptor* input,
                                        uint32_t n);

// Walks the message's parts once: stores up to `capacity` part descriptors
// into `list` (kind 0 for an empty part; a single-part message is its own
// entry 0) and the number of parts into `count`. Results as CountParts.
[[nodiscard]] int32_t ListParts(DataDescriptor* list, uint32_t capacity, uint32_t* count,
                                const DataDescriptor* message);

// Counts the parts and the attachments (either pointer may be null). 1; -18
// no closing delimiter (the counts, the last part among them, are stored all
// the same); -1 not a readable multipart body; -5 both pointers null; -7 the
// message's header can't be read; -9 without message.
[[nodiscard]] int32_t CountParts(uint32_t* parts, uint32_t* attachments,
                                 const DataDescriptor* message);

// Writes the file name of attachment `index` as 16-bit text (see
// GetAttachmentFileName: the name is the sender's, never a safe path) and
// stores its MediaType in the output's tag. 1; -1 no such attachment, or its
// name can't be read; -22 the output is too small; -7 the message's header
// can't be read, or an index other than 0 of a single-part message; -15 an
// unreadable media type; -9, -10.
[[nodiscard]] int32_t GetAttachmentName(DataDescriptor* output, const DataDescriptor* message,
                                        uint32_t index);

// Writes the decoded content of attachment `index` (DecodePartBody) and stores
// its MediaType in the output's tag. 1; -1; -3 or -22 the output is too small;
// -7; -15; -9; -10. Each call walks the parts again from the first delimiter.
[[nodiscard]] int32_t ExtractAttachment(DataDescriptor* output, const DataDescriptor* message,
                                        uint32_t index);

// Decodes a leaf part's body into the output.
// - text/plain (also a part without Content-Type): the transfer-decoded bytes,
//   cut at 131,072, are converted from the "charset" parameter (missing:
//   UTF-8) to 16-bit text (output charset set to 1). A counting output's length
//   includes 2 bytes for a 0 unit. 1; -15 a charset the table doesn't name;
//   -17 the body can't be decoded, or holds a character that can't be
//   converted (the text before that character is written and the length set
//   to it); -22 the output filled up.
// - text/html: a charset the table names is stored in the output's charset;
//   then as any other leaf type.
// - Any other leaf type: transfer-decoded into the output; -3 the output
//   filled up; otherwise DecodeTransfer's result.
// An empty body writes nothing (length 0, 1). -15 a multipart part or an
// unreadable media type; -1 an unknown transfer encoding; -7 no header
// section; -9 without part or for a part of kind 0; -10 without output.
[[nodiscard]] int32_t DecodePartBody(DataDescriptor* output, const DataDescriptor* part);

// Brings the part's header into reach: `copy` becomes the part's header
// section. For a file part whose header is at most 32,768 bytes it is read
// into a memory block of exactly its size (freed by FreePartHeader); a larger
// one leaves a descriptor of kind 0, whose lookups fail. 1; -7 the part has no
// header section; -100 without memory; -9 without part.
[[nodiscard]] int32_t LoadPartHeader(DataDescriptor* copy, const DataDescriptor* part);
void FreePartHeader(DataDescriptor* copy, const DataDescriptor* part);

}  // namespace mime
