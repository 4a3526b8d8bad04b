// Base64 (RFC 4648) in the standard alphabet and in the alphabet that ends in
// plus and comma (the modified base64 of mailbox names, RFC 3501), over an
// open stream. Each codec reads from the input side, writes to the output side
// and stores the bytes it wrote during the call into `count` when it is set.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"
#include "mime/data_stream.h"

namespace mime {

enum class Base64Alphabet { kStandard, kModified };

// Encodes n input bytes (n = 0: the input's length). Every 3 bytes become 4
// characters; with line breaks "\r\n" follows every 19th group (lines of 76
// characters), also when that group is the last full one. A rest of 1 byte
// gives 2 characters and "==", of 2 bytes 3 characters and "="; the modified
// alphabet leaves the padding out. No line break follows the rest.
// 1; -1 when a read or write failed; -3 when a write took fewer bytes.
[[nodiscard]] int32_t EncodeBase64(uint32_t* count, DataStream* stream, uint32_t n,
                                   Base64Alphabet alphabet, bool lineBreaks);
// Standard alphabet without line breaks (encoded words).
[[nodiscard]] int32_t EncodeBase64NoBreaks(uint32_t* count, DataStream* stream, uint32_t n);
// Standard alphabet with line breaks (message bodies).
[[nodiscard]] int32_t EncodeBase64Lines(uint32_t* count, DataStream* stream, uint32_t n);
// Modified alphabet, no padding, no line breaks.
[[nodiscard]] int32_t EncodeModifiedBase64(uint32_t* count, DataStream* stream, uint32_t n);

// Decodes n input bytes (n = 0: the input's length) in groups of four
// characters. RFC 2045 section 6.8: in the standard alphabet CR, LF, space and
// tab are skipped wherever they stand, also between the characters of a group,
// so a body wrapped at any width or with blanks before its line ends decodes;
// in the modified alphabet only a CR or LF where a group would begin is
// skipped. Any other character outside the alphabet is invalid. "=" in third
// place ends the group after 1 byte, in fourth place after 2 (the fourth
// character is checked either way); "=" in first or second place is invalid.
// Fewer than four characters at the end are read as a group padded with "=".
// 1; -7 for an invalid character (what was decoded before it stays written,
// the input stands at it); -1 when a read or write failed; -22 when a write
// took fewer bytes. The input is left just past the consumed bytes.
[[nodiscard]] int32_t DecodeBase64(uint32_t* count, DataStream* stream, uint32_t n,
                                   Base64Alphabet alphabet = Base64Alphabet::kStandard);
[[nodiscard]] int32_t DecodeModifiedBase64(uint32_t* count, DataStream* stream, uint32_t n);
// Decodes the modified alphabet from the input descriptor into a counting
// output: yields the decoded size without writing anything. The stream's open
// code when the input can't be opened.
[[nodiscard]] int32_t DecodeModifiedBase64Data(uint32_t* count, const DataDescriptor* input,
                                               uint32_t n);

// Standard decoding that stops once at least *wanted bytes were produced (in
// whole groups, before any skipped character that follows the last of them) or
// *inputLeft input bytes were consumed. On return *wanted
// holds the bytes written and *inputLeft the input bytes not yet consumed; the
// input stands just past the consumed ones, so a caller can continue. 1 at once
// when *inputLeft is 0; -1 for a null or zero wanted count or a null pointer;
// else as DecodeBase64.
[[nodiscard]] int32_t DecodeBase64Bounded(uint32_t* wanted, uint32_t* inputLeft,
                                          DataStream* stream);

}  // namespace mime
