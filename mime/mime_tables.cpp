/*
 * Ties the numeric ids of charsets, media types and transfer encodings to their MIME names through
 * three constant tables and linear searches over them. Charset names are turned into ids; the
 * other lookups go from an id to a row or a name. The one piece of state that changes is the
 * writer charset: the setters store only UTF-8 or an id whose row has a 16-bit name, so a writer
 * can use that name without a test.
 */
#include "mime/mime_tables.h"

#include "mime/mime_status.h"

namespace mime {
namespace {

// A row for an id without names: the empty name keeps it out of CharsetIdFromName, and the null
// 16-bit name makes SetDefaultCharset refuse it.
constexpr CharsetRow Row(uint32_t id) {
    return CharsetRow{"", nullptr, kEncodingBase64, id};
}

constinit uint32_t g_writerCharset = kCharsetUtf8;

char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

}  // namespace

// Order decides prefix matches: "u" finds UTF-8 because its row comes before US-ASCII, while "us"
// passes it by and gives 11. US-ASCII can be looked up but not set as the writer charset, having
// no 16-bit name.
constinit const CharsetRow kCharsetTable[kCharsetCount] = {
    Row(1),
    {"UTF-8", u"UTF-8", kEncodingBase64, 2},
    Row(3),
    Row(4),
    Row(5),
    Row(6),
    {"", nullptr, kEncoding7bit, 7},
    Row(8),
    Row(9),
    Row(10),
    {"US-ASCII", nullptr, kEncoding7bit, 11},
    Row(12),
    Row(13),
    Row(14),
    Row(15),
    Row(16),
    Row(17),
    Row(18),
    Row(19),
    Row(20),
    Row(21),
    Row(22),
    Row(23),
    Row(24),
    Row(25),
    Row(26),
    Row(27),
    Row(28),
    Row(29),
    Row(30),
    Row(31),
    Row(32),
    Row(33),
    Row(34),
    Row(35),
};

// Rows may share an id, as the two JPEG names do. The semicolon that ends the 16-bit names lets a
// parameter follow directly.
constinit const MediaTypeRow kMediaTypeTable[kMediaTypeCount] = {
    {"text/plain", u"text/plain;", kMediaTextPlain},
    {"text/html", u"text/html;", kMediaTextHtml},
    {"image/jpeg", u"image/jpeg;", kMediaImageJpeg},
    {"image/pjpeg", nullptr, kMediaImageJpeg},
    {"image/gif", u"image/gif;", kMediaImageGif},
    {"image/png", u"image/png;", kMediaImagePng},
    {"image/bmp", nullptr, kMediaImageBmp},
    {"application/octet-stream", u"application/octet-stream;", kMediaOctetStream},
    {"multipart/mixed", u"multipart/mixed;", kMediaMultipartMixed},
    {"multipart/alternative", u"multipart/alternative;", kMediaMultipartAlternative},
    {"multipart/parallel", nullptr, kMediaMultipartOther},
    {"multipart/digest", nullptr, kMediaMultipartOther},
    {"multipart/report", nullptr, kMediaMultipartOther},
    {"multipart/related", u"multipart/related;", kMediaMultipartRelated},
};

constinit const TransferEncodingRow kTransferEncodingTable[kTransferEncodingCount] = {
    {"7bit", u"7bit", kEncoding7bit},
    {"8bit", nullptr, kEncoding8bit},
    {"binary", nullptr, kEncodingBinary},
    {"base64", u"base64", kEncodingBase64},
    {"quoted-printable", u"quoted-printable", kEncodingQuotedPrintable},
};

int32_t CharsetIdFromName(uint32_t* id, const char* name, uint32_t n) {
    if (id == nullptr || name == nullptr)
        return kMimeBadArgument;
    if (n == 0) {
        while (n < 65534 && name[n] != '\0')
            ++n;
    }
    if (n < 1 || n > 64)
        return kMimeBadArgument;
    for (const CharsetRow& row : kCharsetTable) {
        if (row.name[0] == '\0')
            continue;
        // strncasecmp over n bytes: a NUL ends the comparison once both names end.
        bool match = true;
        // A longer name fails at the row's NUL, so the row isn't read past its end: for "utf-8x"
        // byte 5 compares 'x' with NUL.
        for (uint32_t i = 0; i < n; ++i) {
            char a = name[i];
            char b = row.name[i];
            if (Fold(a) != Fold(b)) {
                match = false;
                break;
            }
            if (a == '\0')
                break;
        }
        if (match) {
            *id = row.id;
            return kMimeOk;
        }
    }
    return kMimeFailed;
}

uint32_t CharsetRowOf(uint32_t id) {
    for (uint32_t i = 0; i < kCharsetCount; ++i) {
        if (kCharsetTable[i].id == id)
            return i;
    }
    // 0 is also the row of id 1, so the result alone doesn't tell that id from an unknown one.
    return 0;
}

int32_t SetDefaultCharset(uint32_t id) {
    if (id == 0) {
        g_writerCharset = kCharsetUtf8;
        return kMimeOk;
    }
    uint32_t row = CharsetRowOf(id);
    if (row == 0 || kCharsetTable[row].name16 == nullptr)
        return kMimeFailed;
    g_writerCharset = id;
    return kMimeOk;
}

int32_t SetDefaultCharsetByName(const char* name) {
    if (name == nullptr)
        return SetDefaultCharset(0);
    uint32_t id = 0;
    if (CharsetIdFromName(&id, name, 0) != kMimeOk)
        return kMimeFailed;
    return SetDefaultCharset(id);
}

uint32_t DefaultCharset() {
    return g_writerCharset;
}

const char16_t* MediaTypeName(uint32_t id) {
    for (const MediaTypeRow& row : kMediaTypeTable) {
        if (row.id == id && row.name16 != nullptr)
            return row.name16;
    }
    return nullptr;
}

const char16_t* TransferEncodingName(uint32_t id) {
    for (const TransferEncodingRow& row : kTransferEncodingTable) {
        if (row.id == id)
            return row.name16;
    }
    return nullptr;
}

}  // namespace mime
