/*
 * Exercises a bounded queue with separate levels, first from one thread and then with threads
 * blocked inside it. Push stores a clone in the level it names and waits while that level is full,
 * WaitNotEmpty answers for the levels together, and TryPop takes from one level without waiting. A
 * queue must be opened before use; closing it discards its content and ends waits with
 * kQueueClosed. The codes carried by the notifications serve as sequence numbers, so that loss,
 * duplication and reordering show up when they are popped.
 */
#include "common/blocking_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "allocation_fault.h"
#include "common/notification.h"

namespace common {
namespace {

using namespace std::chrono_literals;

// The cast is unchecked: v must not be empty and must hold a Notification, which is all these
// tests push.
uint32_t CodeOf(const SharedPtr<Value>& v) { return static_cast<const Notification&>(*v).GetCode(); }

// Long enough for a thread that should be blocked to have returned if it
// were not; the checks after it only ever wait for the expected outcome.
void GiveItTime() { std::this_thread::sleep_for(50ms); }

TEST(BlockingQueueTest, ClosedQueueRefusesAtOnce) {
    TgoBlockingQueue<1> queue("QelTgoMailerProxyWaiteQueue", 16);
    EXPECT_EQ(queue.GetLevelCount(), 1);
    EXPECT_EQ(queue.Push(Notification(1, 0, 0), 0).GetCode(), kQueueClosed) << "never opened";
    EXPECT_EQ(queue.WaitNotEmpty().GetCode(), kQueueClosed);

    ASSERT_EQ(queue.Open().GetCode(), 0);
    // This element stays in the queue across Close, so the two checks after it run against a queue
    // that did hold something.
    ASSERT_EQ(queue.Push(Notification(1, 0, 0), 0).GetCode(), 0);
    ASSERT_EQ(queue.Close().GetCode(), 0);
    EXPECT_EQ(queue.WaitNotEmpty().GetCode(), kQueueClosed) << "closed, whatever it held";
    SharedPtr<Value> out;
    EXPECT_FALSE(queue.TryPop(out, 0)) << "closing discards what was queued";

    // Opened again it is empty and usable.
    ASSERT_EQ(queue.Open().GetCode(), 0);
    EXPECT_EQ(queue.Push(Notification(2, 0, 0), 0).GetCode(), 0);
    ASSERT_TRUE(queue.TryPop(out, 0));
    EXPECT_EQ(CodeOf(out), 2u);
    // Levels count from zero, so a queue with one level accepts 0 alone and answers 1 with an
    // error.
    EXPECT_EQ(queue.Push(Notification(3, 0, 0), 1).GetCode(), kOruErrorInvalidArgument);
}

TEST(BlockingQueueTest, LevelsTryPopAndClones) {
    TgoBlockingQueue<2> queue("_TgoMessageJobQue_", 128);
    ASSERT_EQ(queue.Open().GetCode(), 0);

    Notification event(0x4020, -1, -1);
    ASSERT_EQ(queue.Push(event, 1).GetCode(), 0);
    event.SetCode(0x9999);  // the producer changes its own value afterwards
    // Level 0 is empty here and the clone waits in level 1, so a wait that looked at the first
    // level alone would time out.
    EXPECT_EQ(queue.WaitNotEmpty(1000000).GetCode(), 0) << "level 1 alone is not empty";

    // A live object is put in first, because an empty reference could not show whether a failed
    // TryPop had cleared it.
    SharedPtr<Value> out(new Notification(7, 0, 0));
    Value* before = out.Get();
    EXPECT_FALSE(queue.TryPop(out, 0));
    EXPECT_EQ(out.Get(), before) << "an empty level leaves the reference as it was";
    ASSERT_TRUE(queue.TryPop(out, 1));
    EXPECT_EQ(CodeOf(out), 0x4020u);
    // A count of 1 means the queue kept no reference of its own after handing the element over.
    EXPECT_EQ(out.UseCount(), 1) << "the consumer owns the only reference";

    // First in, first out per level.
    for (uint32_t code : {1u, 2u, 3u}) {
        ASSERT_EQ(queue.Push(Notification(code, 0, 0), 0).GetCode(), 0);
    }
    for (uint32_t code : {1u, 2u, 3u}) {
        ASSERT_TRUE(queue.TryPop(out, 0));
        EXPECT_EQ(CodeOf(out), code);
    }
    // Level 1 was emptied by the earlier pop and level 0 by the loop, so the wait runs into its
    // limit.
    EXPECT_EQ(queue.WaitNotEmpty(1000).GetCode(), kOruErrorTimeout);
    ASSERT_EQ(queue.Close().GetCode(), 0);
}

TEST(BlockingQueueTest, PushWithoutMemoryQueuesNothing) {
    TgoBlockingQueue<1> queue("q", 4);
    ASSERT_EQ(queue.Open().GetCode(), 0);
    {
        // The queue is built and opened before this guard, so the refused allocation falls inside
        // Push. The inner scope ends the failure before the checks that follow.
        testing_support::ScopedAllocationFailure fail;
        EXPECT_EQ(queue.Push(Notification(1, 0, 0), 0).GetCode(), kOruErrorNoMemory);
    }
    SharedPtr<Value> out;
    EXPECT_FALSE(queue.TryPop(out, 0));
}

// The 17th push blocks until an element is taken out, or until the queue is
// closed, which answers kQueueClosed.
TEST(BlockingQueueThreadsTest, FullLevelBlocksUntilPopOrClose) {
    // Each round builds a fresh queue and frees the blocked pusher in one of the two ways.
    for (bool byClose : {false, true}) {
        TgoBlockingQueue<1> queue("QelTgoMailerProxyWaiteQueue", 16);
        ASSERT_EQ(queue.Open().GetCode(), 0);
        for (uint32_t i = 0; i < 16; ++i) {
            ASSERT_EQ(queue.Push(Notification(i, 0, 0), 0).GetCode(), 0);
        }
        // A push that times out must leave nothing behind: the drain at the end expects codes 1 to
        // 16 and would trip over a stray 99.
        EXPECT_EQ(queue.Push(Notification(99, 0, 0), 0, 1000).GetCode(), kOruErrorTimeout);

        std::atomic<bool> done{false};
        // Starts at 1 so that a result not yet stored cannot pass for the success code 0.
        std::atomic<int32_t> rc{1};
        std::thread pusher([&] {
            rc = queue.Push(Notification(16, 0, 0), 0).GetCode();
            done = true;
        });
        GiveItTime();
        EXPECT_FALSE(done.load()) << "the 17th push must wait";
        SharedPtr<Value> out;
        if (byClose) {
            ASSERT_EQ(queue.Close().GetCode(), 0);
        } else {
            // Taking out code 0 frees one of the 16 slots, and the blocked push of code 16 fills
            // it.
            ASSERT_TRUE(queue.TryPop(out, 0));
            EXPECT_EQ(CodeOf(out), 0u);
        }
        pusher.join();
        EXPECT_EQ(rc.load(), byClose ? kQueueClosed : 0);
        if (!byClose) {
            // What remains is the fifteen older elements, 1 to 15, followed by the late push,
            // which must come last.
            for (uint32_t want = 1; want <= 16; ++want) {
                ASSERT_TRUE(queue.TryPop(out, 0));
                EXPECT_EQ(CodeOf(out), want);
            }
        }
    }
}

// Close wakes every waiter, pushers and consumers alike, with kQueueClosed.
TEST(BlockingQueueThreadsTest, CloseWakesEveryWaiter) {
    // The capacity counts per level: with a capacity of 1 the two pushes below both succeed, each
    // filling its own level, and a further push to either level has to wait.
    TgoBlockingQueue<2> queue("_TgoMessageJobQue_", 1);
    ASSERT_EQ(queue.Open().GetCode(), 0);
    ASSERT_EQ(queue.Push(Notification(1, 0, 0), 0).GetCode(), 0);
    ASSERT_EQ(queue.Push(Notification(2, 0, 0), 1).GetCode(), 0);

    // Consumers need a queue of their own, since WaitNotEmpty would return at once on the full
    // one.
    TgoBlockingQueue<1> empty("empty", 4);
    ASSERT_EQ(empty.Open().GetCode(), 0);

    std::vector<std::thread> waiters;
    // Sized once, because atomics cannot be moved by a growing vector. Each thread writes its own
    // slot, and the value 1 marks a wait that has not ended.
    std::vector<std::atomic<int32_t>> results(6);
    for (auto& r : results) {
        r = 1;
    }
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&, i] {
            // The index is captured by value, as the loop variable moves on while the thread runs.
            // i % 2 puts two pushers on each level.
            results[i] = queue.Push(Notification(10 + i, 0, 0), i % 2).GetCode();
        });
    }
    for (int i = 4; i < 6; ++i) {
        waiters.emplace_back([&, i] { results[i] = empty.WaitNotEmpty().GetCode(); });
    }
    GiveItTime();
    for (auto& r : results) {
        EXPECT_EQ(r.load(), 1) << "everyone waits";
    }
    ASSERT_EQ(queue.Close().GetCode(), 0);
    ASSERT_EQ(empty.Close().GetCode(), 0);
    for (std::thread& w : waiters) {
        w.join();
    }
    for (auto& r : results) {
        EXPECT_EQ(r.load(), kQueueClosed);
    }
}

