// One body part of an outgoing message from a source part: its header lines,
// the empty line and its body (RFC 2045, RFC 2183).
//
// A source part is a descriptor whose tag holds a part-source kind or, directly,
// a MediaType:
//   kPartSourceText  (0x8001) text/plain from 16-bit text (units in the
//                    machine's order; the text ends at the descriptor's
//                    length or at a 0 unit)
//   kPartSourceJpeg  (0x8002) image/jpeg, the bytes as they are
//   kPartSourceGif   (0x8003) image/gif
//   kPartSourcePng   (0x8004) image/png
//   kPartSourceData  (0x8005, 0x8006) application/octet-stream
//   0x1001, 0x1003, 0x1004, 0x1005, 0x1007: that media type
// A non-text part carries its file name (16-bit text) in the name word.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"
#include "mime/data_stream.h"

namespace mime {

enum PartSourceKind : uint32_t {
    kPartSourceText = 0x8001,
    kPartSourceJpeg = 0x8002,
    kPartSourceGif = 0x8003,
    kPartSourcePng = 0x8004,
    kPartSourceBinary = 0x8005,
    kPartSourceData = 0x8006,
};
inline constexpr uint32_t kPartSourceBit = 0x8000;

// Largest text body once converted into its charset, in bytes.
inline constexpr uint32_t kMaxComposedText = 131072;

// The MediaType a source part is written as; 0 for a tag that is neither a
// source kind nor a media type the writer writes.
uint32_t SourcePartMediaType(uint32_t tag);

// Writes the part to the stream's output; the part becomes the stream's input.
// Text: Content-Type with the charset (the writer charset when it is UTF-8,
// else the one DetectCharset picks), Content-Transfer-Encoding (the charset's
// default, or base64 when forced), and the text without its control
// characters other than LF, converted and encoded; an empty text gets only
// its Content-Type. Other types: Content-Type with the name, a
// Content-Disposition "attachment" with the file name and the bytes in base64
// lines of 76 characters; an empty source gets an empty body.
// 1; -1 an unknown tag, a failed header write, a text that can't be converted
// or is longer than kMaxComposedText bytes once converted; -3 the output took
// fewer bytes of a body; -7 a non-text part without name; -9 without part;
// -100 without memory; the stream's code when the part can't be opened.
[[nodiscard]] int32_t WritePart(DataStream* stream, const DataDescriptor* part, bool forceBase64);

// WritePart with base64 forced, into the output; sets its length and tags it
// kTagBodyPart. 1, or -1 for any failure (or a null argument).
[[nodiscard]] int32_t WritePartTo(DataDescriptor* output, const DataDescriptor* part);

}  // namespace mime
