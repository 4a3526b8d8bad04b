// The SyncMessage job over the fake mail API: its calls online and on the
// cache only, the count conditions byte for byte, the counts it leaves in the
// proxy, and its failures and cancels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content_job_fixture.h"
#include "mailer/listable_query.h"
#include "platform/testing/clock_seam.h"

namespace mailer_test {
namespace {

using mailer::kSyncMessageFinished;

// The calls of an online run whose session must first be checked. GetMessagesInfoCount stands
// twice because the job asks for the message count first and the unread count second. A run whose
// second count fails makes the same calls, so that case uses this list too.
const std::vector<std::string> kOnline = {
    "StartSession",         "TestFolder",           "CheckSession", "SelectFolder",
    "GetNewMessagesByUid",  "GetMessagesInfoCount", "GetMessagesInfoCount",
    "StopSession"};

class SyncMessageTest : public ContentJobTest {
  protected:
    // Runs one SyncMessage to its 0x4003.
    SeenEvent Sync() {
        MakeContentProxy();
        EXPECT_TRUE(Proxy().SyncMessage(200).IsOk());
        // Wait before reading: Last answers an all-zero event when none has come, and its result 0
        // would pass for a success.
        EXPECT_TRUE(recorder_.WaitFor(kSyncMessageFinished));
        return recorder_.Last(kSyncMessageFinished);
    }
};

// Each case scripts the fake's answers by opcode, runs one sync and compares the reported event,
// the exact call list and the proxy's two counts. Answers scripted for the same opcode are used in
// turn: with 12 and then 5 for opcode 21, the message count becomes 12 and the unread count 5.
TEST_F(SyncMessageTest, CallsCountsAndResults) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, FakeAnswer>> scripts;
        std::vector<std::string> calls;
        int32_t result;
        // The pair names the call that failed and the answer it gave, and stays 0 and 0 when the
        // job ends with 0 or 1. A first count answering -30 gives result -2 with the pair 21 and
        // -30.
        uint32_t errorOpcode;
        int32_t errorCode;
        uint32_t count;
        uint32_t unread;
    };
    // Answer 1 from the start puts the job on the cache-only path: no TestFolder, CheckSession or
    // GetNewMessagesByUid, and the job's own result is 1 instead of 0. Both counts are still
    // taken.
    FakeAnswer cacheOnly = Answer(1, 0, 7);
    FakeAnswer newMessages = Answer(0);
    // Three rows at positions 1 to 3 with the payloads "101" to "103", delivered before the final
    // event of the call. They must not disturb the counts, which come from opcode 21.
    for (int32_t position = 1; position <= 3; ++position) {
        FakeRow row;
        row.data0 = position;
        row.data1 = 2;
        row.payload = Bytes(std::to_string(100 + position));
        newMessages.rows.push_back(row);
    }
    const Case cases[] = {
        {"online, the session not yet tested",
         {{21, Answer(12)}, {21, Answer(5)}},
         kOnline, 0, 0, 0, 12, 5},
        {"online, the session valid (no check)",
         {{15, Answer(1)}, {21, Answer(3)}, {21, Answer(3)}},
         {"StartSession", "TestFolder", "SelectFolder", "GetNewMessagesByUid",
          "GetMessagesInfoCount", "GetMessagesInfoCount", "StopSession"},
         0, 0, 0, 3, 3},
        {"three new messages, then the final event",
         {{18, newMessages}, {21, Answer(9)}, {21, Answer(2)}},
         kOnline, 0, 0, 0, 9, 2},
        {"cache only",
         {{7, cacheOnly}, {21, Answer(4)}, {21, Answer(1)}},
         {"StartSession", "SelectFolder", "GetMessagesInfoCount", "GetMessagesInfoCount",
          "StopSession"},
         1, 0, 0, 4, 1},
        {"the first count fails: nothing counted, the session stopped",
         {{21, Answer(-30)}},
         {"StartSession", "TestFolder", "CheckSession", "SelectFolder", "GetNewMessagesByUid",
          "GetMessagesInfoCount", "StopSession"},
         -2, 21, -30, 0, 0},
        {"the second count fails: the first stays written",
         {{21, Answer(6)}, {21, Answer(-47)}},
         kOnline, -2, 21, -47, 6, 0},
        {"the session check fails",
         {{16, Answer(-3)}},
         {"StartSession", "TestFolder", "CheckSession", "StopSession"},
         -2, 16, -3, 0, 0},
        {"the new messages' final event is a cancelled answer without a cancel",
         {{18, Answer(5)}},
         {"StartSession", "TestFolder", "CheckSession", "SelectFolder", "GetNewMessagesByUid",
          "StopSession"},
         -2, 18, 5, 0, 0},
        {"the start answers 5 without a cancel: no session",
         {{7, Answer(5, 0, 7)}},
         {"StartSession"},
         -2, 7, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake().Reset();
        // WaitFor counts the events still recorded, so an end left over from the previous case
        // would satisfy it at once.
        recorder_.Clear();
        for (const auto& [opcode, answer] : c.scripts) {
            Fake().Script(opcode, answer);
        }
        const SeenEvent seen = Sync();
        EXPECT_EQ(seen.jobType, 1);
        EXPECT_EQ(seen.result, c.result);
        EXPECT_EQ(seen.errorOpcode, c.errorOpcode);
        EXPECT_EQ(seen.errorCode, c.errorCode);
        // The whole sequence is compared, so an extra call fails as well as a missing one. A
        // failed step must still be followed by StopSession once a session was started; when the
        // start itself fails there is none to stop.
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(Proxy().GetMessageCount(), c.count);
        EXPECT_EQ(Proxy().GetUnreadMessageCount(), c.unread);
        // The next round resets the fake, which must have no answer under way by then.
        ASSERT_TRUE(Fake().WaitIdle());
    }
}

// The job takes the proxy's list conditions, appends its own and counts with the result; the
// second count adds one more condition. The clock faults decide whether the two expiry conditions
// are among them.
TEST_F(SyncMessageTest, TheCountConditionsByteForByte) {
    // A frozen clock makes the time text predictable. The fraction of a second is dropped:
    // 10:30:05.25 becomes "10:30:05Z" in the condition below.
    qeltest::FreezeClock(qeltest::TickOf(2026, 12, 26, 10, 30, 5, 250000));
    struct Case {
        const char* what;
        uint32_t faults;
        std::vector<::mailapi::MailListCondition> appended;
    };
    const ::mailapi::MailListCondition unused = Condition(0, 14, 2, "0");
    const ::mailapi::MailListCondition noExpiry = Condition(0, 12, 2, "");
    const ::mailapi::MailListCondition later = Condition(1, 12, 6, "2026-12-26T10:30:05Z");
    // Losing the network time changes nothing while the local time can stand in, as the frozen
    // clock serves both. When neither time can be had, or the text cannot be made, both expiry
    // conditions go together and the first appended one stays.
    const Case cases[] = {
        {"the network time", 0, {unused, noExpiry, later}},
        {"no network time: the local time", qeltest::kFailNetworkTick, {unused, noExpiry, later}},
        {"no time text: no expiry conditions", qeltest::kFailFormatDateTextWithOffset, {unused}},
        {"no time at all", qeltest::kFailNetworkTick | qeltest::kFailCurrentTick, {unused}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake().Reset();
        Content().Reset();
        recorder_.Clear();
        qeltest::SetClockFaults(c.faults);
        // A missing time must not fail the job, so the result is 0 in each case.
        ASSERT_EQ(Sync().result, 0);
        const mailer::MailListQuery& proxyQuery = Proxy().GetListQuery();
        std::vector<::mailapi::MailListCondition> first(
            proxyQuery.conditions, proxyQuery.conditions + proxyQuery.conditionCount);
        first.insert(first.end(), c.appended.begin(), c.appended.end());
        std::vector<::mailapi::MailListCondition> second = first;
        // The unread count repeats the first count's conditions in the same order and adds this
        // one at the end.
        second.push_back(Condition(0, 5, 2, "0"));
        const auto counts = Content().CountCalls();
        ASSERT_EQ(counts.size(), 2u);
        for (const auto& [got, want] : {std::pair{counts[0], first}, std::pair{counts[1], second}}) {
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) {
                // Comparing the raw memory covers every byte of the struct, so bytes that no field
                // comparison would look at must match too.
                EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof want[i]), 0)
                    << "condition " << i << " (" << got[i].field << " '" << got[i].value
                    << "')";
            }
        }
        qeltest::SetClockFaults(0);
    }
}

