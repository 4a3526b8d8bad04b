/*
 * Checks what the platform's locks answer and when they block, using real threads. Ownership
 * belongs to a thread, so a stranger's view is taken from a short-lived thread that is joined
 * before the test goes on. Misuse is expected to come back as an error code at once, and the
 * following unlocks count whether the refused call changed the hold. Where a thread should still
 * be blocked, the test sleeps briefly and then looks at a flag; a slow thread can make that check
 * pass early but cannot make it fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/oru/oru.h"

namespace {

// Runs `step` on the calling thread while a watchdog waits; a step that has
// not returned after a few seconds hung, and the test program ends as failed
// (a hung lock call cannot be interrupted).
void WithinSeconds(const char* what, const std::function<void()>& step) {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate covers a step that finishes before the watchdog starts to wait. The result
        // is false only if done is still unset after ten seconds.
        if (!changed.wait_for(hold, std::chrono::seconds(10), [&] { return done; })) {
            std::fprintf(stderr, "hung: %s\n", what);
            // _Exit skips static destructors and exit handlers, which would otherwise run while
            // the calling thread is still stuck inside a lock call.
            std::_Exit(1);
        }
    });
    step();
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the lock so that the change cannot fall between the watchdog's check and its
        // sleep, where the notification would be lost.
        done = true;
    }
    changed.notify_all();
    watchdog.join();
}

TEST(OruMutexTest, RecursiveMutexIsReenteredByItsHolder) {
    OruMutex mutex("TgoMailerProxy_Job", OruMutex::kAttrRecursive);
    ASSERT_EQ(mutex.Lock(), kOruOk);
    ASSERT_EQ(mutex.Lock(), kOruOk);
    std::atomic<int32_t> other{1};
    // The probe needs its own thread, because the holder's TryLock would succeed on a recursive
    // mutex. Joining at once means the answer is there before the next line.
    std::thread([&] { other = mutex.TryLock(); }).join();
    EXPECT_EQ(other.load(), kOruErrorBusy);
    EXPECT_EQ(mutex.Unlock(), kOruOk);
    std::thread([&] { other = mutex.TryLock(); }).join();
    EXPECT_EQ(other.load(), kOruErrorBusy) << "still held once";
    EXPECT_EQ(mutex.Unlock(), kOruOk);
    std::thread([&] {
        other = mutex.TryLock();
        // This probe gets the mutex, so it must give it back on the same thread; otherwise the
        // mutex would stay owned by a finished thread and the Lock() below could not succeed.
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
    // The depth went 1, 2, 1, 0 over Lock, TryLock and two Unlocks, so this third Unlock has
    // nothing left to release.
    EXPECT_EQ(mutex.Unlock(), kOruErrorNotOwner);
}

TEST(OruMutexTest, PlainMutexAnswersRelockAndStrangerUnlock) {
    OruMutex mutex("_TGO_OBSERVABLE_");
    ASSERT_EQ(mutex.Lock(), kOruOk);
    // The refused attempts add no hold: a single Unlock below frees the mutex and the next one is
    // answered with kOruErrorNotOwner.
    EXPECT_EQ(mutex.Lock(), kOruErrorBusy) << "re-lock by the holder must not hang";
    EXPECT_EQ(mutex.TryLock(), kOruErrorBusy);
    std::atomic<int32_t> other{0};
    std::thread([&] { other = mutex.Unlock(); }).join();
    EXPECT_EQ(other.load(), kOruErrorNotOwner);
    EXPECT_EQ(mutex.Unlock(), kOruOk);
    EXPECT_EQ(mutex.Unlock(), kOruErrorNotOwner);
}

// Names are kept whole up to kOruLockNameMax characters and cut there.
TEST(OruLockNameTest, EveryLockKeepsItsNameUpToTheLimit) {
    const std::string longest(kOruLockNameMax, 'n');
    const std::string queueCond = "QelTgoMailerProxyWaiteQueue_cond_empty";
    // Three lengths: an ordinary name, one of exactly kOruLockNameMax characters, which must
    // survive whole, and one three characters longer, which must lose just those three.
    const std::pair<std::string, std::string> cases[] = {
        {queueCond, queueCond}, {longest, longest}, {longest + "cut", longest}};
    for (const auto& [name, kept] : cases) {
        OruMutex mutex(name.c_str());
        OruCond cond(name.c_str(), &mutex);
        OruRWLock rwlock(name.c_str());
        EXPECT_EQ(mutex.GetName(), kept);
        EXPECT_EQ(cond.GetName(), kept);
        EXPECT_EQ(rwlock.GetName(), kept);
    }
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
            // waiting and go are plain variables because they are touched only under the mutex.
            // The loop sends a waiter back to sleep if it wakes before go is set.
            while (!go) {
                cond.Wait(0);  // no limit
            }
            mutex.Unlock();
            // Counted after the mutex is released, which is why woke is atomic while the other two
            // are not.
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
    // The mutex is still held here, so woken waiters cannot return from Wait until the Unlock
    // below. If any waiter were missed, its join would never finish.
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
    // Wait requires the caller to hold the mutex; without it the call is refused instead of
    // sleeping.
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
    // This thread holds the mutex at depth 2 until it waits, so the other one cannot set the flag
    // earlier and Wait is entered at least once. If only one level were released, both threads
    // would be stuck.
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

// Each misuse is answered at once, and the lock still works for everyone
// afterwards (an unlock it refused has not released anybody's hold).
TEST(OruRWLockTest, MisuseIsRefusedWithoutHangingOrCorruptingTheLock) {
    OruRWLock lock("_TGO_TRACE_RELOAD_");
    // Calls the given lock method from a thread that holds nothing. The join comes before rc is
    // read, so a plain int is enough.
    auto onOtherThread = [&](int32_t (OruRWLock::*call)()) {
        int32_t rc = 0;
        std::thread([&] { rc = (lock.*call)(); }).join();
        return rc;
    };

    // Nobody holds it.
    ASSERT_EQ(lock.UnlockShared(), kOruErrorNotOwner);
    ASSERT_EQ(lock.UnlockExclusive(), kOruErrorNotOwner);

    // Held shared by this thread.
    ASSERT_EQ(lock.LockShared(), kOruOk);
    // An upgrade would wait for the caller's own shared hold to end, so it must be refused. The
    // shared hold survives the refusal, as the later steps rely on it.
    WithinSeconds("upgrade from shared to exclusive",
                  [&] { EXPECT_EQ(lock.LockExclusive(), kOruErrorBusy); });
    EXPECT_EQ(lock.UnlockExclusive(), kOruErrorNotOwner);
    EXPECT_EQ(onOtherThread(&OruRWLock::UnlockShared), kOruErrorNotOwner)
        << "a thread that never took it cannot release this thread's hold";
    // A second shared hold by the same thread is counted, not deadlocked
    // behind a waiting writer.
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        EXPECT_EQ(lock.LockExclusive(), kOruOk);
        writerIn = true;
        EXPECT_EQ(lock.UnlockExclusive(), kOruOk);
    });
    // Gives the writer time to start waiting, so that the shared re-lock below is tried with a
    // writer in the queue.
    OruThread::Sleep(20);
    WithinSeconds("shared re-lock with a writer waiting",
                  [&] { EXPECT_EQ(lock.LockShared(), kOruOk); });
    // The re-lock made two shared holds. This drops to one and the writer stays out; the next
    // UnlockShared drops to none and lets it in.
    EXPECT_EQ(lock.UnlockShared(), kOruOk);
    OruThread::Sleep(20);
    EXPECT_FALSE(writerIn.load()) << "one shared hold is still left";
    EXPECT_EQ(lock.UnlockShared(), kOruOk);
    writer.join();
    EXPECT_TRUE(writerIn.load());
    EXPECT_EQ(lock.UnlockShared(), kOruErrorNotOwner);

    // Held exclusively by this thread.
    ASSERT_EQ(lock.LockExclusive(), kOruOk);
    WithinSeconds("exclusive holder locking again", [&] {
        // Exclusive holds do not nest, and neither refused call adds one, so a single
        // UnlockExclusive below ends the hold.
        EXPECT_EQ(lock.LockExclusive(), kOruErrorBusy);
        EXPECT_EQ(lock.LockShared(), kOruErrorBusy);
    });
    EXPECT_EQ(lock.UnlockShared(), kOruErrorNotOwner);
    EXPECT_EQ(onOtherThread(&OruRWLock::UnlockExclusive), kOruErrorNotOwner);
    EXPECT_EQ(lock.UnlockExclusive(), kOruOk);
    EXPECT_EQ(lock.UnlockExclusive(), kOruErrorNotOwner);

    // Whole again: another thread takes it both ways.
    WithinSeconds("lock after the misuse", [&] {
        std::thread([&] {
            EXPECT_EQ(lock.LockExclusive(), kOruOk);
            EXPECT_EQ(lock.UnlockExclusive(), kOruOk);
            EXPECT_EQ(lock.LockShared(), kOruOk);
            EXPECT_EQ(lock.UnlockShared(), kOruOk);
        }).join();
    });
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
    // Two locks and one unlock leave the depth at 1, so the other thread must still be waiting
    // after the sleep. The second unlock lets it in.
    ui->Unlock();
    OruThread::Sleep(10);
    EXPECT_FALSE(got.load());
    ui->Unlock();
    other.join();
    EXPECT_TRUE(got.load());
}

}  // namespace
