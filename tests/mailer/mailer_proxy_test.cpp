// The proxy: its cached list (pages, caps, new invitations, keys, counts),
// its operations' results, cancels and Terminate's order, and Close.
#include "mailer/mailer_proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_fault.h"
#include "mailer/mail_list.h"
#include "mailer_fixture.h"

namespace mailer_test {
namespace {

using mailer::kMessagesInfoUpdated;
using mailer::MessageItems;

// Builds a list with the ids first to last, both included, and the keys "uid1", "uid2" and so on.
// The key goes into the record and into the item. A last below first gives an empty list.
MessageItems Items(int32_t first, int32_t last) {
    MessageItems items;
    for (int32_t id = first; id <= last; ++id) {
        const std::string key = "uid" + std::to_string(id);
        core::MessageRecord record;
        record.SetKey(common::StringKey(OruString(key.c_str())));
        items.PushBack(core::MessageItem(id, record.GetKey(), record));
    }
    return items;
}

std::vector<int32_t> Ids(const MessageItems& items) {
    std::vector<int32_t> ids;
    for (const core::MessageItem& item : items) {
        ids.push_back(item.GetId());
    }
    return ids;
}

std::vector<int32_t> Range(int32_t first, int32_t last) {
    std::vector<int32_t> ids;
    for (int32_t id = first; id <= last; ++id) {
        ids.push_back(id);
    }
    return ids;
}

// A previous page ends just before the first cached id and is cut short at the start of the list.
// With ids from 30 and a page of 20, it asks for 20 at offset 9; with ids from 6 only 5 remain, so
// it asks for 5 at offset 0. A next page starts at the offset equal to the last cached id. An
// empty cache gives 0 and 0 both ways.
TEST(MailListTest, PageRequests) {
    struct Case {
        int32_t first;  // 0: an empty list
        int32_t last;
        int32_t pageSize;
        mailer::PageRequest previous;
        mailer::PageRequest next;
    };
    const Case cases[] = {
        {0, 0, 20, {0, 0}, {0, 0}},      {6, 25, 20, {5, 0}, {20, 25}},
        {30, 49, 20, {20, 9}, {20, 49}}, {21, 40, 20, {20, 0}, {20, 40}},
        {1, 20, 20, {0, 0}, {20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        const MessageItems cached = c.first == 0 ? MessageItems() : Items(c.first, c.last);
        const mailer::PageRequest previous = mailer::PreviousPageRequest(cached, c.pageSize);
        EXPECT_EQ(previous.count, c.previous.count);
        EXPECT_EQ(previous.offset, c.previous.offset);
        const mailer::PageRequest next = mailer::NextPageRequest(cached, c.pageSize);
        EXPECT_EQ(next.count, c.next.count);
        EXPECT_EQ(next.offset, c.next.offset);
    }
}

// A merge trims the end opposite to the one it adds to, so the page just fetched survives.
TEST(MailListTest, MergesKeepTheirCap) {
    MessageItems cached = Items(1, 80);
    // 80 and 40 items make 120, so 20 leave the front.
    mailer::AppendPage(cached, Items(81, 120), 100);
    EXPECT_EQ(Ids(cached), Range(21, 120)) << "the oldest at the front go";
    mailer::PrependPage(cached, Items(11, 20), 100);
    EXPECT_EQ(Ids(cached), Range(11, 110)) << "those after the 100th go";
    // The cap grows with the page size but does not go below 100. Here 100 cached and 200 new
    // items make 300, and a cap of 200 leaves just the new page; a fixed cap of 100 would cut that
    // page in half.
    mailer::AppendPage(cached, Items(111, 310), mailer::MergeCapFor(200));
    EXPECT_EQ(Ids(cached), Range(111, 310)) << "a 200-item page is kept whole";
    EXPECT_EQ(mailer::MergeCapFor(20), 100);
}

// Looks up the neighbours of a key in cache order. Where there is no neighbour, or the key is not
// in the list, the answer is false and the output string keeps its old text.
TEST(MailListTest, KeysNextAndPrevious) {
    const MessageItems cached = Items(1, 3);
    struct Case {
        const char* key;
        bool hasNext;
        const char* next;
        bool hasPrevious;
        const char* previous;
    };
    const Case cases[] = {
        {"uid1", true, "uid2", false, "unchanged"},
        {"uid2", true, "uid3", true, "uid1"},
        {"uid3", false, "unchanged", true, "uid2"},
        {"uid9", false, "unchanged", false, "unchanged"},
        {"", false, "unchanged", false, "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A marker text shows whether a failed lookup wrote to its output.
        OruString next("unchanged");
        OruString previous("unchanged");
        EXPECT_EQ(mailer::FindNextKey(cached, OruString(c.key), next), c.hasNext);
        EXPECT_STREQ(next.GetText(), c.next);
        EXPECT_EQ(mailer::FindPreviousKey(cached, OruString(c.key), previous), c.hasPrevious);
        EXPECT_STREQ(previous.GetText(), c.previous);
    }
    // The second argument is the total: three cached items of 4 leave more to fetch, three of 3 do
    // not.
    EXPECT_TRUE(mailer::HasMoreItems(cached, 4));
    EXPECT_FALSE(mailer::HasMoreItems(cached, 3));
    EXPECT_FALSE(mailer::HasPreviousItems(cached));
    // A first id above 1 is what tells that earlier items exist, as ids count from the start of
    // the list.
    EXPECT_TRUE(mailer::HasPreviousItems(Items(2, 3)));
    // An empty cache reports no more items, even with a total of 10.
    EXPECT_FALSE(mailer::HasMoreItems(MessageItems(), 10));
}

// ---------------------------------------------------------------------------
// Through the proxy
// ---------------------------------------------------------------------------

class ProxyTest : public MailerTest {
  protected:
    // Returns the list by value, so later merges in the proxy do not change what a test holds.
    // EXPECT is used here because ASSERT works only in functions that return void.
    MessageItems Cached() {
        mailer::MessageItemList list;
        EXPECT_TRUE(Proxy().GetMailList(list).IsOk());
        return list.GetVector();
    }
    // Runs one list operation and waits for its 0x4004.
    void Page(common::Result (mailer::TgoMailerProxy::*operation)()) {
        // Taken before the operation starts. Earlier updates stay in the recorder, so the wait
        // must ask for one more than there were.
        const size_t before = recorder_.Count(kMessagesInfoUpdated);
        ASSERT_TRUE((Proxy().*operation)().IsOk());
        ASSERT_TRUE(recorder_.WaitFor(kMessagesInfoUpdated, before + 1));
    }
    void FirstPage(int32_t size) {
        const size_t before = recorder_.Count(kMessagesInfoUpdated);
        ASSERT_TRUE(Proxy().GetMessagesInfo(size).IsOk());
        ASSERT_TRUE(recorder_.WaitFor(kMessagesInfoUpdated, before + 1));
    }
    void Sync(uint32_t count, uint32_t unread) {
        // The script must be filled before the job is queued, as the job reports these numbers as
        // its counts.
        Script().syncCount = count;
        Script().syncUnread = unread;
        const size_t before = recorder_.Count(mailer::kSyncMessageFinished);
        ASSERT_TRUE(Proxy().SyncMessage(200).IsOk());
        ASSERT_TRUE(recorder_.WaitFor(mailer::kSyncMessageFinished, before + 1));
    }
    // Runs a GetNewInvite job that delivers invitation (none for an empty
    // key) and waits until the proxy has handled its end.
    void NewInvitation(const core::MessageRecord& invitation) {
        Script().invitation = invitation;
        ASSERT_TRUE(Proxy().StartGetNewInvite().IsOk());
        // An invitation that is not merged sends no update event, so there is nothing to wait for;
        // the active job count is polled instead. At 1 ms a turn the loop gives up after about
        // five seconds, and the assertion below then fails.
        for (int turn = 0; turn < 5000 && Proxy().GetActiveJobCount() != 0; ++turn) {
            OruThread::Sleep(1);
        }
        ASSERT_EQ(Proxy().GetActiveJobCount(), 0);
    }
};

// Walks two pages forward and one back with pages of 50. The merged list would reach 150 items, so
// the cap of 100 drops 1 to 50 on the way forward and 101 to 150 on the way back.
TEST_F(ProxyTest, PagesOfFiftyKeepTheLastHundred) {
    MakeProxy();
    FirstPage(50);
    EXPECT_EQ(Ids(Cached()), Range(1, 50));
    Page(&mailer::TgoMailerProxy::GetNextMessagesInfo);
    Page(&mailer::TgoMailerProxy::GetNextMessagesInfo);
    EXPECT_EQ(Ids(Cached()), Range(51, 150));
    // A log line reads "page", the job type, the count and the offset. The page size given to the
    // first call is reused by the next ones, and each offset is the last id cached at that time:
    // 50, then 100.
    EXPECT_EQ(JobLog(), (std::vector<std::string>{"start 2", "page 2 50 0", "start 3",
                                                  "page 3 50 50", "start 3", "page 3 50 100"}));
    EXPECT_TRUE(Proxy().HasPreviousMessages());
    Page(&mailer::TgoMailerProxy::GetPreviousMessagesInfo);
    // The cache starts at id 51, so 50 items lie before it, and the request is 50 at offset 0.
    EXPECT_EQ(JobLog().back(), "page 4 50 0");
    EXPECT_EQ(Ids(Cached()), Range(1, 100));
    EXPECT_FALSE(Proxy().HasPreviousMessages());

    // A new first page discards the cache.
    FirstPage(20);
    // Had the page been merged, ids above 20 would still be in the list.
    EXPECT_EQ(Ids(Cached()), Range(1, 20));
    const SeenEvent last = recorder_.Last(kMessagesInfoUpdated);
    EXPECT_EQ(last.jobType, mailer::kJobTypeGetMessagesInfo);
    EXPECT_EQ(last.payloadKind, common::kPayloadJobResult);
}

// Pages of 200 raise the cap to 200. The merge of 1 to 200 with 201 to 400 makes 400 items, and
// the older half goes.
TEST_F(ProxyTest, AFirstPageOfTwoHundredAndItsMergesStayWhole) {
    MakeProxy();
    FirstPage(200);
    EXPECT_EQ(Cached().Count(), 200);
    Page(&mailer::TgoMailerProxy::GetNextMessagesInfo);
    EXPECT_EQ(Ids(Cached()), Range(201, 400));
}

// With nothing cached, the jobs for the next and the previous page still run, with count 0 and
// offset 0, and still report their update. Page relies on that event and would otherwise run into
// its time limit.
TEST_F(ProxyTest, NextWithAnEmptyListAsksForNothing) {
    Script().available = 0;
    MakeProxy();
    FirstPage(20);
    EXPECT_TRUE(Cached().IsEmpty());
    Page(&mailer::TgoMailerProxy::GetNextMessagesInfo);
    Page(&mailer::TgoMailerProxy::GetPreviousMessagesInfo);
    EXPECT_EQ(JobLog(), (std::vector<std::string>{"start 2", "page 2 20 0", "start 3", "page 3 0 0",
                                                  "start 4", "page 4 0 0"}));
}

TEST_F(ProxyTest, CountsKeysAndMore) {
    MakeProxy();
    // These counts are what HasMoreMessages measures the cache against. They do not limit the
    // pages, so the list can grow past 7.
    Sync(7, 3);
    EXPECT_EQ(Proxy().GetMessageCount(), 7u);
    EXPECT_EQ(Proxy().GetUnreadMessageCount(), 3u);
    FirstPage(5);
    // The cache ends at 5, which is below the count of 7.
    EXPECT_TRUE(Proxy().HasMoreMessages());
    Page(&mailer::TgoMailerProxy::GetNextMessagesInfo);
    EXPECT_EQ(Ids(Cached()), Range(1, 10)) << "5 items were asked for, 10 exist";
    EXPECT_FALSE(Proxy().HasMoreMessages()) << "10 is not below 7";
    OruString out("unchanged");
    EXPECT_TRUE(Proxy().GetNextMessageKey(OruString("uid4"), out));
    EXPECT_STREQ(out.GetText(), "uid5");
    EXPECT_TRUE(Proxy().GetPreviousMessageKey(OruString("uid4"), out));
    EXPECT_STREQ(out.GetText(), "uid3");
    EXPECT_FALSE(Proxy().GetNextMessageKey(OruString("uid10"), out));
    // The failed lookup after "uid10" left the text of the lookup before it.
    EXPECT_STREQ(out.GetText(), "uid3");
}

// An invitation enters the cached list when the job found one, it is for this title, the sub-mode
// is 2 and its key is not listed yet. Merging puts it in front, raises both counts by one and
// sends one update. Each of the last four cases breaks one of these conditions.
TEST_F(ProxyTest, NewInvitations) {
    const char* ours = "QELX00001_00";
    struct Case {
        const char* what;
        int32_t subMode;
        const char* key;  // "" for a job that found nothing
        const char* communicationId;
        int32_t cached;
        bool merged;
    };
    const Case cases[] = {
        {"ours, in sub-mode 2: item 1", 2, "new", ours, 3, true},
        {"ours, with 100 cached: the last one goes", 2, "new", ours, 100, true},
        {"another title's", 2, "new", "QELX00002_00", 3, false},
        {"ours, in sub-mode 1", 1, "new", ours, 3, false},
        {"a key already listed", 2, "uid2", ours, 3, false},
        {"nothing found", 2, "", ours, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetScript();
        // Offers exactly as many messages as the first page asks for, so the cache holds c.cached
        // items before the invitation comes.
        Script().available = c.cached;
        MakeProxy(ScriptedJobTable(), TestSettings(), c.subMode, ours);
        Sync(10, 4);
        FirstPage(c.cached);
        const size_t updates = recorder_.Count(kMessagesInfoUpdated);
        const core::MessageRecord invitation =
            c.key[0] == '\0' ? core::MessageRecord() : MakeInvitation(c.key, c.communicationId);
        NewInvitation(invitation);

        const MessageItems cached = Cached();
        // The sync and the first page sent their events before the count was taken, so a
        // difference of one comes from the invitation alone.
        EXPECT_EQ(recorder_.Count(kMessagesInfoUpdated), updates + (c.merged ? 1 : 0));
        EXPECT_EQ(Proxy().GetMessageCount(), c.merged ? 11u : 10u);
        EXPECT_EQ(Proxy().GetUnreadMessageCount(), c.merged ? 5u : 4u);
        // The invitation is stored even when it is not merged: one for another title still leaves
        // its key "new" here.
        EXPECT_EQ(Proxy().GetNewInvitation().GetKey().Get(),
                  OruString(c.key[0] == '\0' ? "" : c.key))
            << "the stored invitation";
        if (c.merged) {
            // Three cached items become 4; with 100 cached the number stays at 100, as the last
            // one makes room.
            ASSERT_EQ(cached.Count(), c.cached < 100 ? c.cached + 1 : 100);
            EXPECT_EQ(cached[0].GetId(), 1);
            EXPECT_STREQ(cached[0].GetKey().Get().GetText(), c.key);
            // The ids are given out again after the merge, without a gap or a duplicate. The old
            // item 1 is now item 2, so paging by id still fits the positions.
            EXPECT_EQ(Ids(cached), Range(1, cached.Count()));
            // The keys move along with their items: of 4 items the last has the key "uid3", of 100
            // it has "uid99", and "uid100" is the one dropped.
            EXPECT_STREQ(cached[cached.Count() - 1].GetKey().Get().GetText(),
                         ("uid" + std::to_string(cached.Count() - 1)).c_str());
            EXPECT_EQ(recorder_.Last(kMessagesInfoUpdated).jobType, mailer::kJobTypeGetNewInvite);
            // The job's invitation was taken: a next job that finds nothing
            // merges nothing.
            NewInvitation(core::MessageRecord());
            // If the proxy kept the earlier invitation for merging, this second job would add it
            // again and raise the count to 12.
            EXPECT_EQ(Cached().Count(), cached.Count());
            EXPECT_EQ(Proxy().GetMessageCount(), 11u);
        } else {
            EXPECT_EQ(Ids(cached), Range(1, c.cached));
        }
        // The next round resets the script before MakeProxy would remove the old proxy, so it is
        // removed here first.
        DestroyProxy();
    }
}

// Queues three jobs before waiting for the first. Each wait goes by its own event code, so the
// order in which the events are checked does not matter. The two jobs that read a message report
// it along with the result; sending reports the result alone.
TEST_F(ProxyTest, ResultsCarryTheirPayloadKinds) {
    MakeProxy();
    struct Case {
        uint32_t code;
        int32_t type;
        int32_t kind;
    };
    ASSERT_TRUE(Proxy().GetMessage(OruString("uid1")).IsOk());
    ASSERT_TRUE(
        Proxy()
            .GetMessageDetail(OruString("uid1"), nullptr, 0, nullptr, nullptr, 0, nullptr, 1)
            .IsOk());
    ASSERT_TRUE(Proxy().SendMessage(core::MessageParam()).IsOk());
    const Case cases[] = {
        {mailer::kGetMessageFinished, 5, common::kPayloadJobResultAndMessageParam},
        {mailer::kGetMessageDetailFinished, 6, common::kPayloadJobResultAndMessageParam},
        {mailer::kSendMessageFinished, 7, common::kPayloadJobResult},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(recorder_.WaitFor(c.code));
        const SeenEvent seen = recorder_.Last(c.code);
        EXPECT_EQ(seen.jobType, c.type);
        EXPECT_EQ(seen.result, 0);
        EXPECT_EQ(seen.payloadKind, c.kind);
    }
}

// A job type whose maker is replaced by MakeUnbuiltJob still reports its usual finish event, with
// result -1 and no error pair. A caller waiting for that event is not left hanging, and the mail
// API is not called.
TEST_F(ProxyTest, TypesWithoutTheirMachineEndAtOnce) {
    mailer::MailerJobTable table = mailer::DefaultMailerJobTable();
    // Just this one entry of the default table changes.
    table.makers[mailer::kJobTypeGetMessage] = &mailer::MakeUnbuiltJob;
    MakeProxy(table);
    ASSERT_TRUE(Proxy().GetMessage(OruString("uid1")).IsOk());
    ASSERT_TRUE(recorder_.WaitFor(mailer::kGetMessageFinished));
    const SeenEvent seen = recorder_.Last(mailer::kGetMessageFinished);
    EXPECT_EQ(seen.result, -1);
    EXPECT_EQ(seen.errorOpcode, 0u);
    EXPECT_EQ(seen.errorCode, 0);
    EXPECT_TRUE(Fake().CallNames().empty());
}

TEST_F(ProxyTest, AnOperationThatCannotQueueItsJobSaysSo) {
    MakeProxy();
    // The first allocation of the queuing refused (the key's copy), then
    // only the last one (the job's shared reference, after the job was
    // built): the operation answers no memory and nothing is queued. Going
    // down from plenty, the first refusal is the last allocation; fewer
    // would refuse the containers inside the job, which end the process by
    // design.
    auto attempt = [&](int allow) {
        // The guard lives until the lambda returns, so the refusal covers the key string and the
        // call but not the waits and checks that follow.
        testing_support::ScopedAllocationFailure failing(allow);
        return Proxy().GetMessage(OruString("uid1"));
    };
    const common::Result none = attempt(0);
    EXPECT_EQ(none.GetCode(), kOruErrorNoMemory);
    EXPECT_EQ(Proxy().GetActiveJobCount(), 0);
    // Must be above what one queuing needs, or the first refusal would not be the last allocation.
    // If queuing took 12 allocations, the rounds with 60 down to 12 would succeed and the round
    // with 11 would be refused.
    int allow = 60;
    size_t succeeded = 0;
    for (; allow > 0; --allow) {
        const common::Result result = attempt(allow);
        if (!result.IsOk()) {
            EXPECT_EQ(result.GetCode(), kOruErrorNoMemory);
            break;
        }
        ++succeeded;
        // Each accepted job must finish before the next round, so that its work does not overlap
        // with the next refusal.
        ASSERT_TRUE(recorder_.WaitFor(mailer::kGetMessageFinished, succeeded));
    }
    // Reaching 0 would mean that no round was refused, and the test would have shown nothing.
    EXPECT_GT(allow, 0) << "the last allocation was refused once";
    EXPECT_EQ(Proxy().GetActiveJobCount(), 0);
    // A refused operation answers through its return value and sends no finish event, so the
    // events match the accepted jobs.
    EXPECT_EQ(recorder_.Count(mailer::kGetMessageFinished), succeeded);

    // A Terminate that cannot be queued still ends a waiting teardown.
    common::Result terminated;
    {
        // The inner block ends the refusal before the results are checked.
        testing_support::ScopedAllocationFailure failing(0);
        terminated = Proxy().Terminate();
    }
    EXPECT_EQ(terminated.GetCode(), kOruErrorNoMemory);
    ASSERT_TRUE(recorder_.WaitFor(mailer::kTerminateFinished));
    const SeenEvent finished = recorder_.Last(mailer::kTerminateFinished);
    // The event has the form of a finished Terminate job, type 8, though none was queued; the
    // result -1 tells it from a normal end.
    EXPECT_EQ(finished.jobType, 8);
    EXPECT_EQ(finished.result, -1);
    EXPECT_EQ(finished.errorOpcode, 0u);
    EXPECT_EQ(finished.errorCode, 0);
}

TEST_F(ProxyTest, WithoutAQueueNothingIsQueued) {
    const DialogParamBytes parameters(2);
    // Built by hand because MakeProxy would open it at once, and the calls before Open are part of
    // this test.
    mailer::TgoMailerProxy proxy(parameters.bytes, mailer::MakeCommunicationIdRecord("X_00"),
                                 FakeMailApi::Operations(), ScriptedJobTable(), TestSettings());
    EXPECT_EQ(proxy.Initialize(false).GetCode(), kOruErrorState) << "before Open";
    EXPECT_TRUE(proxy.CancelJob().IsOk()) << "no job: nothing to cancel";
    ASSERT_TRUE(proxy.Open().IsOk());
    ASSERT_TRUE(proxy.Close().IsOk());
    // After Close the operation answers an error at once instead of accepting a job that could not
    // run.
    EXPECT_EQ(proxy.GetMessage(OruString("k")).GetCode(), kOruErrorState) << "after Close";
}

TEST_F(ProxyTest, TheFactoryMakesTypeOneOnly) {
    const DialogParamBytes parameters(1);
    const mailer::CommunicationIdRecord id = mailer::MakeCommunicationIdRecord("ABCD12345_07");
    EXPECT_STREQ(mailer::FormatCommunicationId(id).GetText(), "ABCD12345_07");
    EXPECT_EQ(id.number, 7);
    // The nine characters of "ABCD12345" fill the places 0 to 8, so the terminator must stand at
    // 9. The part after the underscore is kept as a number, and formatting writes it with its
    // leading zero again.
    EXPECT_EQ(id.text[9], '\0');

    mailer::TgoMailerProxyInterface* proxy = nullptr;
    common::Result result;
    mailer::CreateMailerProxy(result, 2, parameters.bytes, &id, &proxy);
    EXPECT_EQ(result.GetCode(), mailer::kMailerProxyErrorUnknownType);
    // An unknown type leaves the output pointer null, so a caller can test the pointer as well as
    // the result.
    EXPECT_EQ(proxy, nullptr);
    mailer::CreateMailerProxy(result, 1, parameters.bytes, &id, &proxy);
    ASSERT_NE(proxy, nullptr);
    // The created proxy is also the one GetInstance returns until DestroyMailerProxy takes it
    // away, as checked below.
    EXPECT_EQ(mailer::TgoMailerProxy::GetInstance(), proxy);
    EXPECT_EQ(static_cast<mailer::TgoMailerProxy*>(proxy)->GetSubMode(), 1);
    // The query of sub-mode 1 asks for data messages of this title.
    ASSERT_TRUE(proxy->Open().IsOk());
    const mailer::MailListQuery& query =
        static_cast<mailer::TgoMailerProxy*>(proxy)->GetListQuery();
    EXPECT_EQ(query.sortKeyCount, 1u);
    // Stops the test before the three conditions are read if there are not that many.
    ASSERT_EQ(query.conditionCount, 3u);
    EXPECT_STREQ(query.conditions[0].value, "ABCD12345_07");
    EXPECT_STREQ(query.conditions[1].value, "4");
    EXPECT_STREQ(query.conditions[2].value, "1");
    ASSERT_TRUE(proxy->Close().IsOk());
    mailer::DestroyMailerProxy(result, proxy);
    EXPECT_TRUE(result.IsOk());
    EXPECT_EQ(mailer::TgoMailerProxy::GetInstance(), nullptr);
    // Destroying a null proxy succeeds and does nothing to the instance, which is already gone.
    mailer::DestroyMailerProxy(result, nullptr);
    EXPECT_TRUE(result.IsOk());
}

// Holds one job running with two behind it, then terminates. The recorder keeps events in the
// order they came, so the list of ends also proves that the jobs finish in queue order, with
// Terminate last.
TEST_F(ProxyTest, TerminateCancelsTheHeadAndEveryQueuedJob) {
    Script().blockUntilCancel = true;
    MakeProxy();
    ASSERT_TRUE(Proxy().GetMessage(OruString("uid1")).IsOk());
    // The first job must be running before the others are queued and Terminate is called.
    // Otherwise it could be cancelled before its start, and "cancel 5" would be missing from the
    // log.
    ASSERT_TRUE(WaitForJobLog("start 5"));
    ASSERT_TRUE(Proxy().GetMessagesInfo(20).IsOk());
    ASSERT_TRUE(Proxy().SendMessage(core::MessageParam()).IsOk());
    ASSERT_TRUE(Proxy().Terminate().IsOk());
    ASSERT_TRUE(recorder_.WaitFor(mailer::kTerminateFinished));
    // The head job took its cancel; the queued ones started cancel-pending
    // and ended at once; then the Terminate job ran.
    EXPECT_EQ(JobLog(), (std::vector<std::string>{"start 5", "cancel 5", "start 2", "start 7"}));
    std::vector<std::pair<uint32_t, int32_t>> ends;
    for (const SeenEvent& event : recorder_.Events()) {
        ends.emplace_back(event.code, event.result);
    }
    EXPECT_EQ(ends, (std::vector<std::pair<uint32_t, int32_t>>{{mailer::kGetMessageFinished, -3},
                                                               {kMessagesInfoUpdated, -3},
                                                               {mailer::kSendMessageFinished, -3},
                                                               {mailer::kTerminateFinished, 0}}));
    // The three cancel calls appear once, not once for each job, and Stop comes after them from
    // the Terminate job.
    EXPECT_EQ(Fake().CallNames(),
              (std::vector<std::string>{"CancelReceive", "CancelSearch", "CancelSend", "Stop"}));
}

// Close differs from Terminate: the jobs end with -4 instead of -3, and no job gets a JobCancel.
TEST_F(ProxyTest, CloseCancelsQueuedJobsAndReturnsWhenTheQueueIsEmpty) {
    Script().blockUntilCancel = true;
    MakeProxy();
    ASSERT_TRUE(Proxy().GetMessage(OruString("uid1")).IsOk());
    ASSERT_TRUE(WaitForJobLog("start 5"));
    ASSERT_TRUE(Proxy().SendMessage(core::MessageParam()).IsOk());
    ASSERT_TRUE(Proxy().Close().IsOk());
    // Close does not return before the queue is empty. That is why the ends below can be read
    // without waiting; a missing event would give result 0 and fail the check.
    EXPECT_EQ(Proxy().GetActiveJobCount(), 0);
    // The framework's cancel: both end with -4 (the queued one may have
    // started in the moment between the two cancels; it got no JobCancel).
    EXPECT_EQ(recorder_.Last(mailer::kGetMessageFinished).result, -4);
    EXPECT_EQ(recorder_.Last(mailer::kSendMessageFinished).result, -4);
    const std::vector<std::string> log = JobLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "start 5");
    // Whether "start 7" appears depends on timing, so the log is not compared as a whole.
    // Searching backwards from place 0 finds "cancel" only at the start of a line.
    for (const std::string& line : log) {
        EXPECT_EQ(line.rfind("cancel", 0), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace mailer_test
