// Kernel threads: created dormant, started with a private copy of their
// argument block, waited for and deleted by id.
#include "platform/kernel/kernel.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/handle_table.h"
#include "platform/kernel/kernel_internal.h"

namespace {

// Runs entry functions on pthreads and tracks each through dormant, running and ended. Starting
// copies the argument and launches ThreadEntry, which runs the function, stores its result and
// wakes the waiters. The pthread is joined later by whichever call next needs it gone: a wait, a
// restart or a delete. State, handle, joinable and exit status are guarded by lock, and an ended
// thread keeps its status until it is started again.
struct KernelThread {
    std::mutex lock;
    std::condition_variable ended;
    char name[32] = {};
    LibKernelThreadEntry entry = nullptr;
    uint32_t priority = 0;
    uint32_t stackSize = 0;
    enum State { kDormant, kRunning, kEnded } state = kDormant;
    bool joinable = false;
    pthread_t handle{};
    int32_t exitStatus = 0;
    std::vector<unsigned char> argument;
};

qelplatform::HandleTable<std::shared_ptr<KernelThread>>& ThreadTable() {
    static qelplatform::HandleTable<std::shared_ptr<KernelThread>> table;
    return table;
}

// Carries a shared_ptr through the void* of pthread_create, so the object outlives its id if need
// be.
struct StartRecord {
    std::shared_ptr<KernelThread> thread;
};

void* ThreadEntry(void* raw) {
    std::unique_ptr<StartRecord> record(static_cast<StartRecord*>(raw));
    std::shared_ptr<KernelThread> thread = record->thread;
    qelplatform::NameCallingThread(thread->name);
    // Read without the lock: the block was filled before the pthread was created, and a start is
    // refused while the state is running.
    void* argument = thread->argument.empty() ? nullptr : thread->argument.data();
    int32_t status = thread->entry(static_cast<uint32_t>(thread->argument.size()), argument);
    // Taken only after the entry function has returned, so other threads can query or wait on this
    // one while it runs.
    std::lock_guard<std::mutex> hold(thread->lock);
    thread->exitStatus = status;
    thread->state = KernelThread::kEnded;
    thread->ended.notify_all();
    return nullptr;
}

// Expects hold to be locked and returns with it locked, but lets go of it during the join.
// Clearing joinable first makes sure that only one caller joins the handle, since joining a
// pthread twice is undefined.
void JoinIfNeeded(KernelThread& thread, std::unique_lock<std::mutex>& hold) {
    if (thread.joinable && thread.state == KernelThread::kEnded) {
        pthread_t handle = thread.handle;
        thread.joinable = false;
        hold.unlock();
        pthread_join(handle, nullptr);
        hold.lock();
    }
}

}  // namespace

namespace qelplatform {

size_t HostStackSize(uint32_t requested) {
    constexpr size_t kMinStack = 256 * 1024;
    // A request for 64 KiB gets 262144 bytes, while one for 1 MiB is passed on as it is.
    return requested < kMinStack ? kMinStack : requested;
}

void NameCallingThread(const char* name) {
    char shortName[16];
    std::snprintf(shortName, sizeof(shortName), "%s", name == nullptr ? "" : name);
    pthread_setname_np(pthread_self(), shortName);
}

}  // namespace qelplatform

int32_t LibKernel_CreateThread(const char* name, LibKernelThreadEntry entry, uint32_t priority,
                               uint32_t stackSize, uint32_t attribute) {
    (void)attribute;
    if (name == nullptr || entry == nullptr) {
        return kLibKernelErrorIllegalArgument;
    }
    // 31 characters and the terminating NUL exactly fill the 32-byte name field.
    if (std::strlen(name) > 31) {
        return kLibKernelErrorNameTooLong;
    }
    auto thread = std::make_shared<KernelThread>();
    std::memcpy(thread->name, name, std::strlen(name) + 1);
    thread->entry = entry;
    thread->priority = priority;
    thread->stackSize = stackSize;
    int32_t id = ThreadTable().Add(thread);
    return id == 0 ? kLibKernelErrorNoMemory : id;
}

int32_t LibKernel_StartThread(int32_t threadId, uint32_t argumentSize, const void* argument) {
    std::shared_ptr<KernelThread> thread;
    if (!ThreadTable().Get(threadId, &thread)) {
        return kLibKernelErrorUnknownId;
    }
    if (argumentSize > 0 && argument == nullptr) {
        return kLibKernelErrorIllegalArgument;
    }
    std::unique_lock<std::mutex> hold(thread->lock);
    if (thread->state == KernelThread::kRunning) {
        return kLibKernelErrorThreadNotDormant;
    }
    // An earlier run must be joined before pthread_create overwrites its handle, or its resources
    // would not be reclaimed.
    JoinIfNeeded(*thread, hold);
    const auto* bytes = static_cast<const unsigned char*>(argument);
    // Replaces the block of any earlier run; size 0 leaves it empty, which ThreadEntry turns into
    // a null argument.
    thread->argument.assign(bytes, bytes + argumentSize);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, qelplatform::HostStackSize(thread->stackSize));
    auto* record = new StartRecord{thread};
    thread->state = KernelThread::kRunning;
    int rc = pthread_create(&thread->handle, &attr, &ThreadEntry, record);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread was created to take ownership of the record, so it is freed here.
        delete record;
        thread->state = KernelThread::kDormant;
        return kLibKernelErrorNoMemory;
    }
    // The lock has been held since before the launch, so even a very short thread cannot mark
    // itself ended until joinable is set.
    thread->joinable = true;
    return 0;
}

int32_t LibKernel_WaitThreadEnd(int32_t threadId, int32_t* exitStatus, uint32_t* timeoutUs) {
    std::shared_ptr<KernelThread> thread;
    if (!ThreadTable().Get(threadId, &thread)) {
        return kLibKernelErrorUnknownId;
    }
    std::unique_lock<std::mutex> hold(thread->lock);
    if (thread->state == KernelThread::kDormant) {
        return kLibKernelErrorThreadDormant;
    }
    // A thread waiting for its own end would block for ever.
    if (pthread_equal(thread->handle, pthread_self()) && thread->state == KernelThread::kRunning) {
        return kLibKernelErrorIllegalArgument;
    }
    if (!qelplatform::BoundedWait(thread->ended, hold, timeoutUs,
                                  [&] { return thread->state == KernelThread::kEnded; })) {
        return kLibKernelErrorWaitTimeout;
    }
    // The state stays ended after the join, so a later wait returns at once with the same status.
    JoinIfNeeded(*thread, hold);
    if (exitStatus != nullptr) {
        *exitStatus = thread->exitStatus;
    }
    return 0;
}

int32_t LibKernel_DeleteThread(int32_t threadId) {
    std::shared_ptr<KernelThread> thread;
    if (!ThreadTable().Get(threadId, &thread)) {
        return kLibKernelErrorUnknownId;
    }
    {
        std::unique_lock<std::mutex> hold(thread->lock);
        if (thread->state == KernelThread::kRunning) {
            return kLibKernelErrorThreadNotDormant;
        }
        JoinIfNeeded(*thread, hold);
    }
    // Removed only after the join, because without the id no later call could reach the handle to
    // join it.
    ThreadTable().Remove(threadId, nullptr);
    return 0;
}
