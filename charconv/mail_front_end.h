// The mail charset front end: converts the text one DataDescriptor names into another
// DataDescriptor, choosing the converters by the CharsetId in the two charset fields. One side
// is always the program's own text (id 1, UCS-2 in the machine's order). Also the 16-bit
// line-end and control-character filters of the mail code and three small helpers.
//
// Supported pairs, by CharsetId (every other pair, 1 to 1 among them, is unsupported):
//   to and from id 1:  2 UTF-8, 6 modified UTF-7 (IMAP mailbox names, RFC 3501 section 5.1.3),
//                      7 ISO-2022-JP, 8 Shift_JIS, 11 US-ASCII, 12 ISO-8859-1
//   to id 1 only:      13-20 ISO-8859-2 to -9, 21 ISO-8859-10, 23 Windows-1251,
//                      24 Windows-1252, 30 and 31 EUC-KR, 33 GB 2312 / GBK / GB 18030,
//                      34 Big5, 35 Shift_JIS
// Every conversion uses the default policy: the first bad or unmappable character ends it.
#pragma once

#include <cstdint>

#include "charconv/conversion_context.h"
#include "mime/data_descriptor.h"

namespace charconv {

// The CharsetIds the front end knows (the MIME tables share the numbering).
enum FrontCharsetId : uint32_t {
    kIdUcs2 = 1,
    kIdUtf8 = 2,
    kIdModifiedUtf7 = 6,
    kIdIso2022Jp = 7,
    kIdShiftJis = 8,
    kIdUsAscii = 11,
    kIdIso8859_1 = 12,
    kIdIso8859_2 = 13,  // ... 20 ISO-8859-9
    kIdIso8859_10 = 21,
    kIdWindows1251 = 23,
    kIdWindows1252 = 24,
    kIdEucKr = 30,
    kIdEucKrAlt = 31,
    kIdGb = 33,
    kIdBig5 = 34,
    kIdShiftJisAlt = 35,
};

// Result codes of the front end.
enum FrontStatus : int32_t {
    kFrontOk = 1,
    kFrontUnreadable = -1,      // input unreadable or too long, or a mailbox-name limit exceeded
    kFrontUnsupported = -2,     // the pair of ids is not supported (output length 0)
    kFrontWriteShort = -3,      // filters: a write to the output took fewer bytes
    kFrontNoInput = -9,         // no input descriptor (filters: no input)
    kFrontNoOutput = -10,       // no output descriptor
    kFrontUnconvertible = -21,  // a character can't be converted (bad, unmappable, truncated)
    kFrontFailed = -22,         // any other failure with an output buffer: the output is full
    kFrontNoMemory = -100,
};

// A short name of a front-end result for messages ("character not convertible" for -21);
// any other value is named as a ConversionError (ConversionErrorName).
const char* FrontStatusName(int32_t code);

// Largest file input, and largest text written to a file output, in bytes.
inline constexpr uint32_t kFrontFileLimit = 131072;
// Largest UCS-2 mailbox name to encode, and largest decoded run of one, in bytes.
inline constexpr uint32_t kMailboxNameLimit = 512;

// Converts the input's text into the output.
//
// Input: a memory block (kind 1: data + offset, `length` bytes; a null block is -1) or a file
// (kind 2: `length` bytes from `offset`, or the rest of the file when `length` is 0; a file of
// unknown or zero size, or one longer than kFrontFileLimit, is -1; a failing open returns the
// stream's code). The text ends at its length or at its first NUL (a zero byte, or a zero unit
// for id 1), whichever comes first. An empty input returns 1 with output length 0 and calls no
// converter; an id-1 input of odd byte length is -21. Any other input kind is -1.
//
// Output: a memory block with a buffer (kind 1) receives the text at data + offset, at most
// `capacity` bytes, followed by a NUL (one byte, or a zero unit for id 1) when there is room
// left for it, so a block of exactly the counted size succeeds. A file (kind 2) receives the
// text at `offset` (at most kFrontFileLimit bytes; the file is not truncated). Any other output
// only counts. Two passes run for a writing output (measure, then write), one for a counting
// output. `length` is set to the bytes written (or, counting, needed; NUL excluded).
//
// A character that can't be converted ends the text: the output receives the readable prefix
// (everything before that character, followed by a NUL when there is room), `length` is the
// prefix's, and the result is -21; -22 when the output can't hold the whole prefix. A counting
// run reports the prefix's size with -21. The mailbox-name encoder checks the whole name first,
// so its prefix is empty. After any other failure of the first pass nothing is written (length
// 0); after one of the second pass `length` holds what was written before it.
//
// Results: 1; -1, -2, -9, -10, -21, -22 and -100 as in FrontStatus; a failing file open of the
// stream layer returns its code. A failure of a counting run other than -1, -2, -21 and -100 is
// returned as the library's ConversionError value. `consumed` (optional) receives the source
// units the last conversion step took. `context` is the caller's storage (null: a local one).
[[nodiscard]] int32_t ConvertCharset(uint32_t* consumed, mime::DataDescriptor* output,
                                     const mime::DataDescriptor* input, ConversionContext* context);
// The same call under a second name.
[[nodiscard]] int32_t ConvertCharsetAlt(uint32_t* consumed, mime::DataDescriptor* output,
                                        const mime::DataDescriptor* input,
                                        ConversionContext* context);
// ConvertCharset without a consumed count, with a context of its own.
[[nodiscard]] int32_t ConvertText(mime::DataDescriptor* output, const mime::DataDescriptor* input);

// Small helpers of the mail code.
int32_t SignExtendByte(uint32_t value);     // the low byte as a signed number
uint32_t ZeroExtendByte(uint32_t value);    // the low byte as an unsigned number
int32_t ReturnOne(uint32_t a, uint32_t b);  // 1, with no other effect

}  // namespace charconv
