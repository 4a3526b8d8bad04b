/*
 * Produces the answers about a received message: header texts, addresses, part types, charsets,
 * decoded bodies, file names and saved files. Header answers fetch a raw field from the whole
 * message and then unfold, count or decode it. Part answers first locate a part through OnPart or
 * OnBodyPart, which pass its descriptor to a worker writing to the arena, the caller's buffer or a
 * file. The arena is the shared state: a worker writes at its cursor, commits the bytes, and the
 * next text answer resets it, so texts handed out last only until then.
 */
#include "mailapi/message_answers.h"

#include "mailapi/header_decoding.h"
#include "mailapi/mail_api.h"
#include "mailapi/mail_maps.h"
#include "mailapi/message_parts.h"
#include "mailapi/string_mode.h"

#include "charconv/mail_front_end.h"
#include "mime/data_descriptor.h"
#include "mime/encoded_words.h"
#include "mime/header_reader.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/part_reader.h"

#include "platform/iofilemgr/iofilemgr.h"
#include "platform/kernel/kernel.h"

#include <cstring>

namespace mailapi {

namespace {

constexpr uint32_t kWriteCreateTruncate = 0x2 | 0x200 | 0x400;

// A memory output over the arena's free space that keeps room for the
// commit's terminator pair; false when not even that fits.
bool ArenaOutput(StringArena* arena, bool utf16, mime::DataDescriptor* output) {
    // Alignment comes before the free space is measured, so that the capacity and data pointer
    // below describe the aligned cursor.
    if (utf16 && !ArenaAlignForUtf16(arena)) {
        return false;
    }
    // Keeps the subtraction below from going under zero. With 100 bytes free the output may take
    // 98; with exactly 2 it is valid but has capacity 0.
    if (arena->freeBytes < 2) {
        return false;
    }
    *output = mime::DataDescriptor{};
    output->kind = mime::kDataMemory;
    output->capacity = arena->freeBytes - 2;
    // Nothing is reserved yet. Until ArenaCommit is called, another ArenaOutput would hand out the
    // same bytes again.
    output->data = arena->cursor;
    return true;
}

// Running out of output room becomes -16 and every other code -60. Success is not recognised here,
// so callers test for it first.
int32_t MapReaderFailure(int32_t rc) {
    return rc == mime::kMimeOutputShort || rc == mime::kMimeOutputFull ? MAILAPI_ERROR_ARENA_FULL
                                                                       : MAILAPI_ERROR_MIME;
}

// Wraps bytes without copying them, so they must outlive the descriptor. The cast is needed
// because the same data field serves inputs and outputs; the charset stays 0 unless the caller
// sets it.
mime::DataDescriptor MemoryInput(const void* bytes, uint32_t length) {
    mime::DataDescriptor input{};
    input.kind = mime::kDataMemory;
    input.length = length;
    input.capacity = length;
    input.data = const_cast<void*>(bytes);
    return input;
}

// The field's raw value into the arena: 0 with *value (NUL-terminated) and
// *length, 1 when the field is absent, or a failure.
int32_t RawHeaderValue(MailApiMessage* message, const char* name, char** value, uint32_t* length) {
    if (name == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    mime::DataDescriptor output;
    // Raw header bytes are 8-bit, so no alignment is asked for.
    if (!ArenaOutput(&message->arena, false, &output)) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    const int32_t rc = mime::GetHeaderField(&output, &message->whole, name, 0);
    if (rc == mime::kMimeFieldNotFound) {
        // A private marker, positive so that it cannot be confused with the negative errors.
        // Callers must translate it: most make it -1, the recipient count makes it 0.
        return 1;
    }
    if (rc != mime::kMimeOk) {
        return MapReaderFailure(rc);
    }
    *value = reinterpret_cast<char*>(message->arena.cursor);
    *length = output.length;
    // The start of the value was taken from the cursor before this call, because the commit moves
    // the cursor behind the value.
    if (ArenaCommit(output.length, &message->arena) != 0) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    return MAILAPI_OK;
}

// RFC 5322 section 2.2.3: unfolding removes each CRLF (or bare LF) that is
// followed by white space; the white space stays. In place; the new length.
uint32_t Unfold(char* text, uint32_t length) {
    // The write index never passes the read index, which is what makes working in place possible.
    // For "a", CR, LF, space, "b" the loop copies "a", jumps from index 1 to 2 without copying,
    // then copies the space and "b": length 5 becomes 3.
    uint32_t out = 0;
    for (uint32_t k = 0; k < length; ++k) {
        // Index of the LF when a CRLF starts here, otherwise k itself, so one test below covers
        // both line endings. A CR without an LF is copied like other characters.
        const uint32_t lf = text[k] == '\r' && k + 1 < length && text[k + 1] == '\n' ? k + 1 : k;
        // The length test comes before the look at the next character. A line break at the very
        // end has nothing behind it and is therefore kept.
        if (text[lf] == '\n' && lf + 1 < length && (text[lf + 1] == ' ' || text[lf + 1] == '\t')) {
            k = lf;
            continue;
        }
        text[out++] = text[k];
    }
    // The commit left two zero bytes behind the value; the shorter text ends
    // with two as well.
    text[out] = 0;
    // When nothing was removed, this is index length + 1, the second of the committed zero bytes
    // and the last one that may be written.
    text[out + 1] = 0;
    return out;
}

// Null marks an unknown kind. Callers turn it into -8 before they reset the arena, so a bad kind
// leaves earlier texts intact.
const char* RecipientField(int32_t kind) {
    switch (kind) {
        case 0:
            return "To";
        case 1:
            return "Cc";
        case 2:
            return "Bcc";
        default:
            return nullptr;
    }
}

// Only these two types get string mode conversion and terminator room; other text types are
// handled as plain bytes.
bool IsText(uint32_t media) {
    return media == mime::kMediaTextPlain || media == mime::kMediaTextHtml;
}

// Converts `length` bytes of charset `charset` lying in the arena into the
// string mode: 0 with *out (null for an empty text) and *outLength, or the
// failure (-16 leaves *out at the unconverted bytes).
int32_t IntoStringMode(StringArena* arena, const void* bytes, uint32_t length, uint32_t charset,
                       const void** out, uint32_t* outLength) {
    // Read once, so that all decisions below agree on the mode.
    const int32_t mode = GetConversionMode();
    *out = bytes;
    *outLength = length;
    if (length == 0) {
        *out = nullptr;
        return MAILAPI_OK;
    }
    // Already in the wanted charset: the committed bytes are handed out as they are, without a
    // second copy.
    if (charset == CharsetOfStringMode(mode)) {
        return MAILAPI_OK;
    }
    const void* wide = bytes;
    // Conversion goes through UTF-16 in up to two steps. HTML in another charset, asked for in
    // UTF-8, becomes UTF-16 here and UTF-8 below; text that already is UTF-16 skips this step.
    if (charset != mime::kCharsetUtf16) {
        mime::DataDescriptor output;
        if (!ArenaOutput(arena, true, &output)) {
            return MAILAPI_ERROR_ARENA_FULL;
        }
        output.charset = mime::kCharsetUtf16;
        mime::DataDescriptor input = MemoryInput(bytes, length);
        input.charset = charset;
        const int32_t rc = charconv::ConvertText(&output, &input);
        if (rc != charconv::kFrontOk) {
            return rc == charconv::kFrontFailed || rc == charconv::kFrontWriteShort
                       ? MAILAPI_ERROR_ARENA_FULL
                       : MAILAPI_ERROR_MIME;
        }
        // Taken before the commit moves the cursor. The commit also terminates the text, which
        // matters below, where ArenaCopyConverted is given no length.
        wide = arena->cursor;
        if (ArenaCommit(output.length, arena) != 0) {
            return MAILAPI_ERROR_ARENA_FULL;
        }
        if (mode == MAILAPI_STRING_MODE_UTF16) {
            *out = wide;
            *outLength = output.length;
            return MAILAPI_OK;
        }
    }
    const void* converted = nullptr;
    // The result goes to a local first, so a failure leaves the caller's pointer at the
    // unconverted bytes.
    const int32_t rc = ArenaCopyConverted(&converted, mode, wide, MAILAPI_STRING_MODE_UTF16, arena);
    if (rc < 0) {
        return rc;
    }
    *out = converted;
    *outLength = TextByteLength(converted, mode);
    return MAILAPI_OK;
}

// The decoded body of a part into the arena, in the string mode for text
// parts.
int32_t DecodedText(MailApiMessage* message, const mime::DataDescriptor* part, const void** text,
                    uint32_t* length) {
    // Asked before the arena is reset, so a part whose type cannot be read leaves the previous
    // answer's text in place.
    uint32_t media = 0;
    if (!PartMediaType(part, &media)) {
        return MAILAPI_ERROR_MIME;
    }
    StringArena* arena = &message->arena;
    ArenaReset(arena);
    mime::DataDescriptor output;
    // Aligned for every part, since text/plain is decoded to 16-bit units straight into this
    // space.
    if (!ArenaOutput(arena, true, &output)) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    const int32_t rc = mime::DecodePartBody(&output, part);
    if (rc != mime::kMimeOk) {
        return MapReaderFailure(rc);
    }
    uint8_t* bytes = arena->cursor;
    if (ArenaCommit(output.length, arena) != 0) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    // Other parts skip the conversion: their bytes and exact length are the answer.
    if (!IsText(media)) {
        *text = bytes;
        *length = output.length;
        return MAILAPI_OK;
    }
    // text/plain comes as 16-bit text; text/html undecoded, in the charset
    // the reader names in the output (UTF-8 when the part names none).
    const uint32_t charset = media == mime::kMediaTextPlain ? mime::kCharsetUtf16
                             : output.charset != 0          ? output.charset
                                                            : mime::kCharsetUtf8;
    return IntoStringMode(arena, bytes, output.length, charset, text, length);
}

// The decoded body into the caller's buffer.
int32_t DecodedIntoBuffer(const mime::DataDescriptor* part, void* buffer, uint32_t size,
                          uint32_t* length) {
    uint32_t media = 0;
    if (!PartMediaType(part, &media)) {
        return MAILAPI_ERROR_MIME;
    }
    uint32_t capacity = size;
    if (IsText(media)) {
        // Leaves room for the two zero bytes. The callers refuse sizes under 3, so this cannot
        // wrap. For text/plain, size 101 gives 99 and then 98; size 3 gives 1 and then 0, an empty
        // but terminated text.
        capacity = size - 2;
        if (media == mime::kMediaTextPlain) {
            capacity &= ~1u;  // whole 16-bit units
        }
    }
    mime::DataDescriptor output{};
    output.kind = mime::kDataMemory;
    output.capacity = capacity;
    output.data = buffer;
    const int32_t rc = mime::DecodePartBody(&output, part);
    // Clamped so that neither the zero bytes nor the reported length can go past the buffer,
    // whatever length the reader reports.
    const uint32_t written = output.length <= capacity ? output.length : capacity;
    int32_t result = MAILAPI_OK;
    // A full buffer is a result here and not an error: what fits is kept, terminated and reported
    // as cut.
    if (rc == mime::kMimeOutputShort || rc == mime::kMimeOutputFull) {
        result = MAILAPI_RESULT_TRUNCATED;
    } else if (rc != mime::kMimeOk) {
        return MAILAPI_ERROR_MIME;
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Both limits are needed. Text has its two bytes reserved, but other parts may fill the
    // buffer: 9 bytes in a buffer of 10 get one zero, 10 bytes get none.
    for (uint32_t k = written; k < written + 2 && k < size; ++k) {
        bytes[k] = 0;
    }
    *length = written;
    return result;
}

// The result is ignored because the caller is already returning -60 for the failed save.
void RemoveFile(const char* path) {
    (void)LibKernel_RemoveFile(path);
}

// The decoded body into a new file at `path`; -60 leaves no file behind.
int32_t SaveDecodedPart(const mime::DataDescriptor* part, const char* path) {
    // Opened and closed at once: this proves that the path can be written before any decoding. A
    // handle of 0 counts as a failure too, and nothing is removed then.
    const int32_t file = LibKernel_OpenFile(path, kWriteCreateTruncate, 0);
    if (file <= 0) {
        return MAILAPI_ERROR_MIME;
    }
    (void)Iofilemgr_Close(file);
    mime::DataDescriptor output{};
    // For this kind the data field holds the path and not the bytes, so the reader opens the file
    // itself.
    output.kind = mime::kDataFile;
    output.data = const_cast<char*>(path);
    // Unlike the buffer form, a short output is a failure here, and the incomplete file is
    // removed.
    if (mime::DecodePartBody(&output, part) != mime::kMimeOk) {
        RemoveFile(path);
        return MAILAPI_ERROR_MIME;
    }
    return MAILAPI_OK;
}

// The part's file name in the string mode: null with 0 when it has none.
int32_t FileNameOf(MailApiMessage* message, const mime::DataDescriptor* part, const void** name) {
    StringArena* arena = &message->arena;
    ArenaReset(arena);
    mime::DataDescriptor output;
    // The reader delivers the file name as UTF-16, hence the aligned output and the fixed charset
    // passed on below.
    if (!ArenaOutput(arena, true, &output)) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    const int32_t rc = mime::GetAttachmentFileName(&output, part);
    if (rc == mime::kMimeFieldNotFound) {
        *name = nullptr;
        return MAILAPI_OK;
    }
    if (rc != mime::kMimeOk) {
        return MapReaderFailure(rc);
    }
    const uint8_t* wide = arena->cursor;
    if (ArenaCommit(output.length, arena) != 0) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    // The name is handed out without its length, so this value is dropped. An empty name comes
    // back from IntoStringMode as null, just like a missing one.
    uint32_t unused = 0;
    return IntoStringMode(arena, wide, output.length, mime::kCharsetUtf16, name, &unused);
}

// The level's first text/plain part: 0, -1 none, or a failure.
int32_t BodyPart(MailApiMessage* message, mime::DataDescriptor* part, int32_t* index) {
    // Must run first: partCount and levelMedia, both used below, belong to the counted level.
    const int32_t counted = CountLevel(message);
    if (counted != MAILAPI_OK) {
        return counted;
    }
    for (int32_t k = 0; k < message->partCount; ++k) {
        const int32_t rc = LocateLevelPart(message, k, part);
        if (rc != MAILAPI_OK) {
            return rc;
        }
        uint32_t media = 0;
        // A part whose type cannot be read is passed over, not reported. Only the match goes
        // through FindPart, which fetches it when it is missing; the candidates before it are
        // merely located.
        if (PartMediaType(part, &media) && media == mime::kMediaTextPlain) {
            *index = k;
            return FindPart(message, k, nullptr, part);
        }
        // A level that is not multipart has just itself to offer, so one try settles it.
        if ((message->levelMedia & mime::kMediaMultipartBit) == 0) {
            break;
        }
    }
    return MAILAPI_ERROR_GENERAL;
}

// The "charset" parameter of the part's Content-Type: null with 0 when the
// part names none.
int32_t CharsetOf(MailApiMessage* message, const mime::DataDescriptor* part, const char** charset) {
    StringArena* arena = &message->arena;
    ArenaReset(arena);
    *charset = nullptr;
    mime::DataDescriptor value;
    // The pointer was set to null above, so the paths for a missing field or parameter can return
    // 0 right away.
    if (!ArenaOutput(arena, false, &value)) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    int32_t rc = mime::GetHeaderField(&value, part, "Content-Type", 0);
    if (rc == mime::kMimeFieldNotFound) {
        return MAILAPI_OK;
    }
    if (rc != mime::kMimeOk) {
        return MapReaderFailure(rc);
    }
    // Built before the commit, while the cursor still points at the field's value.
    const mime::DataDescriptor input = MemoryInput(arena->cursor, value.length);
    // Without this commit the next output would start at the same cursor, and the parameter would
    // overwrite the field it is being read from.
    if (ArenaCommit(value.length, arena) != 0) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    mime::DataDescriptor output;
    if (!ArenaOutput(arena, false, &output)) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    rc = mime::GetHeaderParameter(&output, &input, "charset");
    if (rc == mime::kMimeFieldNotFound) {
        return MAILAPI_OK;
    }
    if (rc != mime::kMimeOk) {
        return MapReaderFailure(rc);
    }
    const char* text = reinterpret_cast<const char*>(arena->cursor);
    if (ArenaCommit(output.length, arena) != 0) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    *charset = output.length == 0 ? nullptr : text;
    return MAILAPI_OK;
}

// Finds part `index` of the level (attachment `index` when `attachment`),
// fetched when missing, and answers with `answer` on it.
template <typename Answer>
int32_t OnPart(MailApiMessage* message, int32_t index, MailApiEvent* progress, bool attachment,
               Answer&& answer) {
    // The descriptor lives on this stack frame, so an answer may use it during the call but must
    // not keep its address. The answer runs only when the part was found.
    mime::DataDescriptor part;
    const int32_t rc = attachment ? FindAttachmentPart(message, index, progress, &part)
                                  : FindPart(message, index, progress, &part);
    return rc != MAILAPI_OK ? rc : answer(&part);
}

// The same on the level's first text/plain part.
template <typename Answer>
int32_t OnBodyPart(MailApiMessage* message, Answer&& answer) {
    // The answer can count on a text/plain part, because BodyPart accepts no other type. The index
    // is filled in but not needed here.
    mime::DataDescriptor part;
    int32_t index = 0;
    const int32_t rc = BodyPart(message, &part, &index);
    return rc != MAILAPI_OK ? rc : answer(&part);
}

}  // namespace

int32_t ReadHeaderValue(MailApiMessage* message, const char* name, const char** value) {
    ArenaReset(&message->arena);
    char* raw = nullptr;
    uint32_t length = 0;
    const int32_t rc = RawHeaderValue(message, name, &raw, &length);
    // Absence becomes -1 here, so an existing but empty field can be told from a missing one.
    if (rc == 1) {
        return MAILAPI_ERROR_GENERAL;
    }
    if (rc != MAILAPI_OK) {
        return rc;
    }
    (void)Unfold(raw, length);
    *value = raw;
    return MAILAPI_OK;
}

int32_t ReadFirstAddress(MailApiMessage* message, const char* field, const void** name,
                         const char** address) {
    ArenaReset(&message->arena);
    char* raw = nullptr;
    uint32_t length = 0;
    const int32_t rc = RawHeaderValue(message, field, &raw, &length);
    if (rc == 1) {
        return MAILAPI_ERROR_GENERAL;
    }
    if (rc != MAILAPI_OK) {
        return rc;
    }
    // The arguments swap places here: DecodeNthAddress takes the address before the name. The raw
    // value is passed on still folded.
    return DecodeNthAddress(raw, 0, address, name, &message->arena);
}

int32_t ReadRecipientCount(MailApiMessage* message, int32_t kind) {
    const char* field = RecipientField(kind);
    if (field == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    ArenaReset(&message->arena);
    char* raw = nullptr;
    uint32_t length = 0;
    const int32_t rc = RawHeaderValue(message, field, &raw, &length);
    // A missing field is a plain zero here, while ReadRecipient answers -1 for the same message.
    if (rc == 1) {
        return 0;
    }
    if (rc != MAILAPI_OK) {
        return rc;
    }
    return CountListAddresses(raw);
}

int32_t ReadRecipient(MailApiMessage* message, int32_t kind, int32_t index, const void** name,
                      const char** address) {
    const char* field = RecipientField(kind);
    if (field == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    // Checked before the arena is reset, and before the cast to unsigned below, which would turn
    // -1 into a huge index.
    if (index < 0) {
        return MAILAPI_ERROR_INVALID_INDEX;
    }
    ArenaReset(&message->arena);
    char* raw = nullptr;
    uint32_t length = 0;
    const int32_t rc = RawHeaderValue(message, field, &raw, &length);
    if (rc == 1) {
        return MAILAPI_ERROR_GENERAL;
    }
    if (rc != MAILAPI_OK) {
        return rc;
    }
    return DecodeNthAddress(raw, static_cast<uint32_t>(index), address, name, &message->arena);
}

int32_t ReadSubject(MailApiMessage* message, const void** subject) {
    ArenaReset(&message->arena);
    char* raw = nullptr;
    uint32_t length = 0;
    const int32_t rc = RawHeaderValue(message, "Subject", &raw, &length);
    if (rc == 1) {
        return MAILAPI_ERROR_GENERAL;
    }
    if (rc != MAILAPI_OK) {
        return rc;
    }
    // The raw field and the decoded subject share the arena, so a long subject needs room for
    // both.
    return DecodeSubject(subject, raw, &message->arena);
}

int32_t ReadPartType(MailApiMessage* message, int32_t index, MailApiEvent* progress,
                     int32_t* typeIndex) {
    // -1 asks for the level itself, whose type CountLevel provides, so no part is searched for.
    // The out value is written only on success.
    if (index == -1) {
        const int32_t counted = CountLevel(message);
        if (counted == MAILAPI_OK) {
            *typeIndex = PartTypeIndex(message->levelMedia);
        }
        return counted;
    }
    return OnPart(message, index, progress, false, [&](const mime::DataDescriptor* part) {
        uint32_t media = 0;
        if (!PartMediaType(part, &media)) {
            return MAILAPI_ERROR_MIME;
        }
        *typeIndex = PartTypeIndex(media);
        return MAILAPI_OK;
    });
}

int32_t ReadPartCharset(MailApiMessage* message, int32_t index, MailApiEvent* progress,
                        const char** charset) {
    return OnPart(message, index, progress, false, [&](const mime::DataDescriptor* part) {
        return CharsetOf(message, part, charset);
    });
}

int32_t ReadPartText(MailApiMessage* message, int32_t index, MailApiEvent* progress,
                     const void** text, uint32_t* length) {
    return OnPart(message, index, progress, false, [&](const mime::DataDescriptor* part) {
        return DecodedText(message, part, text, length);
    });
}

int32_t ReadPartTextToBuffer(MailApiMessage* message, int32_t index, MailApiEvent* progress,
                             void* buffer, uint32_t size, uint32_t* length) {
    // Checked before the part is searched for, so a bad call causes no fetch. DecodedIntoBuffer
    // relies on the minimum size when it subtracts the terminator.
    if (buffer == nullptr || length == nullptr || size < 3) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    return OnPart(message, index, progress, false, [&](const mime::DataDescriptor* part) {
        return DecodedIntoBuffer(part, buffer, size, length);
    });
}

int32_t ReadPartFileName(MailApiMessage* message, int32_t index, MailApiEvent* progress,
                         const void** name) {
    return OnPart(message, index, progress, false, [&](const mime::DataDescriptor* part) {
        return FileNameOf(message, part, name);
    });
}

int32_t SavePartToPath(MailApiMessage* message, int32_t index, MailApiEvent* progress,
                       const char* path) {
    // Tested first, so that no part is fetched for a save that has nowhere to go.
    if (path == nullptr || path[0] == 0) {
        return MAILAPI_ERROR_INVALID_FOLDER;
    }
    return OnPart(message, index, progress, false,
                  [&](const mime::DataDescriptor* part) { return SaveDecodedPart(part, path); });
}

int32_t ReadBodyText(MailApiMessage* message, const void** text) {
    return OnBodyPart(message, [&](const mime::DataDescriptor* part) {
        // Required by DecodedText but not handed on; an empty body gives 0 with a null text.
        uint32_t length = 0;
        return DecodedText(message, part, text, &length);
    });
}

int32_t ReadBodyTextToBuffer(MailApiMessage* message, void* buffer, uint32_t size,
                             uint32_t* length) {
    // The same limits as ReadPartTextToBuffer, repeated because this path does not pass through
    // it.
    if (buffer == nullptr || length == nullptr || size < 3) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    return OnBodyPart(message, [&](const mime::DataDescriptor* part) {
        return DecodedIntoBuffer(part, buffer, size, length);
    });
}

int32_t ReadAttachmentInfo(MailApiMessage* message, int32_t index, const void** name,
                           int32_t* typeIndex) {
    return OnPart(message, index, nullptr, true, [&](const mime::DataDescriptor* part) {
        uint32_t media = 0;
        if (!PartMediaType(part, &media)) {
            return MAILAPI_ERROR_MIME;
        }
        *typeIndex = PartTypeIndex(media);
        // The type index is already stored at this point, so a failure on the name, such as a full
        // arena, still leaves it set. A missing name is no failure: it gives null with 0.
        return FileNameOf(message, part, name);
    });
}

int32_t SaveAttachmentToPath(MailApiMessage* message, int32_t index, MailApiEvent* progress,
                             const char* path) {
    if (path == nullptr || path[0] == 0) {
        return MAILAPI_ERROR_INVALID_FOLDER;
    }
    // The true selects attachment numbering; apart from that the save works as in SavePartToPath,
    // including the removal of an incomplete file.
    return OnPart(message, index, progress, true,
                  [&](const mime::DataDescriptor* part) { return SaveDecodedPart(part, path); });
}

}  // namespace mailapi
