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

void CopyName(char (&target)[32], const char* name) {
    std::snprintf(target, sizeof(target), "%s", name == nullptr ? "" : name);
}

}  // namespace

// ---------------------------------------------------------------------------
// OruMutex
// ---------------------------------------------------------------------------

OruMutex::OruMutex(const char* name, uint32_t attribute) {
    CopyName(name_, name);
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Plain mutexes check errors so that a re-lock by the holder or an unlock
    // by a stranger is answered instead of hanging or corrupting the lock.
    pthread_mutexattr_settype(&attr, (attribute & kAttrRecursive) != 0 ? PTHREAD_MUTEX_RECURSIVE
                                                                      : PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(storage_), &attr);
    pthread_mutexattr_destroy(&attr);
}

OruMutex::~OruMutex() { pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(storage_)); }

int32_t OruMutex::Lock() {
    int rc = pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(storage_));
    return rc == 0 ? kOruOk : (rc == EDEADLK ? kOruErrorBusy : kOruErrorState);
}

int32_t OruMutex::TryLock() {
    int rc = pthread_mutex_trylock(reinterpret_cast<pthread_mutex_t*>(storage_));
    return rc == 0 ? kOruOk : kOruErrorBusy;
}

int32_t OruMutex::Unlock() {
    int rc = pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(storage_));
    return rc == 0 ? kOruOk : kOruErrorNotOwner;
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
    auto* cond = reinterpret_cast<pthread_cond_t*>(storage_);
    auto* mutex = static_cast<pthread_mutex_t*>(mutex_->NativeHandle());
    if (timeoutUs == 0) {
        return pthread_cond_wait(cond, mutex) == 0 ? kOruOk : kOruErrorState;
    }
    timespec deadline = qelplatform::MonotonicDeadline(timeoutUs);
    int rc = pthread_cond_timedwait(cond, mutex, &deadline);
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
