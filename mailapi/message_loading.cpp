/*
 * Opens a received message from the session's cache and replaces an incomplete local copy with the
 * whole message from the service. HandleGetMessage prepares one of two static records, and
 * LoadMessageSource gives it a descriptor of the source, either a file path or text in memory.
 * FetchFullMessage is for a record already loaded: it asks the service for the message, loads the
 * source again and walks back down to the level the caller was at. The record's magic is written
 * only after a successful load.
 */
#include "mailapi/message_loading.h"

#include "mailapi/event_delivery.h"
#include "mailapi/library_access.h"
#include "mailapi/message_parts.h"
#include "mailapi/search_context.h"
#include "mailapi/service_records.h"
#include "mailapi/service_request.h"
#include "mailapi/session_calls.h"

#include "store/cache_database.h"

#include <cstdlib>
#include <cstring>

namespace mailapi {

namespace {

// Zero-initialised storage, put at its fixed ids when first used (the handle
// table is emptied at module stop).
MailApiMessage g_builtInMessages[2];

// A decimal UID of at most 32 bits, as the service takes it.
bool DecimalUid(const char* uid, uint32_t* number) {
    // Ten digits are the most a 32-bit number has, but not all such numbers fit: 4294967296 passes
    // this test and fails the value test below.
    const size_t n = std::strlen(uid);
    if (n == 0 || n > 10) {
        return false;
    }
    for (size_t k = 0; k < n; ++k) {
        // Without this test strtoull would also take leading blanks and a sign.
        if (uid[k] < '0' || uid[k] > '9') {
            return false;
        }
    }
    const unsigned long long value = std::strtoull(uid, nullptr, 10);
    if (value > 0xFFFFFFFFull) {
        return false;
    }
    *number = static_cast<uint32_t>(value);
    return true;
}

int32_t SourceStatusResult(store::CacheStatus status) {
    return status == store::CACHE_ERROR_DAMAGED ? MAILAPI_ERROR_CACHE_DATABASE
                                                : MAILAPI_ERROR_GENERAL;
}

}  // namespace

MailApiMessage* FindMessage(MailApiMessageHandle handle) {
    return static_cast<MailApiMessage*>(FindHandleRecord(handle, MAILAPI_MAGIC_MESSAGE));
}

// Flag 1 picks the second record, any other value the first. Opening a message with the same flag
// therefore takes over the record of the one opened before it.
MailApiMessage* BuiltInMessage(uint8_t flag, MailApiMessageHandle* handle) {
    const int k = flag == 1 ? 1 : 0;
    *handle = k == 1 ? kBuiltInMessageHandle1 : kBuiltInMessageHandle0;
    SetBuiltInHandle(*handle, &g_builtInMessages[k]);
    return &g_builtInMessages[k];
}

int32_t LoadMessageSource(MailApiMessage* message, MailApiSession* session) {
    store::CacheMessageRequest request{};
    // Neither copy brings a NUL; the zero-initialised request supplies it, and the uid has to be
    // shorter than its field.
    std::memcpy(request.uid, message->uniqueId, std::strlen(message->uniqueId));
    std::memcpy(request.section, "ALL", 3);
    // Form 0 answers with the path of the message file, form 1 further down with the message text
    // itself.
    request.form = 0;
    request.accountKind = store::kAccountKindMail;
    store::CacheHandle cache = session->cache;
    store::CacheStatus status = store::CacheGetMessageSource(cache, &request);
    int32_t result = MAILAPI_OK;
    mime::DataDescriptor whole{};
    whole.tag = mime::kTagMessage;
    if (status == store::CACHE_OK) {
        const char* path = store::CacheGetResultText(cache);
        const size_t n = path == nullptr ? 0 : std::strlen(path);
        // A path of exactly kMessageSourceSize bytes is refused too, as its NUL would not fit.
        if (n == 0 || n >= kMessageSourceSize) {
            result = MAILAPI_ERROR_GENERAL;
        } else {
            std::memcpy(message->source, path, n + 1);
            whole.kind = mime::kDataFile;
            whole.data = message->source;
        }
    } else if (status == store::CACHE_ERROR_NOT_FOUND) {
        // The file is locked while the service writes it: the database's
        // copy, when it fits.
        request.form = 1;
        status = store::CacheGetMessageSource(cache, &request);
        const char* text = status == store::CACHE_OK ? store::CacheGetResultText(cache) : nullptr;
        const size_t n = text == nullptr ? 0 : std::strlen(text);
        if (status != store::CACHE_OK) {
            result = SourceStatusResult(status);
        } else if (n == 0 || n > kMessageTextSize) {
            result = MAILAPI_ERROR_GENERAL;
        } else {
            std::memcpy(message->text, text, n);
            message->text[n] = 0;
            message->source[0] = 0;
            whole.kind = mime::kDataMemory;
            whole.length = static_cast<uint32_t>(n);
            whole.capacity = static_cast<uint32_t>(n);
            whole.data = message->text;
        }
    } else {
        result = SourceStatusResult(status);
    }
    // The result text is read from the cache handle, so it has been copied into the message before
    // this call, which is reached on success and failure alike.
    store::CacheFreeResult(cache);
    // The descriptors change only on success; after a failed load the message still has its former
    // source and level.
    if (result == MAILAPI_OK) {
        message->whole = whole;
        message->level = whole;
        message->levelDepth = 0;
        ResetLevelCounts(message);
    }
    return result;
}

int32_t HandleGetMessage(MailApiRequest& request) {
    const MailApiSessionHandle sessionHandle = ArgInt(request, 0);
    const char* uid = ArgPointer<const char>(request, 1);
    const uint8_t flag = static_cast<uint8_t>(request.args[2]);
    int32_t result = MAILAPI_OK;
    MailApiMessageHandle handle = 0;
    {
        // The lock ends with this block, so the event below is delivered without holding it.
        LibraryLock lock;
        MailApiSession* session = ValidSession(sessionHandle);
        if (session == nullptr) {
            result = MAILAPI_ERROR_INVALID_SESSION;
        } else if (uid == nullptr || uid[0] == 0 || std::strlen(uid) >= kUniqueIdSize) {
            result = MAILAPI_ERROR_INVALID_ID;
        } else {
            MailApiMessage* message = BuiltInMessage(flag, &handle);
            // The magic is cleared before the record is wiped and comes back only once the source
            // is loaded, so a failed load leaves no record that FindMessage would accept. The wipe
            // starts behind the first four bytes.
            WriteMagic(message, 0);
            std::memset(reinterpret_cast<uint8_t*>(message) + sizeof(uint32_t), 0,
                        sizeof *message - sizeof(uint32_t));
            message->owner = sessionHandle;
            message->attachmentCount = -1;
            message->cacheOnly = flag;
            std::memcpy(message->uniqueId, uid, std::strlen(uid) + 1);
            ArenaReset(&message->arena);
            result = LoadMessageSource(message, session);
            if (result == MAILAPI_OK) {
                WriteMagic(message, MAILAPI_MAGIC_MESSAGE);
            } else {
                // The event then carries handle 0 instead of one that leads to an unloaded record.
                handle = 0;
            }
        }
    }
    DeliverRequestEvent(request, result, 0, handle);
    return result;
}

int32_t FetchFullMessage(MailApiMessage* message, int32_t partIndex, MailApiEvent* progress) {
    MailApiSession* session = ValidSession(message->owner);
    if (session == nullptr) {
        return MAILAPI_ERROR_INVALID_SESSION;
    }
    uint32_t uid = 0;
    // Checked before the service is called, because the fetch record carries the uid as a number
    // and not as text.
    if (!DecimalUid(message->uniqueId, &uid)) {
        return MAILAPI_ERROR_INVALID_ID;
    }
    SendKeepAlive(session, kWorkerReceive);
    uint8_t record[kFetchRecordSize];
    WriteFetchRecord(record, NextSequence(session), session->sessionId, uid, partIndex);
    uint8_t answer[kWordAnswerSize] = {};
    const int32_t fetched = ServiceRequest(kMethodFetchMessage, record, sizeof record, answer,
                                           sizeof answer, kWorkerReceive, progress);
    if (fetched != MAILAPI_OK) {
        return fetched;
    }
    // LoadMessageSource sets the depth back to 0 and DescendLevel writes the path anew, so both
    // are saved before the reload.
    int32_t path[kMaxLevelDepth];
    const uint32_t depth = message->levelDepth;
    std::memcpy(path, message->levelPath, sizeof path);
    const int32_t loaded = LoadMessageSource(message, session);
    if (loaded != MAILAPI_OK) {
        return loaded;
    }
    // Repeats the descent from the top: a saved path of 2, 0 enters part 2 of the whole message,
    // then part 0 of that. If a step fails, the message stays at the level reached so far.
    for (uint32_t k = 0; k < depth; ++k) {
        if (DescendLevel(message, path[k]) != MAILAPI_OK) {
            return MAILAPI_ERROR_MIME;
        }
    }
    return MAILAPI_OK;
}

}  // namespace mailapi
