/*
 * Checks the numbered work areas: a buffer and size set on the host side are read back by slot,
 * and a slot's lock is tried from two threads. One thread holds slot 5 while a second waits for
 * it, and the flag the second sets shows when it got in.
 */
#include "platform/commondialog/commondialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/commondialog/commondialog_host.h"

namespace {

TEST(CommonDialogTest, LockExcludesOtherThreadsAndAnswersTheHolder) {
    char block[16] = {};
    ASSERT_EQ(CommonDialogHost_SetWorkArea(5, block, sizeof block), 0);
    EXPECT_EQ(CommonDialog_GetWorkArea(5), block);
    EXPECT_EQ(CommonDialogHost_GetWorkAreaSize(5), sizeof block);
    EXPECT_EQ(CommonDialog_GetWorkArea(4), nullptr);
    EXPECT_EQ(CommonDialog_LockWorkArea(16), COMMONDIALOG_ERROR_INVALID_SLOT);

    ASSERT_EQ(CommonDialog_LockWorkArea(5), 0);
    EXPECT_EQ(CommonDialog_LockWorkArea(5), COMMONDIALOG_ERROR_BUSY);
    // Another slot is its own lock.
    EXPECT_EQ(CommonDialog_LockWorkArea(4), 0);
    EXPECT_EQ(CommonDialog_UnlockWorkArea(4), 0);

    std::atomic<bool> locked{false};
    std::thread other([&] {
        EXPECT_EQ(CommonDialog_UnlockWorkArea(5), COMMONDIALOG_ERROR_NOT_OWNER);
        EXPECT_EQ(CommonDialog_LockWorkArea(5), 0);
        locked = true;
        EXPECT_EQ(CommonDialog_UnlockWorkArea(5), 0);
    });
    // Gives the other thread 50 ms in which it could get in too early; slot 5 stays held until the
    // unlock after the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(locked.load());
    EXPECT_EQ(CommonDialog_UnlockWorkArea(5), 0);
    other.join();
    EXPECT_TRUE(locked.load());
    EXPECT_EQ(CommonDialog_UnlockWorkArea(5), COMMONDIALOG_ERROR_NOT_OWNER);
    EXPECT_EQ(CommonDialogHost_SetWorkArea(5, nullptr, 0), 0);
}

}  // namespace
