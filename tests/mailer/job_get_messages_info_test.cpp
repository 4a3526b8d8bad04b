// The GetMessagesInfo job over the fake mail API: the page it asks for, the
// items it makes of the rows, nothing matched, failures, and a cancel
// half-way through the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_job_fixture.h"
#include "mailer/get_messages_info_job_machine.h"
#include "mailer/job_get_messages_info.h"

namespace mailer_test {
namespace {

using mailer::kMessagesInfoUpdated;

// Rows with the positions first..last (data 0) and keys "uid<position>".
FakeAnswer Rows(int32_t first, int32_t last, int32_t result = 0) {
    // The result given here belongs to the final event alone; the rows keep result 0. Rows(1, 2,
    // -30) thus delivers two good rows and then a failure.
    FakeAnswer answer = Answer(result);
    for (int32_t position = first; position <= last; ++position) {
        FakeRow row;
        // The position becomes the item's id in the proxy's list, which is what the tests compare
        // and what the next page is counted from.
        row.data0 = position;
        row.payload = RowPayload(MakeInfo("uid" + std::to_string(position), 4, 0));
        answer.rows.push_back(row);
    }
    return answer;
}

class GetMessagesInfoTest : public ContentJobTest {
  protected:
    // Reduces the proxy's list to pairs of id and key, in list order, so that a test can compare
    // the whole list at once.
    std::vector<std::pair<int32_t, std::string>> Items() {
        mailer::MessageItemList list;
        EXPECT_TRUE(Proxy().GetMailList(list).IsOk());
        std::vector<std::pair<int32_t, std::string>> items;
        for (const core::MessageItem& item : list.GetVector()) {
            items.emplace_back(item.GetId(), item.GetKey().Get().GetText());
        }
        return items;
    }
};

// Covers how the outcome of each step turns into the job's result, and that rows received before a
// failure stay in the list.
TEST_F(GetMessagesInfoTest, PagesTheirItemsAndResults) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, FakeAnswer>> scripts;
        std::vector<std::pair<int32_t, std::string>> items;
        std::vector<std::string> calls;
        int32_t result;
        uint32_t errorOpcode;
        int32_t errorCode;
    };
    // The session is stopped even when the list fails or cannot be posted. Only a session that
    // never started has nothing to stop, so that case ends after its first call.
    const std::vector<std::string> whole = {"StartSessionForSearch", "GetMessagesInfo",
                                            "StopSessionForSearch"};
    // A failed answer gives -2 with its opcode and result, a refused post gives -1 with error code
    // 0, and a session answering 1 passes that 1 on as the job's result. The script for opcode 11
    // repeats data 1 = 7 because a script replaces the whole default answer, not just its result.
    // A final result of 5 counts as a failure here, as nobody asked for a cancel.
    const Case cases[] = {
        {"three rows", {{19, Rows(1, 3)}}, {{1, "uid1"}, {2, "uid2"}, {3, "uid3"}}, whole, 0, 0, 0},
        {"nothing matched: only the final event", {}, {}, whole, 0, 0, 0},
        {"a search session on the cache only", {{11, Answer(1, 0, 7)}, {19, Rows(1, 1)}},
         {{1, "uid1"}}, whole, 1, 0, 0},
        {"the list refused: the rows so far kept", {{19, Rows(1, 2, -30)}},
         {{1, "uid1"}, {2, "uid2"}}, whole, -2, 19, -30},
        {"a cancelled final event without a cancel is no success", {{19, Rows(1, 1, 5)}},
         {{1, "uid1"}}, whole, -2, 19, 5},
        {"the list cannot be posted", {{19, [] { FakeAnswer a; a.refuse = true; return a; }()}},
         {}, whole, -1, 19, 0},
        {"the search session fails", {{11, Answer(-30)}}, {}, {"StartSessionForSearch"}, -2, 11,
         -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both fakes are cleared: one holds scripts and calls, the other the mail content, and
        // neither may leak into the next case.
        Fake().Reset();
        Content().Reset();
        for (const auto& [opcode, answer] : c.scripts) {
            Fake().Script(opcode, answer);
        }
        MakeContentProxy();
        ASSERT_TRUE(Proxy().GetMessagesInfo(20).IsOk());
        ASSERT_TRUE(recorder_.WaitFor(kMessagesInfoUpdated));
        const SeenEvent seen = recorder_.Last(kMessagesInfoUpdated);
        EXPECT_EQ(seen.jobType, 2);
        EXPECT_EQ(seen.result, c.result);
        EXPECT_EQ(seen.errorOpcode, c.errorOpcode);
        EXPECT_EQ(seen.errorCode, c.errorCode);
        EXPECT_EQ(Items(), c.items);
        EXPECT_EQ(Calls(), c.calls);
    }
}

// Loads a full page of 20 and then a short one of 5, and checks both the requests and the joined
// list.
TEST_F(GetMessagesInfoTest, TheNextPageAsksFromTheLastIdAndKeepsTheQueryOrder) {
    // Scripts of one opcode are used in the order they were queued, so the first call gets rows 1
    // to 20 and the second rows 21 to 25.
    Fake().Script(19, Rows(1, 20));
    Fake().Script(19, Rows(21, 25));
    MakeContentProxy();
    ASSERT_TRUE(Proxy().GetMessagesInfo(20).IsOk());
    ASSERT_TRUE(recorder_.WaitFor(kMessagesInfoUpdated));
    ASSERT_TRUE(Proxy().GetNextMessagesInfo().IsOk());
    // Waits for the second event; a wait for one would already be met by the first page.
    ASSERT_TRUE(recorder_.WaitFor(kMessagesInfoUpdated, 2));
    const std::vector<FakeListCall> pages = Content().ListCalls();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].limit, 20);
    EXPECT_EQ(pages[0].offset, 0);
    EXPECT_EQ(pages[1].limit, 20);
    // The last id of the first page is 20, and the next page starts from that offset with the same
    // limit.
    EXPECT_EQ(pages[1].offset, 20);
    // The proxy's order (DateTime, descending) as it is; its conditions and
    // the listable ones after them.
    ASSERT_EQ(pages[1].sortKeys.size(), 1u);
    EXPECT_EQ(pages[1].sortKeys[0].field, 0u);
    EXPECT_EQ(pages[1].sortKeys[0].direction, 1u);
    ASSERT_EQ(pages[1].conditions.size(), 6u);
    EXPECT_EQ(pages[1].conditions[3].field, 14u);
    EXPECT_EQ(pages[1].conditions[4].field, 12u);
    EXPECT_EQ(pages[1].conditions[5].join, 1u);
    const auto items = Items();
    // 20 and 5 rows make 25: the second page is added behind the first rather than replacing it.
    ASSERT_EQ(items.size(), 25u);
    EXPECT_EQ(items.front(), (std::pair<int32_t, std::string>{1, "uid1"}));
    EXPECT_EQ(items.back(), (std::pair<int32_t, std::string>{25, "uid25"}));
}

