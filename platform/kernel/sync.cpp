// The kernel's named per-process mutex and its counting semaphores.
#include "platform/kernel/kernel.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kernel/handle_table.h"
#include "platform/kernel/kernel_internal.h"

namespace {

// Implements blocking locks and unit counts on top of a standard mutex and condition variable per
// object. Each id in a handle table holds a shared_ptr, and a call copies that pointer out before
// it locks the object, so closing an id in another thread cannot free an object still in use.
// Mutexes can also be found through a name map, while a semaphore keeps its name only as a record.
// Semaphore units are handed out by whoever frees them: Grant marks queued waiters as served, and
// they only have to wake and see it.
constexpr size_t kMaxName = 31;

bool NameOk(const char* name) { return name != nullptr && std::strlen(name) <= kMaxName; }

// ---------------------------------------------------------------------------
// Mutex
// ---------------------------------------------------------------------------

struct KernelMutex {
    // Guards count and owner, which change together: count is above 0 exactly while owner is a
    // thread id.
    std::mutex lock;
    std::condition_variable freed;
    std::string name;
    bool openable = false;
    int32_t count = 0;
    int32_t owner = 0;  // kernel thread id of the holder, 0 when free
};

qelplatform::HandleTable<std::shared_ptr<KernelMutex>>& MutexTable() {
    static qelplatform::HandleTable<std::shared_ptr<KernelMutex>> table;
    return table;
}

// Guards the name map. It is taken before the handle table's own lock in create and open; close
// has finished with the table before it takes this one. The map holds weak pointers, so a name
// alone does not keep a mutex alive.
std::mutex gMutexNamesLock;
std::map<std::string, std::weak_ptr<KernelMutex>>& MutexNames() {
    static std::map<std::string, std::weak_ptr<KernelMutex>> names;
    return names;
}

// ---------------------------------------------------------------------------
// Semaphore
// ---------------------------------------------------------------------------

struct SemaWaiter {
    int32_t need;
    bool granted = false;
};

struct KernelSema {
    std::mutex lock;
    std::condition_variable changed;
    std::string name;
    int32_t count = 0;
    int32_t max = 1;
    bool deleted = false;
    // The entries point at records on the waiting threads' stacks, so each one must leave the
    // queue, under lock, before its LibKernel_WaitSema returns.
    std::deque<SemaWaiter*> waiters;  // arrival order

    // Hands units to the waiters at the head while they fit.
    void Grant() {
        // Call with lock held. It stops at the first waiter that does not fit: with count 2, a
        // head needing 3 blocks a second waiter needing 1, which keeps large requests from being
        // overtaken for ever.
        while (!waiters.empty() && waiters.front()->need <= count) {
            count -= waiters.front()->need;
            waiters.front()->granted = true;
            waiters.pop_front();
        }
        // All waiters share one condition variable, so waking just one could pick a thread that
        // was not granted anything.
        changed.notify_all();
    }
};

qelplatform::HandleTable<std::shared_ptr<KernelSema>>& SemaTable() {
    static qelplatform::HandleTable<std::shared_ptr<KernelSema>> table;
    return table;
}

}  // namespace

int32_t LibKernel_CreateMutex(const char* name, uint32_t attribute, int32_t initialCount) {
    if (!NameOk(name)) {
        return name == nullptr ? kLibKernelErrorIllegalArgument : kLibKernelErrorNameTooLong;
    }
    if (initialCount < 0) {
        return kLibKernelErrorIllegalArgument;
    }
    auto mutex = std::make_shared<KernelMutex>();
    mutex->name = name;
    mutex->openable = (attribute & kLibKernelMutexAttrOpenable) != 0;
    if (initialCount > 0) {
        mutex->count = initialCount;
        mutex->owner = LibKernel_GetThreadId();
    }
    // Held from the name search to the insertion, so two threads creating the same findable name
    // cannot both succeed.
    std::lock_guard<std::mutex> hold(gMutexNamesLock);
    if (mutex->openable) {
        auto found = MutexNames().find(mutex->name);
        // An expired entry counts as a free name and is overwritten below.
        if (found != MutexNames().end() && !found->second.expired()) {
            return kLibKernelErrorExists;
        }
    }
    int32_t id = MutexTable().Add(mutex);
    if (id == 0) {
        return kLibKernelErrorNoMemory;
    }
    if (mutex->openable) {
        MutexNames()[mutex->name] = mutex;
    }
    return id;
}

