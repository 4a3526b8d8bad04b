// The library's lifecycle and its direct operations: start, stop, the three
// cancels, the sending builder, the string mode, and the two posted
// operations of the search context.
#include "mailapi/cancel_flags.h"
#include "mailapi/bounds.h"
#include "mailapi/event_delivery.h"
#include "mailapi/handle_table.h"
#include "mailapi/library_state.h"
#include "mailapi/lifecycle_handlers.h"
#include "mailapi/mail_api.h"
#include "mailapi/mail_api_globals.h"
#include "mailapi/message_builder.h"
#include "mailapi/request.h"
#include "mailapi/service_client.h"
#include "mailapi/service_records.h"
#include "mailapi/service_request.h"
#include "mailapi/string_mode.h"
#include "mailapi/worker.h"

#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"

namespace mailapi {

namespace {

constexpr uint32_t kLockNameSize = 32;

// "QelMailAPI_%08x" of the caller's process id: the one-instance lock.
void LockName(char (&name)[kLockNameSize], int32_t processId) {
    (void)Oru_snprintf(name, sizeof name, "%s_%08x", "QelMailAPI",
                       static_cast<uint32_t>(processId));
}

enum class LockTaken { No, Now, Already };

// Takes the per-process lock: created held by the caller when it does not
// exist; waited for (within the start bound) when another thread holds it;
// found held when the caller holds it already.
LockTaken TakeInstanceLock(int32_t processId) {
    char name[kLockNameSize];
    LockName(name, processId);
    const int32_t opened = LibKernel_OpenMutex(name);
    if (opened >= 0) {
        const uint64_t bound = GetMailApiBounds().startWaitUs;
        uint32_t timeout = bound > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bound);
        const int32_t rc = LibKernel_LockMutex(opened, 1, &timeout);
        (void)LibKernel_CloseMutex(opened);
        if (rc == kLibKernelErrorWouldDeadlock) {
            return LockTaken::Already;
        }
        return rc >= 0 ? LockTaken::Now : LockTaken::No;
    }
    // The creator's id is kept for the process's life, so the lock outlives
    // every open and close of it.
    const int32_t created = LibKernel_CreateMutex(name, kLibKernelMutexAttrOpenable, 1);
    return created >= 0 ? LockTaken::Now : LockTaken::No;
}

void ReleaseInstanceLock(int32_t processId) {
    char name[kLockNameSize];
    LockName(name, processId);
    const int32_t opened = LibKernel_OpenMutex(name);
    if (opened >= 0) {
        (void)LibKernel_UnlockMutex(opened, 1);
        (void)LibKernel_CloseMutex(opened);
    }
}

bool Usable() {
    return MailApiGlobalsBuilt() && IsStarted();
}

}  // namespace

uint32_t QelWubMailApi_Start(MailApiCallback callback, int32_t processId,
                             int32_t serviceParameter) {
    if (!MailApiGlobalsBuilt()) {
        return 0;
    }
    const LockTaken taken = TakeInstanceLock(processId);
    if (taken == LockTaken::No) {
        return 0;
    }
    ResetServiceAbort();
    if (CreateWorkers() != 0) {
        DestroyWorkers();
        if (taken == LockTaken::Now) {
            ReleaseInstanceLock(processId);
        }
        return 0;
    }
    auto* request = new MailApiRequest(MAILAPI_OP_START);
    if (request == nullptr) {
        return 0;
    }
    request->args[0] = reinterpret_cast<uintptr_t>(callback);
    request->args[1] = static_cast<uintptr_t>(static_cast<uint32_t>(processId));
    request->args[2] = static_cast<uintptr_t>(static_cast<uint32_t>(serviceParameter));
    return PostRequest(kWorkerReceive, request);
}

void StopLibrary(MailApiGlobalObjects& globals) {
    SetStarted(false);
    if (!BeginStop()) {
        return;
    }
    // The calls in flight end first, so that the workers can be joined at
    // once and no cancel holds the stop back.
    AbortServiceCalls();
    (void)globals.termCancelMutex.Lock();
    DestroyWorkers();
    TerminateLibrary();
    (void)globals.termCancelMutex.Unlock();
    // An initialisation that was running when the stop began has ended by
    // now; whatever it set, the library is stopped.
    SetStarted(false);
    ReleaseInstanceLock(CallerProcessId());
    EndStop();
}

