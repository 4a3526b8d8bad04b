// The numbers the MIME reader and writer use for charsets, media types and
// transfer encodings, the constant tables that tie them to their MIME names,
// and the process-wide charset the writer encodes text in.
#pragma once

#include <cstdint>

namespace mime {

// CharsetId: 1 is the system's 16-bit text; the conversion front end says what
// every other id stands for. Ids run from 1 to kCharsetCount.
enum CharsetId : uint32_t {
    kCharsetUtf16 = 1,
    kCharsetUtf8 = 2,
    kCharsetUsAscii = 11,
};
inline constexpr uint32_t kCharsetCount = 35;

// MediaType: bit 0x2000 marks a multipart type; 0x1001 to 0x1007 are leaf types.
enum MediaType : uint32_t {
    kMediaTextPlain = 0x1001,
    kMediaTextHtml = 0x1002,
    kMediaImageJpeg = 0x1003,
    kMediaImageGif = 0x1004,
    kMediaImagePng = 0x1005,
    kMediaImageBmp = 0x1006,
    kMediaOctetStream = 0x1007,
    kMediaMultipartMixed = 0x2001,
    kMediaMultipartAlternative = 0x2002,
    kMediaMultipartRelated = 0x2006,
    kMediaMultipartOther = 0x2007,
};
inline constexpr uint32_t kMediaMultipartBit = 0x2000;

// TransferEncoding. Ids 8 and 9 have decoders but no names.
enum TransferEncoding : uint32_t {
    kEncoding7bit = 0,
    kEncoding8bit = 1,
    kEncodingBinary = 2,
    kEncodingBase64 = 3,
    kEncodingQuotedPrintable = 6,
    kEncodingUuencode = 8,
    kEncodingPercent = 9,
};

struct CharsetRow {
    const char* name;        // empty when the id has no MIME name
    const char16_t* name16;  // null when the id can't be written
    uint32_t encoding;       // default TransferEncoding
    uint32_t id;
};

struct MediaTypeRow {
    const char* name;
    const char16_t* name16;  // with a trailing semicolon, or null
    uint32_t id;
};

struct TransferEncodingRow {
    const char* name;
    const char16_t* name16;  // or null
    uint32_t id;
};

// Row k-1 holds id k. Searched in this order.
extern const CharsetRow kCharsetTable[kCharsetCount];
inline constexpr uint32_t kMediaTypeCount = 14;
extern const MediaTypeRow kMediaTypeTable[kMediaTypeCount];
// Rows 0 to 3 hold ids 0 to 3, so a lookup of those ids may index directly.
inline constexpr uint32_t kTransferEncodingCount = 5;
extern const TransferEncodingRow kTransferEncodingTable[kTransferEncodingCount];

// Compares the first n bytes of the name (n = 0: its length, at most 65,534
// bytes looked at) with each row's name in table order, as strncasecmp does
// (ASCII case ignored, the comparison ends where both names end); an empty row
// name never matches. So any leading part of a name matches ("utf" finds
// UTF-8). 1 with the id stored, -1 for no match, -7 for a null pointer or n
// outside 1 to 64.
[[nodiscard]] int32_t CharsetIdFromName(uint32_t* id, const char* name, uint32_t n);
// Index of the first row holding the id, 0 when none.
uint32_t CharsetRowOf(uint32_t id);

// The writer charset: UTF-8 from start. Id 0 resets it to UTF-8 (1); another
// id is taken only when its row is not row 0 and has a 16-bit name, else -1
// with the charset unchanged. Read and written without a lock: callers reach
// the MIME layer one request at a time.
[[nodiscard]] int32_t SetDefaultCharset(uint32_t id);
// Null sets UTF-8; otherwise the name is looked up (-1 when unknown) and its id
// handed to SetDefaultCharset.
[[nodiscard]] int32_t SetDefaultCharsetByName(const char* name);
uint32_t DefaultCharset();

// The 16-bit name, with its trailing semicolon, of the first row holding the
// id that has one; null when there is none.
const char16_t* MediaTypeName(uint32_t id);
// The 16-bit name of a transfer encoding, or null (8bit, binary, 8, 9, unknown).
const char16_t* TransferEncodingName(uint32_t id);

}  // namespace mime
