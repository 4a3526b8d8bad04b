// The new-mail watch on a real event flag whose bits another process sets.
#include "mailer/new_mail_watch_thread.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "mailer_fixture.h"
#include "platform/kernel/kernel.h"

extern char** environ;

namespace mailer_test {
namespace {

using Watch = mailer::TgoNewMailWatchThread;

class WatchTest : public MailerTest {
  protected:
    void TearDown() override {
        MailerTest::TearDown();
        if (flag_ > 0) {
            (void)Threadmgr_DeleteEventFlag(flag_);
        }
    }
    // The resident service's flag, as the service makes it.
    void CreateFlag() {
        flag_ = Threadmgr_CreateEventFlag(Watch::kFlagName, 0, 0);
        ASSERT_GT(flag_, 0);
    }
    mailer::TgoMailerProxy& Watching() {
        mailer::MailerSettings settings = TestSettings();
        settings.watch = true;
        return MakeProxy(ScriptedJobTable(), settings);
    }
    // Sets the bits from another process, then waits until the watch has
    // taken them (its wait clears what it returns).
    void SetBitsElsewhere(uint32_t bits) {
        char bitsText[16];
        std::snprintf(bitsText, sizeof bitsText, "%x", bits);
        char* argv[] = {const_cast<char*>(QEL_EVENT_FLAG_HELPER),
                        const_cast<char*>(Watch::kFlagName), bitsText, const_cast<char*>("0"),
                        nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, QEL_EVENT_FLAG_HELPER, nullptr, nullptr, argv, environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        uint32_t now = bits;
        for (int turn = 0; turn < 5000 && now != 0; ++turn) {
            ASSERT_EQ(Threadmgr_PollEventFlag(flag_, &now), 0);
            if (now != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_EQ(now, 0u) << "the watch took the bits";
    }
    void Initialize() {
        ASSERT_TRUE(Proxy().Initialize(false).IsOk());
        ASSERT_TRUE(recorder_.WaitFor(mailer::kInitializeFinished));
    }
    // Waits until the watch thread has handled what it took: a later bit no
    // job reacts to (0x8) comes back through the same wait only after.
    void Settle() { SetBitsElsewhere(0x8); }
    size_t Starts() {
        size_t starts = 0;
        for (const std::string& line : JobLog()) {
            starts += line == "start 9" ? 1 : 0;
        }
        return starts;
    }

    int32_t flag_ = 0;
};

TEST_F(WatchTest, NewMailBeforeInitializationWaitsForIt) {
    CreateFlag();
    Watching();
    SetBitsElsewhere(0x2);
    Settle();
    EXPECT_TRUE(Proxy().IsNewMailPending());
    EXPECT_EQ(Starts(), 0u);
    Initialize();
    ASSERT_TRUE(WaitForJobLog("start 9"));
    EXPECT_FALSE(Proxy().IsNewMailPending());
}

TEST_F(WatchTest, NewMailTwiceBeforeTheSearchCompletesQueuesOneJob) {
    CreateFlag();
    Script().waitForCompletion = true;
    Watching();
    Initialize();
    SetBitsElsewhere(0x2);
    ASSERT_TRUE(WaitForJobLog("start 9"));
    SetBitsElsewhere(0x2);
    SetBitsElsewhere(0x100);
    ASSERT_TRUE(WaitForJobLog("completed 9"));
    Settle();
    EXPECT_EQ(Starts(), 1u);
    EXPECT_FALSE(Proxy().IsInvitationJobRunning());
}

TEST_F(WatchTest, BothBitsAtOnceCompleteTheRunningJobThenStartAnother) {
    CreateFlag();
    Script().waitForCompletion = true;
    Watching();
    Initialize();
    SetBitsElsewhere(0x2);
    ASSERT_TRUE(WaitForJobLog("start 9"));
    SetBitsElsewhere(0x102);
    ASSERT_TRUE(WaitForJobLog("completed 9"));
    ASSERT_TRUE(WaitForJobLog("start 9", 2));
    EXPECT_TRUE(Proxy().IsInvitationJobRunning());
}

TEST_F(WatchTest, ACompletionUnderAnotherHeadJobIsDropped) {
    CreateFlag();
    Script().waitForCompletion = true;
    Script().blockUntilCancel = true;
    Watching();
    Initialize();
    ASSERT_TRUE(Proxy().GetMessage(OruString("uid1")).IsOk());
    ASSERT_TRUE(WaitForJobLog("start 5"));
    SetBitsElsewhere(0x2);  // queued behind the GetMessage job
    Settle();
    ASSERT_EQ(Proxy().GetActiveJobCount(), 2);
    SetBitsElsewhere(0x100);
    Settle();
    EXPECT_TRUE(Proxy().IsInvitationJobRunning()) << "nothing was handed over";
    SetBitsElsewhere(0x2);
    Settle();
    EXPECT_EQ(Proxy().GetActiveJobCount(), 2) << "new mail is dropped while one is running";
}

// A job whose completion bit never comes goes on at its deadline, and a
// cancel while it waits ends it at once.
TEST_F(WatchTest, ALostCompletionEndsAtTheDeadlineOrOnACancel) {
    CreateFlag();
    Script().waitForCompletion = true;
    Script().inviteDeadlineMs = 100;
    Watching();
    Initialize();
    SetBitsElsewhere(0x2);
    ASSERT_TRUE(WaitForJobLog("deadline 9"));
    UpdateScript([](TestJobScript& script) { script.inviteDeadlineMs = 600000; });
    SetBitsElsewhere(0x2);
    ASSERT_TRUE(WaitForJobLog("start 9", 2));
    EXPECT_TRUE(Proxy().CancelJob().IsOk());
    ASSERT_TRUE(WaitForJobLog("cancel 9"));
    EXPECT_EQ(JobLog().size(), 4u);
}

TEST_F(WatchTest, AFinishedInvitationJobLetsTheNextNewMailThrough) {
    CreateFlag();
    Watching();
    Initialize();
    SetBitsElsewhere(0x2);
    ASSERT_TRUE(WaitForJobLog("start 9"));
    // The job ended without a completion bit; its end clears the running
    // mark, so the next new mail starts another.
    for (int turn = 0; turn < 5000 && Proxy().IsInvitationJobRunning(); ++turn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(Proxy().IsInvitationJobRunning());
    SetBitsElsewhere(0x2);
    ASSERT_TRUE(WaitForJobLog("start 9", 2));
}

TEST_F(WatchTest, AFlagThatDoesNotExistYetIsOpenedLater) {
    Watching();
    Initialize();
    // The watch retries once per wait time-out.
    CreateFlag();
    ASSERT_EQ(Threadmgr_SetEventFlag(flag_, 0x2), 0);
    ASSERT_TRUE(WaitForJobLog("start 9"));
    // Closing ends the watch's wait at once and joins it.
    EXPECT_TRUE(Proxy().Close().IsOk());
}

}  // namespace
}  // namespace mailer_test
