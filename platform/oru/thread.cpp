// OruThread: a named POSIX thread that runs its subclass's ThreadMain.
#include "platform/oru/oru.h"

#include <pthread.h>

#include <cstdio>

#include "platform/oru/seam_internal.h"
#include "platform/oru/time_internal.h"
#include "platform/kernel/kernel_internal.h"

namespace {

// Starts still to fail at the seam's request.
std::atomic<uint32_t> gFailingStarts{0};

}  // namespace

// Replaces whatever count was left rather than adding to it; 0 turns the failures off.
void qelplatform::FailThreadStarts(uint32_t count) {
    gFailingStarts.store(count, std::memory_order_release);
}

// Uses up one failure with a compare-and-swap loop. A failed exchange reloads `left`, so
// concurrent starts never take the count below zero, where a plain decrement would wrap.
bool qelplatform::TakeThreadStartFailure() {
    uint32_t left = gFailingStarts.load(std::memory_order_acquire);
    while (left != 0) {
        if (gFailingStarts.compare_exchange_weak(left, left - 1, std::memory_order_acq_rel)) {
            return true;
        }
    }
    return false;
}

OruThread::OruThread(uint32_t priority, uint32_t stackSize, const char* name, uint32_t option)
    : priority_(priority), stackSize_(stackSize), option_(option) {
    std::snprintf(name_, sizeof(name_), "%s", name == nullptr ? "" : name);
}

// The thread runs on this object's members, so destruction blocks until ThreadMain returns;
// ThreadMain has to poll IsExitRequested for that to happen soon.
OruThread::~OruThread() {
    if (joinable_) {
        RequestExit();
        pthread_join(static_cast<pthread_t>(handle_), nullptr);
    }
}

void* OruThread::Entry(void* self) {
    auto* thread = static_cast<OruThread*>(self);
    qelplatform::NameCallingThread(thread->name_);
    thread->ThreadMain();
    thread->running_.store(false, std::memory_order_release);
    return nullptr;
}

int32_t OruThread::Start() {
    if (running_.load(std::memory_order_acquire)) {
        return kOruErrorBusy;
    }
    // An earlier run has ended but was not joined; join it before its handle is overwritten.
    if (joinable_) {
        pthread_join(static_cast<pthread_t>(handle_), nullptr);
        joinable_ = false;
    }
    exitRequested_.store(false, std::memory_order_release);
    if (qelplatform::TakeThreadStartFailure()) {
        return kOruErrorIo;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return kOruErrorNoMemory;
    }
    pthread_attr_setstacksize(&attr, qelplatform::HostStackSize(stackSize_));
    // Set before pthread_create, because a short ThreadMain can finish and store false before the
    // call returns; storing true afterwards would leave Start answering busy for good.
    running_.store(true, std::memory_order_release);
    pthread_t handle;
    int rc = pthread_create(&handle, &attr, &OruThread::Entry, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        running_.store(false, std::memory_order_release);
        return kOruErrorIo;
    }
    handle_ = static_cast<uintptr_t>(handle);
    joinable_ = true;
    return kOruOk;
}

bool OruThread::IsRunning() const { return running_.load(std::memory_order_acquire); }

int32_t OruThread::Join() {
    // A thread joining itself would wait for its own end, so that call is refused, as is a second
    // join.
    if (!joinable_ || pthread_equal(static_cast<pthread_t>(handle_), pthread_self())) {
        return kOruErrorState;
    }
    pthread_join(static_cast<pthread_t>(handle_), nullptr);
    joinable_ = false;
    return kOruOk;
}

void OruThread::RequestExit() { exitRequested_.store(true, std::memory_order_release); }

bool OruThread::IsExitRequested() const { return exitRequested_.load(std::memory_order_acquire); }

void OruThread::Sleep(uint32_t milliseconds) {
    // Widened before multiplying: 5,000,000 ms is 5,000,000,000 us, past 32 bits.
    qelplatform::SleepMicroseconds(uint64_t(milliseconds) * 1000u);
}
