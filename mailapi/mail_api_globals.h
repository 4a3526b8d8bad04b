// The mail API's module globals: the library's mutexes and its built-in
// records, built by StartMailApiGlobals (the module's ordered start list
// calls it; the mail API's tests call it themselves) and destroyed by the
// framework's exit handlers at module stop. Nothing here is built by a
// static initialiser.
#pragma once

#include "mailapi/session.h"

#include "platform/oru/oru.h"

#include <cstdint>

namespace mailapi {

struct MailApiGlobalObjects {
    MailApiGlobalObjects();
    ~MailApiGlobalObjects();
    MailApiGlobalObjects(const MailApiGlobalObjects&) = delete;
    MailApiGlobalObjects& operator=(const MailApiGlobalObjects&) = delete;

    // The request-id counter's mutex.
    OruMutex requestIdMutex;
    // Sessions, cache handles and the parsing of received messages
    // (recursive: a row event delivered under it may reach a direct
    // accessor that takes it again).
    OruMutex libraryMutex;
    // Stop and the two cancels that call the service.
    OruMutex termCancelMutex;
    // The three worker pointers, against posts racing their destruction.
    OruMutex workerRegistryMutex;
    MailApiSession mainSession;
    MailApiSession searchContext;
};

// Stops the library (QelWubMailApi_Stop without its checks); module stop
// runs it when the library was left running.
void StopLibrary(MailApiGlobalObjects& globals);

// 0, or the framework's code when the globals cannot be registered.
// kOruErrorState when they are already built.
[[nodiscard]] int32_t StartMailApiGlobals();
[[nodiscard]] bool MailApiGlobalsBuilt();
// Only while MailApiGlobalsBuilt().
[[nodiscard]] MailApiGlobalObjects& MailApiGlobals();

}  // namespace mailapi
