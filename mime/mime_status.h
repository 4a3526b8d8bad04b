// Result codes shared by the data streams, the transfer codecs and the MIME
// reader and writer. Success is 1 unless an operation says otherwise; the
// operations that return counts return them as non-negative values.
#pragma once

#include <cstdint>

namespace mime {

enum MimeStatus : int32_t {
    kMimeOk = 1,
    kMimeFailed = -1,  // a file could not be opened or read, a step failed, unexpected data
    kMimeUnsupportedEncoding = -2,  // the dispatcher has no codec for the transfer encoding
    kMimeOutputShort = -3,          // the output took fewer bytes than were to be copied
    kMimeNoResultPointer = -5,      // a result pointer is missing
    kMimeNoOutputRoom = -6,         // a memory output without capacity or without block
    kMimeBadArgument = -7,          // an argument is out of range or the data is malformed
    kMimeEmptyInput = -8,           // the input is empty
    kMimeNoInput = -9,              // the input descriptor is missing
    kMimeNoOutput = -10,            // the output descriptor is missing
    kMimeNotMultipart = -11,        // not a multipart body, or no delimiter line found
    kMimeFieldNotFound = -12,       // header field or parameter not found
    kMimeNoAddress = -13,           // no address at that index
    kMimeUnknownMediaType = -14,    // unknown media type
    kMimeUnknownEncoding =
        -15,  // unknown transfer encoding or charset, or a multipart where a leaf is required
    kMimeUndecodableBody = -17,     // the body could not be decoded
    kMimeNoClosingDelimiter = -18,  // the multipart body has no closing delimiter
    kMimeDefaultContentType = -19,  // no Content-Type: text/plain was assumed
    kMimeNoDisplayName = -20,       // the address has no display name
    kMimeUnconvertible = -21,       // a character can't be converted
    kMimeOutputFull = -22,          // the output is full; what fit was written
    kMimeNoMemory = -100,           // no memory
};

// A short name of the code for messages ("truncated multipart" for -18);
// "unknown code" for any other value.
const char* MimeStatusName(int32_t code);

}  // namespace mime
