// The framework's hand-overs between threads, run many times: replies that
// come back before their request id is recorded, cancels from another thread
// while rows stream in, and Close while a page is in flight.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "mailer_fixture.h"

namespace mailer_test {
namespace {

constexpr int32_t kRows = 200;

FakeAnswer Rows() {
    FakeAnswer answer;
    for (int32_t id = 1; id <= kRows; ++id) {
        mailapi::MailMessageInfo info;
        std::memset(&info, 0, sizeof info);
        std::snprintf(info.uniqueIdBuffer, sizeof info.uniqueIdBuffer, "%d", id);
        std::vector<uint8_t> bytes(sizeof info);
        std::memcpy(bytes.data(), &info, sizeof info);
        answer.rows.push_back(FakeRow{id, bytes});
    }
    return answer;
}

class RacesTest : public MailerTest {};

TEST_F(RacesTest, RepliesThatComeBeforeTheirIdIsRecordedAreNotLost) {
    FakeAnswer found;
    found.result = 1;
    Fake().SetDefault(mailer::kOpcodeTestFolder, found);
    MakeProxy(ProbeJobTable());
    // The fake answers each request at once on its own worker, racing the
    // job that records the request's id.
    for (size_t run = 1; run <= 100; ++run) {
        ASSERT_TRUE(Proxy().SyncMessage(50).IsOk());
        ASSERT_TRUE(recorder_.WaitFor(mailer::kSyncMessageFinished, run)) << "run " << run;
        ASSERT_EQ(recorder_.Last(mailer::kSyncMessageFinished).result, 0);
    }
}

TEST_F(RacesTest, CancelsFromAnotherThreadWhileRowsStreamIn) {
    Fake().SetDefault(mailer::kOpcodeGetMessagesInfo, Rows());
    MakeProxy(RowListJobTable());
    for (size_t page = 1; page <= 20; ++page) {
        ASSERT_TRUE(Proxy().GetMessagesInfo(kRows).IsOk());
        std::thread canceller([&] {
            for (int k = 0; k < 5; ++k) {
                (void)Proxy().CancelJob();
                std::this_thread::yield();
            }
        });
        canceller.join();
        ASSERT_TRUE(recorder_.WaitFor(mailer::kMessagesInfoUpdated, page));
        const SeenEvent seen = recorder_.Last(mailer::kMessagesInfoUpdated);
        mailer::MessageItemList list;
        ASSERT_TRUE(Proxy().GetMailList(list).IsOk());
        if (seen.result == 0) {
            EXPECT_EQ(list.Count(), kRows);
        } else {
            EXPECT_EQ(seen.result, -3);
            EXPECT_LE(list.Count(), kRows);
        }
        ASSERT_TRUE(Fake().WaitIdle());
    }
}

TEST_F(RacesTest, CloseWhileAPageIsInFlight) {
    Fake().SetDefault(mailer::kOpcodeGetMessagesInfo, Rows());
    for (int run = 0; run < 10; ++run) {
        MakeProxy(RowListJobTable());
        ASSERT_TRUE(Proxy().GetMessagesInfo(kRows).IsOk());
        ASSERT_TRUE(Fake().WaitForCalls("GetMessagesInfo", static_cast<size_t>(run) + 1));
        ASSERT_TRUE(Proxy().Close().IsOk());
        EXPECT_EQ(Proxy().GetActiveJobCount(), 0);
        EXPECT_EQ(recorder_.Count(mailer::kMessagesInfoUpdated), 1u);
        // Rows still under way after Close find no job and are dropped.
        ASSERT_TRUE(Fake().WaitIdle());
        DestroyProxy();
    }
}

}  // namespace
}  // namespace mailer_test
