// OruCallQueue and the UI thread that runs the main queue.
//
// Calls of one queue run one at a time and in the order they were accepted,
// so completion is monotonic: every accepted call gets a sequence number and
// `done` is the number of the last call that has returned. Flush waits for
// `done` to reach the last number handed out before it.
#include "platform/oru/oru.h"

#include <pthread.h>

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/oru/time_internal.h"
#include "platform/oru/ui_thread_internal.h"

namespace {

struct Call {
    OruCallQueue::Function function;
    void* argument;
    const char* tag;
    uint64_t sequence;
};

struct QueueState {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Call> calls;
    uint64_t accepted = 0;
    uint64_t done = 0;
    bool busy = false;                  // a call is running
    std::thread::id runner;             // the thread running it
    std::thread::id owner;              // named queues: the thread that last ran them
    bool main = false;
    // Main queue only: the UI thread.
    bool uiRunning = false;
    bool uiStopping = false;
    std::thread::id uiThread;
    std::thread uiHandle;
};

QueueState* State(void* impl) { return static_cast<QueueState*>(impl); }

// Runs the first waiting call with the lock released around it; the caller
// holds `hold` and has checked that no other call runs. The main queue's
// calls run under the global UI lock, as the UI thread's frames do.
void RunFront(QueueState* s, std::unique_lock<std::mutex>& hold) {
    Call call = s->calls.front();
    s->calls.pop_front();
    s->busy = true;
    s->runner = std::this_thread::get_id();
    hold.unlock();
    if (s->main) {
        OruUiLock::Instance()->Lock();
        call.function(call.argument);
        OruUiLock::Instance()->Unlock();
    } else {
        call.function(call.argument);
    }
    hold.lock();
    s->busy = false;
    s->runner = std::thread::id();
    s->done = call.sequence;
    s->changed.notify_all();
}

QueueState* MainState();

void UiThreadMain() {
    pthread_setname_np(pthread_self(), "OruUiThread");
    QueueState* s = MainState();
    std::unique_lock<std::mutex> hold(s->lock);
    for (;;) {
        // A call runs only while no other thread (a Flush without UI thread
        // that started before us) is running one.
        s->changed.wait(hold, [s] {
            return !s->busy && (!s->calls.empty() || s->uiStopping);
        });
        if (s->calls.empty()) {
            break;
        }
        RunFront(s, hold);
    }
    s->uiThread = std::thread::id();
    s->changed.notify_all();
}

}  // namespace

struct OruCallQueueAccess {
    static void* Impl(OruCallQueue* q) { return q->impl_; }
};

namespace {

QueueState* MainState() {
    return State(OruCallQueueAccess::Impl(OruCallQueue::MainQueue()));
}

}  // namespace

OruCallQueue::OruCallQueue(const char* name) : impl_(new QueueState) {
    std::snprintf(name_, sizeof(name_), "%s", name == nullptr ? "" : name);
}

OruCallQueue::~OruCallQueue() { delete State(impl_); }

OruCallQueue* OruCallQueue::MainQueue() {
    // Never destroyed: the UI thread and late posts may outlive static
    // destructors at process exit.
    static OruCallQueue* queue = [] {
        auto* q = new OruCallQueue("OruMainQueue");
        State(q->impl_)->main = true;
        return q;
    }();
    return queue;
}

int32_t OruCallQueue::Post(Function function, void* argument, const char* tag) {
    if (function == nullptr) {
        return kOruErrorInvalidArgument;
    }
    QueueState* s = State(impl_);
    std::lock_guard<std::mutex> hold(s->lock);
    try {
        s->calls.push_back(Call{function, argument, tag, s->accepted + 1});
    } catch (...) {
        return kOruErrorNoMemory;
    }
    ++s->accepted;
    s->changed.notify_all();
    return kOruOk;
}

int32_t OruCallQueue::Flush(uint32_t timeoutUs) {
    QueueState* s = State(impl_);
    std::unique_lock<std::mutex> hold(s->lock);
    std::thread::id self = std::this_thread::get_id();
    if (s->main && s->uiThread == self) {
        // Running calls from inside a call would re-enter the UI code.
        assert(!"OruCallQueue::Flush called on the UI thread");
        return kOruOk;
    }
    if (s->runner == self || (!s->main && s->owner == self)) {
        return kOruOk;
    }
    uint64_t target = s->accepted;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutUs);
    while (s->done < target) {
        if (s->main && !s->uiRunning && !s->busy && !s->calls.empty()) {
            // No UI thread: run what was posted before us here, one at a time.
            RunFront(s, hold);
            continue;
        }
        if (timeoutUs == 0) {
            s->changed.wait(hold);
        } else if (s->changed.wait_until(hold, deadline) == std::cv_status::timeout &&
                   s->done < target) {
            return kOruErrorTimeout;
        }
    }
    return kOruOk;
}

int32_t OruCallQueue::RunPending() {
    QueueState* s = State(impl_);
    if (s->main) {
        return 0;
    }
    std::unique_lock<std::mutex> hold(s->lock);
    s->owner = std::this_thread::get_id();
    uint64_t last = s->accepted;
    int32_t ran = 0;
    while (!s->calls.empty() && s->calls.front().sequence <= last) {
        if (s->busy) {
            s->changed.wait(hold, [s] { return !s->busy; });
            continue;
        }
        RunFront(s, hold);
        ++ran;
    }
    return ran;
}

int32_t OruCallQueue::GetPendingCount() const {
    QueueState* s = State(impl_);
    std::lock_guard<std::mutex> hold(s->lock);
    return static_cast<int32_t>(s->calls.size());
}

int32_t OruUiThread_Start() {
    QueueState* s = MainState();
    std::unique_lock<std::mutex> hold(s->lock);
    if (s->uiRunning) {
        return kOruErrorBusy;
    }
    s->uiRunning = true;
    s->uiStopping = false;
    try {
        s->uiHandle = std::thread(UiThreadMain);
    } catch (...) {
        s->uiRunning = false;
        return kOruErrorNoMemory;
    }
    s->uiThread = s->uiHandle.get_id();
    s->changed.notify_all();
    return kOruOk;
}

int32_t OruUiThread_Stop() {
    QueueState* s = MainState();
    std::thread handle;
    {
        std::unique_lock<std::mutex> hold(s->lock);
        if (!s->uiRunning || s->uiThread == std::this_thread::get_id()) {
            return kOruErrorState;
        }
        s->uiStopping = true;
        s->changed.notify_all();
        handle = std::move(s->uiHandle);
    }
    handle.join();
    std::lock_guard<std::mutex> hold(s->lock);
    s->uiRunning = false;
    s->uiStopping = false;
    s->changed.notify_all();
    return kOruOk;
}

int32_t OruUiThread_RunUntilIdle(uint32_t timeoutUs) {
    QueueState* s = MainState();
    std::unique_lock<std::mutex> hold(s->lock);
    if (!s->uiRunning || s->uiThread == std::this_thread::get_id()) {
        return kOruErrorState;
    }
    if (!qelplatform::WaitUpTo(s->changed, hold, timeoutUs,
                               [s] { return s->calls.empty() && !s->busy; })) {
        return kOruErrorTimeout;
    }
    return kOruOk;
}

bool qelplatform::UiThreadRunning() {
    QueueState* s = MainState();
    std::lock_guard<std::mutex> hold(s->lock);
    return s->uiRunning && !s->uiStopping;
}

bool OruUiThread_IsCurrent() {
    QueueState* s = MainState();
    std::lock_guard<std::mutex> hold(s->lock);
    return s->uiRunning && s->uiThread == std::this_thread::get_id();
}