// Producers and one consumer move every element exactly once.
TEST(BlockingQueueThreadsTest, ProducersAndConsumer) {
    // Eight slots per level against 900 elements make the producers block on a full level again
    // and again unless the consumer keeps up.
    TgoBlockingQueue<2> queue("_TgoMessageJobQue_", 8);
    ASSERT_EQ(queue.Open().GetCode(), 0);
    constexpr int kPerProducer = 300;
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                // The code packs producer and position: p = 2, i = 5 gives 20005, which the
                // consumer splits into 20005 / 10000 = 2 and 20005 % 10000 = 5. This needs
                // kPerProducer to stay at or below 10000. Each producer keeps to one level, since
                // order is promised within a level and not across levels.
                ASSERT_EQ(queue.Push(Notification(static_cast<uint32_t>(p * 10000 + i), 0, 0), p % 2)
                              .GetCode(),
                          0);
            }
        });
    }
    std::vector<int> next(3, 0);
    int received = 0;
    while (received < 3 * kPerProducer) {
        ASSERT_EQ(queue.WaitNotEmpty(10000000).GetCode(), 0);
        SharedPtr<Value> out;
        // The wait does not tell which level has something, so both are tried. With a single
        // consumer nothing can be taken away between the wait and the pop.
        for (int level = 0; level < 2; ++level) {
            if (queue.TryPop(out, level)) {
                const int code = static_cast<int>(CodeOf(out));
                const int p = code / 10000;
                EXPECT_EQ(code % 10000, next[p]) << "order per producer";
                next[p] = code % 10000 + 1;
                ++received;
            }
        }
    }
    for (std::thread& t : producers) {
        t.join();
    }
    ASSERT_EQ(queue.Close().GetCode(), 0);
}

}  // namespace
}  // namespace common
