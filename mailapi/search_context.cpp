/*
 * Manages the single search session that lives inside the library's globals. Opening prepares the
 * session and attaches a cache database handle; closing gives the handle back and clears the
 * session. Both run under the library mutex and turn the store's status into an API result with
 * the same mapping.
 */
#include "mailapi/search_context.h"

#include "mailapi/mail_api.h"
#include "mailapi/mail_api_globals.h"
#include "mailapi/session.h"

#include "store/cache_database.h"

namespace mailapi {

int32_t MapCacheStatus(store::CacheStatus status) {
    switch (status) {
        case store::CACHE_OK:
            return MAILAPI_OK;
        case store::CACHE_ERROR_NETWORK_NOT_READY:
            return MAILAPI_ERROR_SERVICE_48;
        case store::CACHE_ERROR_QUERY_FAILED:
            return MAILAPI_ERROR_SERVICE_47;
        case store::CACHE_ERROR_DAMAGED:
            return MAILAPI_ERROR_CACHE_DATABASE;
        default:
            return MAILAPI_ERROR_GENERAL;
    }
}

int32_t OpenSearchContext() {
    MailApiGlobalObjects& globals = MailApiGlobals();
    MailApiSession& context = globals.searchContext;
    (void)globals.libraryMutex.Lock();
    ClearSession(&context);
    context.mode = -1;
    context.sessionId = 1;
    context.flag = 1;
    ArenaReset(&context.arenaA);
    ArenaReset(&context.arenaB);
    store::CacheStatus status = store::CACHE_OK;
    context.cache = store::OpenCacheDatabase(store::kAccountKindMail, &status);
    // Written whatever the open returned, so after a failed open the context still passes the
    // check in CloseSearchContext and its handle still goes to the close call.
    WriteMagic(&context, MAILAPI_MAGIC_SESSION);
    (void)globals.libraryMutex.Unlock();
    return MapCacheStatus(status);
}

int32_t CloseSearchContext() {
    MailApiGlobalObjects& globals = MailApiGlobals();
    MailApiSession& context = globals.searchContext;
    (void)globals.libraryMutex.Lock();
    if (ReadMagic(&context) != MAILAPI_MAGIC_SESSION || context.sessionId == 0) {
        (void)globals.libraryMutex.Unlock();
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    // The handle is held in the context, so it has to be closed before ClearSession runs.
    const store::CacheStatus status = store::CloseCacheDatabase(context.cache);
    ClearSession(&context);
    (void)globals.libraryMutex.Unlock();
    return MapCacheStatus(status);
}

}  // namespace mailapi
