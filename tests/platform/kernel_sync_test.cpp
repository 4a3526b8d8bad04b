/*
 * Checks the kernel's mutexes, semaphores and threads through their ids and status codes. The
 * threads of a test are brought into a known order by semaphores, by joins, or by polling the
 * number of waiters, and only then is the next call made. Timed waits take a pointer to the time
 * allowed and write back what is left, while a null pointer waits without a limit. Objects are
 * made and removed by id, and an id must answer as unknown once it is gone.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/testing/kernel_seam.h"

namespace {

// Returns once at least "count" threads are queued on the semaphore. Starting a thread does not
// show that it is waiting yet, so the tests on arrival order and deletion need this. It has no
// time limit.
void WaitForWaiters(int32_t sema, int32_t count) {
    while (qeltest::GetSemaWaiterCount(sema) < count) {
        LibKernel_DelayThread(500);
    }
}

TEST(KernelMutexTest, OwnerRelockIsAWouldDeadlockAndOthersWait) {
    // The mail library's per-process lock: created locked by its first user.
    int32_t created = LibKernel_CreateMutex("QelMailAPI_00001234", 0x80, 1);
    ASSERT_GT(created, 0);
    EXPECT_EQ(LibKernel_CreateMutex("QelMailAPI_00001234", 0x80, 0), kLibKernelErrorExists);
    // Opening gives a second id for the same mutex. Ownership belongs to the thread and not to the
    // id, so a relock through the new id is refused as well.
    int32_t opened = LibKernel_OpenMutex("QelMailAPI_00001234");
    ASSERT_GT(opened, 0);
    EXPECT_NE(opened, created);
    EXPECT_EQ(LibKernel_LockMutex(opened, 1, nullptr), kLibKernelErrorWouldDeadlock);

    // Starts at 1, so the 0 checked at the end can only come from the lock call.
    std::atomic<int32_t> otherLock{1};
    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        int32_t id = LibKernel_OpenMutex("QelMailAPI_00001234");
        // The main thread holds the mutex throughout, so this wait runs out and the time left is
        // written back as 0. Having an id does not help with the unlock either, since this thread
        // is not the owner.
        uint32_t shortWait = 1000;
        EXPECT_EQ(LibKernel_LockMutex(id, 1, &shortWait), kLibKernelErrorWaitTimeout);
        EXPECT_EQ(shortWait, 0u);
        EXPECT_EQ(LibKernel_UnlockMutex(id, 1), kLibKernelErrorNotOwner);
        otherLock = LibKernel_LockMutex(id, 1, nullptr);  // waits for the owner
        otherGotIt = true;
        EXPECT_EQ(LibKernel_UnlockMutex(id, 1), 0);
        LibKernel_CloseMutex(id);
    });
    // Gives the other thread time to get past its short wait and into the endless one.
    LibKernel_DelayThread(20000);
    EXPECT_FALSE(otherGotIt.load());
    // The refused unlock changes nothing: the lock is still held once, so the correct unlock after
    // it succeeds.
    EXPECT_EQ(LibKernel_UnlockMutex(opened, 2), kLibKernelErrorIllegalArgument) << "held once";
    EXPECT_EQ(LibKernel_UnlockMutex(opened, 1), 0);
    // The other thread closes its own id before it ends, so after this only "opened" and "created"
    // keep the mutex alive.
    other.join();
    EXPECT_EQ(otherLock.load(), 0);
    EXPECT_EQ(LibKernel_CloseMutex(opened), 0);
    // A closed id is unknown even though the mutex still exists through "created".
    EXPECT_EQ(LibKernel_CloseMutex(opened), kLibKernelErrorUnknownId);
    EXPECT_EQ(LibKernel_CloseMutex(created), 0);
    EXPECT_EQ(LibKernel_OpenMutex("QelMailAPI_00001234"), kLibKernelErrorNotFound)
        << "gone with its last id";
}

TEST(KernelMutexTest, CountsAndNamesAreChecked) {
    // Made without the 0x80 that the mutex above was given, so its name cannot be opened.
    int32_t id = LibKernel_CreateMutex("counted", 0, 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(LibKernel_OpenMutex("counted"), kLibKernelErrorNotFound) << "not openable";
    // Three locks in one call and two given back leave one, so the thread still owns the mutex and
    // a further lock is refused. The next unlock brings the count to 0 and ends the ownership.
    EXPECT_EQ(LibKernel_LockMutex(id, 3, nullptr), 0);
    EXPECT_EQ(LibKernel_UnlockMutex(id, 2), 0);
    EXPECT_EQ(LibKernel_LockMutex(id, 1, nullptr), kLibKernelErrorWouldDeadlock);
    EXPECT_EQ(LibKernel_UnlockMutex(id, 1), 0);
    EXPECT_EQ(LibKernel_UnlockMutex(id, 1), kLibKernelErrorNotOwner) << "free now";
    EXPECT_EQ(LibKernel_LockMutex(id, 0, nullptr), kLibKernelErrorIllegalArgument);
    EXPECT_EQ(LibKernel_DeleteMutex(id), 0);
    EXPECT_EQ(LibKernel_LockMutex(id, 1, nullptr), kLibKernelErrorUnknownId);
    EXPECT_EQ(LibKernel_CreateMutex("a name that is far too long for the kernel", 0x80, 0),
              kLibKernelErrorNameTooLong);
}

TEST(KernelSemaTest, UnitsMaximumAndArrivalOrder) {
    // The semaphore starts full with 5 of 5 units. One more signal would exceed the maximum, and a
    // wait for 6 could never be met, so it is refused at once instead of blocking.
    int32_t sema = LibKernel_CreateSema("QelWubMailApi_MwRolkCounter", 0, 5, 5);
    ASSERT_GT(sema, 0);
    EXPECT_EQ(LibKernel_SignalSema(sema, 1), kLibKernelErrorCountOverflow);
    EXPECT_EQ(LibKernel_WaitSema(sema, 6, nullptr), kLibKernelErrorIllegalArgument);
    ASSERT_EQ(LibKernel_WaitSema(sema, 2, nullptr), 0);
    EXPECT_EQ(LibKernel_GetSemaCount(sema), 3);

    // A waiter for all 5 units is served before a later waiter for 1, even
    // though 1 unit would fit first.
    std::vector<int> order;
    std::mutex orderLock;
    std::thread big([&] {
        ASSERT_EQ(LibKernel_WaitSema(sema, 5, nullptr), 0);
        std::lock_guard<std::mutex> hold(orderLock);
        order.push_back(5);
    });
    // The big waiter must be queued before the small one starts, or the order under test would be
    // left to chance.
    WaitForWaiters(sema, 1);
    std::thread small([&] {
        ASSERT_EQ(LibKernel_WaitSema(sema, 1, nullptr), 0);
        std::lock_guard<std::mutex> hold(orderLock);
        order.push_back(1);
    });
    WaitForWaiters(sema, 2);
    {
        std::lock_guard<std::mutex> hold(orderLock);
        EXPECT_TRUE(order.empty());
    }
    // 3 + 2 = 5, and the big waiter takes them all. The small one stays blocked until the next
    // signal, which is sent after the join, so the 5 is noted first.
    ASSERT_EQ(LibKernel_SignalSema(sema, 2), 0);  // 5 available: the big waiter
    big.join();
    ASSERT_EQ(LibKernel_SignalSema(sema, 1), 0);
    small.join();
    EXPECT_EQ(order, (std::vector<int>{5, 1}));

    uint32_t wait = 2000;
    EXPECT_EQ(LibKernel_WaitSema(sema, 1, &wait), kLibKernelErrorWaitTimeout);
    std::thread deleted([&] {
        EXPECT_EQ(LibKernel_WaitSema(sema, 1, nullptr), kLibKernelErrorWaitDeleted);
    });
    WaitForWaiters(sema, 1);
    // Deleting the semaphore wakes its waiter with a status of its own, so the thread can be
    // joined.
    EXPECT_EQ(LibKernel_DeleteSema(sema), 0);
    deleted.join();
    EXPECT_EQ(LibKernel_SignalSema(sema, 1), kLibKernelErrorUnknownId);
    EXPECT_EQ(LibKernel_CreateSema("bad", 0, 2, 1), kLibKernelErrorIllegalArgument);
}

struct StartBlock {
    int32_t semaId;
    char text[12];
};

// Returns 42 if the text is still what the caller had at the start, -2 if it differs and -1 if the
// size is wrong. It then writes to the block, which is its own copy, and signals before it
// returns.
int32_t ResidentCallThread(uint32_t size, void* argument) {
    if (size != sizeof(StartBlock)) {
        return -1;
    }
    auto* block = static_cast<StartBlock*>(argument);
    // The caller's block may already be gone: the thread works on its copy.
    int32_t status = std::strcmp(block->text, "copied") == 0 ? 42 : -2;
    std::strcpy(block->text, "mine");
    (void)LibKernel_SignalSema(block->semaId, 1);
    return status;
}

TEST(KernelThreadTest, StartsWithACopiedArgumentBlockAndReportsItsEnd) {
    int32_t thread = LibKernel_CreateThread("QelWubMailApiResidentCall", &ResidentCallThread,
                                            0x100000FB, 0x1000, 0);
    ASSERT_GT(thread, 0);
    int32_t status = 0;
    // A thread that was created but not started is dormant, and waiting for it is refused rather
    // than blocking for ever.
    EXPECT_EQ(LibKernel_WaitThreadEnd(thread, &status, nullptr), kLibKernelErrorThreadDormant);
    int32_t started = LibKernel_CreateSema("QelWubMailApi_RsInit", 0, 0, 1);
    ASSERT_GT(started, 0);
    {
        StartBlock block{started, "copied"};
        ASSERT_EQ(LibKernel_StartThread(thread, sizeof(block), &block), 0);
        // Changed right after the start, and the block leaves scope next. A thread that read the
        // caller's memory could see "changed" and return -2.
        std::strcpy(block.text, "changed");
    }
    ASSERT_EQ(LibKernel_WaitSema(started, 1, nullptr), 0);
    ASSERT_EQ(LibKernel_WaitThreadEnd(thread, &status, nullptr), 0);
    EXPECT_EQ(status, 42);
    EXPECT_EQ(LibKernel_DeleteThread(thread), 0);
    EXPECT_EQ(LibKernel_StartThread(thread, 0, nullptr), kLibKernelErrorUnknownId);
    EXPECT_EQ(LibKernel_DeleteSema(started), 0);
    EXPECT_EQ(LibKernel_CreateThread("x", nullptr, 0, 0, 0), kLibKernelErrorIllegalArgument);
}

// What a kernel thread sees of its host thread.
struct HostView {
    char name[16];
    size_t stack;
};

// Gives 0 if the attributes cannot be read, which then fails the check on the least stack size.
size_t CallingThreadStack() {
    pthread_attr_t attr;
    size_t stack = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    }
    return stack;
}

// The copied block holds only a pointer, so the results go straight into the caller's record. That
// record has to stay alive until the thread has ended.
int32_t RecordHostView(uint32_t size, void* argument) {
    HostView* view = nullptr;
    if (size != sizeof(view)) {
        return -1;
    }
    std::memcpy(&view, argument, sizeof(view));
    pthread_getname_np(pthread_self(), view->name, sizeof(view->name));
    view->stack = CallingThreadStack();
    return 0;
}

TEST(KernelThreadTest, HostThreadCarriesTheVisibleNameAndAtLeastTheMinimumStack) {
    // A host thread's name has room for 15 characters and a terminator, so the long name is cut to
    // "QelWubMailApiRe". The first stack is raised from 32 KiB to at least 256 KiB; the second
    // asks for 1 MiB and must get no less.
    const struct {
        const char* name;
        uint32_t stackSize;
        const char* visible;
        size_t leastStack;
    } cases[] = {
        // 32 KiB is a valid host stack, so only the minimum can raise it.
        {"QelWubMailApiResidentCall", 0x8000, "QelWubMailApiRe", 256 * 1024},
        {"short", 0x100000, "short", 0x100000},
    };
    for (const auto& c : cases) {
        int32_t thread = LibKernel_CreateThread(c.name, &RecordHostView, 0x100000FB, c.stackSize, 0);
        ASSERT_GT(thread, 0);
        HostView view{};
        HostView* where = &view;
        ASSERT_EQ(LibKernel_StartThread(thread, sizeof(where), &where), 0);
        int32_t status = -1;
        ASSERT_EQ(LibKernel_WaitThreadEnd(thread, &status, nullptr), 0);
        EXPECT_EQ(status, 0);
        EXPECT_STREQ(view.name, c.visible);
        EXPECT_GE(view.stack, c.leastStack) << c.name;
        EXPECT_EQ(LibKernel_DeleteThread(thread), 0);
    }
}

// Ends with 7 only after it has received a unit, so the test decides when the thread may end.
int32_t WaitForGo(uint32_t size, void* argument) {
    int32_t sema = 0;
    if (size != sizeof(sema)) {
        return -1;
    }
    std::memcpy(&sema, argument, sizeof(sema));
    return LibKernel_WaitSema(sema, 1, nullptr) == 0 ? 7 : -2;
}

TEST(KernelThreadTest, EndWaitIsBoundedAndHandsBackTheTimeLeft) {
    // The semaphore starts empty, so the thread cannot end before the signal and the short wait is
    // sure to run out.
    int32_t go = LibKernel_CreateSema("go", 0, 0, 1);
    ASSERT_GT(go, 0);
    int32_t thread = LibKernel_CreateThread("QelWaiter", &WaitForGo, 0x100000FB, 0x8000, 0);
    ASSERT_GT(thread, 0);
    ASSERT_EQ(LibKernel_StartThread(thread, sizeof(go), &go), 0);
    int32_t status = 0;
    uint32_t shortWait = 2000;
    EXPECT_EQ(LibKernel_WaitThreadEnd(thread, &status, &shortWait), kLibKernelErrorWaitTimeout);
    EXPECT_EQ(shortWait, 0u);
    EXPECT_EQ(status, 0) << "no status before the end";
    ASSERT_EQ(LibKernel_SignalSema(go, 1), 0);
    uint32_t longWait = 10000000;
    ASSERT_EQ(LibKernel_WaitThreadEnd(thread, &status, &longWait), 0);
    EXPECT_EQ(status, 7);
    // Some of the time must be left, which shows that the wait ended with the thread and not at
    // its limit.
    EXPECT_GT(longWait, 0u);
    EXPECT_LE(longWait, 10000000u);
    EXPECT_EQ(LibKernel_DeleteThread(thread), 0);
    EXPECT_EQ(LibKernel_DeleteSema(go), 0);
}

}  // namespace
