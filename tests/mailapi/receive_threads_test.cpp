// The receiving side's threads: accessors on one message while the Receive
// worker loads another, and a list cancelled from another thread.
#include "tests/mailapi/receive_fixture.h"

#include "tools/mailstore/mail_store_writer.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace mailapi {
namespace {

class ReceiveThreadsTest : public ReceiveFixture {};

TEST_F(ReceiveThreadsTest, AccessorsRunBesideTheLoadOfAnotherMessage) {
    const std::string reading = AddEml(Fixture("nested_alternative.eml"));
    const std::string loading = AddEml(Fixture("unknown_media_type.eml"));
    const MailApiSessionHandle session = OpenSession();
    ASSERT_NE(session, 0);
    // Flag 1 and flag 0 load into the two built-in messages.
    const MailApiMessageHandle message = Load(session, reading, 1);
    ASSERT_NE(message, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    // The loader keeps replacing the flag 0 message while this thread reads the flag 1 message. It
    // uses the locals by reference, so it has to be joined before they go away.
    std::thread loader([&] {
        while (!stop.load()) {
            // Load leaves this value alone when no event arrives, so 99 cannot be mistaken for a
            // success.
            int32_t result = 99;
            if (Load(session, loading, 0, &result) != 0 && result == 0) {
                ++loads;
            }
        }
    });
    for (int k = 0; k < 200; ++k) {
        ASSERT_EQ(QelWubMailApi_GetPartCount(message), 2);
        int32_t type = -1;
        ASSERT_EQ(QelWubMailApi_GetPartType(message, 1, &type), 0);
        ASSERT_EQ(type, 4);
        const char* value = nullptr;
        ASSERT_EQ(QelWubMailApi_GetHeader(message, "Subject", &value), 0);
        ASSERT_STREQ(value, "alternative inside mixed");
        // The body text follows the selected part, so part 0 is selected first. Each round ends by
        // selecting -2, so that from the second round on the first accessors start from the same
        // selection.
        ASSERT_EQ(QelWubMailApi_SelectPart(message, 0), 0);
        const void* body = nullptr;
        ASSERT_EQ(QelWubMailApi_GetBodyText(message, &body), 0);
        ASSERT_STREQ(static_cast<const char*>(body), "plain inside");
        ASSERT_EQ(QelWubMailApi_SelectPart(message, -2), 0);
    }
    stop = true;
    loader.join();
    // Without at least one finished load the accessors would have had nothing to run beside, and
    // the test would prove nothing.
    EXPECT_GT(loads.load(), 0);
}

TEST_F(ReceiveThreadsTest, AListCancelledFromAnotherThreadEndsWithFiveOrWhole) {
    std::vector<mailstore::MessageFields> messages;
    // The list must be long enough for a cancel to land in the middle of it.
    for (uint32_t uid = 1; uid <= 2000; ++uid) {
        mailstore::MessageFields m;
        m.uid = std::to_string(uid);
        m.from = "friend01";
        m.members = {"alice", "friend01"};
        m.subject = "s";
        m.dateTick = mailstore::DefaultNowTick() + uid;
        m.recvTick = m.dateTick;
        m.source = mailstore::SourceKind::EmlOnly;
        m.seed = uid;
        messages.push_back(m);
    }
    mailstore::MailStoreWriter writer;
    ASSERT_TRUE(writer.Open(StoreFolder()) && writer.Add(messages)) << writer.error();
    writer.Close();
    MailApiEvent event{};
    const uint32_t opened = QelWubMailApi_StartSessionForSearch(-1, nullptr);
    ASSERT_TRUE(EventLog::WaitFor(opened, &event));
    const MailApiSessionHandle search = event.data1;
    for (int round = 0; round < 3; ++round) {
        // Clearing the log lets the counts below start from nothing in each round.
        EventLog::Clear();
        const uint32_t id = QelWubMailApi_GetMessagesInfo(search, 0, 0, nullptr, 0, nullptr, 0);
        // The cancel is sent after 5, 105 and 205 events in the three rounds. Its return value is
        // ignored because the list may already be over by then.
        std::thread canceller([&] {
            EventLog::WaitForCount(id, 5 + round * 100, 10000);
            (void)QelWubMailApi_CancelSearch();
        });
        const std::vector<MailApiEvent> events = Until(
            id, [](const MailApiEvent& e) { return e.data0 == 0; }, 60000);
        // Joining inside the round keeps a late cancel from hitting the next round's list.
        canceller.join();
        ASSERT_FALSE(events.empty());
        const int32_t result = events.back().result;
        EXPECT_TRUE(result == MAILAPI_RESULT_CANCELLED || result == MAILAPI_OK) << result;
        // A whole list is 2,000 rows and the final event. A cancelled one must have lost at least
        // one row.
        if (result == MAILAPI_OK) {
            EXPECT_EQ(events.size(), 2001u);
        } else {
            EXPECT_LT(events.size(), 2001u);
        }
    }
}

}  // namespace
}  // namespace mailapi
