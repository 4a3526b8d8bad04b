// MIME header reading (RFC 5322 section 2.2, RFC 2045 section 5): cutting off
// a header section, finding a field's value, taking a parameter out of a
// value, and the boundary, media type and transfer encoding of a message or
// part. There is no message tree: every call finds what it is asked for in the
// raw bytes of the descriptor it is given and writes the answer into an output
// descriptor.
//
// A header section is a descriptor tagged kTagHeaderSection (a message's) or
// kTagPartHeader (a body part's); the reader's own sections run from the start
// of the data up to and including the empty line (the last CR LF of
// "\r\n\r\n"). Operations that need a section accept one, or cut it from the
// message or part into a copy of the descriptor without copying data.
//
// A field's value starts after the name, its colon and the blanks after it,
// and ends before the CR LF of the field's last line; continuation lines keep
// their CR LF and leading blanks. Field names are 1 to 64 bytes, compared
// ignoring ASCII case, and found only at the start of a line.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"

namespace mime {

inline constexpr uint32_t kMaxFieldName = 64;
// Buffer size GetBoundary needs: "--", up to 72 bytes of boundary and a NUL.
inline constexpr uint32_t kBoundaryBufferSize = 75;

// Cuts the header section of the input.
// - Input already a section: when output and input share kind and data, the
//   output becomes a copy of the input; otherwise the data is copied into the
//   output (its tag left as it was): -1 or -3 when that copy fails.
// - Otherwise the section ends with the first empty line (-7 when there is
//   none). Sharing kind and data, the output's offset and length are set to
//   the section (nothing copied); otherwise the section is copied to the
//   output at its offset (-3 when it took fewer bytes). The output is tagged
//   kTagPartHeader when the input was a body part, else kTagHeaderSection.
// -9 without input, -10 without output, -1 when a stream can't be opened.
[[nodiscard]] int32_t SplitHeaderSection(DataDescriptor* output, const DataDescriptor* input);

// Stores the length of the header section (offset of the empty line plus 2).
// 1; -7 when there is no empty line; -9 without input; -5 without out
// pointer; -1 when the stream can't be opened.
[[nodiscard]] int32_t GetHeaderSize(uint32_t* size, const DataDescriptor* input);

// Writes the value of the field `name` found in `header` (a section; the
// caller cuts it). Mode 0 takes the first occurrence; mode 1 every occurrence
// in order, joined by ",", at most 256. The output's length is set to the
// bytes of the value. Sharing kind and data with the input, mode 0 points the
// output at the value (offset and length) and copies nothing; mode 1 is then
// refused (-7). 1; -12 no such field; -22 the output filled up (length: what
// was taken); -7 a name outside 1 to 64 bytes or a mode other than 0 and 1;
// -1 a value that ends in blanks at the end of the data, or a stream failure;
// -9, -10.
[[nodiscard]] int32_t GetHeaderField(DataDescriptor* output, const DataDescriptor* header,
                                     const char* name, uint32_t mode);

// Without a name: the first token of the header value (the media type of a
// Content-Type, the disposition of a Content-Disposition), ending at the first
// ";" outside quotes. With a name (1 to 64 bytes, else -7): the value of that
// parameter (RFC 2045 section 5.1), ending at the first ";" outside quotes.
// Quotes and comments are removed from the result, which is written to the
// output; the output's length is the bytes written.
// 1; -12 not found (length 0; a parameter with an empty value is 1 with length
// 0); -1 a first token of more than 78 bytes, output and input sharing data,
// or a read failure; -22 the output took fewer bytes than the result; -9, -10,
// -100.
[[nodiscard]] int32_t GetHeaderParameter(DataDescriptor* output, const DataDescriptor* value,
                                         const char* name);

// Writes "--", the Content-Type's boundary parameter and a NUL into `buffer`
// (at least kBoundaryBufferSize bytes) and stores the header section's size
// when `headerSize` is given. 1; -5 without buffer; -7 without descriptor or
// for a boundary longer than 72 bytes; -12 no boundary parameter; -1 no header
// section, no Content-Type, or a boundary with a byte outside 33 to 126; -100.
[[nodiscard]] int32_t GetBoundary(char* buffer, uint32_t* headerSize, const DataDescriptor* input);

// Stores the MediaType of the first Content-Type: the first row of the media
// table whose name begins with the value's first token (ASCII case ignored,
// trailing blanks of the token dropped), so "text" gives text/plain. 1; -19
// without Content-Type (text/plain stored); -14 no row; -1 no header section
// or an unreadable value; -5 without out pointer; -9 without descriptor; -100.
[[nodiscard]] int32_t GetMediaType(uint32_t* id, const DataDescriptor* input);

// Stores the TransferEncoding of the first Content-Transfer-Encoding, cut at
// ";": the first row whose name begins with it. Absent, empty or unreadable
// into 16 bytes: 7bit (0) with 1. -15 an unknown name (trailing blanks match
// no name); -1 a value longer than 16 bytes or no header section; -5, -9.
[[nodiscard]] int32_t GetTransferEncoding(uint32_t* id, const DataDescriptor* input);

// Length of a NUL-terminated text; -1 for null or for 65,535 bytes and more.
int32_t BoundedLength(const char* text);
// Length in units; -1 for null, 0 for 65,535 units and more.
int32_t BoundedLength16(const char16_t* text);

// In place on a NUL-terminated text: removes every double quote; inside a
// quoted stretch a backslash followed by a byte becomes that byte; outside
// quotes "(" to the first ")" is removed (comments don't nest). 1; -1 for null.
int32_t StripQuotesAndComments(char* text);

// In place: drops leading U+0020 units and shortens every run of them to one.
// 1; -1 for null.
int32_t CollapseSpaces16(char16_t* text);

}  // namespace mime
