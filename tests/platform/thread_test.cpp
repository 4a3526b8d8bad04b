#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstring>

#include "platform/oru/oru.h"

namespace {

// A body that runs until asked to exit, recording its visible name.
class PollingThread : public OruThread {
public:
    explicit PollingThread(const char* name) : OruThread(0x10000104, 0x4000, name) {}
    std::atomic<bool> entered{false};
    std::atomic<int> runs{0};
    char seenName[16] = {};
    size_t seenStack = 0;

protected:
    void ThreadMain() override {
        pthread_getname_np(pthread_self(), seenName, sizeof(seenName));
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &seenStack);
            pthread_attr_destroy(&attr);
        }
        ++runs;
        entered = true;
        while (!IsExitRequested()) {
            Sleep(1);
        }
    }
};

TEST(OruThreadTest, StartIsRefusedWhileRunningAndExitRequestEndsTheBody) {
    PollingThread thread("QelHxMsgDlgNewMailWatchThread");
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.Join(), kOruErrorState) << "never started";
    ASSERT_EQ(thread.Start(), kOruOk);
    while (!thread.entered) {
        OruThread::Sleep(1);
    }
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(thread.Start(), kOruErrorBusy);
    EXPECT_FALSE(thread.IsExitRequested());
    thread.RequestExit();
    EXPECT_TRUE(thread.IsExitRequested());
    ASSERT_EQ(thread.Join(), kOruOk);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.runs.load(), 1);
    // The kernel keeps the first 15 characters of the visible name.
    EXPECT_STREQ(thread.seenName, "QelHxMsgDlgNewM");
    // The requested 16 KiB is raised to the host minimum of 256 KiB.
    EXPECT_GE(thread.seenStack, 256u * 1024u);
    // A finished thread may be started again; the exit request is cleared.
    thread.entered = false;
    ASSERT_EQ(thread.Start(), kOruOk);
    while (!thread.entered) {
        OruThread::Sleep(1);
    }
    EXPECT_FALSE(thread.IsExitRequested());
    thread.RequestExit();
    ASSERT_EQ(thread.Join(), kOruOk);
    EXPECT_EQ(thread.runs.load(), 2);
}

class QuickThread : public OruThread {
public:
    QuickThread() : OruThread(0, 0, "quick") {}
    size_t stackSeen = 0;

protected:
    void ThreadMain() override {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stackSeen);
        pthread_attr_destroy(&attr);
    }
};

TEST(OruThreadTest, StacksAreAtLeast256KiB) {
    QuickThread thread;
    ASSERT_EQ(thread.Start(), kOruOk);
    ASSERT_EQ(thread.Join(), kOruOk);
    EXPECT_GE(thread.stackSeen, 256u * 1024u);
    EXPECT_EQ(thread.GetStackSize(), 0u) << "the asked size is still recorded";
}

TEST(OruThreadTest, SleepTakesMilliseconds) {
    // Only a lower bound on the unit: a loaded machine cannot fail this.
    timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    OruThread::Sleep(15);
    clock_gettime(CLOCK_MONOTONIC, &b);
    int64_t us = (b.tv_sec - a.tv_sec) * 1000000 + (b.tv_nsec - a.tv_nsec) / 1000;
    EXPECT_GE(us, 15000);
}

}  // namespace
