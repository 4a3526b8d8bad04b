/*
 * Turns a filled builder into the bytes of a MIME message in two steps. PrepareOutgoingMessage
 * writes the date, identifier and address lines into the builder's arena, joins them with the
 * stored lines into one header block, and describes bodies and attachments as parts.
 * WriteOutgoingMessage then composes that header and those parts into the caller's output. The
 * prepared message points into the arena and at referenced caller data, so the builder must be
 * neither cleared nor freed between the steps. Each preparation takes more arena room and gives
 * none back.
 */
#include "mailapi/message_composer.h"

#include "mailapi/group_headers.h"
#include "mailapi/mail_api.h"

#include "mime/address_writer.h"
#include "mime/header_reader.h"
#include "mime/header_writer.h"
#include "mime/mime_tables.h"
#include "mime/multipart_writer.h"
#include "mime/part_writer.h"

#include "platform/oru/oru.h"
#include "platform/rtc/rtc.h"

#include <cstring>
#include <strings.h>

namespace mailapi {

namespace {

constexpr size_t kMailDateSize = 64;
constexpr int32_t kSendModeGroup = -1;
// The 7 are Date, Message-ID, From, To, Cc, Reply-To and Subject; with 15 extra lines the block
// has at most 22.
constexpr uint32_t kMaxHeaderBlockLines = 7 + kMaxExtraHeaders;
constexpr char kContentType[] = "Content-Type";

// A memory output over the arena's free space, leaving room for the
// terminator pair of the commit.
mime::DataDescriptor ArenaOutput(StringArena* arena) {
    mime::DataDescriptor output{};
    output.kind = mime::kDataMemory;
    // With 1 byte free the capacity is 0 and not 1 - 2, so the writer is told that nothing fits.
    output.capacity = arena->freeBytes >= 2 ? arena->freeBytes - 2 : 0;
    output.data = arena->cursor;
    return output;
}

// Keeps what a writer put at the cursor; the text's start.
const char* Keep(StringArena* arena, uint32_t length) {
    const char* at = reinterpret_cast<const char*>(arena->cursor);
    return ArenaCommit(length, arena) == 0 ? at : nullptr;
}

// Keeps a line that Oru_snprintf wrote at the cursor (`n` its result), or
// null when it did not fit.
const char* KeepFormatted(StringArena* arena, int32_t n) {
    // The result is the length the whole text needs, even when it was cut short, so this also
    // catches truncation. With 100 bytes free, 98 characters fit and 99 do not.
    if (n < 0 || static_cast<uint64_t>(n) + 2 > arena->freeBytes) {
        return nullptr;
    }
    return Keep(arena, static_cast<uint32_t>(n));
}

char* Cursor(StringArena* arena) {
    return reinterpret_cast<char*>(arena->cursor);
}

// An address-list line ("From: ...") into the arena; null when it fails.
const char* AddressLine(StringArena* arena, const char* field, const char16_t* const* names,
                        const char* const* addresses, uint32_t count) {
    mime::DataDescriptor output = ArenaOutput(arena);
    // Text that does not fit and text that cannot be encoded both end as null, so the caller
    // answers the general error for either.
    if (mime::WriteAddressListHeader(&output, names, addresses, count, field) != 1) {
        return nullptr;
    }
    return Keep(arena, output.length);
}

// The extra lines named Content-Type, ignoring case as field names are
// (RFC 5322 section 1.2.2).
uint32_t CountContentTypeLines(const MailApiMessageBuilder* builder) {
    uint32_t count = 0;
    const size_t length = sizeof kContentType - 1;
    for (uint32_t k = 0; k < builder->headerCount; ++k) {
        const char* line = builder->headers[k];
        // The colon test keeps longer names out: "Content-Type-X: a" matches for 12 characters but
        // has '-' at index 12. A match of 12 characters also means that index 12 can be read.
        if (strncasecmp(line, kContentType, length) == 0 && line[length] == ':') {
            ++count;
        }
    }
    return count;
}

// The caller's Content-Type stands alone only over two parts or more, as a
// multipart type whose boundary the composer takes.
bool CallerContentTypeKept(const PreparedMessage& message) {
    uint32_t media = 0;
    char boundary[mime::kBoundaryBufferSize];
    // Needs AddParts and the header block to be done, since it reads both the part count and the
    // finished header.
    return message.partCount >= 2 && mime::GetMediaType(&media, &message.header) == 1 &&
           (media & mime::kMediaMultipartBit) != 0 &&
           mime::GetBoundary(boundary, nullptr, &message.header) == 1;
}

// The last component of a path: after the last '/', else the last ':'.
const char* LastComponent(const char* path) {
    // "app0:/img/a.png" and "app0:a.png" both give "a.png"; a path with neither separator is
    // returned whole.
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr) {
        return slash + 1;
    }
    const char* colon = std::strrchr(path, ':');
    return colon != nullptr ? colon + 1 : path;
}

int32_t AddParts(MailApiMessageBuilder* builder, PreparedMessage* out) {
    out->partCount = 0;
    // Bodies come before attachments, so the texts are the first parts of the message.
    for (uint32_t k = 0; k < builder->bodyCount; ++k) {
        mime::DataDescriptor& part = out->parts[out->partCount++];
        const char16_t* text = builder->bodies[k];
        part = mime::DataDescriptor{};
        part.kind = mime::kDataMemory;
        part.tag = mime::kPartSourceText;
        part.charset = mime::kCharsetUtf16;
        // In bytes and without the terminator: "Hi" has length 4 and capacity 6.
        part.length = Utf16ByteLength(text);
        // The writer looks at the 0 unit behind the text.
        part.capacity = part.length + 2;
        // The text is not copied; the part points at the arena or at the caller's own text.
        part.data = const_cast<char16_t*>(text);
    }
    for (uint32_t k = 0; k < builder->attachmentCount; ++k) {
        const MailBuilderAttachment& entry = builder->attachments[k];
        mime::DataDescriptor& part = out->parts[out->partCount++];
        part = mime::DataDescriptor{};
        part.name = entry.name;
        if (entry.path == nullptr) {
            part.kind = mime::kDataMemory;
            part.tag = entry.kind;
            part.length = entry.size;
            part.capacity = entry.size;
            part.data = const_cast<void*>(entry.data);
            continue;
        }
        // For a file, `data` holds the path and not the contents, and the length stays 0.
        part.kind = mime::kDataFile;
        // A text file is sent as its bytes: the writer would read it as
        // 16-bit text and send it inline without its name.
        part.tag = entry.kind == mime::kPartSourceText ? mime::kPartSourceData : entry.kind;
        part.data = const_cast<char*>(entry.path);
        if (part.name == nullptr) {
            const void* wide = nullptr;
            // Paths are 8-bit text, so the name is read as UTF-8 whatever string mode the caller
            // uses. The copy goes behind the header block in the arena, and so can fail for lack
            // of room.
            const int32_t rc = ArenaCopyConverted(&wide, MAILAPI_STRING_MODE_UTF16,
                                                  LastComponent(entry.path),
                                                  MAILAPI_STRING_MODE_UTF8, &builder->arena);
            if (rc < 0) {
                return rc;
            }
            part.name = static_cast<const char16_t*>(wide);
        }
    }
    return MAILAPI_OK;
}

}  // namespace

