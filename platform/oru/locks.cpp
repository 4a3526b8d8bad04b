// OruMutex, OruCond, OruRWLock and the global UI lock over POSIX threads.
#include "platform/oru/oru.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/oru/seam_internal.h"
#include "platform/oru/time_internal.h"

namespace {

static_assert(sizeof(pthread_mutex_t) <= 64);
static_assert(sizeof(pthread_cond_t) <= 64);
static_assert(sizeof(pthread_rwlock_t) <= 64);

uintptr_t SelfId() { return static_cast<uintptr_t>(pthread_self()); }

// The host object kept in a lock's storage.
template <class Host>
Host* HostOf(unsigned char* storage) {
    return reinterpret_cast<Host*>(storage);
}

std::atomic<qelplatform::LockNamedHook> gLockNamed{nullptr};

// Keeps up to kOruLockNameMax characters of `name` and reports it to the hook.
void CopyName(char (&target)[kOruLockNameMax + 1], const char* name, const char* kind) {
    std::snprintf(target, sizeof(target), "%s", name == nullptr ? "" : name);
    if (qelplatform::LockNamedHook hook = gLockNamed.load(std::memory_order_acquire)) {
        hook(kind, target);
    }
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

void qelplatform::SetLockNamedHook(LockNamedHook hook) {
    gLockNamed.store(hook, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// OruMutex
// ---------------------------------------------------------------------------

OruMutex::OruMutex(const char* name, uint32_t attribute)
    : recursive_((attribute & kAttrRecursive) != 0) {
    CopyName(name_, name, "mutex");
    pthread_mutex_init(HostOf<pthread_mutex_t>(storage_), nullptr);
}

OruMutex::~OruMutex() { pthread_mutex_destroy(HostOf<pthread_mutex_t>(storage_)); }

int32_t OruMutex::Lock() {
    return AcquireMutex(owner_, depth_, recursive_, HostOf<pthread_mutex_t>(storage_),
                        &pthread_mutex_lock, kOruErrorState);
}

int32_t OruMutex::TryLock() {
    return AcquireMutex(owner_, depth_, recursive_, HostOf<pthread_mutex_t>(storage_),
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
    pthread_mutex_unlock(HostOf<pthread_mutex_t>(storage_));
    return kOruOk;
}

// ---------------------------------------------------------------------------
// OruCond
// ---------------------------------------------------------------------------

OruCond::OruCond(const char* name, OruMutex* mutex) : mutex_(mutex) {
    CopyName(name_, name, "cond");
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(HostOf<pthread_cond_t>(storage_), &attr);
    pthread_condattr_destroy(&attr);
}

OruCond::~OruCond() { pthread_cond_destroy(HostOf<pthread_cond_t>(storage_)); }

int32_t OruCond::Wait(uint32_t timeoutUs) {
    if (mutex_ == nullptr) {
        return kOruErrorInvalidArgument;
    }
    uintptr_t self = SelfId();
    if (mutex_->owner_.load(std::memory_order_relaxed) != self) {
        return kOruErrorNotOwner;
    }
    auto* cond = HostOf<pthread_cond_t>(storage_);
    auto* mutex = HostOf<pthread_mutex_t>(mutex_->storage_);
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
    pthread_cond_signal(HostOf<pthread_cond_t>(storage_));
    return kOruOk;
}

int32_t OruCond::Broadcast() {
    pthread_cond_broadcast(HostOf<pthread_cond_t>(storage_));
    return kOruOk;
}

// ---------------------------------------------------------------------------
// OruRWLock
// ---------------------------------------------------------------------------

// The shared holders, each with how often it took the lock; guarded by
// `guard`, which is never held while waiting for the host lock.
struct OruRWLock::Holders {
    std::mutex guard;
    std::vector<std::pair<uintptr_t, int32_t>> shared;

    // The caller's entry, or end().
    std::vector<std::pair<uintptr_t, int32_t>>::iterator Find(uintptr_t self) {
        return std::find_if(shared.begin(), shared.end(),
                            [self](const auto& entry) { return entry.first == self; });
    }
};

OruRWLock::OruRWLock(const char* name) : holders_(new (std::nothrow) Holders) {
    CopyName(name_, name, "rwlock");
    pthread_rwlock_init(HostOf<pthread_rwlock_t>(storage_), nullptr);
}

OruRWLock::~OruRWLock() {
    pthread_rwlock_destroy(HostOf<pthread_rwlock_t>(storage_));
    delete holders_;
}

int32_t OruRWLock::LockShared() {
    if (holders_ == nullptr) {
        return kOruErrorNoMemory;
    }
    uintptr_t self = SelfId();
    if (owner_.load(std::memory_order_relaxed) == self) {
        return kOruErrorBusy;
    }
    {
        std::lock_guard<std::mutex> hold(holders_->guard);
        auto entry = holders_->Find(self);
        if (entry != holders_->shared.end()) {
            ++entry->second;
            return kOruOk;
        }
    }
    if (pthread_rwlock_rdlock(HostOf<pthread_rwlock_t>(storage_)) != 0) {
        return kOruErrorBusy;
    }
    std::lock_guard<std::mutex> hold(holders_->guard);
    try {
        holders_->shared.emplace_back(self, 1);
    } catch (...) {
        // Not recorded, so not held: an unrecorded hold could never be let go.
        pthread_rwlock_unlock(HostOf<pthread_rwlock_t>(storage_));
        return kOruErrorNoMemory;
    }
    return kOruOk;
}

int32_t OruRWLock::UnlockShared() {
    if (holders_ == nullptr) {
        return kOruErrorNotOwner;
    }
    {
        std::lock_guard<std::mutex> hold(holders_->guard);
        auto entry = holders_->Find(SelfId());
        if (entry == holders_->shared.end()) {
            return kOruErrorNotOwner;
        }
        if (--entry->second > 0) {
            return kOruOk;
        }
        holders_->shared.erase(entry);
    }
    pthread_rwlock_unlock(HostOf<pthread_rwlock_t>(storage_));
    return kOruOk;
}

int32_t OruRWLock::LockExclusive() {
    if (holders_ == nullptr) {
        return kOruErrorNoMemory;
    }
    uintptr_t self = SelfId();
    if (owner_.load(std::memory_order_relaxed) == self) {
        return kOruErrorBusy;
    }
    {
        // A shared holder asking for exclusive would wait for itself.
        std::lock_guard<std::mutex> hold(holders_->guard);
        if (holders_->Find(self) != holders_->shared.end()) {
            return kOruErrorBusy;
        }
    }
    if (pthread_rwlock_wrlock(HostOf<pthread_rwlock_t>(storage_)) != 0) {
        return kOruErrorBusy;
    }
    owner_.store(self, std::memory_order_relaxed);
    return kOruOk;
}

int32_t OruRWLock::UnlockExclusive() {
    if (owner_.load(std::memory_order_relaxed) != SelfId()) {
        return kOruErrorNotOwner;
    }
    owner_.store(0, std::memory_order_relaxed);
    pthread_rwlock_unlock(HostOf<pthread_rwlock_t>(storage_));
    return kOruOk;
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
