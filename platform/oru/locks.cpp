// OruMutex, OruCond, OruRWLock and the global UI lock over POSIX threads.
#include "platform/oru/oru.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/oru/time_internal.h"

namespace {

static_assert(sizeof(pthread_mutex_t) <= 64);
static_assert(sizeof(pthread_cond_t) <= 64);
static_assert(sizeof(pthread_rwlock_t) <= 64);

uintptr_t SelfId() { return static_cast<uintptr_t>(pthread_self()); }

void CopyName(char (&target)[32], const char* name) {
    std::snprintf(target, sizeof(target), "%s", name == nullptr ? "" : name);
}

// Lock and TryLock: the holder's re-lock is answered from the owner record
// before the host lock is touched (deeper for a recursive mutex, kOruErrorBusy
// for a plain one); anyone else takes the host lock with `take`, and a refusal
// answers `refused`. Only this thread can have stored its own id, so the
// relaxed read of the owner is exact.
int32_t AcquireMutex(std::atomic<uintptr_t>& owner, int32_t& depth, bool recursive,
                     pthread_mutex_t* host, int (*take)(pthread_mutex_t*), int32_t refused) {
    uintptr_t self = SelfId();
    if (owner.load(std::memory_order_relaxed) == self) {
        if (!recursive) {
            return kOruErrorBusy;
        }
        ++depth;
        return kOruOk;
    }
    if (take(host) != 0) {
        return refused;
    }
    owner.store(self, std::memory_order_relaxed);
    depth = 1;
    return kOruOk;
}

}  // namespace

// ---------------------------------------------------------------------------
// OruMutex
// ---------------------------------------------------------------------------

OruMutex::OruMutex(const char* name, uint32_t attribute)
    : recursive_((attribute & kAttrRecursive) != 0) {
    CopyName(name_, name);
    pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(storage_), nullptr);
}

OruMutex::~OruMutex() { pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(storage_)); }

int32_t OruMutex::Lock() {
    return AcquireMutex(owner_, depth_, recursive_, reinterpret_cast<pthread_mutex_t*>(storage_),
                        &pthread_mutex_lock, kOruErrorState);
}

int32_t OruMutex::TryLock() {
    return AcquireMutex(owner_, depth_, recursive_, reinterpret_cast<pthread_mutex_t*>(storage_),
                        &pthread_mutex_trylock, kOruErrorBusy);
}

int32_t OruMutex::Unlock() {
    if (owner_.load(std::memory_order_relaxed) != SelfId()) {
        return kOruErrorNotOwner;
    }
    if (--depth_ > 0) {
        return kOruOk;
    }
    owner_.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(storage_));
    return kOruOk;
}

// ---------------------------------------------------------------------------
// OruCond
// ---------------------------------------------------------------------------

OruCond::OruCond(const char* name, OruMutex* mutex) : mutex_(mutex) {
    CopyName(name_, name);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(reinterpret_cast<pthread_cond_t*>(storage_), &attr);
    pthread_condattr_destroy(&attr);
}

OruCond::~OruCond() { pthread_cond_destroy(reinterpret_cast<pthread_cond_t*>(storage_)); }

int32_t OruCond::Wait(uint32_t timeoutUs) {
    if (mutex_ == nullptr) {
        return kOruErrorInvalidArgument;
    }
    uintptr_t self = SelfId();
    if (mutex_->owner_.load(std::memory_order_relaxed) != self) {
        return kOruErrorNotOwner;
    }
    auto* cond = reinterpret_cast<pthread_cond_t*>(storage_);
    auto* mutex = reinterpret_cast<pthread_mutex_t*>(mutex_->storage_);
    // The wait releases the host lock whatever the depth; the depth comes back
    // with the lock.
    int32_t depth = mutex_->depth_;
    mutex_->owner_.store(0, std::memory_order_relaxed);
    int rc;
    if (timeoutUs == 0) {
        rc = pthread_cond_wait(cond, mutex);
    } else {
        timespec deadline = qelplatform::MonotonicDeadline(timeoutUs);
        rc = pthread_cond_timedwait(cond, mutex, &deadline);
    }
    mutex_->owner_.store(self, std::memory_order_relaxed);
    mutex_->depth_ = depth;
    if (rc == ETIMEDOUT) {
        return kOruErrorTimeout;
    }
    return rc == 0 ? kOruOk : kOruErrorState;
}

int32_t OruCond::Signal() {
    pthread_cond_signal(reinterpret_cast<pthread_cond_t*>(storage_));
    return kOruOk;
}

int32_t OruCond::Broadcast() {
    pthread_cond_broadcast(reinterpret_cast<pthread_cond_t*>(storage_));
    return kOruOk;
}

// ---------------------------------------------------------------------------
// OruRWLock
// ---------------------------------------------------------------------------

OruRWLock::OruRWLock(const char* name) {
    CopyName(name_, name);
    pthread_rwlock_init(reinterpret_cast<pthread_rwlock_t*>(storage_), nullptr);
}

OruRWLock::~OruRWLock() { pthread_rwlock_destroy(reinterpret_cast<pthread_rwlock_t*>(storage_)); }

int32_t OruRWLock::LockShared() {
    return pthread_rwlock_rdlock(reinterpret_cast<pthread_rwlock_t*>(storage_)) == 0 ? kOruOk
                                                                                     : kOruErrorBusy;
}

int32_t OruRWLock::UnlockShared() {
    return pthread_rwlock_unlock(reinterpret_cast<pthread_rwlock_t*>(storage_)) == 0
               ? kOruOk
               : kOruErrorNotOwner;
}

int32_t OruRWLock::LockExclusive() {
    return pthread_rwlock_wrlock(reinterpret_cast<pthread_rwlock_t*>(storage_)) == 0 ? kOruOk
                                                                                     : kOruErrorBusy;
}

int32_t OruRWLock::UnlockExclusive() {
    return pthread_rwlock_unlock(reinterpret_cast<pthread_rwlock_t*>(storage_)) == 0
               ? kOruOk
               : kOruErrorNotOwner;
}

// ---------------------------------------------------------------------------
// OruUiLock
// ---------------------------------------------------------------------------

OruUiLock::OruUiLock() : mutex_("OruUiLock", OruMutex::kAttrRecursive) {}

OruUiLock* OruUiLock::Instance() {
    static OruUiLock instance;
    return &instance;
}

void OruUiLock::Lock() { mutex_.Lock(); }

void OruUiLock::Unlock() { mutex_.Unlock(); }
