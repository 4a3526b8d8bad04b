/*
 * Builds one address-list header field, folding its lines as it goes. The arguments are checked in
 * full before the stream is opened, so a refused one leaves the output untouched. A running column
 * is then handed from the separators through the name encoders to the addresses, and each fold
 * decision rests on it, so whatever is written must also be added to it. The closing NUL goes out
 * last and is taken off the reported length.
 */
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

// A CR or LF inside an address would end the header line early and turn the rest into a line of
// its own.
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
    // The tab that marks a continuation line already fills one column. After a failed write the
    // column is left as it was.
    if (rc == kMimeOk)
        *column = 1;
    return rc;
}

bool IsPrintableAsciiRun(const char16_t* name) {
    uint32_t run = 0;
    // The run must reach the terminator: a name that starts out plain and changes later isn't
    // quoted.
    return ClassifyTextRun(&run, name, 0) == 0 && name[run] == 0;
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
            // The fold comes before the separator, so a continuation line can begin with the
            // comma.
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
            const bool quoted = IsPrintableAsciiRun(name);
            if (quoted) {
                if ((rc = PutBytes(stream, "\"", 1)) != kMimeOk)
                    return rc;
                ++column;
            }
            // Both encoders receive the column by pointer, and the checks below continue from
            // where they leave it.
            rc = quoted ? EncodeHeaderValue(stream, &column, name, column, true)
                        : EncodeHeaderWords(stream, &column, name, column);
            if (rc != kMimeOk)
                return kMimeFailed;
            if (quoted) {
                if ((rc = PutBytes(stream, "\"", 1)) != kMimeOk)
                    return rc;
                ++column;
            }
            // Writes the space if it and two more columns fit. Otherwise any non-empty address,
            // being at least 3 wide with its brackets, is sure to trigger the fold below, whose
            // tab then separates it from the name.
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
    // Writes the empty literal's own NUL as the closing byte.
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
    // The NUL is the last byte written, so it is subtracted on success alone; after a failure the
    // length is what the stream had taken.
    int32_t rc = WriteList(&stream, names, addresses, count, fieldName);
    // The length excludes the closing NUL.
    output->length = rc == kMimeOk ? stream.written - 1 : stream.written;
    // The stream is closed after a failed list too, but a close error doesn't replace the earlier
    // status.
    if (StreamClose(&stream) != kMimeOk && rc == kMimeOk)
        rc = kMimeFailed;
    return rc;
}

}  // namespace mime
