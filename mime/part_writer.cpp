/*
 * Writes one outgoing body part to a stream: header lines, the empty line and the encoded body.
 * The source's tag is first mapped to a media type, then the source becomes the stream's input,
 * and the work splits into text and attachments. Attachments are encoded straight from that input.
 * Text is stripped, measured and converted in memory, and the stream's input is switched to the
 * converted bytes before encoding. Headers go out before the body is prepared, so a failure can
 * leave a partial part in the output.
 */
#include "mime/part_writer.h"

#include "charconv/mail_front_end.h"
#include "charconv/text_filters.h"
#include "mime/base64.h"
#include "mime/detect_charset.h"
#include "mime/header_encoder.h"
#include "mime/header_writer.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/quoted_printable.h"
#include "platform/oru/oru.h"

namespace mime {
namespace {

// A block of the C-style allocator, freed when it goes out of scope.
class Block {
  public:
    // A size of 0 still asks for 1 byte, so a null get() means the allocation failed and not that
    // the text was empty. Callers test it before use.
    explicit Block(size_t size)
        : data_(static_cast<uint8_t*>(Oru_memalign(64, size == 0 ? 1 : size))) {}
    ~Block() {
        if (data_ != nullptr)
            Oru_free(data_);
    }
    // A copy would free the same block a second time.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    uint8_t* get() const { return data_; }

