/*
 * Brings the library up and takes it down on behalf of the posted requests and of Stop.
 * HandleInitialise runs the connection, cache and search steps in order and raises the started
 * flag once they have all succeeded; a failed start and TerminateLibrary share one TearDown. Start
 * and search handlers answer through the request's own event, while the terminate and string mode
 * handlers just return their result.
 */
#include "mailapi/lifecycle_handlers.h"

#include "mailapi/attachment_directory.h"
#include "mailapi/event_delivery.h"
#include "mailapi/handle_table.h"
#include "mailapi/library_state.h"
#include "mailapi/mail_api_globals.h"
#include "mailapi/search_context.h"
#include "mailapi/service_client.h"
#include "mailapi/service_records.h"
#include "mailapi/service_request.h"
#include "mailapi/service_settings.h"
#include "mailapi/string_mode.h"

#include "store/cache_database.h"

#include "platform/oru/oru.h"
#include "platform/rtc/rtc.h"

namespace mailapi {

namespace {

// Method 0x00, once more when it answers -20.
int32_t SayHello() {
    int32_t rc = ServiceRequest(kMethodHello, nullptr, 0, nullptr, 0, kNoWorker, nullptr);
    if (rc == MAILAPI_ERROR_NOT_CONNECTED) {
        rc = ServiceRequest(kMethodHello, nullptr, 0, nullptr, 0, kNoWorker, nullptr);
    }
    // Whatever failed, even a second -20, leaves here as -1.
    return rc == MAILAPI_OK ? MAILAPI_OK : MAILAPI_ERROR_GENERAL;
}

// Stops at the first failing step and undoes nothing itself; the caller must run TearDown after
// any result but 0.
int32_t Initialise(int32_t processId, int32_t serviceParameter) {
    if (ConnectServices(&DeliverEvent, processId, serviceParameter) != 0) {
        return MAILAPI_ERROR_GENERAL;
    }
    if (SayHello() != MAILAPI_OK) {
        return MAILAPI_ERROR_GENERAL;
    }
    if (PrepareAttachmentDirectory(processId) != MAILAPI_OK) {
        return MAILAPI_ERROR_GENERAL;
    }
    // Success is 1 here, unlike the neighbouring steps, which return 0.
    if (store::InitCacheDatabase(kCacheWorkDirectory) != 1) {
        return store::IsCacheDatabaseDamaged() != 0 ? MAILAPI_ERROR_CACHE_DATABASE
                                                    : MAILAPI_ERROR_GENERAL;
    }
    return OpenSearchContext();
}

// What the initialisation made, taken down again; safe to run twice.
void TearDown() {
    MailApiGlobalObjects& globals = MailApiGlobals();
    (void)globals.libraryMutex.Lock();
    MailApiSession& main = globals.mainSession;
    // A cache handle shared with the search context is not closed here, because CloseSearchContext
    // comes later and the handle would be closed twice.
    if (main.cache != nullptr && main.cache != globals.searchContext.cache) {
        (void)store::CloseCacheDatabase(main.cache);
    }
    // Cleared so that a second run, such as a Stop after a failed start, skips the close.
    main.cache = nullptr;
    (void)globals.libraryMutex.Unlock();
    (void)CloseSearchContext();
    (void)store::TermCacheDatabase();
    (void)DisconnectServices();
    ReleaseAttachmentDirectory();
}

}  // namespace

int32_t HandleInitialise(MailApiRequest& request) {
    auto callback = reinterpret_cast<MailApiCallback>(request.args[0]);
    // Start widened the id through uint32_t, so this cast restores the sign: -1 travels as
    // 0xFFFFFFFF and comes back as -1.
    const auto processId = static_cast<int32_t>(request.args[1]);
    const auto serviceParameter = static_cast<int32_t>(request.args[2]);
    MailApiEvent& event = request.event;

    // A start on the thread that holds the library: answered, not repeated.
    if (IsStarted()) {
        if (callback != nullptr) {
            // A repeated start may switch to a new callback, and the event below already goes to
            // it; null keeps the present one.
            RegisterCallback(callback);
        }
        event.result = MAILAPI_OK;
        DeliverEvent(&event);
        return MAILAPI_OK;
    }
    if (CreateCallbackMutex() != kOruOk) {
        event.result = MAILAPI_ERROR_NO_MEMORY;
        DeliverEvent(&event);
        return event.result;
    }
    if (callback == nullptr) {
        event.result = MAILAPI_ERROR_INVALID_ARGUMENT;
        DeliverEvent(&event);
        return event.result;
    }
    uint64_t tick = 0;
    (void)Rtc_GetCurrentTick(&tick);
    Oru_srand(static_cast<uint32_t>(tick));
    RegisterCallback(callback);
    SetCallerProcessId(processId);

    const int32_t rc = Initialise(processId, serviceParameter);
    if (rc != MAILAPI_OK) {
        // Torn down first, so that whoever sees the failure finds nothing
        // connected or mounted.
        TearDown();
        event.result = rc;
        DeliverEvent(&event);
        // Destroyed after the failure event has gone out; TerminateLibrary can do it first because
        // it delivers nothing.
        DestroyCallbackMutex();
        return rc;
    }
    MailApiGlobalObjects& globals = MailApiGlobals();
    (void)globals.libraryMutex.Lock();
    ClearSession(&globals.mainSession);
    (void)globals.libraryMutex.Unlock();
    (void)SetStringModes(MAILAPI_STRING_MODE_UTF16);
    ClearLastRegistryError();
    // Raised after the session and string mode are reset but before the event, so a callback that
    // posts an operation on hearing of success passes the started check.
    SetStarted(true);
    event.result = MAILAPI_OK;
    DeliverEvent(&event);
    return MAILAPI_OK;
}

void TerminateLibrary() {
    DestroyCallbackMutex();
    TearDown();
}

int32_t HandleTerminate(MailApiRequest&) {
    TerminateLibrary();
    return MAILAPI_OK;
}

int32_t HandleSetStringMode(MailApiRequest& request) {
    return SetStringModes(static_cast<int32_t>(request.args[0]));
}

int32_t HandleGetStringMode(MailApiRequest&) {
    return GetConversionMode();
}

int32_t HandleStartSessionForSearch(MailApiRequest& request) {
    request.event.result = MAILAPI_OK;
    // The handle is a constant: the context was opened during initialisation, and nothing is
    // created per request.
    request.event.data1 = kSearchContextHandle;
    DeliverEvent(&request.event);
    return MAILAPI_OK;
}

int32_t HandleStopSessionForSearch(MailApiRequest& request) {
    // The session word is not read, and the search context stays open until TearDown.
    request.event.result = MAILAPI_OK;
    DeliverEvent(&request.event);
    return MAILAPI_OK;
}

}  // namespace mailapi