TEST_F(GetMessagesInfoTest, TheJobPassesItsOffsetAsItIs) {
    // A page of a negative offset goes to the mail API unchanged, which
    // refuses it; the job ends with its failure.
    struct NegativeOffset {
        // Has the signature of the job table's makers. The arguments come as a const reference, so
        // the offset is changed in a copy, and the real job class is then built with it.
        static mailer::TgoMailerJob* Make(int32_t type, const mailer::MailerJobEnvironment& e,
                                          const mailer::MailerJobArguments& arguments) {
            mailer::MailerJobArguments shifted = arguments;
            shifted.offset = -5;
            return new mailer::TgoMailerJobGetMessagesInfo(type, e, shifted);
        }
    };
    // A copy of the default table with a single entry replaced; the other job types keep their
    // usual makers.
    mailer::MailerJobTable table = mailer::DefaultMailerJobTable();
    table.makers[mailer::kJobTypeGetMessagesInfo] = &NegativeOffset::Make;
    // The refusal is scripted, not worked out by the fake from the offset. That the offset arrived
    // unchanged is shown separately by the recorded list call below.
    Fake().Script(19, Answer(-8));
    MakeProxy(table);
    ASSERT_TRUE(Proxy().GetMessagesInfo(20).IsOk());
    ASSERT_TRUE(recorder_.WaitFor(kMessagesInfoUpdated));
    const SeenEvent seen = recorder_.Last(kMessagesInfoUpdated);
    EXPECT_EQ(seen.result, -2);
    EXPECT_EQ(seen.errorOpcode, 19u);
    EXPECT_EQ(seen.errorCode, -8);
    ASSERT_EQ(Content().ListCalls().size(), 1u);
    EXPECT_EQ(Content().ListCalls()[0].offset, -5);
    EXPECT_EQ(CountCalls("StopSessionForSearch"), 1u);
}

// Holds the list request open, delivers two rows by hand and then cancels, so the cancel is
// certain to fall between the rows and the final event.
TEST_F(GetMessagesInfoTest, RowsAlreadyDeliveredStayWhenTheListIsCancelled) {
    FakeAnswer silent;
    silent.silent = true;
    Fake().Script(19, silent);
    MakeContentProxy();
    ASSERT_TRUE(Proxy().GetMessagesInfo(20).IsOk());
    // The job posts from its own flow, and until then LastRequestId would give 0, an id that
    // belongs to no request.
    ASSERT_TRUE(Fake().WaitForCalls("GetMessagesInfo", 1));
    const uint32_t request = Fake().LastRequestId(19);
    for (int32_t position = 1; position <= 2; ++position) {
        const std::vector<uint8_t> row =
            RowPayload(MakeInfo("uid" + std::to_string(position), 4, 0));
        // Deliver runs the callback on this thread, so both rows have been handed over before the
        // cancel below. The payload lives for one pass of the loop only, so the receiver must take
        // what it needs before Deliver returns.
        Fake().Deliver(request, 19, 0, position, 0, row.data(), static_cast<uint32_t>(row.size()));
    }
    (void)Proxy().CancelJob();
    ASSERT_TRUE(recorder_.WaitFor(kMessagesInfoUpdated));
    const SeenEvent seen = recorder_.Last(kMessagesInfoUpdated);
    // The silent request is ended by the cancel with result 5. After a requested cancel this
    // becomes -3, while the same 5 without one gives -2 in the table above.
    EXPECT_EQ(seen.result, -3);
    EXPECT_EQ(Items(),
              (std::vector<std::pair<int32_t, std::string>>{{1, "uid1"}, {2, "uid2"}}));
    // One cancel on the search worker is enough, and the session is still stopped afterwards.
    EXPECT_EQ(CountCalls("CancelSearch"), 1u);
    EXPECT_EQ(CountCalls("StopSessionForSearch"), 1u);
}

}  // namespace
}  // namespace mailer_test
