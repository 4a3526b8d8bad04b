/*
 * Turns a result code into a short English phrase through a single switch, which returns string
 * literals that stay valid for the whole run and are not for the caller to free.
 */
#include "mime/mime_status.h"

namespace mime {

const char* MimeStatusName(int32_t code) {
    // The parameter is a plain int32_t, so a compiler can't point out an enumerator without a
    // case: a code added to MimeStatus needs its line here too.
    switch (code) {
        case kMimeOk:
            return "ok";
        case kMimeFailed:
            return "failed";
        case kMimeUnsupportedEncoding:
            return "unsupported transfer encoding";
        case kMimeOutputShort:
            return "output too short";
        case kMimeNoResultPointer:
            return "no result pointer";
        case kMimeNoOutputRoom:
            return "no room in the output";
        case kMimeBadArgument:
            return "bad argument or malformed data";
        case kMimeEmptyInput:
            return "empty input";
        case kMimeNoInput:
            return "no input";
        case kMimeNoOutput:
            return "no output";
        case kMimeNotMultipart:
            return "not multipart";
        case kMimeFieldNotFound:
            return "field not found";
        case kMimeNoAddress:
            return "no such address";
        case kMimeUnknownMediaType:
            return "unknown media type";
        case kMimeUnknownEncoding:
            return "unknown encoding or charset";
        case kMimeUndecodableBody:
            return "body not decodable";
        case kMimeNoClosingDelimiter:
            return "truncated multipart";
        case kMimeDefaultContentType:
            return "no Content-Type";
        case kMimeNoDisplayName:
            return "no display name";
        case kMimeUnconvertible:
            return "character not convertible";
        case kMimeOutputFull:
            return "output full";
        case kMimeNoMemory:
            return "out of memory";
        // Counts land here as well: a copy result of 0 or 512 gives this phrase, while a count of
        // 1 reads as "ok", so pass status results only.
        default:
            return "unknown code";
    }
}

}  // namespace mime
