/*
 * Finds the parts of a MIME message, tells which are attachments and decodes their bodies.
 * WalkParts loads the header section, treats a message that isn't multipart as its own single
 * part, and otherwise goes from one delimiter line to the next and hands the stretches between
 * them to ExaminePart. A Walk holds the request and the running counts; listing, counting and
 * extraction share it. Parts are descriptors into the message's data, so the message must outlive
 * them. LoadPartHeader may allocate a copy of a header section and has to be paired with
 * FreePartHeader.
 */
#include "mime/part_reader.h"


#include "mime/data_stream.h"
#include "mime/encoded_words.h"
#include "mime/header_reader.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/reader_support.h"
#include "mime/delimiter_scan.h"
#include "mime/transfer_codec.h"

namespace mime {

namespace {

using detail::Block;
using detail::DelimiterScan;

constexpr uint32_t kMaxDisposition = 512;
constexpr uint32_t kMaxCharsetParameter = 20;

bool IsMultipart(uint32_t media) {
    return (media & kMediaMultipartBit) != 0;
}

// A part of `body` from `start` to `end`: kind 0 when it is empty.
DataDescriptor PartAt(const DataDescriptor* body, uint32_t start, uint32_t end) {
    // The part shares the body's data; start and end count from the body's beginning. In a body at
    // offset 100, a part from 40 to 58 gets offset 140 and length 18.
    DataDescriptor part = *body;
    part.offset = body->offset + start;
    part.length = end > start ? end - start : 0;
    part.tag = kTagBodyPart;
    if (part.length == 0)
        part.kind = kDataNone;
    return part;
}

// The end of the part before the delimiter line at `lineStart`: before the CR
// LF that precedes it, or the part's start when the two coincide.
uint32_t PartEnd(uint32_t partStart, uint32_t lineStart) {
    // A delimiter line at 60 after a part start at 40 ends the part at 58. At 40 or 41 there is no
    // room for a CR LF, and the part is empty instead of ending before its start.
    return lineStart >= partStart + 2 ? lineStart - 2 : partStart;
}

enum class Want { kCount, kName, kContent };

// One walk's request and results. The done flag is kept apart from the return code, so that a
// failure while taking the attachment stops the walk and isn't mistaken for an attachment that was
// not reached.
struct Walk {
    DataDescriptor* list = nullptr;
    uint32_t capacity = 0;
    Want want = Want::kCount;
    uint32_t index = 0;  // the attachment asked for
    DataDescriptor* output = nullptr;
    uint32_t parts = 0;
    uint32_t attachments = 0;
    bool done = false;  // the attachment asked for was written
};

// Writes the name or content of an attachment into the walk's output.
int32_t TakeAttachment(Walk* walk, const DataDescriptor* header, const DataDescriptor* part) {
    uint32_t media = 0;
    if (GetMediaType(&media, header) != kMimeOk)
        return kMimeUnknownEncoding;
    int32_t rc = walk->want == Want::kName ? GetAttachmentFileName(walk->output, header)
                                           : DecodePartBody(walk->output, part);
    // The tag and the flag are set even when rc is an error: the walk has to stop here and not go
    // on to later parts.
    walk->output->tag = media;
    walk->done = true;
    if (rc == kMimeOk || rc == kMimeOutputFull || rc == kMimeOutputShort)
        return rc;
    return kMimeFailed;
}

// Looks at one part of a multipart body: stores it in the list, counts it and
// takes it when it is the attachment asked for. 1 to go on, or the result of
// the walk.
int32_t ExaminePart(Walk* walk, const DataDescriptor* part) {
    // Counted before any test, so empty parts and parts beyond the list's capacity are included in
    // the total.
    uint32_t number = walk->parts++;
    if (walk->list != nullptr && number < walk->capacity)
        walk->list[number] = *part;
    if (part->kind == kDataNone)
        return kMimeOk;
    DataDescriptor header;
    if (LoadPartHeader(&header, part) != kMimeOk)
        return kMimeOk;  // no header section: not an attachment
    int32_t rc = kMimeOk;
    if (IsAttachmentPart(&header) == 1) {
        // The count before the increment is this attachment's index: for index 1 the first
        // attachment passes by, and the second, met with the count at 1, is taken.
        if (walk->want != Want::kCount && walk->attachments == walk->index)
            rc = TakeAttachment(walk, &header, part);
        ++walk->attachments;
    }
    FreePartHeader(&header, part);
    return rc;
}

int32_t WalkParts(Walk* walk, const DataDescriptor* message) {
    DataDescriptor header;
    int32_t rc = LoadPartHeader(&header, message);
    if (rc != kMimeOk)
        return rc == kMimeNoMemory ? rc : kMimeBadArgument;
    uint32_t media = 0;
    rc = GetMediaType(&media, &header);
    if (rc != kMimeOk && rc != kMimeDefaultContentType) {
        FreePartHeader(&header, message);
        return kMimeFailed;
    }
    // A message without a Content-Type lands here too, as plain text. The message is then its own
    // part 0, and 0 is the one attachment index that can succeed.
    if (!IsMultipart(media)) {
        walk->parts = 1;
        if (walk->list != nullptr && walk->capacity > 0)
            walk->list[0] = *message;
        bool attachment = IsAttachmentPart(&header) == 1;
        walk->attachments = attachment ? 1 : 0;
        rc = kMimeOk;
        if (walk->want != Want::kCount) {
            if (walk->index != 0)
                rc = kMimeBadArgument;
            else if (!attachment)
                rc = kMimeFailed;
            else
                rc = TakeAttachment(walk, &header, message);
        }
        FreePartHeader(&header, message);
        return rc;
    }
    FreePartHeader(&header, message);

    DelimiterScan scan;
    rc = scan.Open(message);
    if (rc != kMimeOk)
        return rc == kMimeNoMemory ? rc : kMimeFailed;
    // Each delimiter line ends the part before it and starts the next, so text before the first
    // line is no part: three lines, the last one closing, give two parts.
    bool seen = false;
    uint32_t partStart = 0;
    for (uint32_t step = 0; step < kMaxParts; ++step) {
        DelimiterScan::Line line;
        if (!scan.Next(&line)) {
            if (!seen)
                return kMimeFailed;
            // No closing delimiter: the last part runs to the end of the data
            // and is examined like the others.
            DataDescriptor part = PartAt(message, partStart, scan.size());
            rc = ExaminePart(walk, &part);
            if (walk->done)
                return rc;
            return kMimeNoClosingDelimiter;
        }
        if (seen) {
            DataDescriptor part = PartAt(message, partStart, PartEnd(partStart, line.start));
            rc = ExaminePart(walk, &part);
            if (walk->done)
                return rc;
        }
        seen = true;
        // Tested after the part before this line was examined, so that part still counts when the
        // line is cut or closing.
        if (line.cut)
            return kMimeNoClosingDelimiter;
        if (line.closing)
            return kMimeOk;
        partStart = line.after;
    }
    return kMimeOk;
}

// Walks to attachment `index` of the message and writes its name or content
// into `output`; a walk that ends without reaching it fails.
int32_t TakeFromWalk(Want want, DataDescriptor* output, const DataDescriptor* message,
                     uint32_t index) {
    if (message == nullptr)
        return kMimeNoInput;
    if (output == nullptr)
        return kMimeNoOutput;
    Walk walk;
    walk.want = want;
    walk.index = index;
    walk.output = output;
    int32_t rc = WalkParts(&walk, message);
    if (!walk.done && (rc == kMimeOk || rc == kMimeNoClosingDelimiter))
        return kMimeFailed;
    return rc;
}

}  // namespace

// Returns 1 or 0, never an error code: a header that can't be read counts as no attachment. Both
// the disposition and the media type have to fit, so a text/html part or one without a
// Content-Type gives 0 even when marked as an attachment.
int32_t IsAttachmentPart(const DataDescriptor* part) {
    if (part == nullptr)
        return 0;
    DataDescriptor section = *part;
    if (SplitHeaderSection(&section, part) != kMimeOk)
        return 0;
    char value[kMaxDisposition + 1] = {};
    DataDescriptor out = detail::MemoryOutput(value, kMaxDisposition);
    // A long disposition (RFC 2231 names) is cut at 512 bytes; its type
    // comes first.
    int32_t rc = GetHeaderField(&out, &section, "Content-Disposition", 0);
    // Ten is the length of "attachment", so a value with parameters after that word matches, and a
    // shorter value never reaches the comparison.
    if ((rc != kMimeOk && rc != kMimeOutputFull) || out.length < 10 ||
        !detail::EqualNoCase(value, "attachment", 10))
        return 0;
    uint32_t media = 0;
    if (GetMediaType(&media, &section) != kMimeOk)
        return 0;
    switch (media) {
        case kMediaTextPlain:
        case kMediaImageJpeg:
        case kMediaImageGif:
        case kMediaImagePng:
        case kMediaImageBmp:
        case kMediaOctetStream:
            return 1;
        default:
            return 0;
    }
}

int32_t FindMultipartPart(DataDescriptor* output, const DataDescriptor* input, uint32_t n) {
    if (input == nullptr)
        return kMimeNoInput;
    if (output == nullptr)
        return kMimeNoOutput;
    if (n > kMaxParts - 1)
        return kMimeBadArgument;
    DelimiterScan scan;
    int32_t rc = scan.Open(input);
    if (rc != kMimeOk)
        return rc == kMimeFieldNotFound ? kMimeNotMultipart : kMimeFailed;
    bool seen = false;
    bool haveStart = false;
    uint32_t start = 0;
    // Stands when no further delimiter line follows: the part then runs to the end of the data.
    uint32_t end = scan.size();
    for (uint32_t i = 0;; ++i) {
        DelimiterScan::Line line;
        if (!scan.Next(&line)) {
            if (!seen)
                return kMimeNotMultipart;
            break;
        }
        seen = true;
        if (i == n + 1) {
            end = PartEnd(start, line.start);
            break;
        }
        if (i == n) {
            start = line.after;
            haveStart = true;
        }
        if (line.cut || line.closing)
            break;
    }
    if (!haveStart)
        return kMimeNotMultipart;
    DataDescriptor part = PartAt(input, start, end);
    // When output and input describe the same data, the output is just moved onto the part.
    // Otherwise the bytes are copied, and a short copy is an error; an empty part copies nothing.
    if (detail::SameData(output, input)) {
        output->offset = part.offset;
    } else if (part.length > 0) {
        DataDescriptor source = part;
        DataStream s;
        if (StreamOpen(&s, output, &source) != kMimeOk)
            return kMimeFailed;
        int32_t copied = StreamCopy(&s, part.length);
        StreamClose(&s);
        if (copied < 0 || static_cast<uint32_t>(copied) < part.length)
            return kMimeFailed;
    }
    output->length = part.length;
    output->tag = kTagBodyPart;
    return kMimeOk;
}

int32_t ListParts(DataDescriptor* list, uint32_t capacity, uint32_t* count,
                  const DataDescriptor* message) {
    if (message == nullptr)
        return kMimeNoInput;
    if (count == nullptr)
        return kMimeNoResultPointer;
    Walk walk;
    walk.list = list;
    walk.capacity = list != nullptr ? capacity : 0;
    int32_t rc = WalkParts(&walk, message);
    *count = walk.parts;
    return rc;
}

int32_t CountParts(uint32_t* parts, uint32_t* attachments, const DataDescriptor* message) {
    if (parts == nullptr && attachments == nullptr)
        return kMimeNoResultPointer;
    if (message == nullptr)
        return kMimeNoInput;
    Walk walk;
    int32_t rc = WalkParts(&walk, message);
    // Unlike in ListParts, the results are stored only for a walk that succeeded or lacked the
    // closing delimiter; otherwise the caller's variables keep their values.
    if (rc == kMimeOk || rc == kMimeNoClosingDelimiter) {
        if (parts != nullptr)
            *parts = walk.parts;
        if (attachments != nullptr)
            *attachments = walk.attachments;
    }
    return rc;
}

int32_t GetAttachmentName(DataDescriptor* output, const DataDescriptor* message, uint32_t index) {
    return TakeFromWalk(Want::kName, output, message, index);
}

int32_t ExtractAttachment(DataDescriptor* output, const DataDescriptor* message, uint32_t index) {
    return TakeFromWalk(Want::kContent, output, message, index);
}

int32_t DecodePartBody(DataDescriptor* output, const DataDescriptor* part) {
    if (output == nullptr)
        return kMimeNoOutput;
    if (part == nullptr || part->kind == kDataNone)
        return kMimeNoInput;
    DataDescriptor header;
    int32_t rc = LoadPartHeader(&header, part);
    if (rc != kMimeOk)
        return rc == kMimeNoMemory ? rc : kMimeBadArgument;
    struct Release {
        DataDescriptor* header;
        const DataDescriptor* part;
        ~Release() { FreePartHeader(header, part); }
    } release{&header, part};

    uint32_t encoding = 0;
    if (GetTransferEncoding(&encoding, &header) != kMimeOk)
        return kMimeFailed;
    uint32_t media = 0;
    rc = GetMediaType(&media, &header);
    if (rc == kMimeDefaultContentType)
        media = kMediaTextPlain;
    else if (rc != kMimeOk || IsMultipart(media))
        return kMimeUnknownEncoding;

    uint32_t headerSize = 0;
    if (GetHeaderSize(&headerSize, part) != kMimeOk)
        return kMimeBadArgument;
    int64_t total = GetDataSize(part);
    // Must come before the subtraction: a negative total, or one below the header size, would wrap
    // to a huge length in the cast.
    if (total < headerSize)
        return kMimeBadArgument;
    DataDescriptor body = *part;
    body.offset = part->offset + headerSize;
    body.length = static_cast<uint32_t>(total - headerSize);
    // DecodeTransfer gets the encoding through this tag.
    body.tag = encoding;
    if (body.length == 0) {
        output->length = 0;
        return kMimeOk;
    }

    uint32_t charset = kCharsetUtf8;
    bool named = false;
    if (media == kMediaTextPlain || media == kMediaTextHtml) {
        char name[kMaxCharsetParameter + 1] = {};
        // A descriptor without storage only measures: the first call gives the field's length, the
        // second fills a block of that size plus one byte.
        DataDescriptor counting{};
        rc = GetHeaderField(&counting, &header, "Content-Type", 0);
        Block value;
        if (rc == kMimeOk && value.Allocate(counting.length + 1)) {
            DataDescriptor valueOut = detail::MemoryOutput(value.data(), counting.length + 1);
            rc = GetHeaderField(&valueOut, &header, "Content-Type", 0);
            if (rc == kMimeOk) {
                DataDescriptor in = detail::MemoryInput(value.data(), valueOut.length);
                DataDescriptor out = detail::MemoryOutput(name, kMaxCharsetParameter);
                rc = valueOut.length == 0 ? kMimeFieldNotFound
                                          : GetHeaderParameter(&out, &in, "charset");
                if (rc == kMimeOk && out.length > 0) {
                    // Plain text has to be converted, so an unknown charset ends it with -15. HTML
                    // is passed on in its own bytes and continues, with no charset noted. The
                    // length test above matters, since CharsetIdFromName takes 0 as a request to
                    // measure the name.
                    if (CharsetIdFromName(&charset, name, out.length) != kMimeOk) {
                        if (media == kMediaTextPlain)
                            return kMimeUnknownEncoding;
                    } else {
                        named = true;
                    }
                } else if (rc != kMimeOk && rc != kMimeFieldNotFound && media == kMediaTextPlain) {
                    return kMimeFailed;
                }
            }
        } else if (rc == kMimeOk) {
            return kMimeNoMemory;
        }
    }

    if (media == kMediaTextPlain) {
        DataDescriptor counting{};
        // The body is decoded twice: once to learn the size, then into a block of that size,
        // limited to kMaxTextBody. Because of that limit the second run may report a full output,
        // which is why -22 is let through.
        rc = DecodeTransfer(&counting, &body);
        if (rc != kMimeOk && rc != kMimeOutputFull)
            return kMimeUndecodableBody;
        uint32_t size = counting.length;
        const bool cut = size > kMaxTextBody;
        if (cut)
            size = kMaxTextBody;
        Block bytes;
        if (!bytes.Allocate(static_cast<size_t>(size) + 4))
            return kMimeNoMemory;
        uint32_t n = 0;
        if (size > 0) {
            DataDescriptor out = detail::MemoryOutput(bytes.data(), size);
            rc = DecodeTransfer(&out, &body);
            if (rc != kMimeOk && rc != kMimeOutputFull)
                return kMimeUndecodableBody;
            n = out.length;
        }
        // A cut through a UTF-8 sequence would fail the whole conversion:
        // the text ends before that character instead.
        if (cut && charset == kCharsetUtf8)
            n = detail::Utf8WholeLength(bytes.data(), n);
        // n is at most size, so the four zero bytes fit in the extra four allocated above.
        std::memset(bytes.data() + n, 0, 4);
        DataDescriptor in = detail::MemoryInput(bytes.data(), n, charset);
        output->charset = kCharsetUtf16;
        // An output that is neither memory nor file only measures. Its length includes two bytes
        // for a 16-bit terminator, so empty text gives 2 there and 0 for a real output.
        const bool counts = output->kind != kDataMemory && output->kind != kDataFile;
        if (n == 0) {
            output->length = counts ? 2 : 0;
            return kMimeOk;
        }
        rc = detail::ConvertTextData(output, &in);
        if (rc == kMimeOk) {
            if (counts)
                output->length += 2;
            return kMimeOk;
        }
        return rc == kMimeOutputFull ? kMimeOutputFull : kMimeUndecodableBody;
    }
    if (media == kMediaTextHtml && named)
        output->charset = charset;
    rc = DecodeTransfer(output, &body);
    return rc == kMimeOutputFull ? kMimeOutputShort : rc;
}

int32_t LoadPartHeader(DataDescriptor* copy, const DataDescriptor* part) {
    if (part == nullptr)
        return kMimeNoInput;
    if (copy == nullptr)
        return kMimeNoOutput;
    *copy = *part;
    // Data that isn't in a file is not copied: the result points into the part's own bytes, which
    // FreePartHeader must leave alone.
    if (part->kind != kDataFile) {
        int32_t rc = SplitHeaderSection(copy, part);
        return rc == kMimeOk ? kMimeOk : kMimeBadArgument;
    }
    uint32_t size = 0;
    if (part->tag == kTagHeaderSection || part->tag == kTagPartHeader) {
        int64_t whole = GetDataSize(part);
        if (whole < 0)
            return kMimeBadArgument;
        size = static_cast<uint32_t>(whole);
    } else if (GetHeaderSize(&size, part) != kMimeOk) {
        return kMimeBadArgument;
    }
    uint32_t tag = part->tag == kTagBodyPart || part->tag == kTagPartHeader ? kTagPartHeader
                                                                            : kTagHeaderSection;
    // An oversized section is no error: the caller gets 1 and an empty descriptor, with nothing to
    // free.
    if (size > kMaxPartHeader) {
        *copy = DataDescriptor{};
        copy->tag = tag;
        return kMimeOk;
    }
    void* block = Oru_memalign(64, size);
    if (block == nullptr)
        return kMimeNoMemory;
    DataDescriptor out = detail::MemoryOutput(block, size);
    DataStream s;
    if (StreamOpen(&s, &out, part) != kMimeOk) {
        Oru_free(block);
        return kMimeBadArgument;
    }
    int32_t copied = StreamCopy(&s, size);
    StreamClose(&s);
    // The block belongs to this function until the copy is complete, so each failure frees it;
    // after that the caller releases it through FreePartHeader.
    if (copied != static_cast<int32_t>(size)) {
        Oru_free(block);
        return kMimeBadArgument;
    }
    *copy = detail::MemoryInput(block, size);
    copy->tag = tag;
    return kMimeOk;
}

void FreePartHeader(DataDescriptor* copy, const DataDescriptor* part) {
    if (copy == nullptr || part == nullptr)
        return;
    // Only a header read from a file has a block of its own; other data belongs to the part. The
    // copy is cleared below, so a second call frees nothing.
    if (part->kind == kDataFile && copy->kind == kDataMemory && copy->data != nullptr)
        Oru_free(copy->data);
    copy->data = nullptr;
    copy->kind = kDataNone;
}

}  // namespace mime
