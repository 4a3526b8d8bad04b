// The GetNewInvite job over the fake mail API: the first new message of type
// 2, none, the bounded wait for the search's completion, a cancel while
// waiting, busy answers, and its failures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "content_job_fixture.h"

namespace mailer_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kCommunicationId[] = "QELX00001_00";

// One new message a row: its position, its type word and its UID.
FakeAnswer NewMessages(const std::vector<std::pair<int32_t, const char*>>& messages) {
    FakeAnswer answer = Answer(0);
    int32_t position = 0;
    for (const auto& [type, uid] : messages) {
        FakeRow row;
        // The position is raised before it is stored, so it counts from 1: {1, "11"}, {2, "12"},
        // {2, "13"} become rows with 1, 2, 3 in data0 and 1, 2, 2 in data1.
        row.data0 = ++position;
        row.data1 = type;
        row.payload = Bytes(uid);
        answer.rows.push_back(row);
    }
    return answer;
}

// The 4 given to MakeInfo is read back as kind 7 from the merged record. The send tests show the
// same pair the other way round, where kind 7 goes out as MessageKind 4.
FakeMessage Invitation(const char* uid) {
    FakeMessage message;
    message.info = MakeInfo(uid, 4, 0x00, "come and play", "alice", {"bob"});
    std::strcpy(message.info.communicationIdBuffer, kCommunicationId);
    std::strcpy(message.info.dateTextBuffer, "2026-12-26T09:00:00Z");
    // What the record leaves at its defaults.
    message.info.isAvatarUrl = 1;
    message.info.existsMyselfInTo = 1;
    message.info.otherCount = 1;
    std::strcpy(message.info.other[0].buffer, "carol");
    message.subject = "Race?";
    return message;
}

// A test scripts the fake before it calls Start, because the job runs from then on and takes its
// answers as it goes. Start returns once the search was called, and the test then either completes
// the search, lets the wait run out or cancels.
class GetNewInviteTest : public ContentJobTest {
  protected:
    void SetUp() override {
        ContentJobTest::SetUp();
        // UID "11" gets no content: the rows that use it have type 1, which the job passes over
        // without asking for the message.
        Content().SetMessage("12", Invitation("12"));
        Content().SetMessage("13", Invitation("13"));
    }
    void Start(uint32_t inviteWaitMs = 5000) {
        mailer::MailerSettings settings = TestSettings();
        settings.inviteWaitMs = inviteWaitMs;
        MakeContentProxy(settings, 2);
        // A failed ASSERT in this helper returns from Start only; the test's own body still goes
        // on.
        ASSERT_TRUE(Proxy().StartGetNewInvite().IsOk());
        ASSERT_TRUE(Fake().WaitForCalls("SearchInvite", 1));
    }
    // Tells the waiting job that the search completed.
    void Complete() {
        // The search call can be seen before the job is ready to be told, so a notification that
        // returns 0 is repeated every 2 ms. After 2 seconds the helper gives up without a failure
        // of its own, and the caller's expectations show the missed completion.
        const auto until = Clock::now() + std::chrono::seconds(2);
        while (Proxy().NotifySearchInviteCompleted() == 0 && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

TEST_F(GetNewInviteTest, TheFirstNewMessageOfTypeTwoIsMerged) {
    // Opcode 18 answers GetNewMessagesByUid. Type 1 at "11" is skipped and "12" is the first of
    // type 2, so "13" must stay unread although its type fits too.
    Fake().Script(18, NewMessages({{1, "11"}, {2, "12"}, {2, "13"}}));
    Start();
    Complete();
    const FinishedJob finished = AwaitFinished(9);
    EXPECT_EQ(finished.result, 0);
    EXPECT_EQ(finished.errorOpcode, 0u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SearchInvite", "StartSession", "SelectFolder",
                                                 "GetNewMessagesByUid", "GetMessageInfo",
                                                 "StopSession"}));
    EXPECT_EQ(Texts("GetMessageInfo"), std::vector<std::string>{"12"});
    // The merge is announced by its own event, so the test waits for it before it reads the
    // proxy's invitation and list.
    ASSERT_TRUE(recorder_.WaitFor(mailer::kMessagesInfoUpdated));
    const core::MessageRecord record = Proxy().GetNewInvitation();
    EXPECT_STREQ(record.GetKey().Get().GetText(), "12");
    EXPECT_EQ(record.GetKind(), 7);
    EXPECT_EQ(record.GetSubject(), Oru_Utf8ToWString("Race?"));
    EXPECT_STREQ(record.GetSender().GetOnlineId().GetText(), "alice");
    EXPECT_EQ(record.GetDestinations().Count(), 1);
    // The fake's info names "carol" with otherCount 1, so a 0 here shows that the field was not
    // copied rather than that it was empty.
    EXPECT_EQ(record.GetOtherDestinations().Count(), 0);
    EXPECT_EQ(record.GetIsAvatarUrl(), 0);
    EXPECT_EQ(record.GetExistMyselfTo(), 0);
    EXPECT_EQ(record.GetDate(), common::DateTimeValue(2026, 12, 26, 9, 0, 0, 0));
    mailer::MessageItemList list;
    ASSERT_TRUE(Proxy().GetMailList(list).IsOk());
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetVector()[0].GetId(), 1);
    EXPECT_EQ(Proxy().GetMessageCount(), 1u);
    EXPECT_EQ(Proxy().GetUnreadMessageCount(), 1u);
}

