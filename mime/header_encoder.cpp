/*
 * Writes 16-bit text to a stream as a header value and keeps track of the column so that long
 * values are folded. Both public encoders run through EncodeValue, which measures the text,
 * settles the charset and takes one of two paths: plain text goes out as its low bytes, other text
 * is cut into pieces that are converted, transfer-encoded and written as encoded words. The column
 * is the state the steps share: a writer starts from it, adds what it wrote and folds once it
 * reaches kFoldColumn. A failed write ends the value, and nothing here takes back what went out
 * before.
 */
#include "mime/header_encoder.h"

#include <cstring>

#include "charconv/mail_front_end.h"
#include "mime/detect_charset.h"
#include "mime/header_text.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/transfer_codec.h"

namespace mime {
namespace {

// Encoded words are sized so that they end by this column; the last four
// columns before the fold are margin.
constexpr int32_t kWordEndColumn = 72;
// Largest converted piece of one encoded word.
constexpr uint32_t kMaxWordBytes = 512;
// Room for the piece once encoded: base64, or quoted-printable with its soft
// line breaks.
constexpr uint32_t kMaxWordEncoded = kMaxWordBytes * 4 + 64;

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Units the piece formula takes for a room of `room` encoded characters,
// reckoning two bytes per unit.
int32_t FormulaUnits(int32_t room) {
    // The division truncates, so a room below 8 gives 0 units and no word is tried there. A room
    // of 59 gives (29 * 3 - 6) / 4 = 20 units, which at two bytes each are 40 bytes or 56 base64
    // characters.
    return ((room / 2) * 3 - 6) / 4;
}

// Exact for base64 with its padding: 4 bytes take (4 + 2) / 3 * 4 = 8 characters. For
// quoted-printable it is an upper bound, so such words may be shorter than the line would allow.
uint32_t EncodedLength(uint32_t bytes, uint32_t encoding) {
    // Quoted-printable may triple every byte.
    return encoding == kEncodingQuotedPrintable ? bytes * 3 : (bytes + 2) / 3 * 4;
}

// The descriptor borrows the units and counts its length in bytes, hence n * 2.
DataDescriptor TextInput(const char16_t* units, uint32_t n) {
    DataDescriptor input{};
    input.kind = kDataMemory;
    input.charset = kCharsetUtf16;
    input.length = n * 2;
    input.data = const_cast<char16_t*>(units);
    return input;
}

// Bytes the n units take in the charset; -1 when they can't be converted.
int64_t ConvertedLength(const char16_t* units, uint32_t n, uint32_t charset) {
    if (charset == kCharsetUtf8) {
        int64_t bytes = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const char16_t u = units[i];
            if (u < 0x80) {
                bytes += 1;
            } else if (u < 0x800) {
                bytes += 2;
            } else if (IsHighSurrogate(u) && i + 1 < n && IsLowSurrogate(units[i + 1])) {
                // A surrogate pair is one character of 4 bytes, so both units are consumed. A
                // surrogate without its partner counts 3 bytes, like the other units from 0x800
                // up.
                bytes += 4;
                ++i;
            } else {
                bytes += 3;
            }
        }
        return bytes;
    }
    DataDescriptor input = TextInput(units, n);
    // This descriptor has no data to write to, so the conversion only adds up the length it would
    // need.
    DataDescriptor counting{};
    counting.charset = charset;
    if (charconv::ConvertText(&counting, &input) != kMimeOk)
        return -1;
    return counting.length;
}

// Set once per value by EncodeValue and shared by all its words.
struct WordForm {
    uint32_t charset;
    const char* name;
    uint32_t encoding;  // kEncodingBase64 or kEncodingQuotedPrintable
    uint32_t overhead;  // "=?" name "?B?" "?="
};

// Converts the piece, transfer-encodes it and writes it as one encoded word;
// stores the characters written.
int32_t WriteEncodedWord(DataStream* stream, const WordForm& form, const char16_t* units,
                         uint32_t n, uint32_t* written) {
    DataDescriptor input = TextInput(units, n);
    DataDescriptor counting{};
    counting.charset = form.charset;
    if (charconv::ConvertText(&counting, &input) != kMimeOk)
        return kMimeFailed;
    // Must come before the second conversion, which writes into an array of this size. Pieces from
    // WriteEncoded stay far below it: a line leaves at most 64 encoded characters, which is 48
    // bytes in base64.
    if (counting.length > kMaxWordBytes)
        return kMimeFailed;
    uint8_t converted[kMaxWordBytes + 1];
    DataDescriptor bytes{};
    bytes.kind = kDataMemory;
    bytes.charset = form.charset;
    bytes.capacity = sizeof converted;
    bytes.data = converted;
    if (charconv::ConvertText(&bytes, &input) != kMimeOk)
        return kMimeFailed;

    uint8_t encoded[kMaxWordEncoded];
    uint32_t encodedLength = 0;
    // A conversion that yields no bytes skips the transfer encoder, and the word is written with
    // empty text.
    if (bytes.length > 0) {
        DataDescriptor source{};
        source.kind = kDataMemory;
        source.tag = form.encoding;
        source.length = bytes.length;
        source.data = converted;
        DataDescriptor target{};
        target.kind = kDataMemory;
        target.capacity = sizeof encoded;
        target.data = encoded;
        if (EncodeTransfer(&target, &source) != kMimeOk)
            return kMimeFailed;
        // The caller's column advances by this real length, not by the bound from EncodedLength.
        encodedLength = target.length;
    }
    const size_t nameLength = std::strlen(form.name);
    const char* letter = form.encoding == kEncodingQuotedPrintable ? "?Q?" : "?B?";
    if (WriteAllBytes(stream, "=?", 2) != kMimeOk ||
        WriteAllBytes(stream, form.name, static_cast<uint32_t>(nameLength)) != kMimeOk ||
        WriteAllBytes(stream, letter, 3) != kMimeOk ||
        WriteAllBytes(stream, encoded, encodedLength) != kMimeOk ||
        WriteAllBytes(stream, "?=", 2) != kMimeOk) {
        return kMimeFailed;
    }
    *written = encodedLength + form.overhead;
    return kMimeOk;
}

// Each pass picks a piece, writes it and advances the column; the fold itself is written at the
// top of the next pass. The space a fold was chosen at isn't dropped: it follows the tab on the
// new line.
int32_t WritePlain(DataStream* stream, const char16_t* value, uint32_t n, uint32_t* column,
                   bool quote) {
    uint32_t pos = 0;
    while (pos < n) {
        if (*column >= kFoldColumn && FoldHeaderLine(stream, column) != kMimeOk)
            return kMimeFailed;
        const uint32_t rest = n - pos;
        uint32_t piece = rest;
        // The column is below 76 here, so the search starts at index 1 or later and the piece
        // can't be empty, which keeps the loop advancing. From column 10 it starts at index 66.
        if (*column + rest > kFoldColumn) {
            // Fold before the first space far enough on (RFC 5322 section
            // 2.2.3); without one the rest stays on this line.
            for (uint32_t i = kFoldColumn - *column; i < rest; ++i) {
                if (value[pos + i] == u' ') {
                    piece = i;
                    break;
                }
            }
        }
        // Each escaped character takes two columns: a"b is 3 units but 4 columns wide.
        uint32_t width = piece;
        if (quote) {
            for (uint32_t i = 0; i < piece; ++i) {
                if (value[pos + i] == u'"' || value[pos + i] == u'\\')
                    ++width;
            }
            if (WriteLowBytesEscaped(stream, value + pos, piece, '"') != kMimeOk)
                return kMimeFailed;
        } else if (WriteLowBytes(stream, value + pos, piece) != kMimeOk) {
            return kMimeFailed;
        }
        *column += width;
        pos += piece;
    }
    return kMimeOk;
}

// Each pass writes one word, or folds and tries again on the new line. With an overhead of 12 at
// column 1 the room is 59 and the formula gives 20 units. If each unit takes 3 bytes, those 60
// bytes would need 80 characters, so the piece shrinks to 14 units: 42 bytes, 56 characters.
int32_t WriteEncoded(DataStream* stream, const char16_t* value, uint32_t n, uint32_t* column,
                     const WordForm& form) {
    uint32_t pos = 0;
    while (pos < n) {
        if (*column >= kFoldColumn && FoldHeaderLine(stream, column) != kMimeOk)
            return kMimeFailed;
        const uint32_t rest = n - pos;
        const int32_t room =
            kWordEndColumn - static_cast<int32_t>(*column) - static_cast<int32_t>(form.overhead);
        // The whole rest when it fits; else as many whole characters as the
        // room holds once converted, and no more than the piece formula
        // allows.
        uint32_t piece = 0;
        if (room > 0 && FormulaUnits(room) >= 1) {
            // At two bytes per unit this is no less than the base64 length of the rest: 10 units
            // give 29, and their 20 bytes take 28 characters. It only picks the starting piece;
            // the loop still checks the converted length.
            const bool wholeRest = static_cast<int64_t>(room) >= (8 * int64_t{rest} + 8) / 3;
            piece = wholeRest ? rest : static_cast<uint32_t>(FormulaUnits(room));
            if (piece > rest)
                piece = rest;
            for (;;) {
                // Tested again after each shrink, because giving up one unit can leave the end of
                // the piece between the halves of a surrogate pair and so split a character over
                // two words.
                if (piece < rest && piece > 0 && IsHighSurrogate(value[pos + piece - 1]) &&
                    IsLowSurrogate(value[pos + piece])) {
                    --piece;
                    continue;
                }
                if (piece == 0)
                    break;
                const int64_t bytes = ConvertedLength(value + pos, piece, form.charset);
                if (bytes < 0)
                    return kMimeFailed;
                if (EncodedLength(static_cast<uint32_t>(bytes), form.encoding) <=
                    static_cast<uint32_t>(room)) {
                    break;
                }
                --piece;
            }
        }
        // A fold leaves the column at 1, so folding again from there would gain no room and the
        // loop would not end; the value fails instead.
        if (piece == 0) {
            // Too little room on this line: start the word on a folded one.
            if (*column <= 1)
                return kMimeFailed;
            if (FoldHeaderLine(stream, column) != kMimeOk)
                return kMimeFailed;
            continue;
        }
        uint32_t written = 0;
        if (WriteEncodedWord(stream, form, value + pos, piece, &written) != kMimeOk) {
            return kMimeFailed;
        }
        *column += written;
        pos += piece;
        // A word that didn't take the rest ends its line.
        if (pos < n && *column < kFoldColumn)
            *column = kFoldColumn;
    }
    return kMimeOk;
}

}  // namespace