int32_t LibKernel_OpenMutex(const char* name) {
    if (!NameOk(name)) {
        return name == nullptr ? kLibKernelErrorIllegalArgument : kLibKernelErrorNameTooLong;
    }
    std::lock_guard<std::mutex> hold(gMutexNamesLock);
    auto found = MutexNames().find(name);
    if (found == MutexNames().end()) {
        return kLibKernelErrorNotFound;
    }
    std::shared_ptr<KernelMutex> mutex = found->second.lock();
    if (!mutex) {
        MutexNames().erase(found);
        return kLibKernelErrorNotFound;
    }
    // The new id shares the same object, so holder and count are common to all its ids.
    int32_t id = MutexTable().Add(mutex);
    return id == 0 ? kLibKernelErrorNoMemory : id;
}

int32_t LibKernel_LockMutex(int32_t mutexId, int32_t count, uint32_t* timeoutUs) {
    std::shared_ptr<KernelMutex> mutex;
    if (!MutexTable().Get(mutexId, &mutex)) {
        return kLibKernelErrorUnknownId;
    }
    if (count < 1) {
        return kLibKernelErrorIllegalArgument;
    }
    int32_t self = LibKernel_GetThreadId();
    std::unique_lock<std::mutex> hold(mutex->lock);
    // Checked before the wait, because a holder waiting for itself to unlock would never wake. A
    // free mutex has owner 0, which matches no thread id.
    if (mutex->owner == self) {
        return kLibKernelErrorWouldDeadlock;
    }
    if (!qelplatform::BoundedWait(mutex->freed, hold, timeoutUs,
                                  [&] { return mutex->count == 0; })) {
        return kLibKernelErrorWaitTimeout;
    }
    mutex->count = count;
    mutex->owner = self;
    return 0;
}

int32_t LibKernel_UnlockMutex(int32_t mutexId, int32_t count) {
    std::shared_ptr<KernelMutex> mutex;
    if (!MutexTable().Get(mutexId, &mutex)) {
        return kLibKernelErrorUnknownId;
    }
    std::lock_guard<std::mutex> hold(mutex->lock);
    if (mutex->count == 0 || mutex->owner != LibKernel_GetThreadId()) {
        return kLibKernelErrorNotOwner;
    }
    // A partial unlock keeps ownership: after locking 3, giving back 1 leaves 2 held, and giving
    // back 4 is refused with nothing changed.
    if (count < 1 || count > mutex->count) {
        return kLibKernelErrorIllegalArgument;
    }
    mutex->count -= count;
    if (mutex->count == 0) {
        mutex->owner = 0;
        // One wake-up is enough, since only one waiter can take the mutex and all of them wait for
        // the same condition.
        mutex->freed.notify_one();
    }
    return 0;
}

int32_t LibKernel_CloseMutex(int32_t mutexId) {
    std::shared_ptr<KernelMutex> mutex;
    if (!MutexTable().Remove(mutexId, &mutex)) {
        return kLibKernelErrorUnknownId;
    }
    std::lock_guard<std::mutex> hold(gMutexNamesLock);
    // A use count of 1 means that this local pointer is the last reference, so no other id is left
    // and the name can go.
    if (mutex.use_count() == 1 && mutex->openable) {
        auto found = MutexNames().find(mutex->name);
        if (found != MutexNames().end() && found->second.lock() == mutex) {
            MutexNames().erase(found);
        }
    }
    return 0;
}

int32_t LibKernel_DeleteMutex(int32_t mutexId) { return LibKernel_CloseMutex(mutexId); }

