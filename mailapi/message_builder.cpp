/*
 * Fills the record of an outgoing message piece by piece and keeps its texts in the record's own
 * arena. Each public operation after creation passes through Open, which turns a handle into a
 * record or an error, and then hands the work to a Builder function that takes the record
 * directly. Those functions check list limits and arguments, copy or convert into the arena, and
 * store pointers and raise counts last, so a failure leaves the lists as they were. Header lines
 * are encoded when they are added, while address lines are left for PrepareOutgoingMessage to
 * write. Creation has to come first, because BuilderClear sets up the arena and the magic that
 * FindBuilder tests.
 */
#include "mailapi/message_builder.h"

#include "mailapi/attachment_devices.h"
#include "mailapi/handle_table.h"
#include "mailapi/library_state.h"
#include "mailapi/mail_api_globals.h"
#include "mailapi/string_mode.h"

#include "mime/header_writer.h"
#include "mime/part_writer.h"

#include <cstring>

namespace mailapi {

namespace {

// The built-in builder of callers that pass no storage; zero-initialised,
// registered at its fixed id by the first QelWubMailApi_CreateMessage.
MailApiMessageBuilder g_builtInBuilder;

// Takes the place of the null that CopyWide gives for an empty text, so that a body entry is not
// null when the composer measures it.
constexpr char16_t kEmptyText[] = u"";

// Both conditions are needed: built globals alone do not mean that the library has been started.
bool Usable() {
    return MailApiGlobalsBuilt() && IsStarted();
}

// An address kept in the envelope records and written raw into the address
// lines: not empty, within the records' 255 bytes, and without the bytes
// that would start another address or another line.
bool IsStorableAddress(const char* address) {
    if (address == nullptr || address[0] == '\0') {
        return false;
    }
    size_t length = 0;
    for (const char* p = address; *p != '\0'; ++p, ++length) {
        // The unsigned cast lets bytes from 0x80 up through; as negative chars they would fall
        // under the 0x20 test.
        const unsigned char c = static_cast<unsigned char>(*p);
        // The length test runs before the current byte is counted: byte 255 is seen with length
        // 254 and passes, byte 256 with length 255 and is refused.
        if (c < 0x20 || c == 0x7F || c == ',' || c == '<' || c == '>' ||
            length >= kMaxAddressLength) {
            return false;
        }
    }
    return true;
}

// "name: value", encoded and folded by the MIME writer, into the arena:
// counted first, so that a line that does not fit is -16 and one the writer
// cannot encode -1.
int32_t WriteArenaHeaderLine(StringArena* arena, const char* name, const char16_t* value,
                             const char** line) {
    // A dry run: with kDataNone as its kind the descriptor has no memory behind it, and the length
    // it reports is what the real write will need.
    mime::DataDescriptor count{};
    count.kind = mime::kDataNone;
    if (mime::WriteHeaderLine(&count, name, value) != 1) {
        return MAILAPI_ERROR_GENERAL;
    }
    // The 2 bytes are the terminator that the commit adds. The sum is made in 64 bits so that a
    // large length cannot wrap and pass the test.
    if (static_cast<uint64_t>(count.length) + 2 > arena->freeBytes) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    mime::DataDescriptor output{};
    output.kind = mime::kDataMemory;
    // Cannot go below zero, since the test above has shown that at least 2 bytes are free.
    output.capacity = arena->freeBytes - 2;
    output.data = arena->cursor;
    if (mime::WriteHeaderLine(&output, name, value) != 1) {
        return MAILAPI_ERROR_GENERAL;
    }
    // Taken before the commit, because the line starts where the cursor stands now.
    const char* at = reinterpret_cast<const char*>(arena->cursor);
    if (ArenaCommit(output.length, arena) != 0) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    *line = at;
    return MAILAPI_OK;
}

// A caller's text as UTF-16 in the arena (null for a null or empty text).
int32_t CopyWide(StringArena* arena, const void* text, int32_t mode, const char16_t** out) {
    const void* wide = nullptr;
    // Negative results go to the caller unchanged, and the others become MAILAPI_OK below, so
    // callers may compare with MAILAPI_OK alone.
    const int32_t rc = ArenaCopyConverted(&wide, MAILAPI_STRING_MODE_UTF16, text, mode, arena);
    if (rc < 0) {
        return rc;
    }
    *out = static_cast<const char16_t*>(wide);
    return MAILAPI_OK;
}

// Folds ASCII letters without looking at the locale: 'J' (74) becomes 'j' (106), and other bytes
// stay as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Only the extension is folded, so `name` has to be given in lower case. Both texts must end
// together: "jpe" does not match "jpeg", nor the other way round.
bool ExtensionIs(const char* extension, const char* name) {
    size_t k = 0;
    for (; extension[k] != '\0' && name[k] != '\0'; ++k) {
        if (Lower(extension[k]) != name[k]) {
            return false;
        }
    }
    return extension[k] == '\0' && name[k] == '\0';
}

}  // namespace

// The lookup carries the builder magic, so a record whose magic was set to 0 is no longer found,
// even through a handle that was once valid.
MailApiMessageBuilder* FindBuilder(MailApiBuilderHandle handle) {
    return static_cast<MailApiMessageBuilder*>(FindHandleRecord(handle, MAILAPI_MAGIC_BUILDER));
}

void SetBuilderCancel(MailApiMessageBuilder* builder) {
    // The release store pairs with the acquire load in BuilderCancelled, since the byte may be set
    // from another thread than the one that reads it. BuilderClear sets it back to 0.
    __atomic_store_n(&builder->cancel, 1, __ATOMIC_RELEASE);
}

bool BuilderCancelled(const MailApiMessageBuilder* builder) {
    return __atomic_load_n(&builder->cancel, __ATOMIC_ACQUIRE) != 0;
}

bool CancelSendingBuilder() {
    // Goes through the handle and not a kept pointer, so a record that has lost its magic is not
    // written to. Setting the byte is only a request; the sender has to look at it.
    MailApiMessageBuilder* builder = FindBuilder(LastSendBuilder());
    if (builder == nullptr) {
        return false;
    }
    SetBuilderCancel(builder);
    return true;
}

uint32_t AttachmentFileKind(const char* path) {
    const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
    // Four characters are enough for "jpeg", the longest extension known here. "app0:a.tar.gz" is
    // judged by "gz" and is sent as plain data, and so is a name whose last dot stands in a
    // directory part.
    if (dot == nullptr || std::strlen(dot + 1) > 4) {
        return mime::kPartSourceData;
    }
    const char* extension = dot + 1;
    if (ExtensionIs(extension, "txt")) {
        return mime::kPartSourceText;
    }
    if (ExtensionIs(extension, "jpg") || ExtensionIs(extension, "jpeg")) {
        return mime::kPartSourceJpeg;
    }
    if (ExtensionIs(extension, "gif")) {
        return mime::kPartSourceGif;
    }
    if (ExtensionIs(extension, "png")) {
        return mime::kPartSourcePng;
    }
    return mime::kPartSourceData;
}

// The caller's numbers are not PartSourceKind values and have to be mapped. A number outside 2 to
// 4 is not an error but becomes plain data.
uint32_t AttachmentDataKind(int32_t kind) {
    switch (kind) {
        case 2:
            return mime::kPartSourceJpeg;
        case 3:
            return mime::kPartSourceGif;
        case 4:
            return mime::kPartSourcePng;
        default:
            return mime::kPartSourceData;
    }
}

void BuilderClear(MailApiMessageBuilder* builder) {
    // The magic goes first and comes back last, so that the handle does not find a half-cleared
    // record in between.
    WriteMagic(builder, 0);
    std::memset(static_cast<void*>(builder), 0, sizeof *builder);
    // Has to follow the memset, which has also wiped the arena's cursor and free count.
    ArenaReset(&builder->arena);
    WriteMagic(builder, MAILAPI_MAGIC_BUILDER);
}

int32_t BuilderSetAddress(MailApiMessageBuilder* builder, MailBuilderAddress* field,
                          const char* address, const void* name, int32_t mode) {
    // Tested before anything is copied, so a refused address costs no arena room.
    if (!IsStorableAddress(address)) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    const char* copied = nullptr;
    if (ArenaCopyNarrow(&copied, address, &builder->arena) != 0) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    const char16_t* wide = nullptr;
    // A null or empty name is no error: `wide` stays null and the address is kept without a
    // display name.
    const int32_t rc = CopyWide(&builder->arena, name, mode, &wide);
    if (rc != MAILAPI_OK) {
        return rc;
    }
    // Reached after both copies have succeeded, so an earlier address in the field survives a
    // failure. `set` is what PrepareOutgoingMessage tests for the sender and the reply address.
    field->address = copied;
    field->name = wide;
    field->set = 1;
    return MAILAPI_OK;
}

int32_t BuilderAddRecipient(MailApiMessageBuilder* builder, int32_t kind, const char* address,
                            const void* name, int32_t mode) {
    // `kind` indexes the array below, so negative values have to be refused as well as those from
    // 3 up.
    if (kind < 0 || kind >= static_cast<int32_t>(kRecipientKinds)) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    MailBuilderRecipients& list = builder->recipients[kind];
    // Tested before the copies, so that a full list does not use up arena room.
    if (list.count >= kMaxRecipientsOfKind) {
        return MAILAPI_ERROR_LIST_FULL;
    }
    // A temporary field lets the sender's checks and copies serve recipients too. Its strings lie
    // in the builder's arena, so the pointers stay good after it is gone.
    MailBuilderAddress added{};
    const int32_t rc = BuilderSetAddress(builder, &added, address, name, mode);
    if (rc != MAILAPI_OK) {
        return rc;
    }
    list.addresses[list.count] = added.address;
    list.names[list.count] = added.name;
    ++list.count;
    return MAILAPI_OK;
}

int32_t BuilderSetSubject(MailApiMessageBuilder* builder, const void* subject, int32_t mode) {
    if (subject == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    const char16_t* wide = nullptr;
    int32_t rc = CopyWide(&builder->arena, subject, mode, &wide);
    if (rc != MAILAPI_OK) {
        return rc;
    }
    const char* line = nullptr;
    // The line is encoded now, so a subject that cannot be written is reported here and not when
    // sending. The UTF-16 copy stays in the arena beside the line, and a replaced subject gives no
    // room back.
    rc = WriteArenaHeaderLine(&builder->arena, "Subject", wide, &line);
    if (rc != MAILAPI_OK) {
        return rc;
    }
    builder->subjectLine = line;
    return MAILAPI_OK;
}

int32_t BuilderAddHeader(MailApiMessageBuilder* builder, const char* name, const void* value,
                         int32_t mode) {
    // Counts just the lines added here; the subject and the address lines have fields of their
    // own.
    if (builder->headerCount >= kMaxExtraHeaders) {
        return MAILAPI_ERROR_LIST_FULL;
    }
    // The name goes into the line as it is, so a colon or a line break in it would change the
    // header block. Unlike a subject, a null value is not refused here.
    if (name == nullptr || name[0] == '\0' || !mime::IsSafeHeaderName(name)) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    const char16_t* wide = nullptr;
    int32_t rc = CopyWide(&builder->arena, value, mode, &wide);
    if (rc != MAILAPI_OK) {
        return rc;
    }
    const char* line = nullptr;
    rc = WriteArenaHeaderLine(&builder->arena, name, wide, &line);
    if (rc != MAILAPI_OK) {
        return rc;
    }
    builder->headers[builder->headerCount++] = line;
    return MAILAPI_OK;
}

int32_t BuilderSetCharset(MailApiMessageBuilder* builder, const char* charset) {
    if (charset == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    const char* copied = nullptr;
    // Copied byte for byte without a string mode, and not compared with known charsets here; an
    // unknown name shows up when the message is prepared.
    if (ArenaCopyNarrow(&copied, charset, &builder->arena) != 0) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    builder->charset = copied;
    return MAILAPI_OK;
}

int32_t BuilderAddBody(MailApiMessageBuilder* builder, const void* text, int32_t mode) {
    if (builder->bodyCount >= kMaxBodies) {
        return MAILAPI_ERROR_LIST_FULL;
    }
    // A null text is refused, but an empty one is a valid body.
    if (text == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    const char16_t* wide = nullptr;
    const int32_t rc = CopyWide(&builder->arena, text, mode, &wide);
    if (rc != MAILAPI_OK) {
        return rc;
    }
    // CopyWide gives null for an empty text, hence the replacement.
    builder->bodies[builder->bodyCount++] = wide != nullptr ? wide : kEmptyText;
    return MAILAPI_OK;
}

int32_t BuilderAddBodyAsIs(MailApiMessageBuilder* builder, const char16_t* text) {
    if (builder->bodyCount >= kMaxBodies) {
        return MAILAPI_ERROR_LIST_FULL;
    }
    if (text == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    // The pointer is kept as given, with no copy or conversion, so the text has to be UTF-16 with
    // a terminating 0 unit: the composer finds its length by that unit.
    builder->bodies[builder->bodyCount++] = text;
    return MAILAPI_OK;
}

int32_t BuilderAddAttachmentFile(MailApiMessageBuilder* builder, const char* path,
                                 const void* name, int32_t mode) {
    if (builder->attachmentCount >= kMaxAttachments) {
        return MAILAPI_ERROR_LIST_FULL;
    }
    // Paths are 8-bit text whatever the string mode.
    if (path == nullptr || path[0] == '\0' || !IsAttachmentFilePath(path)) {
        return MAILAPI_ERROR_INVALID_FOLDER;
    }
    const char* copied = nullptr;
    if (ArenaCopyNarrow(&copied, path, &builder->arena) != 0) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    const char16_t* wide = nullptr;
    // Without a name the entry keeps null, and AddParts later derives one from the path.
    const int32_t rc = CopyWide(&builder->arena, name, mode, &wide);
    if (rc != MAILAPI_OK) {
        return rc;
    }
    // The count is raised after both copies, so a failed one leaves no half-filled entry in the
    // list.
    MailBuilderAttachment& entry = builder->attachments[builder->attachmentCount++];
    entry = MailBuilderAttachment{copied, AttachmentFileKind(copied), nullptr, 0, wide};
    return MAILAPI_OK;
}

int32_t BuilderAddAttachmentData(MailApiMessageBuilder* builder, int32_t kind, const void* data,
                                 uint32_t size, const void* name, int32_t mode) {
    if (builder->attachmentCount >= kMaxAttachments) {
        return MAILAPI_ERROR_LIST_FULL;
    }
    // `size` is unsigned, so this refuses exactly 0.
    if (data == nullptr || size < 1) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    const char16_t* wide = nullptr;
    const int32_t rc = CopyWide(&builder->arena, name, mode, &wide);
    if (rc != MAILAPI_OK) {
        return rc;
    }
    MailBuilderAttachment& entry = builder->attachments[builder->attachmentCount++];
    // The null path is what marks the entry as memory data for AddParts. `data` still belongs to
    // the caller, and just the name is copied.
    entry = MailBuilderAttachment{nullptr, AttachmentDataKind(kind), data, size, wide};
    return MAILAPI_OK;
}

bool BuilderHasHeader(const MailApiMessageBuilder* builder, const char* name) {
    const size_t length = std::strlen(name);
    for (uint32_t k = 0; k < builder->headerCount; ++k) {
        const char* line = builder->headers[k];
        const char* colon = std::strchr(line, ':');
        // Comparing the colon's position with the length rules out names that merely begin alike:
        // for "X-A" (3), the line "X-AB: 1" has its colon at 4 and does not match.
        if (colon != nullptr && static_cast<size_t>(colon - line) == length &&
            std::strncmp(line, name, length) == 0) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// The public operations
// ---------------------------------------------------------------------------

int32_t QelWubMailApi_CreateMessage(MailApiBuilderHandle* handle, MailApiMessageBuilder* storage) {
    if (!Usable()) {
        return MAILAPI_ERROR_GENERAL;
    }
    if (handle == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    // Callers without storage share one record, so a second such call wipes the message the first
    // was filling. A caller's own storage needs no initialising, but has to outlive the use of its
    // handle.
    MailApiMessageBuilder* builder = storage != nullptr ? storage : &g_builtInBuilder;
    // Done before the handle is set, so that the record already has its magic and an empty arena
    // when it can be found.
    BuilderClear(builder);
    MailApiBuilderHandle id = kBuiltInBuilderHandle;
    if (storage == nullptr) {
        SetBuiltInHandle(kBuiltInBuilderHandle, builder);
    } else {
        id = RegisterHandle(builder);
        if (id == 0) {
            // Takes back the magic that BuilderClear wrote, so that a record without a handle does
            // not pass for a live builder. `*handle` is left untouched on failure.
            WriteMagic(builder, 0);
            return MAILAPI_ERROR_NO_MEMORY;
        }
    }
    *handle = id;
    return MAILAPI_OK;
}

namespace {

// The started test, then the magic test: the record, or null with *result.
MailApiMessageBuilder* Open(MailApiBuilderHandle handle, int32_t* result) {
    // Comes before the lookup, so a library that has not started answers the general error
    // whatever the handle is.
    if (!Usable()) {
        *result = MAILAPI_ERROR_GENERAL;
        return nullptr;
    }
    MailApiMessageBuilder* builder = FindBuilder(handle);
    if (builder == nullptr) {
        *result = MAILAPI_ERROR_INVALID_HANDLE;
    }
    return builder;
}

}  // namespace

// The public setters share this form: Open fills `result` just when it returns null, so `result`
// is used in that case alone. The string mode is read at each call, so a later change of mode does
// not affect texts already kept.
int32_t QelWubMailApi_SetFrom(MailApiBuilderHandle handle, const char* address,
                              const void* displayName) {
    int32_t result = 0;
    MailApiMessageBuilder* builder = Open(handle, &result);
    return builder == nullptr ? result
                              : BuilderSetAddress(builder, &builder->from, address, displayName,
                                                  GetConversionMode());
}

// `kind` is passed on unchecked; BuilderAddRecipient tests it before using it as an index.
int32_t QelWubMailApi_AddRecipient(MailApiBuilderHandle handle, int32_t kind, const char* address,
                                   const void* displayName) {
    int32_t result = 0;
    MailApiMessageBuilder* builder = Open(handle, &result);
    return builder == nullptr
               ? result
               : BuilderAddRecipient(builder, kind, address, displayName, GetConversionMode());
}

// Differs from SetFrom in the field it fills, and keeps the same address rules.
int32_t QelWubMailApi_SetReplyTo(MailApiBuilderHandle handle, const char* address,
                                 const void* displayName) {
    int32_t result = 0;
    MailApiMessageBuilder* builder = Open(handle, &result);
    return builder == nullptr ? result
                              : BuilderSetAddress(builder, &builder->replyTo, address, displayName,
                                                  GetConversionMode());
}

int32_t QelWubMailApi_SetSubject(MailApiBuilderHandle handle, const void* subject) {
    int32_t result = 0;
    MailApiMessageBuilder* builder = Open(handle, &result);
    return builder == nullptr ? result : BuilderSetSubject(builder, subject, GetConversionMode());
}

int32_t QelWubMailApi_AddHeader(MailApiBuilderHandle handle, const char* name, const void* value) {
    int32_t result = 0;
    MailApiMessageBuilder* builder = Open(handle, &result);
    return builder == nullptr ? result
                              : BuilderAddHeader(builder, name, value, GetConversionMode());
}

// Takes no string mode, as a charset name is narrow text.
int32_t QelWubMailApi_SetCharset(MailApiBuilderHandle handle, const char* charsetName) {
    int32_t result = 0;
    MailApiMessageBuilder* builder = Open(handle, &result);
    return builder == nullptr ? result : BuilderSetCharset(builder, charsetName);
}

int32_t QelWubMailApi_AddBody(MailApiBuilderHandle handle, const void* text) {
    int32_t result = 0;
    MailApiMessageBuilder* builder = Open(handle, &result);
    return builder == nullptr ? result : BuilderAddBody(builder, text, GetConversionMode());
}

// No string mode is read here, because the text is taken to be UTF-16 already.
int32_t QelWubMailApi_AddBodyAsIs(MailApiBuilderHandle handle, const char16_t* text) {
    int32_t result = 0;
    MailApiMessageBuilder* builder = Open(handle, &result);
    return builder == nullptr ? result : BuilderAddBodyAsIs(builder, text);
}

// The string mode applies to `name` alone, not to `path`.
int32_t QelWubMailApi_AddAttachmentFile(MailApiBuilderHandle handle, const char* path,
                                        const void* name) {
    int32_t result = 0;
    MailApiMessageBuilder* builder = Open(handle, &result);
    return builder == nullptr
               ? result
               : BuilderAddAttachmentFile(builder, path, name, GetConversionMode());
}

// The bytes at `data` are read when the message is composed, so changes made to them after this
// call still reach the message.
int32_t QelWubMailApi_AddAttachmentData(MailApiBuilderHandle handle, int32_t kind,
                                        const void* data, uint32_t size, const void* name) {
    int32_t result = 0;
    MailApiMessageBuilder* builder = Open(handle, &result);
    return builder == nullptr
               ? result
               : BuilderAddAttachmentData(builder, kind, data, size, name, GetConversionMode());
}

}  // namespace mailapi
