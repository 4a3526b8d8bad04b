/*
 * Finds the plain text of a message, decodes it into one block as 16-bit text, reduces its white
 * space there, cuts it and writes it out in the wanted charset. The text is the message itself or
 * one of its direct parts, and a partly decoded body still counts. White space has to be reduced
 * before the cut and the terminator, since it changes the length. The HTML search stands apart: it
 * scans a NUL-terminated string and shares nothing with the display path.
 */
#include "mime/body_text.h"

#include "mime/data_stream.h"
#include "mime/header_reader.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/part_reader.h"
#include "mime/reader_support.h"

namespace mime {

namespace {

constexpr uint32_t kTextBlock = kMaxDisplayUnits * 2;
// Parts up to this number come from one listing on the stack; a later one is looked up by its
// index.
constexpr uint32_t kListedParts = 8;

bool IsWalkedMultipart(uint32_t media) {
    return media == kMediaMultipartMixed || media == kMediaMultipartAlternative ||
           media == kMediaMultipartRelated || media == kMediaMultipartOther;
}

// A part is text/plain when it says so or has no Content-Type (RFC 2045
// section 5.2).
bool IsPlainText(const DataDescriptor* part) {
    uint32_t media = 0;
    int32_t rc = GetMediaType(&media, part);
    return (rc == kMimeOk && media == kMediaTextPlain) || rc == kMimeDefaultContentType;
}

}  // namespace

int32_t GetDisplayBodyText(DataDescriptor* output, const DataDescriptor* message, uint32_t flags) {
    return GetDisplayBodyTextCapped(output, message, flags, 0);
}

int32_t GetDisplayBodyTextCapped(DataDescriptor* output, const DataDescriptor* message,
                                 uint32_t flags, uint32_t cap) {
    if (output == nullptr)
        return kMimeNoOutput;
    if (message == nullptr)
        return kMimeNoInput;
    if (cap > kMaxDisplayUnits)
        return kMimeBadArgument;
    // Runs before the message is examined, so the caller's charset word may change even when no
    // text is found.
    if (output->charset != kCharsetUtf16 && output->charset != kCharsetUtf8)
        output->charset = kCharsetUtf16;

    uint32_t media = 0;
    int32_t rc = GetMediaType(&media, message);
    if (rc != kMimeOk && rc != kMimeDefaultContentType)
        return rc == kMimeNoMemory ? rc : kMimeFailed;
    DataDescriptor textPart{};
    bool found = false;
    if (media == kMediaTextPlain) {
        textPart = *message;
        found = true;
    } else if (IsWalkedMultipart(media)) {
        DataDescriptor list[kListedParts] = {};
        uint32_t count = 0;
        rc = ListParts(list, kListedParts, &count, message);
        // A body cut off before its closing delimiter still shows the parts that were found.
        if (rc != kMimeOk && rc != kMimeNoClosingDelimiter)
            return rc == kMimeNoMemory ? rc : kMimeFailed;
        // The count may exceed the list: with 10 parts, indexes 0 to 7 come from the list, 8 and 9
        // from a search of the message.
        for (uint32_t i = 0; i < count && !found; ++i) {
            DataDescriptor part{};
            if (i < kListedParts) {
                part = list[i];
            } else {
                part = *message;
                if (FindMultipartPart(&part, message, i) != kMimeOk)
                    continue;
                // On a file descriptor length 0 stands for the rest of the file, so an empty part
                // is marked as having no data; otherwise it would be read as everything after its
                // offset.
                if (part.length == 0)
                    part.kind = kDataNone;
            }
            if (part.kind == kDataNone)
                continue;
            if (IsPlainText(&part)) {
                textPart = part;
                found = true;
            }
        }
    }
    if (!found)
        return kMimeOk;

    uint32_t encoding = 0;
    if (GetTransferEncoding(&encoding, &textPart) != kMimeOk)
        return kMimeFailed;
    detail::Block block;
    // The 2 extra bytes leave room for a 16-bit terminator when the text fills all 4,096.
    if (!block.Allocate(kTextBlock + 2))
        return kMimeNoMemory;
    DataDescriptor decoded = detail::MemoryOutput(block.data(), kTextBlock, kCharsetUtf16);
    rc = DecodePartBody(&decoded, &textPart);
    // These three codes can leave the start of the text in the block, so it is shown rather than
    // refused.
    if (rc != kMimeOk && rc != kMimeOutputShort && rc != kMimeUndecodableBody &&
        rc != kMimeOutputFull)
        return rc == kMimeNoMemory ? rc : kMimeFailed;
    // Keeps whole 16-bit units inside the block: 4,095 bytes become 4,094, and a length above
    // 4,096 becomes 4,096.
    uint32_t bytes = decoded.length > kTextBlock ? kTextBlock : decoded.length & ~1u;
    decoded = detail::MemoryInput(block.data(), bytes, kCharsetUtf16);
    if (bytes > 0 && flags != 0) {
        if (CollapseWhitespace16(&decoded, flags) != kMimeOk)
            return kMimeFailed;
        bytes = decoded.length;
    }
    if (bytes == 0) {
        output->length = 0;
        return kMimeOk;
    }
    // The cap counts units after the white space was reduced; a cap of 100 keeps 200 bytes.
    if (cap != 0 && bytes > cap * 2)
        bytes = cap * 2;
    block.data()[bytes] = 0;
    block.data()[bytes + 1] = 0;
    DataDescriptor text = detail::MemoryInput(block.data(), bytes, kCharsetUtf16);

    if (output->charset == kCharsetUtf8) {
        rc = detail::ConvertTextData(output, &text);
        if (rc == kMimeOk || rc == kMimeOutputFull)
            return rc;
        return rc == kMimeNoMemory ? rc : kMimeFailed;
    }
    uint32_t n = bytes;
    if ((output->kind == kDataMemory || (output->kind == kDataFile && output->capacity > 0)) &&
        output->capacity < n)
        n = output->capacity;
    DataStream s;
    if (StreamOpen(&s, output, &text) != kMimeOk)
        return kMimeFailed;
    int32_t copied = StreamCopy(&s, n);
    StreamClose(&s);
    if (copied < 0)
        return kMimeFailed;
    output->length = static_cast<uint32_t>(copied);
    return kMimeOk;
}

int32_t CollapseWhitespace16(DataDescriptor* text, uint32_t flags) {
    if (text == nullptr)
        return kMimeBadArgument;
    if (flags == 0)
        return kMimeOk;
    if (text->kind != kDataMemory || text->data == nullptr)
        return kMimeFailed;
    auto* units = reinterpret_cast<char16_t*>(static_cast<uint8_t*>(text->data) + text->offset);
    const uint32_t n = text->length / 2;
    uint32_t out = 0;
    bool lastWhite = false;
    for (uint32_t i = 0; i < n; ++i) {
        char16_t u = units[i];
        // With all three flags "a\r\n\tb" turns into "a b": the CR is written as a space, the LF
        // and the tab become spaces after a space and are dropped, and the length goes from 10 to
        // 6 bytes.
        if ((flags & kCollapseLineEnds) && (u == u'\r' || u == u'\n'))
            u = u' ';
        if ((flags & kCollapseTabs) && u == u'\t')
            u = u' ';
        // Only a space counts as white, so a tab or line end joins a run only when its own flag
        // has turned it into a space.
        bool white = u == u' ';
        if ((flags & kCollapseRuns) && white && lastWhite)
            continue;
        lastWhite = white;
        // out stays at or below i, so a unit is read before its place is overwritten.
        units[out++] = u;
    }
    text->length = out * 2;
    return kMimeOk;
}

int32_t FindHtmlElement(uint32_t* start, uint32_t* length, const char* html, const char* name) {
    if (start == nullptr || length == nullptr || html == nullptr || name == nullptr)
        return kMimeFailed;
    const size_t nameLength = std::strlen(name);
    const size_t n = std::strlen(html);
    for (size_t i = 0; i < n; ++i) {
        if (html[i] != '<')
            continue;
        if (n - i - 1 < nameLength || !detail::EqualNoCase(html + i + 1, name, nameLength))
            continue;
        const char* close = std::strchr(html + i, '>');
        if (close == nullptr)
            return kMimeFailed;
        size_t content = static_cast<size_t>(close - html) + 1;
        size_t end = n;
        for (size_t k = content; k < n; ++k) {
            if (html[k] != '<')
                continue;
            size_t j = k + 1;
            while (j < n && (html[j] == ' ' || html[j] == '\t'))
                ++j;
            // For "<p>Hi< /p>" and the name "p" the content starts at 3, and this match at 5 gives
            // length 2.
            if (j < n && html[j] == '/' && n - j - 1 >= nameLength &&
                detail::EqualNoCase(html + j + 1, name, nameLength)) {
                end = k;
                break;
            }
        }
        *start = static_cast<uint32_t>(content);
        *length = static_cast<uint32_t>(end - content);
        return kMimeOk;
    }
    return kMimeFailed;
}

}  // namespace mime
