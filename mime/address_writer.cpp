#include "mime/address_writer.h"

#include <cstring>

#include "mime/data_stream.h"
#include "mime/header_encoder.h"
#include "mime/header_text.h"
#include "mime/header_writer.h"
#include "mime/mime_status.h"

namespace mime {
namespace {

constexpr size_t kMaxAddress = 65534;

bool IsSafeAddress(const char* address) {
    if (address == nullptr)
        return false;
    size_t n = 0;
    for (; address[n] != '\0'; ++n) {
        if (n >= kMaxAddress || address[n] == '\r' || address[n] == '\n')
            return false;
    }
    return true;
}

int32_t Fold(DataStream* stream, uint32_t* column) {
    const int32_t rc = PutBytes(stream, "\r\n\t", 3);
    if (rc == kMimeOk)
        *column = 1;
    return rc;
}

bool IsPrintableAsciiRun(const char16_t* name) {
    uint32_t run = 0;
    return ClassifyTextRun(&run, name, 0) == 0 && name[run] == 0;
}

// A quoted name longer than this goes out as encoded words instead, which
// fold between words, so no line comes near RFC 5322's 998 characters.
constexpr uint32_t kMaxQuotedName = 900;

// Bytes of the quoted-string of a printable ASCII name, quotes included.
uint32_t QuotedWidth(const char16_t* name) {
    uint32_t width = 2;
    for (const char16_t* p = name; *p != 0 && width <= kMaxQuotedName + 1; ++p)
        width += (*p == u'"' || *p == u'\\') ? 2 : 1;
    return width;
}

// RFC 5322 section 3.2.4: a fold inside a quoted-string stays part of the
// name once unfolded, so the quoted-string is written whole on one line,
// folding before its opening quote when it doesn't fit where it starts.
int32_t WriteQuotedName(DataStream* stream, uint32_t* column, const char16_t* name,
                        uint32_t width) {
    int32_t rc;
    if (*column > 1 && *column + width > kFoldColumn && (rc = Fold(stream, column)) != kMimeOk)
        return rc;
    char buffer[2 * kMaxQuotedName + 2];
    uint32_t n = 0;
    buffer[n++] = '"';
    for (const char16_t* p = name; *p != 0; ++p) {
        if (*p == u'"' || *p == u'\\')
            buffer[n++] = '\\';
        buffer[n++] = static_cast<char>(*p);
    }
    buffer[n++] = '"';
    if ((rc = PutBytes(stream, buffer, n)) != kMimeOk)
        return rc;
    *column += n;
    return kMimeOk;
}

int32_t WriteList(DataStream* stream, const char16_t* const* names, const char* const* addresses,
                  uint32_t count, const char* fieldName) {
    uint32_t column = 0;
    int32_t rc;
    if (fieldName != nullptr) {
        const uint32_t n = static_cast<uint32_t>(std::strlen(fieldName));
        if ((rc = PutBytes(stream, fieldName, n)) != kMimeOk)
            return rc;
        if ((rc = PutBytes(stream, ": ", 2)) != kMimeOk)
            return rc;
        column = n + 2;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) {
            if (column + 2 > kFoldColumn && (rc = Fold(stream, &column)) != kMimeOk)
                return rc;
            if ((rc = PutBytes(stream, ", ", 2)) != kMimeOk)
                return rc;
            column += 2;
        }
        const char16_t* name = names == nullptr ? nullptr : names[i];
        if (name != nullptr) {
            // RFC 5322 section 3.2.4: a quoted-string holds printable ASCII with
            // its quotes and backslashes escaped. Any other name (a control
            // character, a tab, a character above 126) goes out as encoded
            // words, where no comma, quote or angle bracket of it can become
            // address syntax (RFC 2047 section 5).
            const uint32_t quotedWidth = IsPrintableAsciiRun(name) ? QuotedWidth(name) : 0;
            if (quotedWidth != 0 && quotedWidth <= kMaxQuotedName) {
                if ((rc = WriteQuotedName(stream, &column, name, quotedWidth)) != kMimeOk)
                    return rc;
            } else if (EncodeHeaderWords(stream, &column, name, column) != kMimeOk) {
                return kMimeFailed;
            }
            if (column + 3 < kFoldColumn + 1) {
                if ((rc = PutBytes(stream, " ", 1)) != kMimeOk)
                    return rc;
                ++column;
            }
        }
        const uint32_t length = static_cast<uint32_t>(std::strlen(addresses[i]));
        const uint32_t width = length + (name != nullptr ? 2 : 0);
        if (column + width > kFoldColumn && (rc = Fold(stream, &column)) != kMimeOk)
            return rc;
        if (name != nullptr && (rc = PutBytes(stream, "<", 1)) != kMimeOk)
            return rc;
        if ((rc = PutBytes(stream, addresses[i], length)) != kMimeOk)
            return kMimeOutputShort;
        if (name != nullptr && (rc = PutBytes(stream, ">", 1)) != kMimeOk)
            return kMimeOutputShort;
        column += width;
    }
    return PutBytes(stream, "", 1);
}

}  // namespace

int32_t WriteAddressListHeader(DataDescriptor* output, const char16_t* const* names,
                               const char* const* addresses, uint32_t count,
                               const char* fieldName) {
    if (output == nullptr)
        return kMimeNoOutput;
    if (count == 0 || addresses == nullptr)
        return kMimeBadArgument;
    if (fieldName != nullptr && !IsSafeHeaderName(fieldName))
        return kMimeBadArgument;
    for (uint32_t i = 0; i < count; ++i) {
        if (!IsSafeAddress(addresses[i]))
            return kMimeBadArgument;
    }
    DataStream stream;
    if (StreamOpen(&stream, output, nullptr) != kMimeOk)
        return kMimeFailed;
    int32_t rc = WriteList(&stream, names, addresses, count, fieldName);
    // The length excludes the closing NUL.
    output->length = rc == kMimeOk ? stream.written - 1 : stream.written;
    if (StreamClose(&stream) != kMimeOk && rc == kMimeOk)
        rc = kMimeFailed;
    return rc;
}

}  // namespace mime