  private:
    uint8_t* data_;
};

int32_t PutText(DataStream* stream, const char* text) {
    uint32_t n = 0;
    while (text[n] != '\0')
        ++n;
    return WriteAllBytes(stream, text, n);
}

// The charset a text part is written in, with a 16-bit name to write.
uint32_t TextCharset(const DataDescriptor* part) {
    const uint32_t writer = DefaultCharset();
    if (writer == kCharsetUtf8)
        return writer;
    // The charset is set on a copy because the caller's part is const; detection then reads the
    // units as 16-bit text whatever charset the part carries.
    DataDescriptor text = *part;
    text.charset = kCharsetUtf16;
    uint32_t id = writer;
    if (DetectCharset(&id, &text, writer) != kMimeOk)
        return writer;
    // The charset parameter is written from name16, so a detected charset without one gives way to
    // the writer charset.
    if (kCharsetTable[CharsetRowOf(id)].name16 == nullptr)
        return writer;
    return id;
}

int32_t WriteTextBody(DataStream* stream, const DataDescriptor* part, uint32_t charset,
                      bool forceBase64) {
    const CharsetRow& row = kCharsetTable[CharsetRowOf(charset)];
    const uint32_t encoding = forceBase64 ? kEncodingBase64 : row.encoding;
    const char16_t* encodingName = TransferEncodingName(encoding);
    if (encodingName == nullptr)
        return kMimeFailed;
    // Continues the Content-Type line, which WritePart leaves open. The last CR LF pair ends the
    // encoding line and adds the empty line before the body.
    if (WriteParamValue(stream, " charset", row.name16) != kMimeOk ||
        PutText(stream, "\r\n") != kMimeOk ||
        WriteHeaderField(stream, "Content-Transfer-Encoding", encodingName) != kMimeOk ||
        PutText(stream, "\r\n\r\n") != kMimeOk) {
        return kMimeFailed;
    }

    // Exactly the descriptor's bytes, never what follows them.
    DataDescriptor source = *part;
    source.charset = kCharsetUtf16;
    const int64_t size = GetDataSize(&source);
    if (size < 0)
        return kMimeFailed;
    // Descriptor capacities are 32-bit; a larger size would be cut by the cast below.
    if (size > 0xFFFFFFFFll)
        return kMimeFailed;
    Block stripped(static_cast<size_t>(size));
    if (stripped.get() == nullptr)
        return kMimeNoMemory;
    DataDescriptor strippedText{};
    strippedText.kind = kDataMemory;
    strippedText.charset = kCharsetUtf16;
    strippedText.capacity = static_cast<uint32_t>(size);
    strippedText.data = stripped.get();
    const int32_t stripRc = charconv::StripControlChars16(&strippedText, &source);
    if (stripRc == charconv::kFrontNoMemory)
        return kMimeNoMemory;
    if (stripRc != charconv::kFrontOk)
        return kMimeFailed;
    // A text of nothing but removed control characters ends here with its headers written and no
    // body.
    if (strippedText.length == 0)
        return kMimeOk;

    // This first conversion has no output memory and only yields the length, which is checked
    // against the limit and sizes the block for the second one.
    DataDescriptor counting{};
    counting.charset = charset;
    const int32_t countRc = charconv::ConvertText(&counting, &strippedText);
    if (countRc == charconv::kFrontNoMemory)
        return kMimeNoMemory;
    if (countRc != kMimeOk || counting.length > kMaxComposedText)
        return kMimeFailed;
    if (counting.length == 0)
        return kMimeOk;
    // The length is at most 131,072 here, so adding 1 can't wrap.
    Block converted(counting.length + 1);
    if (converted.get() == nullptr)
        return kMimeNoMemory;
    DataDescriptor bytes{};
    bytes.kind = kDataMemory;
    bytes.charset = charset;
    bytes.capacity = counting.length + 1;
    bytes.data = converted.get();
    if (charconv::ConvertText(&bytes, &strippedText) != kMimeOk)
        return kMimeFailed;

    // Takes the length the second conversion produced, not the block's capacity, so the spare byte
    // is never sent.
    DataDescriptor body{};
    body.kind = kDataMemory;
    body.length = bytes.length;
    body.data = converted.get();
    const int32_t openRc = StreamReopenInput(stream, &body);
    if (openRc != kMimeOk)
        return openRc;
    int32_t rc;
    if (encoding == kEncodingBase64) {
        rc = EncodeBase64Lines(nullptr, stream, 0);
    } else if (encoding == kEncodingQuotedPrintable) {
        // A full output is reported as -3, the same code a short plain copy gives below.
        rc = EncodeQuotedPrintable(nullptr, stream);
        if (rc == kMimeOutputFull)
            rc = kMimeOutputShort;
    } else {
        const int32_t copied = StreamCopy(stream, body.length);
        rc = copied < 0
                 ? kMimeFailed
                 : (static_cast<uint32_t>(copied) == body.length ? kMimeOk : kMimeOutputShort);
    }
    // The block goes away with this call; leave the stream without input.
    (void)StreamReopenInput(stream, nullptr);
    return rc;
}

// Needs the part to be the stream's input still, as WritePart opened it. Each CR LF followed by a
// parameter's leading space folds the header onto a second line.
int32_t WriteAttachment(DataStream* stream, const DataDescriptor* part, bool empty) {
    if (PutText(stream, "\r\n") != kMimeOk ||
        WriteParamValue(stream, " name", part->name) != kMimeOk ||
        PutText(stream, "\r\n") != kMimeOk ||
        WriteHeaderField(stream, "Content-Disposition", u"attachment;") != kMimeOk ||
        PutText(stream, "\r\n") != kMimeOk ||
        WriteParamValue(stream, " filename", part->name) != kMimeOk ||
        PutText(stream, "\r\n") != kMimeOk ||
        WriteHeaderField(stream, "Content-Transfer-Encoding", u"base64") != kMimeOk ||
        PutText(stream, "\r\n\r\n") != kMimeOk) {
        return kMimeFailed;
    }
    // The body of an empty source is a single CR LF, and the encoder isn't run.
    if (empty)
        return PutText(stream, "\r\n") == kMimeOk ? kMimeOk : kMimeOutputShort;
    return EncodeBase64Lines(nullptr, stream, 0);
}

}  // namespace

uint32_t SourcePartMediaType(uint32_t tag) {
    switch (tag) {
        case kPartSourceText:
            return kMediaTextPlain;
        case kPartSourceJpeg:
            return kMediaImageJpeg;
        case kPartSourceGif:
            return kMediaImageGif;
        case kPartSourcePng:
            return kMediaImagePng;
        case kPartSourceBinary:
        case kPartSourceData:
            return kMediaOctetStream;
        case kMediaTextPlain:
        case kMediaImageJpeg:
        case kMediaImageGif:
        case kMediaImagePng:
        case kMediaOctetStream:
            return tag;
        default:
            return 0;
    }
}

int32_t WritePart(DataStream* stream, const DataDescriptor* part, bool forceBase64) {
    if (part == nullptr)
        return kMimeNoInput;
    if (stream == nullptr)
        return kMimeFailed;
    const uint32_t media = SourcePartMediaType(part->tag);
    if (media == 0)
        return kMimeFailed;
    const bool text = media == kMediaTextPlain;
    // Checked before anything is written, so a missing name leaves the output untouched.
    if (!text && part->name == nullptr)
        return kMimeBadArgument;

    // An empty source is not an error here: it goes on as an empty part.
    const int32_t openRc = StreamReopenInput(stream, part);
    if (openRc != kMimeOk && openRc != kMimeEmptyInput)
        return openRc;
    const bool empty = openRc == kMimeEmptyInput || stream->inLength == 0;
    // A buffer the caller already began is left alone, and only one begun here is ended below. If
    // it can't be begun, writing goes on without it.
    const bool bufferOut =
        stream->outFile >= 0 && !stream->outBuffered && StreamBeginWriteBuffer(stream) == kMimeOk;
    // Text is left out because WriteTextBody reads the descriptor itself and replaces the stream's
    // input.
    const bool bufferIn =
        !text && !empty && stream->inFile >= 0 && StreamBeginReadBuffer(stream) == kMimeOk;

    int32_t rc = WriteHeaderField(stream, "Content-Type", MediaTypeName(media));
    if (rc == kMimeOk) {
        if (text && empty) {
            // With no text to detect from, the writer charset is named, and no transfer encoding
            // line is written.
            rc = WriteParamValue(stream, " charset",
                                 kCharsetTable[CharsetRowOf(DefaultCharset())].name16);
            if (rc == kMimeOk)
                rc = PutText(stream, "\r\n\r\n");
        } else if (text) {
            rc = WriteTextBody(stream, part, TextCharset(part), forceBase64);
        } else {
            rc = WriteAttachment(stream, part, empty);
        }
    }

    if (bufferIn)
        (void)StreamEndReadBuffer(stream);
    // The buffer is ended first in the condition so that this happens even after an error. A
    // failure to end it turns success into -1 but never replaces an earlier code.
    if (bufferOut && StreamEndWriteBuffer(stream) != kMimeOk && rc == kMimeOk)
        rc = kMimeFailed;
    return rc;
}

// Length and tag are set even when the part fails, so the result must be checked before the output
// is used. Detailed codes are lost: a -3 or -100 from WritePart comes back as -1.
int32_t WritePartTo(DataDescriptor* output, const DataDescriptor* part) {
    if (output == nullptr || part == nullptr)
        return kMimeFailed;
    DataStream stream;
    if (StreamOpen(&stream, output, nullptr) != kMimeOk)
        return kMimeFailed;
    int32_t rc = WritePart(&stream, part, true);
    output->length = stream.written;
    output->tag = kTagBodyPart;
    if (StreamClose(&stream) != kMimeOk)
        rc = kMimeFailed;
    return rc == kMimeOk ? kMimeOk : kMimeFailed;
}

}  // namespace mime
