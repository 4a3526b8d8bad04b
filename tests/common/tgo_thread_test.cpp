#include "common/tgo_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace common {
namespace {

using namespace std::chrono_literals;

// A body that reports its argument, waits to be released or asked to exit
// (for at most five seconds), and returns a result built from both.
class TestThread : public TgoThread {
  public:
    TestThread() : TgoThread("QelTestThread", 0x10000104u, 0x4000u) {}
    ~TestThread() override { Stop(); }

    int32_t Run(uintptr_t argument) override {
        seenArgument = argument;
        started = true;
        const auto limit = std::chrono::steady_clock::now() + 5s;
        while (!release && !IsExitRequested() && std::chrono::steady_clock::now() < limit) {
            Sleep(1);
        }
        sawExitRequest = IsExitRequested();
        return static_cast<int32_t>(argument) + (sawExitRequest ? 1000 : 0);
    }

    std::atomic<uintptr_t> seenArgument{0};
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> sawExitRequest{false};
};

void WaitStarted(const TestThread& t) {
    while (!t.started) {
        std::this_thread::sleep_for(1ms);
    }
}

TEST(TgoThreadTest, StartOnceJoinAndResult) {
    TestThread thread;
    EXPECT_EQ(thread.GetResult(), 0) << "before the first run";
    ASSERT_EQ(thread.Start(7).GetCode(), 0);
    WaitStarted(thread);
    EXPECT_EQ(thread.Start(8).GetCode(), kThreadAlreadyRunning);
    EXPECT_EQ(thread.GetArgument(), 7u) << "a refused start keeps the argument";
    thread.release = true;
    ASSERT_EQ(thread.Join().GetCode(), 0);
    EXPECT_EQ(thread.seenArgument.load(), 7u);
    EXPECT_EQ(thread.GetResult(), 7);

    // Finished, it can be started again with a new argument.
    thread.started = false;
    ASSERT_EQ(thread.Start(9).GetCode(), 0);
    thread.release = true;
    ASSERT_EQ(thread.Join().GetCode(), 0);
    EXPECT_EQ(thread.GetResult(), 9);
    EXPECT_STREQ(thread.GetThreadName(), "QelTestThread");
    EXPECT_EQ(thread.GetPriority(), 0x10000104u);
}

TEST(TgoThreadTest, StopEndsAPollingBody) {
    TestThread thread;
    ASSERT_EQ(thread.Start(3).GetCode(), 0);
    WaitStarted(thread);
    EXPECT_EQ(thread.Stop().GetCode(), 0);
    EXPECT_TRUE(thread.sawExitRequest.load());
    EXPECT_EQ(thread.GetResult(), 1003);
}

// A wrapper destroyed while its body runs asks it to end and waits for it,
// so the body never runs on freed memory. The body reaches the thread only
// through the base, as the base's destructor is what keeps it alive.
std::atomic<int> gBareState{0};

int32_t PollUntilExit(const TgoThread& thread) {
    gBareState = 1;
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (!thread.IsExitRequested() && std::chrono::steady_clock::now() < limit) {
        TgoThread::Sleep(1);
    }
    gBareState = thread.IsExitRequested() ? 2 : 3;
    return 0;
}

class BareThread : public TgoThread {
  public:
    BareThread() : TgoThread("QelBare", 0, 0x4000) {}
    int32_t Run(uintptr_t) override { return PollUntilExit(*this); }
};

TEST(TgoThreadTest, DestroyingARunningThreadStopsItFirst) {
    gBareState = 0;
    BareThread* thread = new BareThread;
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(thread->Start(0).GetCode(), 0);
    while (gBareState == 0) {
        std::this_thread::sleep_for(1ms);
    }
    delete thread;
    EXPECT_EQ(gBareState.load(), 2) << "the body ended on the exit request, before the object went";
}

}  // namespace
}  // namespace common