int32_t WriteAllBytes(DataStream* stream, const void* bytes, uint32_t n) {
    if (n == 0)
        return kMimeOk;
    return StreamWrite(stream, bytes, n) == static_cast<int32_t>(n) ? kMimeOk : kMimeFailed;
}

int32_t PutBytes(DataStream* stream, const void* bytes, uint32_t n) {
    if (n == 0)
        return kMimeOk;
    const int32_t took = StreamWrite(stream, bytes, n);
    if (took < 0)
        return kMimeFailed;
    return static_cast<uint32_t>(took) == n ? kMimeOk : kMimeOutputShort;
}

// The tab counts as one column. When the write fails the column keeps its old value.
int32_t FoldHeaderLine(DataStream* stream, uint32_t* column) {
    if (WriteAllBytes(stream, "\r\n\t", 3) != kMimeOk)
        return kMimeFailed;
    *column = 1;
    return kMimeOk;
}

// Reads at most 65,535 units, so a text without a terminator is given up on; one of exactly 65,534
// units is still accepted.
int32_t HeaderTextLength(const char16_t* text) {
    if (text == nullptr)
        return -1;
    uint32_t n = 0;
    while (text[n] != 0) {
        if (++n > kMaxHeaderValueUnits)
            return -1;
    }
    return static_cast<int32_t>(n);
}

