// Byte-level filters over the program's 16-bit text (units in the machine's order), from one
// DataDescriptor into another through a data stream. Each sets the output's length to the
// bytes written and returns 1; -3 when the output took fewer bytes than were to be written
// (what fit stays written); -9 without an input descriptor, -10 without an output descriptor;
// -1 when the stream does not open; -100 when no chunk buffer can be had. An empty input
// returns 1 with length 0 at once. A final odd byte of the input is copied as it is.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"

namespace charconv {

// Copies the text, writing CR LF for every LF that does not follow a CR (also across the
// 16,384-byte chunks it reads). A file input is read through the stream's buffer.
[[nodiscard]] int32_t LfToCrLf16(mime::DataDescriptor* output, const mime::DataDescriptor* input);

// Copies the text, turning every CR LF into LF and dropping every CR that no LF follows (so
// CR CR LF becomes LF). A file input gives -9. Runs in place too: both descriptors may name
// the same memory, as the output never overtakes the input.
[[nodiscard]] int32_t CrLfToLf16(mime::DataDescriptor* output, const mime::DataDescriptor* input);

// Copies the text without the units below 0x20 other than LF (so CR and TAB go). Runs in place
// too.
[[nodiscard]] int32_t StripControlChars16(mime::DataDescriptor* output,
                                          const mime::DataDescriptor* input);

}  // namespace charconv