TEST_F(SyncMessageTest, ACancelInFlightStopsTheOpenSession) {
    // A silent answer keeps the call open, so the job is still waiting when the cancel comes.
    FakeAnswer silent;
    silent.silent = true;
    Fake().Script(18, silent);
    MakeContentProxy();
    ASSERT_TRUE(Proxy().SyncMessage(200).IsOk());
    // Without this wait the cancel could arrive before the session is open, and there would be
    // nothing to stop.
    ASSERT_TRUE(Fake().WaitForCalls("GetNewMessagesByUid", 1));
    (void)Proxy().CancelJob();
    ASSERT_TRUE(recorder_.WaitFor(kSyncMessageFinished));
    const SeenEvent seen = recorder_.Last(kSyncMessageFinished);
    EXPECT_EQ(seen.result, -3);
    EXPECT_EQ(seen.errorOpcode, 0u) << "a cancel records no pair";
    const std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    // The two cancel calls must come before StopSession. Only the tail is compared; the calls
    // leading up to the cancel are covered by the table above.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"CancelReceive", "CancelSearch", "StopSession"}));
}

TEST_F(SyncMessageTest, TerminateCutsACountThatDoesNotAnswer) {
    FakeAnswer silent;
    silent.silent = true;
    Fake().Script(21, silent);
    MakeContentProxy();
    ASSERT_TRUE(Proxy().SyncMessage(200).IsOk());
    ASSERT_TRUE(Fake().WaitForCalls("GetMessagesInfoCount", 1));
    // The time runs from Terminate to its own finish event. Staying under 500 ms shows that
    // Terminate cuts the silent call instead of waiting for an answer.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(Proxy().Terminate().IsOk());
    ASSERT_TRUE(recorder_.WaitFor(kSyncMessageFinished, 1, std::chrono::seconds(2)));
    const SeenEvent seen = recorder_.Last(kSyncMessageFinished);
    EXPECT_EQ(seen.result, -3) << "cut by the cancel, so cancelled";
    // Unlike the cancel above, the cut count does leave a pair: opcode 21 with answer 5. The same
    // answer without a cancel would give -2, here the result is -3.
    EXPECT_EQ(seen.errorOpcode, 21u);
    EXPECT_EQ(seen.errorCode, 5);
    ASSERT_TRUE(recorder_.WaitFor(mailer::kTerminateFinished, 1, std::chrono::seconds(2)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_EQ(CountCalls("StopSession"), 1u) << "the open session is stopped";
}

}  // namespace
}  // namespace mailer_test