TEST_F(GetNewInviteTest, OutcomesOfOneSearch) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, FakeAnswer>> scripts;
        bool complete;  // else the wait's end goes on
        int32_t result;
        uint32_t errorOpcode;
        int32_t errorCode;
        size_t startSessions;
        size_t stopSessions;
        bool merged;
    };
    // A script entry pairs an opcode with its answer, and the entries of one opcode are used up
    // one per call. In the third row two -13 answers are followed by the fake's default, which
    // makes three StartSession calls; the run succeeds with 0 yet still reports (7, -13). The
    // first row reports (23, -6) without any GetMessageInfo call.
    const Case cases[] = {
        {"no new message of type 2: nothing is read",
         {{18, NewMessages({{1, "11"}, {3, "12"}})}}, true, -2, 23, -6, 1, 1, false},
        {"a lost completion: the wait's end goes on",
         {{18, NewMessages({{2, "13"}})}}, false, 0, 0, 0, 1, 1, true},
        {"two busy answers, then the session",
         {{7, Answer(-13)}, {7, Answer(-13)}, {18, NewMessages({{2, "12"}})}}, true, 0, 7, -13,
         3, 1, true},
        {"on the cache only", {{7, Answer(1, 0, 7)}, {18, NewMessages({{2, "12"}})}}, true, 1, 0,
         0, 1, 1, true},
        {"the search does not start", {{78, Answer(-1)}}, false, -2, 78, -1, 0, 0, false},
        {"a cancelled start without a cancel opens no session", {{7, Answer(5, 0, 7)}}, true, -2,
         7, 5, 1, 0, false},
        {"the new messages cannot be listed", {{18, Answer(-20)}}, true, -2, 18, -20, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake and the recorder are shared by the cases and would carry over calls and events.
        // The content set in SetUp is kept, since the merging cases read "12" or "13" from it.
        Fake().Reset();
        recorder_.Clear();
        for (const auto& [opcode, answer] : c.scripts) {
            Fake().Script(opcode, answer);
        }
        const auto started = Clock::now();
        Start(300);
        if (c.complete) {
            Complete();
        }
        const FinishedJob finished = AwaitFinished(9);
        const auto took = Clock::now() - started;
        EXPECT_EQ(finished.result, c.result);
        EXPECT_EQ(finished.errorOpcode, c.errorOpcode);
        EXPECT_EQ(finished.errorCode, c.errorCode);
        EXPECT_EQ(CountCalls("StartSession"), c.startSessions);
        EXPECT_EQ(CountCalls("GetMessageInfo"), c.merged ? 1u : 0u);
        // The clock started before the proxy was made, so the measured time can only be too long
        // and a lower bound is sound. A search that does not start has no wait, hence the check on
        // startSessions.
        if (!c.complete && c.startSessions > 0) {
            EXPECT_GE(took, std::chrono::milliseconds(300)) << "the wait's whole length";
        }
        if (c.startSessions == 3) {
            EXPECT_GE(took, std::chrono::milliseconds(100)) << "a busy delay after each";
        }
        EXPECT_EQ(CountCalls("StopSession"), c.stopSessions);
        if (c.merged) {
            EXPECT_TRUE(recorder_.WaitFor(mailer::kMessagesInfoUpdated));
        } else {
            // Start makes a new proxy for each case, so an invitation merged by an earlier case
            // does not show up here.
            EXPECT_FALSE(Proxy().GetNewInvitation().IsValid());
        }
    }
}

TEST_F(GetNewInviteTest, ACancelWhileWaitingEndsAtOnce) {
    Start(5000);
    const auto cancelled = Clock::now();
    (void)Proxy().CancelJob();
    const FinishedJob finished = AwaitFinished(9);
    // The wait was set to 5000 ms, so an end within 500 ms can only come from the cancel. No
    // session had been opened yet, which is why the calls below hold no StopSession.
    EXPECT_LT(Clock::now() - cancelled, std::chrono::milliseconds(500));
    EXPECT_EQ(finished.result, -3);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"SearchInvite", "CancelReceive", "CancelSearch"}));
}

}  // namespace
}  // namespace mailer_test