int32_t LibKernel_CreateSema(const char* name, uint32_t attribute, int32_t initialCount,
                             int32_t maxCount) {
    (void)attribute;
    if (!NameOk(name)) {
        return name == nullptr ? kLibKernelErrorIllegalArgument : kLibKernelErrorNameTooLong;
    }
    if (maxCount < 1 || initialCount < 0 || initialCount > maxCount) {
        return kLibKernelErrorIllegalArgument;
    }
    auto sema = std::make_shared<KernelSema>();
    sema->name = name;
    sema->count = initialCount;
    sema->max = maxCount;
    int32_t id = SemaTable().Add(sema);
    return id == 0 ? kLibKernelErrorNoMemory : id;
}

int32_t LibKernel_WaitSema(int32_t semaId, int32_t need, uint32_t* timeoutUs) {
    std::shared_ptr<KernelSema> sema;
    if (!SemaTable().Get(semaId, &sema)) {
        return kLibKernelErrorUnknownId;
    }
    std::unique_lock<std::mutex> hold(sema->lock);
    // A need above max could never be met and would block the queue behind it.
    if (need < 1 || need > sema->max) {
        return kLibKernelErrorIllegalArgument;
    }
    // The semaphore may have been deleted between the table look-up and taking its lock.
    if (sema->deleted) {
        return kLibKernelErrorWaitDeleted;
    }
    // Units are taken directly only when nobody is queued; otherwise a newcomer could overtake
    // earlier waiters.
    if (sema->waiters.empty() && sema->count >= need) {
        sema->count -= need;
        return 0;
    }
    SemaWaiter waiter{need};
    sema->waiters.push_back(&waiter);
    bool met = qelplatform::BoundedWait(sema->changed, hold, timeoutUs,
                                        [&] { return waiter.granted || sema->deleted; });
    // Tested before time-out and deletion: Grant has already subtracted these units, so reporting
    // failure here would lose them.
    if (waiter.granted) {
        return 0;
    }
    // Not served, so the pointer to this stack record must come out of the queue. If count is 2,
    // this waiter needed 3 and the next needs 1, its leaving lets the next one through.
    for (auto it = sema->waiters.begin(); it != sema->waiters.end(); ++it) {
        if (*it == &waiter) {
            sema->waiters.erase(it);
            break;
        }
    }
    // Our place at the head may have kept smaller requests behind us waiting.
    sema->Grant();
    if (sema->deleted) {
        return kLibKernelErrorWaitDeleted;
    }
    return met ? 0 : kLibKernelErrorWaitTimeout;
}

int32_t LibKernel_SignalSema(int32_t semaId, int32_t count) {
    std::shared_ptr<KernelSema> sema;
    if (!SemaTable().Get(semaId, &sema)) {
        return kLibKernelErrorUnknownId;
    }
    if (count < 1) {
        return kLibKernelErrorIllegalArgument;
    }
    std::lock_guard<std::mutex> hold(sema->lock);
    // Added in 64 bits, because two large int32_t values could overflow before the comparison.
    if (int64_t(sema->count) + count > sema->max) {
        return kLibKernelErrorCountOverflow;
    }
    sema->count += count;
    sema->Grant();
    return 0;
}

int32_t LibKernel_DeleteSema(int32_t semaId) {
    std::shared_ptr<KernelSema> sema;
    // The id goes first, so new calls cannot find the semaphore; calls that already hold a pointer
    // see the deleted flag instead.
    if (!SemaTable().Remove(semaId, &sema)) {
        return kLibKernelErrorUnknownId;
    }
    std::lock_guard<std::mutex> hold(sema->lock);
    sema->deleted = true;
    sema->changed.notify_all();
    return 0;
}

int32_t LibKernel_GetSemaCount(int32_t semaId) {
    std::shared_ptr<KernelSema> sema;
    if (!SemaTable().Get(semaId, &sema)) {
        return kLibKernelErrorUnknownId;
    }
    std::lock_guard<std::mutex> hold(sema->lock);
    return sema->count;
}

namespace qelplatform {

int32_t SemaWaiterCount(int32_t semaId) {
    std::shared_ptr<KernelSema> sema;
    if (!SemaTable().Get(semaId, &sema)) {
        return -1;
    }
    std::lock_guard<std::mutex> hold(sema->lock);
    // Waiters already granted are not counted, even if their threads have not woken yet.
    return static_cast<int32_t>(sema->waiters.size());
}

}  // namespace qelplatform
