/*
 * Exercises named event flags, whose bits are shared by every id opened on the same name, within
 * one thread, between threads and between processes. The tests create a flag, open it again or
 * start a helper that opens it by name, and follow the bits through set, wait, poll and clear.
 * Some tests only close their ids and leave the flag behind; a later create under that name
 * replaces the bits.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/kernel/kernel.h"

// POSIX leaves it to the program to declare environ; it is handed on so that the helper gets this
// process's environment.
extern char** environ;

namespace {

constexpr const char* kFlagName = "QelWubMailResidentWubMail";
constexpr uint32_t kNewMail = 0x2;
constexpr uint32_t kSearchDone = 0x100;
// Mode 5 is 1 | 4. With 1, one of the asked bits is enough to end the wait; with 4, the asked bits
// are cleared from the flag as it ends. Without 1, as in mode 0, all the asked bits are needed.
constexpr uint32_t kAnyBitClearing = 5;

// Starts the helper with the bits in hex and the delay in decimal, the bases it parses them in.
// Sixteen bytes hold either text, since the longest, 4294967295, has ten digits. Gives -1 if the
// process can't be started; otherwise the pid must go to WaitHelper, which reaps it.
pid_t SpawnHelper(const char* name, uint32_t bits, uint32_t delayUs) {
    char bitsText[16], delayText[16];
    std::snprintf(bitsText, sizeof(bitsText), "%x", bits);
    std::snprintf(delayText, sizeof(delayText), "%u", delayUs);
    char* argv[] = {const_cast<char*>(QEL_EVENT_FLAG_HELPER), const_cast<char*>(name), bitsText,
                    delayText, nullptr};
    pid_t pid = -1;
    // The helper inherits $QEL_ROOT, so it finds this test's flag only.
    if (posix_spawn(&pid, QEL_EVENT_FLAG_HELPER, nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    return pid;
}

// Blocks until the helper ends and gives its exit status, or -1 if the wait fails or a signal
// ended it, so 0 can only mean that the helper set its bits.
int WaitHelper(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(EventFlagTest, BitsSetByAnotherProcessWakeTheWaiter) {
    int32_t flag = Threadmgr_CreateEventFlag(kFlagName, 0, 0);
    ASSERT_GT(flag, 0);
    pid_t helper = SpawnHelper(kFlagName, kNewMail, 50000);
    ASSERT_GT(helper, 0);
    uint32_t bits = 0;
    // Starting from the time-out code lets the loop run its first turn. Any other answer, success
    // or error, ends the loop and is judged by the assert after it.
    int32_t rc = kLibKernelErrorWaitTimeout;
    // Waits of one second each, as the new-mail watch does; ten at most.
    for (int turn = 0; turn < 10 && rc == kLibKernelErrorWaitTimeout; ++turn) {
        // Set again on each turn because the wait writes the time left back into it, which is 0
        // after a time-out.
        uint32_t timeout = 1000000;
        rc = LibKernel_WaitEventFlag(flag, 0xFFFFFFFF, kAnyBitClearing, &bits, &timeout);
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(bits, kNewMail);
    EXPECT_EQ(WaitHelper(helper), 0);
    // Mode 5 cleared what it returned.
    uint32_t now = 99;
    ASSERT_EQ(Threadmgr_PollEventFlag(flag, &now), 0);
    EXPECT_EQ(now, 0u);
    EXPECT_EQ(Threadmgr_DeleteEventFlag(flag), 0);
    EXPECT_EQ(Threadmgr_OpenEventFlag(kFlagName), kLibKernelErrorNotFound);
}

TEST(EventFlagTest, TimeOutAnswers0x80028005AndLeavesTheBits) {
    int32_t flag = Threadmgr_CreateEventFlag(kFlagName, 0, 0x10);
    ASSERT_GT(flag, 0);
    uint32_t bits = 1234;
    uint32_t timeout = 20000;
    // The flag holds 0x10 and the wait asks for 0x2 | 0x100 = 0x102. They share no bit, so the 20
    // ms run out even though the flag isn't empty.
    EXPECT_EQ(LibKernel_WaitEventFlag(flag, kNewMail | kSearchDone, kAnyBitClearing, &bits,
                                      &timeout),
              static_cast<int32_t>(0x80028005));
    EXPECT_EQ(timeout, 0u);
    EXPECT_EQ(bits, 1234u) << "no bits reported on a time-out";
    uint32_t now = 0;
    ASSERT_EQ(Threadmgr_PollEventFlag(flag, &now), 0);
    EXPECT_EQ(now, 0x10u);
    EXPECT_EQ(Threadmgr_CloseEventFlag(flag), 0);
}

TEST(EventFlagTest, WaitModesAndIds) {
    int32_t flag = Threadmgr_CreateEventFlag("modes", 0, 0);
    ASSERT_GT(flag, 0);
    int32_t second = Threadmgr_OpenEventFlag("modes");
    ASSERT_GT(second, 0);
    // Set through the second id and waited for through the first: both reach the same bits.
    ASSERT_EQ(Threadmgr_SetEventFlag(second, 0x3), 0);
    uint32_t bits = 0;
    // A time of 0 makes the unmet wait below answer at once. The waits that pass null have no
    // limit, so their bits are set beforehand.
    uint32_t timeout = 0;
    // AND mode: both bits needed; 0x5 is not met while 0x4 is missing.
    EXPECT_EQ(LibKernel_WaitEventFlag(flag, 0x5, 0, &bits, &timeout), kLibKernelErrorWaitTimeout);
    // AND without clearing: met, bits stay.
    ASSERT_EQ(LibKernel_WaitEventFlag(flag, 0x3, 0, &bits, nullptr), 0);
    EXPECT_EQ(bits, 0x3u);
    // OR with clear-pattern: only the returned bits inside the pattern go.
    ASSERT_EQ(Threadmgr_SetEventFlag(flag, 0x100), 0);
    ASSERT_EQ(LibKernel_WaitEventFlag(flag, 0x101, kAnyBitClearing, &bits, nullptr), 0);
    // The flag held 0x3 | 0x100 = 0x103, and the wait reports that whole value as it was before
    // clearing. Then the asked 0x101 goes, which leaves 0x2.
    EXPECT_EQ(bits, 0x103u);
    ASSERT_EQ(Threadmgr_PollEventFlag(flag, &bits), 0);
    EXPECT_EQ(bits, 0x2u);
    // Clear-all.
    ASSERT_EQ(LibKernel_WaitEventFlag(flag, 0x2, 0x1 | 0x2, &bits, nullptr), 0);
    ASSERT_EQ(Threadmgr_PollEventFlag(flag, &bits), 0);
    EXPECT_EQ(bits, 0u);
    ASSERT_EQ(Threadmgr_SetEventFlag(flag, 0xF0), 0);
    // The argument names the bits to keep, not those to clear: 0xF0 & 0x30 leaves 0x30.
    ASSERT_EQ(Threadmgr_ClearEventFlag(flag, 0x30), 0);
    ASSERT_EQ(Threadmgr_PollEventFlag(second, &bits), 0);
    EXPECT_EQ(bits, 0x30u);

    // A wait for no bits and a mode with the bit 8 are both refused as illegal arguments.
    EXPECT_EQ(LibKernel_WaitEventFlag(flag, 0, 1, &bits, nullptr), kLibKernelErrorIllegalArgument);
    EXPECT_EQ(LibKernel_WaitEventFlag(flag, 1, 8, &bits, nullptr), kLibKernelErrorIllegalArgument);
    EXPECT_EQ(Threadmgr_CloseEventFlag(second), 0);
    // The closed id is refused although the flag itself still exists through the first id.
    EXPECT_EQ(Threadmgr_SetEventFlag(second, 1), kLibKernelErrorUnknownId);
    EXPECT_EQ(Threadmgr_DeleteEventFlag(flag), 0);
    EXPECT_EQ(Threadmgr_OpenEventFlag("never made"), kLibKernelErrorNotFound);
    EXPECT_EQ(Threadmgr_OpenEventFlag("../../escape"), kLibKernelErrorNotFound);
    EXPECT_EQ(Threadmgr_CreateEventFlag("", 0, 0), kLibKernelErrorIllegalArgument);
}

TEST(EventFlagTest, ASetFromAnotherThreadWakesAWaiterAtOnce) {
    int32_t flag = Threadmgr_CreateEventFlag("threads", 0, 0);
    ASSERT_GT(flag, 0);
    std::thread setter([flag] {
        LibKernel_DelayThread(20000);
        EXPECT_EQ(Threadmgr_SetEventFlag(flag, kSearchDone), 0);
    });
    uint32_t bits = 0;
    // There is no time limit here, so only the set from the other thread ends this wait.
    EXPECT_EQ(LibKernel_WaitEventFlag(flag, 0xFFFFFFFF, kAnyBitClearing, &bits, nullptr), 0);
    EXPECT_EQ(bits, kSearchDone);
    setter.join();
    EXPECT_EQ(Threadmgr_DeleteEventFlag(flag), 0);
}

TEST(EventFlagTest, CreatingAnExistingFlagTakesItOverWithTheNewBits) {
    int32_t first = Threadmgr_CreateEventFlag("again", 0, 0x1);
    // The starting bit 0x1 isn't the 0x8 the waiter asks for, so only the second create can end
    // its wait.
    ASSERT_GT(first, 0);
    // A waiter on the first id sees the bits a second create puts in.
    std::atomic<int32_t> waited{1};
    std::atomic<uint32_t> seen{0};
    std::thread waiter([&] {
        uint32_t bits = 0;
        uint32_t timeout = 5000000;
        waited = LibKernel_WaitEventFlag(first, 0x8, kAnyBitClearing, &bits, &timeout);
        seen = bits;
    });
    // Gives the waiter time to block on the old bits. If it starts later than this, it finds 0x8
    // already there and the results are the same.
    LibKernel_DelayThread(20000);
    int32_t second = Threadmgr_CreateEventFlag("again", 0, 0x8);
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    waiter.join();
    EXPECT_EQ(waited.load(), 0);
    EXPECT_EQ(seen.load(), 0x8u) << "the old bit 0x1 is gone";
    EXPECT_EQ(Threadmgr_CloseEventFlag(first), 0);
    EXPECT_EQ(Threadmgr_CloseEventFlag(second), 0);

    // With no id left the file stays; creating it again maps the file anew
    // and replaces its bits.
    int32_t third = Threadmgr_CreateEventFlag("again", 0, 0x40);
    ASSERT_GT(third, 0);
    int32_t opened = Threadmgr_OpenEventFlag("again");
    ASSERT_GT(opened, 0);
    uint32_t bits = 0;
    ASSERT_EQ(Threadmgr_PollEventFlag(opened, &bits), 0);
    EXPECT_EQ(bits, 0x40u);
    EXPECT_EQ(Threadmgr_CloseEventFlag(opened), 0);
    EXPECT_EQ(Threadmgr_DeleteEventFlag(third), 0);
}

}  // namespace

namespace {

// A local wake ends only the wait through its own id, leaves the bits alone,
// and is kept for the next wait when nobody waits yet.
TEST(EventFlagTest, ALocalWakeEndsOnlyTheWaitThroughItsId) {
    int32_t watched = Threadmgr_CreateEventFlag(kFlagName, 0, 0x10);
    ASSERT_GT(watched, 0);
    int32_t other = Threadmgr_OpenEventFlag(kFlagName);
    ASSERT_GT(other, 0);
    // The starting 1 is neither 0 nor an error, so reading 1 later means that this wait hasn't
    // returned yet.
    std::atomic<int32_t> otherResult{1};
    std::atomic<uint32_t> otherBits{0};
    std::thread otherWaiter([&] {
        uint32_t bits = 0;
        uint32_t timeout = 5000000;
        otherResult = LibKernel_WaitEventFlag(other, kNewMail, kAnyBitClearing, &bits, &timeout);
        otherBits = bits;
    });
    std::atomic<int32_t> watchedResult{1};
    std::thread watchedWaiter([&] {
        uint32_t timeout = 5000000;
        watchedResult = LibKernel_WaitEventFlag(watched, kNewMail, kAnyBitClearing, nullptr,
                                                &timeout);
    });
    LibKernel_DelayThread(20000);
    const auto woken = std::chrono::steady_clock::now();
    EXPECT_EQ(Threadmgr_WakeEventFlagWaits(watched), 0);
    watchedWaiter.join();
    EXPECT_EQ(watchedResult.load(), kLibKernelErrorWaitCanceled);
    EXPECT_LT(std::chrono::steady_clock::now() - woken, std::chrono::milliseconds(500));
    EXPECT_EQ(otherResult.load(), 1) << "the other id still waits";
    uint32_t bits = 0;
    ASSERT_EQ(Threadmgr_PollEventFlag(watched, &bits), 0);
    EXPECT_EQ(bits, 0x10u) << "no bit set or cleared by the wake";
    // Ends the wait through the other id. The flag then holds 0x10 | 0x2, so that waiter reports
    // 0x12.
    ASSERT_EQ(Threadmgr_SetEventFlag(watched, kNewMail), 0);
    otherWaiter.join();
    EXPECT_EQ(otherResult.load(), 0);
    EXPECT_EQ(otherBits.load(), 0x12u);

    // Woken with nobody waiting: the next wait ends at once, the one after
    // waits again.
    EXPECT_EQ(Threadmgr_WakeEventFlagWaits(watched), 0);
    uint32_t timeout = 5000000;
    EXPECT_EQ(LibKernel_WaitEventFlag(watched, kNewMail, kAnyBitClearing, nullptr, &timeout),
              kLibKernelErrorWaitCanceled);
    // The time left is written back after a cancelled wait too: more than 4 of the 5 seconds
    // remain, so it ended early.
    EXPECT_GT(timeout, 4000000u);
    timeout = 20000;
    EXPECT_EQ(LibKernel_WaitEventFlag(watched, kNewMail, kAnyBitClearing, nullptr, &timeout),
              kLibKernelErrorWaitTimeout);
    EXPECT_EQ(Threadmgr_CloseEventFlag(other), 0);
    EXPECT_EQ(Threadmgr_WakeEventFlagWaits(other), kLibKernelErrorUnknownId);
    EXPECT_EQ(Threadmgr_DeleteEventFlag(watched), 0);
}

}  // namespace