void QelWubMailApi_Stop() {
    if (!MailApiGlobalsBuilt() || InsideCallback() || OnLibraryThread()) {
        return;
    }
    StopLibrary(MailApiGlobals());
}

int32_t QelWubMailApi_CancelReceive() {
    if (!Usable()) {
        return MAILAPI_ERROR_GENERAL;
    }
    MailApiGlobalObjects& globals = MailApiGlobals();
    (void)globals.termCancelMutex.Lock();
    int32_t result = MAILAPI_OK;
    if (WorkerExists(kWorkerReceive) && IsWorkerBusy(kWorkerReceive) && !IsGetNewRunning()) {
        // The byte goes up before the abort: the service may end the running
        // call before the abort's own answer is back.
        SetCancelByte(kWorkerReceive);
        uint8_t record[kPairRecordSize];
        WritePairRecord(record, LastReceiveRequestWord(),
                        static_cast<uint32_t>(CallerProcessId()));
        result = ServiceRequest(kMethodAbortReceive, record, sizeof record, nullptr, 0, kNoWorker,
                                nullptr);
        if (result != MAILAPI_OK) {
            ClearCancelByte(kWorkerReceive);
        }
    }
    (void)globals.termCancelMutex.Unlock();
    return result;
}

int32_t QelWubMailApi_CancelSend() {
    if (!Usable()) {
        return MAILAPI_ERROR_GENERAL;
    }
    MailApiGlobalObjects& globals = MailApiGlobals();
    (void)globals.termCancelMutex.Lock();
    int32_t result = MAILAPI_OK;
    // The builder of the last send is marked while its magic is intact; the
    // service hears of it only while the send runs.
    if (WorkerExists(kWorkerSend) && CancelSendingBuilder() && IsWorkerBusy(kWorkerSend)) {
        uint8_t record[kCancelSendRecordSize];
        WriteCancelSendRecord(record, LastSendRequestId(),
                              static_cast<int32_t>(CallerProcessId()));
        uint8_t answer[kWordAnswerSize] = {};
        result = ServiceRequest(kMethodCancelSend, record, sizeof record, answer, sizeof answer,
                                kNoWorker, nullptr);
    }
    (void)globals.termCancelMutex.Unlock();
    return result;
}

int32_t QelWubMailApi_CancelSearch() {
    if (!Usable()) {
        return MAILAPI_ERROR_GENERAL;
    }
    if (IsWorkerBusy(kWorkerSearch)) {
        SetCancelByte(kWorkerSearch);
    }
    return MAILAPI_OK;
}

MailApiBuilderHandle QelWubMailApi_GetSendingMessage() {
    const MailApiBuilderHandle builder = LastSendBuilder();
    return FindHandleRecord(builder, MAILAPI_MAGIC_BUILDER) != nullptr ? builder : 0;
}

int32_t QelWubMailApi_SetStringMode(int32_t mode) {
    if (!Usable()) {
        return MAILAPI_ERROR_GENERAL;
    }
    return SetStringModes(mode);
}

int32_t QelWubMailApi_GetStringMode() {
    if (!Usable()) {
        return MAILAPI_ERROR_GENERAL;
    }
    return GetConversionMode();
}

uint32_t QelWubMailApi_StartSessionForSearch(int32_t mode, MailApiSession* storage) {
    if (!Usable()) {
        return 0;
    }
    auto* request = new MailApiRequest(MAILAPI_OP_START_SESSION_FOR_SEARCH);
    if (request == nullptr) {
        return 0;
    }
    request->args[0] = static_cast<uintptr_t>(static_cast<uint32_t>(mode));
    request->args[1] = reinterpret_cast<uintptr_t>(storage);
    return PostRequest(kWorkerSearch, request);
}

uint32_t QelWubMailApi_StopSessionForSearch(MailApiSessionHandle session) {
    if (!Usable()) {
        return 0;
    }
    auto* request = new MailApiRequest(MAILAPI_OP_STOP_SESSION_FOR_SEARCH);
    if (request == nullptr) {
        return 0;
    }
    request->args[0] = static_cast<uintptr_t>(static_cast<uint32_t>(session));
    return PostRequest(kWorkerSearch, request);
}

}  // namespace mailapi
