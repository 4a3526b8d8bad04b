// Header values from the program's 16-bit text: plain ASCII as it is, anything
// else as RFC 2047 encoded words in the writer charset, folded with CR LF TAB
// so that a line reaches column 76 only where plain text has no space to fold.
#pragma once

#include <cstdint>

#include "mime/data_stream.h"

namespace mime {

// Lines are folded before this column; a fold writes "\r\n\t" and leaves the
// column at 1.
inline constexpr uint32_t kFoldColumn = 76;
// Longest value EncodeHeaderValue takes, in units.
inline constexpr uint32_t kMaxHeaderValueUnits = 65534;

// Writes "\r\n\t" to the stream's output and sets *column to 1. 1, or -1 when
// the output took fewer bytes.
[[nodiscard]] int32_t FoldHeaderLine(DataStream* stream, uint32_t* column);

// Writes the NUL-terminated value from `startColumn` on and stores the column
// reached in *columnOut (when given). Null or empty: nothing written, 1.
//
// Text whose units are all at most 126 and hold no CR or LF is written as its
// low bytes; with `quote` a backslash goes before every double quote and
// backslash (for a quoted-string, RFC 5322 section 3.2.4). When it doesn't fit
// before column 76 it is folded at the first space far enough on; without one
// the rest stays on the line.
//
// Any other text is written as encoded words "=?charset?B?...?=" (RFC 2047
// section 2) in the writer charset, or in UTF-8 when the writer charset can't
// hold a character. Each word holds whole characters, is at most 75
// characters long and ends by column 76; a value that needs more words folds
// between them (RFC 2047 section 6.2: the white space between adjacent words
// is ignored). A word that would start too far right goes onto a folded line.
//
// 1; -1 when a write took fewer bytes, a character can't be converted, or the
// value is longer than kMaxHeaderValueUnits; -100 without memory.
[[nodiscard]] int32_t EncodeHeaderValue(DataStream* stream, uint32_t* columnOut,
                                        const char16_t* value, uint32_t startColumn, bool quote);

// The same, always in the encoded form: encoded words in the writer charset
// (UTF-8 for text of US-ASCII only), folded as above. Results as
// EncodeHeaderValue.
[[nodiscard]] int32_t EncodeHeaderWords(DataStream* stream, uint32_t* columnOut,
                                        const char16_t* value, uint32_t startColumn);

// Units before the terminating 0, or -1 for null or a text of more than
// kMaxHeaderValueUnits units.
int32_t HeaderTextLength(const char16_t* text);

// Writes all n bytes; 1, or -1 when the output took fewer.
[[nodiscard]] int32_t WriteAllBytes(DataStream* stream, const void* bytes, uint32_t n);

// Writes the bytes; 1, -3 when the output took fewer, -1 when the write failed.
[[nodiscard]] int32_t PutBytes(DataStream* stream, const void* bytes, uint32_t n);

}  // namespace mime
