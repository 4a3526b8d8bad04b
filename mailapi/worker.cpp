/*
 * Runs mail requests on three threads, each with its own call queue. A request enters through
 * PostRequest, which queues ExecuteRequest with it on the chosen worker; ThreadMain runs the
 * queue, and Complete then either deletes the request or hands the result to a caller blocked in
 * CallSynchronously. The registry mutex guards the table of workers, and each worker's own mutex
 * guards its posts and its idle wait; a post takes them in that order. CreateWorkers has to run
 * before a post can succeed.
 */
#include "mailapi/worker.h"

#include "mailapi/dispatcher.h"
#include "mailapi/mail_api_globals.h"

namespace mailapi {

namespace {

constexpr uint32_t kWorkerPriority = 0x100000FB;
constexpr uint32_t kWorkerStackSize = 0x10000;
// The idle wait of a worker, in microseconds: it wakes on every post anyway.
constexpr uint32_t kIdleWaitUs = 5000;

// The position is the worker index: 0 Receive, 1 Send, 2 Search.
const char* const kWorkerNames[kWorkerCount] = {"QelWubMailApiReceive", "QelWubMailApiSend",
                                                "QelWubMailApiSearch"};

// Read by posts and the cancel operations, written by create and destroy:
// under the globals' worker-registry mutex.
MailApiWorker* g_workers[kWorkerCount] = {};
// Set while the workers are being destroyed: queued requests are dropped.
std::atomic<bool> g_dropping{false};

thread_local bool t_libraryThread = false;

// Completes a request that is not run: a synchronous caller gets its not-run
// result, a posted request is deleted.
void Complete(MailApiRequest* request, int32_t result) {
    if (request->waiterMutex == nullptr) {
        delete request;
        return;
    }
    OruMutex* mutex = request->waiterMutex;
    OruCond* cond = request->waiterCond;
    (void)mutex->Lock();
    // Written before done and under the waiter's mutex, so a caller that sees done set also reads
    // the final result.
    request->result = result;
    request->done = true;
    (void)cond->Signal();
    // The caller may free the request and both objects once it holds the
    // mutex again: nothing is touched after this unlock.
    (void)mutex->Unlock();
}

void ExecuteRequest(void* argument) {
    auto* request = static_cast<MailApiRequest*>(argument);
    // Checked per request: once DestroyWorkers sets the flag, a request still queued gets its
    // not-run result, whether the worker itself or DrainQueue reaches it.
    if (g_dropping.load(std::memory_order_acquire)) {
        Complete(request, NotRunResult(request->opcode));
        return;
    }
    // Requests that did run finish through Complete too, with the handler's result.
    Complete(request, DispatchRequest(request));
}

OruMutex& Registry() {
    return MailApiGlobals().workerRegistryMutex;
}

}  // namespace

// Members are built in declaration order, so mutex_ exists before cond_ takes its address.
MailApiWorker::MailApiWorker(uint32_t index, const char* name)
    : OruThread(kWorkerPriority, kWorkerStackSize, name),
      mutex_(name),
      cond_(name, &mutex_),
      index_(index),
      queue_(name) {}

MailApiWorker::~MailApiWorker() = default;

int32_t MailApiWorker::PostCall(OruCallQueue::Function function, void* argument) {
    (void)mutex_.Lock();
    const int32_t rc = queue_.Post(function, argument, GetName());
    if (rc == kOruOk) {
        (void)cond_.Signal();
    }
    (void)mutex_.Unlock();
    return rc;
}

void MailApiWorker::Wake() {
    (void)mutex_.Lock();
    (void)cond_.Signal();
    (void)mutex_.Unlock();
}

void MailApiWorker::DrainQueue() {
    (void)queue_.RunPending();
}

void MailApiWorker::ThreadMain() {
    t_libraryThread = true;
    while (!IsExitRequested()) {
        busy_.store(1, std::memory_order_release);
        (void)queue_.RunPending();
        busy_.store(0, std::memory_order_release);
        (void)mutex_.Lock();
        // The count is checked and the wait begun under the mutex that PostCall and Wake take, so
        // a signal cannot fall between the two and be lost. The exit flag is read again here
        // because it may have been set while the queue ran.
        if (queue_.GetPendingCount() == 0 && !IsExitRequested()) {
            (void)cond_.Wait(kIdleWaitUs);
        }
        (void)mutex_.Unlock();
    }
}

int32_t CreateWorkers() {
    // Cleared before a worker starts; after an earlier DestroyWorkers the flag is still set and
    // new requests would be dropped.
    g_dropping.store(false, std::memory_order_release);
    for (uint32_t k = 0; k < kWorkerCount; ++k) {
        (void)Registry().Lock();
        const bool exists = g_workers[k] != nullptr;
        (void)Registry().Unlock();
        if (exists) {
            continue;
        }
        auto* worker = new MailApiWorker(k, kWorkerNames[k]);
        if (worker == nullptr) {
            return -1;
        }
        if (worker->Start() != kOruOk) {
            delete worker;
            return -1;
        }
        (void)Registry().Lock();
        // Entered in the table only after a successful start, so a post never reaches a worker
        // without a running thread.
        g_workers[k] = worker;
        (void)Registry().Unlock();
    }
    return 0;
}

void DestroyWorkers() {
    g_dropping.store(true, std::memory_order_release);
    for (uint32_t k = 0; k < kWorkerCount; ++k) {
        (void)Registry().Lock();
        MailApiWorker* worker = g_workers[k];
        // Emptying the slot first cuts off new posts; the rest of the shutdown then works on the
        // local pointer without the registry lock.
        g_workers[k] = nullptr;
        (void)Registry().Unlock();
        if (worker == nullptr) {
            continue;
        }
        worker->RequestExit();
        worker->Wake();
        (void)worker->Join();
        // After the join no other thread runs this queue, and the dropping flag makes each
        // leftover call complete without being dispatched, which releases blocked synchronous
        // callers.
        worker->DrainQueue();
        delete worker;
    }
}

bool WorkerExists(uint32_t index) {
    if (index >= kWorkerCount) {
        return false;
    }
    (void)Registry().Lock();
    const bool exists = g_workers[index] != nullptr;
    (void)Registry().Unlock();
    return exists;
}

bool IsWorkerBusy(uint32_t index) {
    if (index >= kWorkerCount) {
        return false;
    }
    (void)Registry().Lock();
    // The lock is held across IsBusy because DestroyWorkers must take it to empty the slot before
    // it deletes the worker.
    const bool busy = g_workers[index] != nullptr && g_workers[index]->IsBusy();
    (void)Registry().Unlock();
    return busy;
}

uint32_t PostRequest(uint32_t workerIndex, MailApiRequest* request) {
    if (request == nullptr) {
        return 0;
    }
    if (workerIndex >= kWorkerCount) {
        delete request;
        return 0;
    }
    const uint32_t id = NextRequestId();
    // The ids go in before the post: once queued, the request may be run and deleted at any
    // moment, which is also why the local id is returned below.
    request->requestId = id;
    request->workerIndex = workerIndex;
    request->event.requestId = id;
    (void)Registry().Lock();
    MailApiWorker* worker = g_workers[workerIndex];
    // Posting under the registry lock keeps the worker alive until its queue has taken the call.
    const int32_t rc = worker == nullptr ? kOruErrorState : worker->PostCall(&ExecuteRequest, request);
    (void)Registry().Unlock();
    if (rc != kOruOk) {
        delete request;
        return 0;
    }
    return id;
}

int32_t CallSynchronously(uint32_t workerIndex, MailApiRequest* request) {
    if (request == nullptr) {
        return 0;
    }
    // Read up front, since a failed PostRequest has already deleted the request.
    const int32_t notRun = NotRunResult(request->opcode);
    // A worker waiting for a request in its own queue would never get to run it.
    if (OnLibraryThread()) {
        delete request;
        return notRun;
    }
    OruMutex mutex("mutex_MailAPISyncCall");
    OruCond cond("cond_MailAPISyncCall", &mutex);
    (void)mutex.Lock();
    // The waiter pointers must be set before the post; they tell Complete to signal this caller
    // and leave the deletion to it.
    request->waiterMutex = &mutex;
    request->waiterCond = &cond;
    if (PostRequest(workerIndex, request) == 0) {
        (void)mutex.Unlock();
        return notRun;
    }
    // The worker completes every request it takes, run or dropped by Stop,
    // and every handler's waits are bounded; the done flag guards against
    // spurious wake-ups.
    while (!request->done) {
        (void)cond.Wait(0);
    }
    (void)mutex.Unlock();
    const int32_t result = request->result;
    delete request;
    return result;
}

bool OnLibraryThread() {
    return t_libraryThread;
}

void MarkLibraryThread() {
    t_libraryThread = true;
}

}  // namespace mailapi