int32_t PrepareOutgoingMessage(MailApiMessageBuilder* builder, int32_t sendMode, uint64_t tick,
                               PreparedMessage* out) {
    *out = PreparedMessage{};
    const char* fromAddress = builder->from.set != 0 ? builder->from.address : nullptr;
    const char* domain = fromAddress != nullptr ? std::strchr(fromAddress, '@') : nullptr;
    if (domain == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    StringArena* arena = &builder->arena;

    char date[kMailDateSize];
    if (Rtc_FormatMailDate(date, sizeof date, &tick) != 0) {
        return MAILAPI_ERROR_GENERAL;
    }
    const char* dateLine =
        KeepFormatted(arena, Oru_snprintf(Cursor(arena), arena->freeBytes, "Date: %s", date));
    if (dateLine == nullptr) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    // Two draws make one 32-bit value, in unsigned arithmetic so that overflow merely wraps. Draws
    // of 5 and 1 give 65541, printed as 00010005.
    const uint32_t first = static_cast<uint32_t>(Oru_rand());
    const uint32_t random = first + static_cast<uint32_t>(Oru_rand()) * 65536u;
    const char* idLine = KeepFormatted(
        arena, Oru_snprintf(Cursor(arena), arena->freeBytes, "Message-ID: <%llX.%08X%s>",
                            static_cast<unsigned long long>(tick), random, domain));
    if (idLine == nullptr) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    // The first '<' is the one from the format above, so the identifier and its length include
    // both angle brackets. It points into the arena line and is not a copy.
    out->messageId = std::strchr(idLine, '<');
    out->messageIdLength = static_cast<uint32_t>(std::strlen(out->messageId));

    const char* lines[kMaxHeaderBlockLines];
    uint32_t count = 0;
    lines[count++] = dateLine;
    lines[count++] = idLine;
    const char16_t* fromName = builder->from.name;
    const char* line = AddressLine(arena, "From", &fromName, &fromAddress, 1);
    if (line == nullptr) {
        return MAILAPI_ERROR_GENERAL;
    }
    lines[count++] = line;
    // The indexes match recipient kinds 0 and 1. Kind 2, Bcc, is left out on purpose of this loop,
    // so those addresses get no header line.
    const char* const kFields[] = {"To", "Cc"};
    for (uint32_t kind = 0; kind < 2; ++kind) {
        const MailBuilderRecipients& list = builder->recipients[kind];
        if (list.count == 0) {
            continue;
        }
        line = AddressLine(arena, kFields[kind], list.names, list.addresses, list.count);
        if (line == nullptr) {
            return MAILAPI_ERROR_GENERAL;
        }
        lines[count++] = line;
    }
    if (builder->replyTo.set != 0) {
        line = AddressLine(arena, "Reply-To", &builder->replyTo.name, &builder->replyTo.address, 1);
        if (line == nullptr) {
            return MAILAPI_ERROR_GENERAL;
        }
        lines[count++] = line;
    }

    // Has to run before the subject and the extra lines are gathered, so that lines it adds to the
    // builder enter this block.
    if (sendMode == kSendModeGroup) {
        AddGroupHeaders(builder);
    }
    if (builder->subjectLine != nullptr) {
        lines[count++] = builder->subjectLine;
    }
    for (uint32_t k = 0; k < builder->headerCount; ++k) {
        lines[count++] = builder->headers[k];
    }
    out->header = ArenaOutput(arena);
    const int32_t written = mime::WriteMimeHeaderStart(&out->header, lines, count);
    // Of the writer's failures, -3 is the one for output that does not fit; the rest are reported
    // as MIME errors.
    if (written != 1) {
        return written == -3 ? MAILAPI_ERROR_ARENA_FULL : MAILAPI_ERROR_MIME;
    }
    // The block has to be committed before AddParts, whose name copies start at the cursor and
    // would otherwise overwrite it.
    if (Keep(arena, out->header.length) == nullptr) {
        return MAILAPI_ERROR_ARENA_FULL;
    }

    const int32_t rc = AddParts(builder, out);
    if (rc != MAILAPI_OK) {
        return rc;
    }
    const uint32_t contentTypes = CountContentTypeLines(builder);
    // Two or more caller Content-Type lines are always refused; a single one has to suit the
    // parts, which is why this test waits for AddParts.
    if (contentTypes > 1 || (contentTypes == 1 && !CallerContentTypeKept(*out))) {
        return MAILAPI_ERROR_MIME;
    }
    // Sets a default that is not tied to this message, so it comes last: a failure further up
    // leaves the charset unchanged.
    if (builder->charset != nullptr && mime::SetDefaultCharsetByName(builder->charset) != 1) {
        return MAILAPI_ERROR_MIME;
    }
    return MAILAPI_OK;
}

int32_t WriteOutgoingMessage(const PreparedMessage& message, mime::DataDescriptor* output) {
    // The parts are read here, so attachment data and files have to be still in place at this
    // point.
    const int32_t rc =
        mime::ComposeMultipart(output, &message.header, message.parts, message.partCount);
    if (rc == 1) {
        return MAILAPI_OK;
    }
    // A file that took fewer bytes is a failed write, not a full arena.
    return rc == -3 && output->kind == mime::kDataMemory ? MAILAPI_ERROR_ARENA_FULL
                                                         : MAILAPI_ERROR_MIME;
}

}  // namespace mailapi
