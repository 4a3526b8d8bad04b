// The modified UTF-7 of IMAP mailbox names (RFC 3501 section 5.1.3), between the program's
// 16-bit text and bytes. Printable US-ASCII (0x20 to 0x7E) stands for itself except "&",
// which is written "&-"; every run of other units is written as "&", the modified base64
// (alphabet ending in "+" and ",", no padding) of its big-endian UTF-16 form, and "-".
// The front end (mail_front_end.h) calls these once per pass: with no destination to count,
// then into the output.
#pragma once

#include <cstdint>

#include "charconv/conversion_error.h"

namespace charconv {

// The outcome of one pass: a library status, or a front-end code (-1, -100) when `code` is
// not 0. `written` is in destination units (bytes when encoding, 16-bit units when decoding):
// what was written, or with no destination what would be.
struct MailboxPass {
    ConversionError status = ConversionError::Ok;
    int32_t code = 0;
    uint32_t written = 0;
    uint32_t consumed = 0;  // source units taken
};

// Encodes `units` units of UCS-2 (ending earlier at a zero unit). More than kMailboxNameLimit
// bytes of source: code -1. A surrogate unit: IllegalSequence (a character above U+FFFF can't
// be named). Output that does not fit the `room` bytes of `destination`: OutputTooSmall with
// what fit written.
MailboxPass EncodeMailboxName(const char16_t* source, uint32_t units, uint8_t* destination,
                              uint32_t room);

// Decodes `length` bytes (ending earlier at a zero byte) into UCS-2. Any byte other than "&"
// is one unit of its value; "&-" is "&"; "&" opens a base64 run that must end at a "-"
// (none: code -1) and decode to an even number of bytes, at most kMailboxNameLimit (else
// code -1). A character outside the base64 alphabet is InvalidInput; a surrogate pair in a run
// is OutOfRange, a lone surrogate IllegalSequence. A run that holds U+0000 ends the text there.
// Output beyond the `room` units of `destination`: OutputTooSmall with what fit written.
MailboxPass DecodeMailboxName(const uint8_t* source, uint32_t length, char16_t* destination,
                              uint32_t room);

}  // namespace charconv
