/*
 * Runs one transfer encoding or decoding between two data descriptors. Dispatch turns away null
 * descriptors and unhandled ids before a stream exists, then opens a DataStream on the stack, lets
 * Run pick the codec and copies the stream's written count into the output length. A codec's own
 * failure outranks a later flush or close failure, which shows only when everything before it
 * succeeded.
 */
#include "mime/transfer_codec.h"

#include "mime/base64.h"
#include "mime/data_stream.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/quoted_printable.h"
#include "mime/uudecode.h"

namespace mime {
namespace {

enum class Direction { kEncode, kDecode };

// Run relies on this check: its decode switch sends an id it doesn't name to DecodePercent, and
// its encode branch takes any id but base64 as quoted-printable. An id added here without a case
// there would run the wrong codec.
bool Handles(Direction direction, uint32_t id) {
    if (direction == Direction::kEncode) {
        return id == kEncoding7bit || id == kEncodingBase64 || id == kEncodingQuotedPrintable;
    }
    switch (id) {
        case kEncoding7bit:
        case kEncoding8bit:
        case kEncodingBinary:
        case kEncodingBase64:
        case kEncodingQuotedPrintable:
        case kEncodingUuencode:
        case kEncodingPercent:
            return true;
        default:
            return false;
    }
}

bool IsPlainCopy(uint32_t id) {
    return id == kEncoding7bit || id == kEncoding8bit || id == kEncodingBinary;
}

int32_t PlainCopy(DataStream* s) {
    uint32_t length = s->inLength;
    int32_t copied = StreamCopy(s, length);
    if (copied < 0)
        return kMimeFailed;
    // A short copy is told apart from a failed one: with inLength 100, 60 bytes copied give
    // kMimeOutputShort, a negative result kMimeFailed.
    return static_cast<uint32_t>(copied) < length ? kMimeOutputShort : kMimeOk;
}

int32_t Run(Direction direction, DataStream* s, uint32_t id) {
    if (IsPlainCopy(id))
        return PlainCopy(s);
    // Both file sides are buffered; sides that are not files refuse, which is fine.
    (void)StreamBeginWriteBuffer(s);
    (void)StreamBeginReadBuffer(s);
    int32_t rc;
    if (direction == Direction::kEncode) {
        rc = id == kEncodingBase64 ? EncodeBase64NoBreaks(nullptr, s, s->inLength)
                                   : EncodeQuotedPrintable(nullptr, s);
    } else {
        switch (id) {
            case kEncodingBase64:
                rc = DecodeBase64(nullptr, s, s->inLength);
                break;
            case kEncodingQuotedPrintable:
                rc = DecodeQuotedPrintableBody(nullptr, s);
                break;
            case kEncodingUuencode:
                rc = DecodeUuencode(nullptr, s, s->inLength);
                break;
            default:
                rc = DecodePercent(nullptr, s);
                break;
        }
    }
    // The last bytes reach the file only with this flush; its failure is the
    // operation's failure.
    if (s->outBuffered && StreamEndWriteBuffer(s) != kMimeOk && rc == kMimeOk)
        rc = kMimeFailed;
    return rc;
}

int32_t Dispatch(Direction direction, DataDescriptor* output, const DataDescriptor* input) {
    if (input == nullptr)
        return kMimeNoInput;
    if (output == nullptr)
        return kMimeNoOutput;
    if (!Handles(direction, input->tag)) {
        output->length = 0;
        return kMimeUnsupportedEncoding;
    }
    DataStream stream;
    if (StreamOpen(&stream, output, input) != kMimeOk) {
        output->length = 0;
        return kMimeFailed;
    }
    int32_t rc = Run(direction, &stream, input->tag);
    // Run has already flushed the write buffer here, and the count is taken whatever rc says, so a
    // failed codec still reports its partial output.
    output->length = stream.written;
    if (StreamClose(&stream) != kMimeOk && rc == kMimeOk)
        rc = kMimeFailed;
    return rc;
}

}  // namespace

int32_t EncodeTransfer(DataDescriptor* output, const DataDescriptor* input) {
    return Dispatch(Direction::kEncode, output, input);
}

int32_t DecodeTransfer(DataDescriptor* output, const DataDescriptor* input) {
    return Dispatch(Direction::kDecode, output, input);
}

}  // namespace mime
