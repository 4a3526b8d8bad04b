// The content jobs against mailresidentd misbehaving (its ctl): a busy
// account, the service killed mid-job and started again, the proxy service
// restarted mid-send, a lost search-completed bit, "messages.db" locked by
// another process, a full disk. Every case ends within its bound, shut-down
// included.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "resident_content_fixture.h"

namespace mailer_test {
namespace {

using Clock = std::chrono::steady_clock;
using mailer::kMessagesInfoUpdated;
using mailer::kSyncMessageFinished;

constexpr char kCountSubject[] = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print(db.execute("select count(*) from Mail where Subject = ?", (sys.argv[2],)).fetchone()[0])
)py";

// Holds an exclusive lock on a store for the seconds given, saying "locked"
// once it has it.
constexpr char kHoldLock[] = R"py(
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=5)
db.execute("begin exclusive")
print("locked", flush=True)
time.sleep(float(sys.argv[2]))
db.execute("commit")
print("released", flush=True)
)py";

// Leftovers of an interrupted delivery anywhere under the root.
constexpr char kLeftovers[] = R"py(
import os, sys
found = []
for folder, _, files in os.walk(sys.argv[1]):
    found += [name for name in files if name.endswith(".lock") or name.endswith(".tmp")]
print(len(found), " ".join(sorted(found)))
)py";

class ContentFaultsTest : public ResidentContentTest {
  protected:
    int Copies(const char* subject) {
        return std::stoi(Python(kCountSubject, {AccountFolder("mail1") + "/messages.db", subject}));
    }
};

TEST_F(ContentFaultsTest, ABusyAccountIsAskedAgainUpToTheLimit) {
    ResidentOptions options;
    options.busyLimit = 5;
    ASSERT_NO_FATAL_FAILURE(StartAll(options));
    struct Case {
        const char* busy;
        int32_t result;
    };
    const Case cases[] = {{"2", 0}, {"10", -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("busy ") + c.busy);
        (void)Ctl({"reset"});
        (void)Ctl({"busy", c.busy, "0x01"});
        const auto started = Clock::now();
        const SeenEvent synced = Await([&] { return B().SyncMessage(200); }, kSyncMessageFinished);
        EXPECT_LT(Clock::now() - started, kCaseBound);
        EXPECT_EQ(synced.result, c.result);
        EXPECT_EQ(synced.errorOpcode, 7u);
        EXPECT_EQ(synced.errorCode, -13);
    }
}

TEST_F(ContentFaultsTest, TheServiceKilledMidJobThenStartedAgain) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    (void)Ctl({"delay", "0x8a", "3000"});
    ASSERT_TRUE(B().SyncMessage(200).IsOk());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    service_.Kill();
    const SeenEvent lost = AwaitEvent(kSyncMessageFinished);
    EXPECT_LT(lost.result, 0);
    ASSERT_TRUE(service_.Start()) << service_.error();
    // The mail API connects its clients again when the new service's first
    // notification comes; the next job after that succeeds.
    const auto until = Clock::now() + kCaseBound;
    while (Ctl({"status"}).find("connections 1 1") == std::string::npos && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const SeenEvent again = Await([&] { return B().SyncMessage(200); }, kSyncMessageFinished);
    EXPECT_EQ(again.result, 0) << "opcode " << again.errorOpcode << " code " << again.errorCode;
}

TEST_F(ContentFaultsTest, AProxyRestartMidSendDeliversOneCopy) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    StartA();
    (void)Ctl({"delay", "0x200", "800", "--count", "1"});
    ASSERT_TRUE(a_->Send("send 5 from=alice:alice@example.net to=bob:bob@example.net "
                         "subject=Once body=x"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)Ctl({"restart", "proxy", "100"});
    const std::string sent = a_->Take("event 0x4007", std::chrono::seconds(5));
    ASSERT_FALSE(sent.empty()) << a_->Errors();
    RecordProperty("send_after_restart", sent);
    if (sent == "event 0x4007 7 0 0 0") {
        EXPECT_EQ(Copies("Once"), 1);
    } else {
        EXPECT_LE(Copies("Once"), 1) << sent;
    }
}

TEST_F(ContentFaultsTest, ALostCompletionBitStillMergesAfterTheWait) {
    ResidentOptions options;
    options.watch = true;
    options.inviteWaitMs = 1000;
    ASSERT_NO_FATAL_FAILURE(StartAll(options));
    (void)Ctl({"drop-bit", "0x100", "1"});
    StartA();
    const auto sent = Clock::now();
    EXPECT_EQ(SendWithA("send 7 from=alice:alice@example.net to=bob:bob@example.net "
                        "subject=Late body=x"),
              "event 0x4007 7 0 0 0");
    const SeenEvent merged = AwaitEvent(kMessagesInfoUpdated, std::chrono::seconds(4));
    EXPECT_EQ(merged.jobType, 9);
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(1000)) << "after the whole wait";
    EXPECT_EQ(B().GetMessageCount(), 1u);
}

TEST_F(ContentFaultsTest, ALockedStoreDelaysOrFailsTheListButNeverHangsIt) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    const std::string store = AccountFolder("mail1") + "/messages.db";
    {
        // Held shorter than the wait the cache allows: the list is delayed.
        std::unique_ptr<ChildProcess> holder = StartPython(kHoldLock, {store, "0.8"});
        ASSERT_EQ(holder->Take("locked"), "locked");
        const auto started = Clock::now();
        const SeenEvent listed = Await([&] { return B().GetMessagesInfo(20); },
                                       kMessagesInfoUpdated, std::chrono::milliseconds(2800));
        RecordProperty("list_while_locked", listed.result);
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2800));
        EXPECT_EQ(holder->Finish(), 0);
    }
    {
        // Held far longer: Terminate ends the list at once and shuts down.
        std::unique_ptr<ChildProcess> holder = StartPython(kHoldLock, {store, "30"});
        ASSERT_EQ(holder->Take("locked"), "locked");
        ASSERT_TRUE(B().GetMessagesInfo(20).IsOk());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ShutDownB();
        EXPECT_LE(recorder_.Last(kMessagesInfoUpdated).result, 0);
        (void)holder->Finish(std::chrono::milliseconds(0));
    }
}

TEST_F(ContentFaultsTest, AFullDiskFailsTheSendAndLeavesNothingBehind) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    StartA();
    // The store's own locked sources (mailstore makes a few) stay as they are.
    const std::string leftovers = Python(kLeftovers, {root_});
    (void)Ctl({"disk-full", "on"});
    const std::string failed =
        SendWithA("send 5 from=alice:alice@example.net to=bob:bob@example.net subject=Full body=x");
    ASSERT_FALSE(failed.empty()) << a_->Errors();
    EXPECT_NE(failed, "event 0x4007 7 0 0 0");
    EXPECT_EQ(Copies("Full"), 0);
    EXPECT_EQ(Python(kLeftovers, {root_}), leftovers);
    (void)Ctl({"disk-full", "off"});
    EXPECT_EQ(
        SendWithA("send 5 from=alice:alice@example.net to=bob:bob@example.net subject=Room body=x"),
        "event 0x4007 7 0 0 0");
    EXPECT_EQ(Copies("Room"), 1);
}

}  // namespace
}  // namespace mailer_test
