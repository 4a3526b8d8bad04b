/*
 * Keeps the mail API's mutexes and two built-in session records in one object; constructing it
 * enters the records in the handle table, and destroying it empties that table.
 */
#include "mailapi/mail_api_globals.h"

#include "mailapi/handle_table.h"
#include "mailapi/library_state.h"
#include "mailapi/worker.h"

#include "common/module_global.h"

namespace mailapi {

namespace {

common::ModuleGlobal<MailApiGlobalObjects> g_globals;

}  // namespace

MailApiGlobalObjects::MailApiGlobalObjects()
    : requestIdMutex("QelWubMailApiRequestId"),
      libraryMutex("QelWubMailApi", OruMutex::kAttrRecursive),
      termCancelMutex("QelWubMailApiTermCancel"),
      workerRegistryMutex("QelWubMailApiWorkers") {
    ClearSession(&mainSession);
    ClearSession(&searchContext);
    // Registered by address once both records are cleared, so a handle lookup cannot meet an unset
    // session.
    SetBuiltInHandle(kBuiltInSessionHandle, &mainSession);
    SetBuiltInHandle(kSearchContextHandle, &searchContext);
}

MailApiGlobalObjects::~MailApiGlobalObjects() {
    // A library still running at module stop is stopped before its mutexes
    // and records go.
    if (IsStarted() || WorkerExists(kWorkerReceive) || WorkerExists(kWorkerSend) ||
        WorkerExists(kWorkerSearch)) {
        // A single remaining worker leads here even when IsStarted() is false.
        StopLibrary(*this);
    }
    // Members are destroyed after this body, so the table is emptied while both records still
    // exist.
    ClearHandleTable();
}

int32_t StartMailApiGlobals() {
    return g_globals.Build();
}

bool MailApiGlobalsBuilt() {
    return g_globals.IsBuilt();
}

MailApiGlobalObjects& MailApiGlobals() {
    return g_globals.Get();
}

}  // namespace mailapi
