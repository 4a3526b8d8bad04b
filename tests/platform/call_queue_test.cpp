/*
 * Checks how calls posted to an OruCallQueue are ordered, run and waited for. The main queue is
 * served by the UI thread, which MainQueueTest starts and stops around its cases; the other tests
 * manage the thread themselves or let a worker serve a named queue. Gate and BlockUntilReleased
 * hold the UI thread inside one call, so that waiting and time-outs can be observed from outside.
 * The posted arguments are raw pointers, often to a test's locals, so a test must see its calls
 * finished or dropped before it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/oru/oru.h"

namespace {

class MainQueueTest : public testing::Test {
protected:
    // A second start answers kOruErrorBusy, so a UI thread left running by an earlier test fails
    // here and not somewhere later.
    void SetUp() override { ASSERT_EQ(OruUiThread_Start(), kOruOk); }
    void TearDown() override { OruUiThread_Stop(); }
};

// The lock guards both vectors. Entries at the same index belong to the same call.
struct Record {
    std::mutex lock;
    std::vector<int> seen;
    std::vector<bool> onUi;
};

struct Post {
    Record* record;
    int value;
};

// Owns the Post it is given and deletes it, so every Post has to come from new and be delivered
// once.
void Deliver(void* raw) {
    auto* post = static_cast<Post*>(raw);
    std::lock_guard<std::mutex> hold(post->record->lock);
    post->record->seen.push_back(post->value);
    post->record->onUi.push_back(OruUiThread_IsCurrent());
    delete post;
}

TEST_F(MainQueueTest, PostsOfEachProducerRunInOrderOnTheUiThread) {
    Record record;
    constexpr int kProducers = 4;
    constexpr int kPosts = 200;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&record, p] {
            for (int k = 0; k < kPosts; ++k) {
                // The value carries both numbers: producer 2 and post 17 give 2017, which the
                // check splits again with / and %. This works only while kPosts stays at 1000 or
                // below.
                ASSERT_EQ(OruCallQueue::MainQueue()->Post(&Deliver, new Post{&record, p * 1000 + k}),
                          kOruOk);
            }
        });
    }
    // Joined before waiting for idle, because a producer still posting could add calls after the
    // queue was found empty.
    for (auto& t : producers) {
        t.join();
    }
    ASSERT_EQ(OruUiThread_RunUntilIdle(0), kOruOk);
    std::lock_guard<std::mutex> hold(record.lock);
    ASSERT_EQ(record.seen.size(), size_t(kProducers * kPosts));
    // Starts at -1 so that index 0 is the first one expected. Producers may interleave freely;
    // only the order within each is checked. The list has to grow with kProducers, as left-out
    // entries would start at 0.
    int last[kProducers] = {-1, -1, -1, -1};
    for (size_t k = 0; k < record.seen.size(); ++k) {
        int producer = record.seen[k] / 1000;
        int index = record.seen[k] % 1000;
        EXPECT_EQ(index, last[producer] + 1) << "producer " << producer;
        last[producer] = index;
        EXPECT_TRUE(record.onUi[k]);
    }
    EXPECT_FALSE(OruUiThread_IsCurrent());
}

struct Gate {
    std::mutex lock;
    bool entered = false;
    bool release = false;
    std::atomic<bool> finished{false};
};

void BlockUntilReleased(void* raw) {
    auto* gate = static_cast<Gate*>(raw);
    {
        std::lock_guard<std::mutex> hold(gate->lock);
        gate->entered = true;
    }
    // The lock is let go before each sleep, so that the test can get in to set `release`.
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(gate->lock);
            if (gate->release) {
                break;
            }
        }
        OruThread::Sleep(1);
    }
    // Leaves a gap between the release and `finished`: a flush that did not wait for the call to
    // end would find the flag still false.
    OruThread::Sleep(5);
    gate->finished = true;
}

void Count(void* raw) { ++*static_cast<std::atomic<int>*>(raw); }

TEST_F(MainQueueTest, FlushWaitsForTheRunningCallAndEveryEarlierPost) {
    Gate gate;
    std::atomic<int> before{0};
    std::atomic<int> after{0};
    OruCallQueue* main = OruCallQueue::MainQueue();
    ASSERT_EQ(main->Post(&BlockUntilReleased, &gate), kOruOk);
    // Waits until the UI thread is inside the blocking call, so the ten posts that follow are
    // certain to queue up behind a running call.
    for (;;) {
        std::lock_guard<std::mutex> hold(gate.lock);
        if (gate.entered) {
            break;
        }
    }
    for (int k = 0; k < 10; ++k) {
        ASSERT_EQ(main->Post(&Count, &before), kOruOk);
    }
    std::atomic<bool> flushed{false};
    std::thread flusher([&] {
        EXPECT_EQ(main->Flush(0), kOruOk);
        // Everything posted before the flush has run, the running call included.
        EXPECT_TRUE(gate.finished.load());
        EXPECT_EQ(before.load(), 10);
        flushed = true;
    });
    // Gives the flusher time to reach its wait. On a slow machine it may not have got there yet,
    // but that cannot make the check below fail.
    OruThread::Sleep(20);
    EXPECT_FALSE(flushed.load()) << "a flush returns only after the running call";
    {
        std::lock_guard<std::mutex> hold(gate.lock);
        gate.release = true;
    }
    flusher.join();
    // Posts after the flush still run.
    ASSERT_EQ(main->Post(&Count, &after), kOruOk);
    ASSERT_EQ(OruUiThread_RunUntilIdle(0), kOruOk);
    EXPECT_EQ(after.load(), 1);
}

TEST_F(MainQueueTest, FlushWithATimeOutGivesUp) {
    Gate gate;
    OruCallQueue* main = OruCallQueue::MainQueue();
    ASSERT_EQ(main->Post(&BlockUntilReleased, &gate), kOruOk);
    EXPECT_EQ(main->Flush(5000), kOruErrorTimeout);
    EXPECT_EQ(OruUiThread_RunUntilIdle(5000), kOruErrorTimeout);
    {
        std::lock_guard<std::mutex> hold(gate.lock);
        gate.release = true;
    }
    // The time-outs left the blocking call running, and it still uses `gate`. It has to finish
    // before this function returns and the gate is destroyed.
    EXPECT_EQ(OruUiThread_RunUntilIdle(0), kOruOk);
}

#ifndef NDEBUG
void FlushFromUi(void*) { OruCallQueue::MainQueue()->Flush(0); }

TEST(MainQueueDeathTest, FlushOnTheUiThreadAssertsInDebugBuilds) {
    // This style runs the test binary anew for the child process instead of only forking, which
    // suits a body that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            OruUiThread_Start();
            OruCallQueue::MainQueue()->Post(&FlushFromUi, nullptr);
            OruUiThread_RunUntilIdle(0);
        },
        "Flush called on the UI thread");
}
#endif

TEST(MainQueueNoUiTest, FlushWithoutUiThreadRunsTheWaitingCallsHere) {
    std::atomic<int> count{0};
    OruCallQueue* main = OruCallQueue::MainQueue();
    EXPECT_EQ(OruUiThread_RunUntilIdle(0), kOruErrorState);
    ASSERT_EQ(main->Post(&Count, &count), kOruOk);
    ASSERT_EQ(main->Post(&Count, &count), kOruOk);
    EXPECT_EQ(main->GetPendingCount(), 2);
    // With no UI thread to wait for, the flush runs both waiting calls on this thread before it
    // returns.
    EXPECT_EQ(main->Flush(0), kOruOk);
    EXPECT_EQ(count.load(), 2);
    EXPECT_EQ(main->GetPendingCount(), 0);
    // A post while no UI thread runs waits for the next start.
    ASSERT_EQ(main->Post(&Count, &count), kOruOk);
    ASSERT_EQ(OruUiThread_Start(), kOruOk);
    EXPECT_EQ(OruUiThread_Start(), kOruErrorBusy);
    ASSERT_EQ(OruUiThread_RunUntilIdle(0), kOruOk);
    EXPECT_EQ(count.load(), 3);
    ASSERT_EQ(OruUiThread_Stop(), kOruOk);
    EXPECT_EQ(OruUiThread_Stop(), kOruErrorState);
    EXPECT_EQ(main->Post(nullptr, nullptr), kOruErrorInvalidArgument);
}

TEST(NamedCallQueueTest, OwnerRunsItsCallsAndDestructionDropsTheRest) {
    std::atomic<int> count{0};
    auto* queue = new OruCallQueue("QelWubMailApiReceive");
    std::thread worker([&] {
        for (int k = 0; k < 3; ++k) {
            queue->Post(&Count, &count);
        }
        EXPECT_EQ(queue->RunPending(), 3);
        EXPECT_EQ(queue->Flush(0), kOruOk) << "the owner's own flush returns at once";
    });
    worker.join();
    EXPECT_EQ(count.load(), 3);
    // The worker has ended, so nothing runs this call. Deleting the queue drops it, and the
    // counter stays at 3.
    queue->Post(&Count, &count);
    EXPECT_EQ(queue->GetPendingCount(), 1);
    delete queue;
    EXPECT_EQ(count.load(), 3);
    EXPECT_EQ(OruCallQueue::MainQueue()->RunPending(), 0) << "the UI thread runs the main queue";
}

}  // namespace
