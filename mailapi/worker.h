// The three workers of the mail API (Receive, Send, Search) over the
// framework thread: each runs the requests posted to it one after another,
// in posting order; the three run beside each other.
#pragma once

#include "mailapi/cancel_flags.h"
#include "mailapi/request.h"

#include "common/framework_object.h"

#include "platform/oru/oru.h"

#include <atomic>
#include <cstdint>

namespace mailapi {

class MailApiWorker : public OruThread, public common::FrameworkObject {
  public:
    // Framework thread with priority 0x100000FB, stack 0x10000 and the
    // worker's name; a mutex, a condition and a call queue of that name.
    MailApiWorker(uint32_t index, const char* name);
    // The call queue, the condition and the mutex go, in that order; the
    // thread is stopped and joined before.
    ~MailApiWorker() override;

    // Appends a call under the worker's mutex and wakes the worker.
    [[nodiscard]] int32_t PostCall(OruCallQueue::Function function, void* argument);
    // Locks the mutex, signals the condition, unlocks.
    void Wake();
    // Runs the calls still queued on the calling thread (after the worker
    // ended, so that dropped requests are completed).
    void DrainQueue();
    [[nodiscard]] bool IsBusy() const { return busy_.load(std::memory_order_acquire) != 0; }
    [[nodiscard]] uint32_t Index() const { return index_; }

  protected:
    void ThreadMain() override;

  private:
    OruMutex mutex_;
    OruCond cond_;
    std::atomic<uint8_t> busy_{0};
    uint32_t index_;
    OruCallQueue queue_;
};

// Creates and starts each worker that does not exist yet (Receive, Send,
// Search): 0, or -1 when one cannot be made or started (those made so far
// stay, for DestroyWorkers).
[[nodiscard]] int32_t CreateWorkers();
// For Receive, Send, Search: the worker stops taking posts, finishes the
// request it runs, ends and is joined; what is still queued is not run (a
// synchronous caller gets its not-run result); the worker is deleted.
void DestroyWorkers();
[[nodiscard]] bool WorkerExists(uint32_t index);
[[nodiscard]] bool IsWorkerBusy(uint32_t index);

// Posts the request to the worker: the next id and the worker's index go
// into the request, which the worker then owns. The id, or 0 (the request
// is deleted) when the worker does not exist or the post fails.
[[nodiscard]] uint32_t PostRequest(uint32_t workerIndex, MailApiRequest* request);

// Posts and waits until the worker has run the request; returns its result
// and deletes the request. On a thread of the library itself, or when the
// request cannot be posted, the request's not-run result at once.
[[nodiscard]] int32_t CallSynchronously(uint32_t workerIndex, MailApiRequest* request);

// True on a worker or on the resident-call thread.
[[nodiscard]] bool OnLibraryThread();
// Marks the calling thread as one of the library's (the resident-call thread).
void MarkLibraryThread();

}  // namespace mailapi
