/*
 * Composes a MIME message on one output stream, and recomposes a message with one part exchanged.
 * ComposeMultipart opens the stream on the header section, and ComposeBody copies that section
 * first, because copying a part repoints the stream's input. The header's Content-Type and the
 * number of parts then choose between an empty text, one part straight after the header, and a
 * multipart body with delimiter lines. ReplacePart cuts an existing message into descriptors,
 * exchanges one and hands them to ComposeMultipart, so both ways share one layout.
 */
#include "mime/multipart_writer.h"

#include <cstring>

#include "mime/boundary.h"
#include "mime/data_stream.h"
#include "mime/header_encoder.h"
#include "mime/header_reader.h"
#include "mime/header_writer.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/part_reader.h"
#include "mime/part_writer.h"

namespace mime {
namespace {

int32_t Put(DataStream* stream, const char* text, uint32_t n) {
    return PutBytes(stream, text, n);
}

int32_t Put(DataStream* stream, const char* text) {
    return Put(stream, text, static_cast<uint32_t>(std::strlen(text)));
}

// Copies the whole of the stream's new input to the output.
int32_t CopyWhole(DataStream* stream, const DataDescriptor* part) {
    const int32_t openRc = StreamReopenInput(stream, part);
    if (openRc == kMimeEmptyInput)
        return kMimeOk;
    if (openRc != kMimeOk)
        return openRc;
    const uint32_t n = stream->inLength;
    const int32_t copied = StreamCopy(stream, n);
    // Tested before the cast below, which would turn -1 into 4,294,967,295 copied bytes.
    if (copied < 0)
        return kMimeFailed;
    return static_cast<uint32_t>(copied) == n ? kMimeOk : kMimeOutputShort;
}

bool IsWrittenPart(const DataDescriptor& part) {
    return (part.tag & kPartSourceBit) != 0 || SourcePartMediaType(part.tag) != 0;
}

int32_t WriteEmptyText(DataStream* stream) {
    // The media name ends in a semicolon and the parameter name starts with a space, which gives
    // "text/plain; charset=...". Of the two CR LF written last, the first ends that line and the
    // second is the empty line before the body.
    int32_t rc = WriteHeaderField(stream, "Content-Type", MediaTypeName(kMediaTextPlain));
    if (rc == kMimeOk) {
        rc = WriteParamValue(stream, " charset",
                             kCharsetTable[CharsetRowOf(DefaultCharset())].name16);
    }
    if (rc != kMimeOk)
        return kMimeFailed;
    return Put(stream, "\r\n\r\n");
}

int32_t WriteMultipartBody(DataStream* stream, const DataDescriptor* header,
                           const DataDescriptor* parts, uint32_t count, bool headerIsMultipart) {
    // GetBoundary writes "--" and the boundary; the composer's own boundary
    // is the process-wide one MakeBoundary fills.
    char found[kBoundaryBufferSize];
    const char* boundary = nullptr;
    if (headerIsMultipart && GetBoundary(found, nullptr, header) == kMimeOk)
        boundary = found + 2;
    int32_t rc;
    if (boundary == nullptr) {
        if (MakeBoundary(nullptr) != kMimeOk)
            return kMimeFailed;
        boundary = CurrentBoundary();
        if (WriteHeaderField(stream, "Content-Type", MediaTypeName(kMediaMultipartMixed)) !=
            kMimeOk) {
            return kMimeFailed;
        }
        if ((rc = Put(stream, " boundary=\"")) != kMimeOk ||
            (rc = Put(stream, boundary)) != kMimeOk || (rc = Put(stream, "\"")) != kMimeOk) {
            return rc;
        }
    }
    // After a Content-Type line written here, the first CR LF ends it and the second makes the
    // empty line. A header with its own boundary already ends in CR LF, so there the first is the
    // empty line and the second a blank line before the parts. Either way the first delimiter
    // starts a line.
    if ((rc = Put(stream, "\r\n\r\n")) != kMimeOk)
        return rc;
    for (uint32_t i = 0; i < count; ++i) {
        const DataDescriptor& part = parts[i];
        // RFC 2046 section 5.1.1: each part follows its delimiter line.
        if ((rc = Put(stream, "--")) != kMimeOk || (rc = Put(stream, boundary)) != kMimeOk ||
            (rc = Put(stream, "\r\n")) != kMimeOk) {
            return rc;
        }
        // rc is 1 here, so a part that neither branch takes is left empty without an error. A
        // copied part brings its own header lines and empty line.
        if (part.kind != kDataNone) {
            if (part.tag == kTagBodyPart) {
                rc = CopyWhole(stream, &part);
            } else if (IsWrittenPart(part)) {
                rc = WritePart(stream, &part, false);
            }
            if (rc != kMimeOk)
                return rc;
        }
        if ((rc = Put(stream, "\r\n")) != kMimeOk)
            return rc;
    }
    if ((rc = Put(stream, "--")) != kMimeOk || (rc = Put(stream, boundary)) != kMimeOk)
        return rc;
    return Put(stream, "--\r\n");
}

int32_t ComposeBody(DataStream* stream, const DataDescriptor* header, const DataDescriptor* parts,
                    uint32_t count) {
    const uint32_t headerLength = stream->inLength;
    if (headerLength > 0) {
        const int32_t copied = StreamCopy(stream, headerLength);
        if (copied < 0)
            return kMimeFailed;
        if (static_cast<uint32_t>(copied) != headerLength)
            return kMimeOutputShort;
    }

    // Only a Content-Type the caller wrote counts: without one the reader
    // reports text/plain with -19, and the composer is free to choose.
    uint32_t media = 0;
    const int32_t mediaRc = GetMediaType(&media, header);
    bool namesType = true;
    bool multipart = false;
    if (mediaRc == kMimeOk) {
        multipart = (media & kMediaMultipartBit) != 0;
    } else if (mediaRc == kMimeDefaultContentType) {
        namesType = false;
    } else if (mediaRc != kMimeUnknownMediaType) {
        return kMimeFailed;
    }
    // An unknown type counts as named and not multipart, so it takes one part but not two; without
    // a Content-Type, two parts become multipart/mixed.
    if (namesType && !multipart && count >= 2)
        return kMimeFailed;

    if (count == 0)
        return WriteEmptyText(stream);
    if (count == 1 && !multipart) {
        const DataDescriptor& part = parts[0];
        if (part.tag == kTagBodyPart) {
            // The header comes without its empty line and an empty part brings none, so this CR LF
            // supplies it.
            if (part.kind == kDataNone || GetDataSize(&part) == 0)
                return Put(stream, "\r\n");
            return CopyWhole(stream, &part);
        }
        return WritePart(stream, &part, false);
    }
    return WriteMultipartBody(stream, header, parts, count, multipart);
}

}  // namespace

int32_t ComposeMultipart(DataDescriptor* output, const DataDescriptor* header,
                         const DataDescriptor* parts, uint32_t count) {
    if (output == nullptr)
        return kMimeNoOutput;
    if (header == nullptr)
        return kMimeNoInput;
    if (header->tag != kTagHeaderSection)
        return kMimeBadArgument;
    if (count > 0 && parts == nullptr)
        return kMimeNoInput;
    DataStream stream;
    int32_t rc = StreamOpen(&stream, output, header);
    // An empty header section is allowed; the stream is then opened with the output alone.
    if (rc == kMimeEmptyInput) {
        rc = StreamOpen(&stream, output, nullptr);
    }
    if (rc != kMimeOk)
        return rc;
    rc = ComposeBody(&stream, header, parts, count);
    // The header writers report a short write as a failure; a memory output
    // that is full took fewer bytes.
    if (rc == kMimeFailed && output->kind == kDataMemory && stream.written >= output->capacity) {
        rc = kMimeOutputShort;
    }
    output->length = stream.written;
    output->tag = kTagMessage;
    // StreamClose stands first in the condition so that it runs after a failure too; its own error
    // counts only when nothing failed before.
    if (StreamClose(&stream) != kMimeOk && rc == kMimeOk)
        rc = kMimeFailed;
    return rc;
}

int32_t ReplacePart(DataDescriptor* output, const DataDescriptor* message,
                    const DataDescriptor* part, uint32_t index) {
    if (output == nullptr)
        return kMimeNoOutput;
    if (message == nullptr || part == nullptr)
        return kMimeNoInput;

    // The reader's section ends with the empty line; the composer's header
    // has none.
    DataDescriptor header = *message;
    if (SplitHeaderSection(&header, message) != kMimeOk)
        return kMimeFailed;
    if (message->tag != kTagHeaderSection && message->tag != kTagPartHeader && header.length >= 2) {
        header.length -= 2;
    }
    header.tag = kTagHeaderSection;

    DataDescriptor list[kMaxReplaceParts + 1] = {};
    uint32_t count = 0;
    const int32_t listRc = ListParts(list, kMaxReplaceParts + 1, &count, message);
    // A truncated message is accepted: its last part runs to the end of the data, and the new
    // message gets a closing delimiter.
    if (listRc != kMimeOk && listRc != kMimeNoClosingDelimiter)
        return kMimeFailed;
    // ListParts counts parts beyond the list's capacity too, so a message with 12 parts gives 12
    // and is refused instead of losing some.
    if (count > kMaxReplaceParts || index >= count)
        return kMimeFailed;
    // The other entries still point into the message's own data, which must stay unchanged until
    // composing is done.
    list[index] = *part;
    return ComposeMultipart(output, &header, list, count);
}

}  // namespace mime