namespace {

enum class Form { kChosen, kWords };

// EncodeHeaderValue's body; kWords writes encoded words even for text the
// plain form could hold.
int32_t EncodeValue(DataStream* stream, uint32_t* columnOut, const char16_t* value,
                    uint32_t startColumn, bool quote, Form form) {
    uint32_t column = startColumn;
    // Set before the first return, so the caller gets a column even when nothing is written or the
    // call fails early.
    if (columnOut != nullptr)
        *columnOut = column;
    if (value == nullptr || value[0] == 0)
        return kMimeOk;
    if (stream == nullptr)
        return kMimeFailed;
    const int32_t length = HeaderTextLength(value);
    if (length < 0)
        return kMimeFailed;
    const uint32_t n = static_cast<uint32_t>(length);

    DataDescriptor text = TextInput(value, n);
    uint32_t charset = kCharsetUsAscii;
    if (DetectCharset(&charset, &text, DefaultCharset()) != kMimeOk)
        return kMimeFailed;
    bool plain = charset == kCharsetUsAscii;
    if (plain) {
        // A line break can't stand in a plain value: it would end the field.
        for (uint32_t i = 0; i < n && plain; ++i)
            plain = value[i] != u'\r' && value[i] != u'\n';
        // Text with a line break and text forced into words both end up here as not plain, and
        // both take DefaultCharset() in place of the detected US-ASCII.
        plain = plain && form == Form::kChosen;
        if (!plain)
            charset = DefaultCharset();
    }

    int32_t rc;
    if (plain) {
        rc = WritePlain(stream, value, n, &column, quote);
    } else {
        const CharsetRow& row = kCharsetTable[CharsetRowOf(charset)];
        // The row must carry the id asked for and a name, or the word would be labelled with the
        // wrong charset. Nothing has been written yet at this point.
        if (row.id != charset || row.name[0] == '\0')
            return kMimeFailed;
        WordForm form;
        form.charset = charset;
        form.name = row.name;
        form.encoding =
            row.encoding == kEncodingQuotedPrintable ? kEncodingQuotedPrintable : kEncodingBase64;
        // The 7 fixed characters are "=?", "?B?" or "?Q?", and "?=".
        form.overhead = static_cast<uint32_t>(std::strlen(row.name)) + 7;
        rc = WriteEncoded(stream, value, n, &column, form);
    }
    if (columnOut != nullptr)
        *columnOut = column;
    return rc;
}

}  // namespace

int32_t EncodeHeaderValue(DataStream* stream, uint32_t* columnOut, const char16_t* value,
                          uint32_t startColumn, bool quote) {
    return EncodeValue(stream, columnOut, value, startColumn, quote, Form::kChosen);
}

int32_t EncodeHeaderWords(DataStream* stream, uint32_t* columnOut, const char16_t* value,
                          uint32_t startColumn) {
    return EncodeValue(stream, columnOut, value, startColumn, false, Form::kWords);
}

}  // namespace mime
