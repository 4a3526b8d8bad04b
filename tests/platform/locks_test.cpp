#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/oru/oru.h"

namespace {

TEST(OruMutexTest, RecursiveMutexIsReenteredByItsHolder) {
    OruMutex mutex("TgoMailerProxy_Job", OruMutex::kAttrRecursive);
    ASSERT_EQ(mutex.Lock(), kOruOk);
    ASSERT_EQ(mutex.Lock(), kOruOk);
    std::atomic<int32_t> other{1};
    std::thread([&] { other = mutex.TryLock(); }).join();
    EXPECT_EQ(other.load(), kOruErrorBusy);
    EXPECT_EQ(mutex.Unlock(), kOruOk);
    std::thread([&] { other = mutex.TryLock(); }).join();
    EXPECT_EQ(other.load(), kOruErrorBusy) << "still held once";
    EXPECT_EQ(mutex.Unlock(), kOruOk);
    std::thread([&] {
        other = mutex.TryLock();
        if (other == kOruOk) {
            mutex.Unlock();
        }
    }).join();
    EXPECT_EQ(other.load(), kOruOk);
    EXPECT_STREQ(mutex.GetName(), "TgoMailerProxy_Job");

    // TryLock by the holder deepens the hold like Lock does.
    ASSERT_EQ(mutex.Lock(), kOruOk);
    ASSERT_EQ(mutex.TryLock(), kOruOk);
    EXPECT_EQ(mutex.Unlock(), kOruOk);
    std::thread([&] { other = mutex.TryLock(); }).join();
    EXPECT_EQ(other.load(), kOruErrorBusy) << "still held once after the try-lock's unlock";
    EXPECT_EQ(mutex.Unlock(), kOruOk);
    EXPECT_EQ(mutex.Unlock(), kOruErrorNotOwner);
}

TEST(OruMutexTest, PlainMutexAnswersRelockAndStrangerUnlock) {
    OruMutex mutex("_TGO_OBSERVABLE_");
    ASSERT_EQ(mutex.Lock(), kOruOk);
    EXPECT_EQ(mutex.Lock(), kOruErrorBusy) << "re-lock by the holder must not hang";
    EXPECT_EQ(mutex.TryLock(), kOruErrorBusy);
    std::atomic<int32_t> other{0};
    std::thread([&] { other = mutex.Unlock(); }).join();
    EXPECT_EQ(other.load(), kOruErrorNotOwner);
    EXPECT_EQ(mutex.Unlock(), kOruOk);
    EXPECT_EQ(mutex.Unlock(), kOruErrorNotOwner);
}

TEST(OruCondTest, BroadcastWakesEveryWaiter) {
    OruMutex mutex("q_mutex");
    OruCond cond("q_cond_empty", &mutex);
    constexpr int kWaiters = 5;
    int waiting = 0;
    bool go = false;
    std::atomic<int> woke{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < kWaiters; ++k) {
        threads.emplace_back([&] {
            mutex.Lock();
            ++waiting;
            while (!go) {
                cond.Wait(0);  // no limit
            }
            mutex.Unlock();
            ++woke;
        });
    }
    // Wait until all are inside Wait (each holds the lock while counting).
    for (;;) {
        mutex.Lock();
        bool all = waiting == kWaiters;
        mutex.Unlock();
        if (all) {
            break;
        }
        OruThread::Sleep(1);
    }
    mutex.Lock();
    go = true;
    EXPECT_EQ(cond.Broadcast(), kOruOk);
    mutex.Unlock();
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(woke.load(), kWaiters);
}

TEST(OruCondTest, TimedWaitReturnsTimeout) {
    OruMutex mutex("m");
    OruCond cond("c", &mutex);
    mutex.Lock();
    EXPECT_EQ(cond.Wait(2000), kOruErrorTimeout);
    mutex.Unlock();
}

TEST(OruCondTest, WaitReleasesARecursiveMutexAtAnyDepthAndRestoresIt) {
    OruMutex mutex("TgoMailerProxy_Job", OruMutex::kAttrRecursive);
    OruCond cond("c", &mutex);
    EXPECT_EQ(cond.Wait(1000), kOruErrorNotOwner);
    ASSERT_EQ(mutex.Lock(), kOruOk);
    ASSERT_EQ(mutex.Lock(), kOruOk);
    bool signalled = false;
    std::thread other([&] {
        // Gets the mutex only because the waiter released every level.
        ASSERT_EQ(mutex.Lock(), kOruOk);
        signalled = true;
        cond.Signal();
        mutex.Unlock();
    });
    while (!signalled) {
        cond.Wait(0);
    }
    other.join();
    EXPECT_EQ(mutex.Unlock(), kOruOk);
    EXPECT_EQ(mutex.Unlock(), kOruOk) << "depth 2 restored after the wait";
    EXPECT_EQ(mutex.Unlock(), kOruErrorNotOwner);
}

TEST(OruRWLockTest, SharedHoldersOverlapAndExclusiveExcludes) {
    OruRWLock lock("_TGO_TRACE_RELOAD_");
    ASSERT_EQ(lock.LockShared(), kOruOk);
    std::atomic<bool> secondShared{false};
    std::thread([&] {
        secondShared = lock.LockShared() == kOruOk;
        lock.UnlockShared();
    }).join();
    EXPECT_TRUE(secondShared.load());
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        lock.LockExclusive();
        writerIn = true;
        lock.UnlockExclusive();
    });
    OruThread::Sleep(20);
    EXPECT_FALSE(writerIn.load()) << "a writer waits for the shared holder";
    lock.UnlockShared();
    writer.join();
    EXPECT_TRUE(writerIn.load());
}

TEST(OruUiLockTest, IsOneRecursiveLock) {
    OruUiLock* ui = OruUiLock::Instance();
    EXPECT_EQ(ui, OruUiLock::Instance());
    ui->Lock();
    ui->Lock();
    std::atomic<bool> got{false};
    std::thread other([&] {
        OruUiLock::Instance()->Lock();
        got = true;
        OruUiLock::Instance()->Unlock();
    });
    ui->Unlock();
    OruThread::Sleep(10);
    EXPECT_FALSE(got.load());
    ui->Unlock();
    other.join();
    EXPECT_TRUE(got.load());
}

}  // namespace
