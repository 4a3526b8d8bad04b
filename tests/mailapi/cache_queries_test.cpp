// The cache queries against account stores that mailstore writes: numbering,
// the join rule, the expiry conditions, the row record's limits, the
// refusals, cancels, the group and folder lists, and a locked or damaged
// database.
#include "tests/mailapi/receive_fixture.h"

#include "mailapi/mail_api.h"
#include "tools/mailstore/mail_store_writer.h"

#include "platform/rtc/rtc.h"

#include "store/cache_connection.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace mailapi {
namespace {

// Ticks count microseconds, so 60 * kSecond is one minute.
constexpr uint64_t kSecond = 1'000'000;

// Gives each test a search session opened before its messages are written, so the queries have to
// see rows that were added after the session started.
class CacheQueriesTest : public ReceiveFixture {
  protected:
    void SetUp() override {
        ReceiveFixture::SetUp();
        search_ = SearchSession();
    }

    // The start call returns a request id, and the session handle arrives in data1 of the event
    // with that id. An id of 0 skips the wait, records a failure and yields handle 0.
    MailApiSessionHandle SearchSession() {
        MailApiEvent event{};
        const uint32_t id = QelWubMailApi_StartSessionForSearch(-1, nullptr);
        EXPECT_TRUE(id != 0 && EventLog::WaitFor(id, &event));
        return event.data1;
    }

    // A message of the default kind, which the fields' lambdas adjust.
    mailstore::MessageFields Message(uint32_t uid) {
        mailstore::MessageFields m;
        m.uid = std::to_string(uid);
        m.from = "friend01";
        m.members = {"alice", "friend01"};
        m.subject = "subject " + m.uid;
        m.preview = "preview";
        // A higher uid gets a later date, one second per step, so sorting by date and sorting by
        // uid agree and expected lists can be written as uids.
        m.dateTick = mailstore::DefaultNowTick() + uid * kSecond;
        m.recvTick = m.dateTick;
        m.sendTick = m.dateTick;
        m.communicationId = "QELX00001_00";
        m.titleId = "QELT10000";
        m.source = mailstore::SourceKind::EmlOnly;
        m.seed = uid;
        return m;
    }

    // Add runs only if Open succeeded. The assertion ends this helper, not the calling test, which
    // then goes on with whatever the store holds. The writer is gone by the time the caller
    // queries.
    void AddAll(const std::vector<mailstore::MessageFields>& messages) {
        mailstore::MailStoreWriter writer;
        ASSERT_TRUE(writer.Open(StoreFolder()) && writer.Add(messages)) << writer.error();
    }

    // Runs one list request and gathers its rows and final event. Empty vectors are passed with a
    // count of 0, which stands for no sort or no condition, and a limit of 0 returns all matching
    // rows.
    ListAnswer Messages(int32_t limit, int32_t offset, const std::vector<MailSortKey>& sort,
                        const std::vector<MailListCondition>& where) {
        return List([&] {
            return QelWubMailApi_GetMessagesInfo(search_, limit, offset, sort.data(),
                                                 static_cast<int32_t>(sort.size()), where.data(),
                                                 static_cast<int32_t>(where.size()));
        });
    }

    // Keeps the order in which the rows arrived, so comparing the result checks the sorting as
    // well as the selection.
    static std::vector<std::string> Uids(const ListAnswer& answer) {
        std::vector<std::string> out;
        for (const MailMessageInfo& row : answer.rows) {
            out.push_back(row.uniqueIdBuffer);
        }
        return out;
    }

    // Formats a tick with a zero offset. The tests use the text both as a condition's value and as
    // the expected content of a row's expiry buffer, so both directions have to agree on the
    // format.
    static std::string NowText(uint64_t tick) {
        char text[128];
        EXPECT_EQ(Rtc_FormatDateTextWithOffset(text, sizeof text, &tick, 0), 0);
        return text;
    }

    MailApiSessionHandle search_ = 0;
};

// Code 0 with direction 1 puts the latest date first, which for these messages means the highest
// uid first.
const std::vector<MailSortKey> kNewestFirst = {{0, 1}};

TEST_F(CacheQueriesTest, RowsAreNumberedFromTheOffsetAndTheFinalEventCarriesZero) {
    std::vector<mailstore::MessageFields> messages;
    for (uint32_t uid = 1; uid <= 30; ++uid) {
        messages.push_back(Message(uid));
    }
    AddAll(messages);
    // Skipping 20 of 30 rows and taking 5 gives uids 21 to 25, numbered 21 to 25 in data0.
    // Numbering starts at offset + 1, so a row is never 0 and the value 0 can mark the final
    // event.
    const ListAnswer answer = Messages(5, 20, {{4, 0}}, {});
    ASSERT_TRUE(answer.done);
    EXPECT_EQ(answer.final.result, 0);
    EXPECT_EQ(answer.final.data0, 0);
    EXPECT_EQ(answer.final.payload, 0u);
    EXPECT_EQ(answer.data0, (std::vector<int32_t>{21, 22, 23, 24, 25}));
    EXPECT_EQ(Uids(answer), (std::vector<std::string>{"21", "22", "23", "24", "25"}));
    // The count takes no limit or offset and answers with all 30 matches.
    EXPECT_EQ(QelWubMailApi_GetMessagesInfoCount(search_, nullptr, 0), 30);
}

TEST_F(CacheQueriesTest, JoinsMakeGroupsOfAlternatives) {
    std::vector<mailstore::MessageFields> messages;
    // Uids 1 to 5 take these subjects in order. The conditions match text anywhere in the subject,
    // so "c" finds uids 1, 2, 4 and 5.
    const char* subjects[] = {"a c", "b c", "a", "c", "d c"};
    for (uint32_t k = 0; k < 5; ++k) {
        messages.push_back(Message(k + 1));
        messages.back().subject = subjects[k];
    }
    AddAll(messages);
    // Join 0 starts a new group that must also hold, and join 1 adds an alternative to the current
    // group. In the first case, a or b leaves uids 1, 2 and 3, and c then drops 3; newest first,
    // that is 2, 1. In the third case d takes the place of b, so c and d leave uid 5.
    const struct {
        std::vector<MailListCondition> where;
        std::vector<std::string> uids;
    } cases[] = {
        // (a or b) and (c)
        {{Condition(0, 0, 0, "a"), Condition(1, 0, 0, "b"), Condition(0, 0, 0, "c")}, {"2", "1"}},
        // the first condition opens a group whatever its join; a join of 2
        // replaces the condition before it: (a) and (d)
        {{Condition(1, 0, 0, "a"), Condition(0, 0, 0, "b"), Condition(2, 0, 0, "d")}, {}},
        {{Condition(0, 0, 0, "c"), Condition(0, 0, 0, "b"), Condition(2, 0, 0, "d")}, {"5"}},
    };
    for (const auto& c : cases) {
        const ListAnswer answer = Messages(0, 0, kNewestFirst, c.where);
        EXPECT_EQ(answer.final.result, 0);
        EXPECT_EQ(Uids(answer), c.uids);
        // The count has to follow the same join rule as the list, so its answer must equal the
        // number of rows.
        EXPECT_EQ(QelWubMailApi_GetMessagesInfoCount(search_, c.where.data(),
                                                     static_cast<int32_t>(c.where.size())),
                  static_cast<int32_t>(c.uids.size()));
    }
}

TEST_F(CacheQueriesTest, ExpiryComparesTicksAndAnEmptyValueFindsMessagesWithoutOne) {
    const uint64_t now = mailstore::DefaultNowTick() + 1000 * kSecond;
    std::vector<mailstore::MessageFields> messages;
    // Uid 1 has no expiry, uid 2 expires a minute after now, uid 3 exactly at now and uid 4 one
    // second before. The exact match is there to show whether a comparison is strict.
    const struct {
        bool has;
        uint64_t tick;
    } expiries[] = {{false, 0}, {true, now + 60 * kSecond}, {true, now}, {true, now - kSecond}};
    for (uint32_t k = 0; k < 4; ++k) {
        messages.push_back(Message(k + 1));
        messages.back().hasExpiry = expiries[k].has;
        messages.back().expiryTick = expiries[k].tick;
    }
    AddAll(messages);
    const std::string nowText = NowText(now);
    // The mailer's pair: no expiry, or one after now.
    const std::vector<MailListCondition> unexpired = {Condition(0, 12, 2, ""),
                                                      Condition(1, 12, 6, nowText.c_str())};
    // Operator 2 with an empty value finds uid 1, and operator 6 finds uid 2. Uid 3 stays out
    // because "after" does not include the moment itself.
    ListAnswer answer = Messages(0, 0, {{4, 0}}, unexpired);
    EXPECT_EQ(answer.final.result, 0);
    EXPECT_EQ(Uids(answer), (std::vector<std::string>{"1", "2"}));
    ASSERT_EQ(answer.rows.size(), 2u);
    EXPECT_STREQ(answer.rows[0].expiryBuffer, "");
    EXPECT_EQ(std::string(answer.rows[1].expiryBuffer), NowText(now + 60 * kSecond));
    EXPECT_EQ(QelWubMailApi_GetMessagesInfoCount(search_, unexpired.data(), 2), 2);

    // Equality is on the exact tick, so only uid 3 matches. The earlier-than test below is strict
    // too and counts uids 1 and 4.
    const std::vector<MailListCondition> equal = {Condition(0, 12, 2, nowText.c_str())};
    EXPECT_EQ(Uids(Messages(0, 0, {}, equal)), std::vector<std::string>{"3"});
    // '' is 0 as a number: "before now" holds for the message without one too.
    const std::vector<MailListCondition> earlier = {Condition(0, 12, 8, nowText.c_str())};
    EXPECT_EQ(QelWubMailApi_GetMessagesInfoCount(search_, earlier.data(), 1), 2);

    // Text that is no date is refused with an error by both the list and the count, so a caller
    // can tell it from a query that simply matches nothing.
    const std::vector<MailListCondition> unparsable = {Condition(0, 12, 6, "next tuesday")};
    answer = Messages(0, 0, {}, unparsable);
    EXPECT_TRUE(answer.rows.empty());
    EXPECT_EQ(answer.final.result, MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_GetMessagesInfoCount(search_, unparsable.data(), 1),
              MAILAPI_ERROR_GENERAL);
}

TEST_F(CacheQueriesTest, ARowKeepsItsFirstSeventeenMembersAndTheListGoesOn) {
    std::vector<mailstore::MessageFields> messages = {Message(1), Message(2), Message(3)};
    // The upper 32 bits select the source text and the lower 32 bits are the id. An upper half of
    // 1 gives "server" with id 7, and 2 gives an empty source; the message left at its default
    // reads "user".
    messages[1].operationId = (int64_t{1} << 32) | 7;
    messages[2].operationId = int64_t{2} << 32;
    AddAll(messages);
    // Builds m01 to m18 and one longer name, 19 in all. A row has room for 17, so m18 and the long
    // name fall off the end.
    std::string members = "m01";
    for (int k = 2; k <= 18; ++k) {
        members += (k < 10 ? ",m0" : ",m") + std::to_string(k);
    }
    members += ",abcdefghijklmnopq";  // 17 characters: counted, left empty
    ASSERT_TRUE(Sql("UPDATE Mail SET MemberList = '" + members + "' WHERE UID = '1'"));
    // The group table gets the same member text as the mail row. OR IGNORE lets the statement
    // succeed if such a group already exists.
    ASSERT_TRUE(Sql("INSERT OR IGNORE INTO WubGroup (LastUpdate, MemberList) VALUES (1, '" +
                    members + "')"));
    ASSERT_TRUE(Sql("UPDATE Mail SET MemberList = 'alice,abcdefghijklmnopq' WHERE UID = '2'"));
    ASSERT_TRUE(
        Sql("INSERT OR IGNORE INTO WubGroup (LastUpdate, MemberList) VALUES "
            "(1, 'alice,abcdefghijklmnopq')"));
    const ListAnswer answer = Messages(0, 0, {{4, 0}}, {});
    EXPECT_EQ(answer.final.result, 0);
    ASSERT_EQ(Uids(answer), (std::vector<std::string>{"1", "2", "3"}));
    const MailMessageInfo& many = answer.rows[0];
    EXPECT_EQ(many.memberCount, 17u);
    EXPECT_EQ(many.toCount, 17u);
    EXPECT_STREQ(many.to[0].buffer, "m01");
    EXPECT_STREQ(many.to[16].buffer, "m17");
    // A name too long for its buffer still counts and keeps its slot, left empty and not cut
    // short, so the positions of the other members do not shift.
    EXPECT_EQ(answer.rows[1].memberCount, 2u);
    EXPECT_STREQ(answer.rows[1].to[1].buffer, "");
    EXPECT_STREQ(answer.rows[1].sourceBuffer, "server");
    EXPECT_EQ(answer.rows[1].operationId, 7u);
    EXPECT_STREQ(answer.rows[2].sourceBuffer, "");
    EXPECT_STREQ(answer.rows[0].sourceBuffer, "user");
}

TEST_F(CacheQueriesTest, ArgumentsBeyondTheRecordAreRefusedBeforeAnythingRuns) {
    AddAll({Message(1)});
    // Each condition has join 0, so the nine make nine separate groups and not one group of
    // alternatives.
    const std::vector<MailListCondition> nine = {
        Condition(0, 0, 0, "a"), Condition(0, 0, 0, "a"), Condition(0, 0, 0, "a"),
        Condition(0, 0, 0, "a"), Condition(0, 0, 0, "a"), Condition(0, 0, 0, "a"),
        Condition(0, 0, 0, "a"), Condition(0, 0, 0, "a"), Condition(0, 0, 0, "a")};
    MailListCondition unterminated = Condition(0, 0, 0, "");
    // Fills the value to its last byte, leaving no terminator. Such a condition has to be refused,
    // since reading it as a string would run past the field.
    std::memset(unterminated.value, 'x', sizeof unterminated.value);
    const struct {
        const char* what;
        int32_t limit;
        int32_t offset;
        std::vector<MailSortKey> sort;
        std::vector<MailListCondition> where;
        int32_t result;
    } cases[] = {
        {"four sort keys",
         0,
         0,
         {{0, 1}, {1, 0}, {2, 0}, {3, 0}},
         {},
         MAILAPI_ERROR_INVALID_ARGUMENT},
        {"sort code 7", 0, 0, {{7, 0}}, {}, MAILAPI_ERROR_GENERAL},
        {"direction 2", 0, 0, {{0, 2}}, {}, MAILAPI_ERROR_GENERAL},
        {"field code 3", 0, 0, {}, {Condition(0, 3, 2, "1")}, MAILAPI_ERROR_GENERAL},
        {"operator 10", 0, 0, {}, {Condition(0, 0, 10, "1")}, MAILAPI_ERROR_GENERAL},
        {"nine groups after the two fixed", 0, 0, {}, nine, MAILAPI_ERROR_INVALID_ARGUMENT},
        {"an unterminated value", 0, 0, {}, {unterminated}, MAILAPI_ERROR_INVALID_ARGUMENT},
        {"negative offset", 0, -1, {}, {}, MAILAPI_ERROR_INVALID_ARGUMENT},
        {"negative limit", -1, 0, {}, {}, MAILAPI_ERROR_INVALID_ARGUMENT},
    };
    for (const auto& c : cases) {
        // The list call reports a refusal through its final event, with no row before it. The
        // count calls below return the error directly.
        const ListAnswer answer = Messages(c.limit, c.offset, c.sort, c.where);
        EXPECT_TRUE(answer.rows.empty()) << c.what;
        EXPECT_EQ(answer.final.result, c.result) << c.what;
    }
    EXPECT_EQ(QelWubMailApi_GetMessagesInfoCount(search_, nine.data(), 9),
              MAILAPI_ERROR_INVALID_ARGUMENT);
    // For the same unknown field code the count answers INVALID_ARGUMENT where the list answers
    // GENERAL, so the two codes cannot be treated as one.
    const MailListCondition unknown = Condition(0, 3, 2, "1");
    EXPECT_EQ(QelWubMailApi_GetMessagesInfoCount(search_, &unknown, 1),
              MAILAPI_ERROR_INVALID_ARGUMENT);
    // A null array is accepted with a count of 0 and refused with a count of 1.
    EXPECT_EQ(QelWubMailApi_GetMessagesInfoCount(search_, nullptr, 1),
              MAILAPI_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(QelWubMailApi_GetMessagesInfoCount(999, nullptr, 0), MAILAPI_ERROR_INVALID_SESSION);
}

std::atomic<int> g_rowsSeen{0};

// The final event has data0 of 0, so the test on data0 keeps it out of the tally; the increment
// comes last and runs for rows alone. Comparing with exactly 3 makes the cancel go out once.
void CancelAtThirdRow(const MailApiEvent* event) {
    if (event->opcode == MAILAPI_OP_GET_MESSAGES_INFO && event->data0 > 0 && ++g_rowsSeen == 3) {
        EXPECT_EQ(QelWubMailApi_CancelSearch(), 0);
    }
}

TEST_F(CacheQueriesTest, ACancelAfterRowThreeEndsTheListWithFive) {
    std::vector<mailstore::MessageFields> messages;
    for (uint32_t uid = 1; uid <= 10; ++uid) {
        messages.push_back(Message(uid));
    }
    AddAll(messages);
    // The counter is global and has to start from 0, or the cancel would not fall on the third
    // row.
    g_rowsSeen = 0;
    ListAnswer answer;
    {
        // The list fixture's own hook copies rows; this one runs beside it.
        EventLog::SetHook(&CancelAtThirdRow);
        const uint32_t id =
            QelWubMailApi_GetMessagesInfo(search_, 0, 0, kNewestFirst.data(), 1, nullptr, 0);
        const std::vector<MailApiEvent> events =
            Until(id, [](const MailApiEvent& e) { return e.data0 == 0; });
        EventLog::SetHook(nullptr);
        // Three rows and the final event. The cancel is issued while the third row is being
        // delivered, so the fourth must not follow.
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events.back().result, MAILAPI_RESULT_CANCELLED);
    }
    // The byte is cleared: the next list runs whole.
    EXPECT_EQ(Messages(0, 0, {}, {}).rows.size(), 10u);
}

TEST_F(CacheQueriesTest, OneMessageInfoAndTheGroupLookUps) {
    AddAll({Message(1), Message(2)});
    MailMessageInfo info;
    ASSERT_EQ(QelWubMailApi_GetMessageInfo(search_, "2", &info), 0);
    EXPECT_STREQ(info.uniqueId, "2");
    EXPECT_STREQ(info.sender, "friend01");
    EXPECT_EQ(info.subject != nullptr ? std::string(static_cast<const char*>(info.subject)) : "",
              "subject 2");
    EXPECT_EQ(QelWubMailApi_GetMessageInfo(search_, "77", &info), MAILAPI_ERROR_INVALID_ID);
    EXPECT_EQ(QelWubMailApi_GetMessageInfo(search_, "", &info), MAILAPI_ERROR_INVALID_ID);

    // The expected id is read from the database, so the test does not depend on how the writer
    // numbers groups.
    const std::string groupId =
        SqlValue("SELECT GroupId FROM WubGroup WHERE MemberList = 'alice,friend01'");
    const char* found = nullptr;
    ASSERT_EQ(QelWubMailApi_FindGroupById(search_, "1", &found), 0);
    EXPECT_EQ(std::string(found), groupId);
    EXPECT_EQ(QelWubMailApi_FindGroupById(search_, "77", &found), MAILAPI_ERROR_INVALID_ID);
    // Order and repeats must not matter: these three entries stand for the stored list
    // 'alice,friend01'.
    const char* members[] = {"friend01", "alice", "friend01"};
    ASSERT_EQ(QelWubMailApi_FindGroupByMembers(search_, members, 3, &found), 0);
    EXPECT_EQ(std::string(found), groupId);
    const char* strangers[] = {"nobody"};
    EXPECT_EQ(QelWubMailApi_FindGroupByMembers(search_, strangers, 1, &found),
              MAILAPI_ERROR_GENERAL);
    // No members at all is an argument error, while a member list that matches no group is
    // GENERAL.
    EXPECT_EQ(QelWubMailApi_FindGroupByMembers(search_, members, 0, &found),
              MAILAPI_ERROR_INVALID_ARGUMENT);
}

// Group rows (with their members copied out of the callback).
std::vector<std::string> g_groups;

// Turns a group or folder row into one line of name, message count and unseen count. The opcode
// decides which record type the payload is read as, and a data0 of 0 keeps the final event out.
void KeepGroups(const MailApiEvent* event) {
    if ((event->opcode == MAILAPI_OP_GET_GROUP_LIST ||
         event->opcode == MAILAPI_OP_GET_FOLDER_LIST) &&
        event->data0 > 0) {
        if (event->opcode == MAILAPI_OP_GET_GROUP_LIST) {
            const auto* g = reinterpret_cast<const MailGroupInfo*>(event->payload);
            g_groups.push_back(std::string(g->memberList) + " " + std::to_string(g->messageCount) +
                               " " + std::to_string(g->unseenCount));
        } else {
            const auto* f = reinterpret_cast<const MailFolderInfo*>(event->payload);
            g_groups.push_back(std::string(static_cast<const char*>(f->name)) + " " +
                               std::to_string(f->messageCount) + " " +
                               std::to_string(f->unseenCount));
        }
    }
}

TEST_F(CacheQueriesTest, GroupsWithoutMessagesAreLeftOutAndFoldersCountTheirMessages) {
    std::vector<mailstore::MessageFields> messages = {Message(1), Message(2), Message(3)};
    // Flag value 2 takes this message out of the unseen count. Uids 1 and 2 share a group, giving
    // "2 1"; uid 3 is alone with bob, giving "1 1"; the folder then holds 3 messages with 2
    // unseen.
    messages[1].flags = 2;
    messages[2].members = {"alice", "bob"};
    AddAll(messages);
    // This group has no mail, so it must be missing from the list.
    ASSERT_TRUE(Sql("INSERT INTO WubGroup (LastUpdate, MemberList) VALUES (1, 'alice,nobody')"));
    g_groups.clear();
    EventLog::SetHook(&KeepGroups);
    uint32_t id = QelWubMailApi_GetGroupList(search_, 0, 0);
    std::vector<MailApiEvent> events =
        Until(id, [](const MailApiEvent& e) { return e.data0 == 0; });
    EXPECT_EQ(events.back().result, 0);
    EXPECT_EQ(g_groups, (std::vector<std::string>{"alice,bob 1 1", "alice,friend01 2 1"}));
    g_groups.clear();
    id = QelWubMailApi_GetFolderList(search_, "IN", 0, 0);
    events = Until(id, [](const MailApiEvent& e) { return e.data0 == 0; });
    EventLog::SetHook(nullptr);
    EXPECT_EQ(events.back().result, 0);
    EXPECT_EQ(g_groups, std::vector<std::string>{"INBOX 3 2"});
    // The call still hands out a request id for a limit of -1. The hook is already removed, so
    // events of this request add nothing to g_groups.
    EXPECT_EQ(QelWubMailApi_GetFolderList(search_, "IN", -1, 0) != 0, true);
}

TEST_F(CacheQueriesTest, ALockedDatabaseIsWaitedForUntilACancelOrTheBound) {
    AddAll({Message(1), Message(2)});
    // Held for 1.5 s: the list comes late and whole.
    Ctl({"db-lock", "mail0", "1500"});
    auto start = std::chrono::steady_clock::now();
    ListAnswer answer = Messages(0, 0, {}, {});
    EXPECT_EQ(answer.final.result, 0);
    EXPECT_EQ(answer.rows.size(), 2u);
    // The bound lies below the 1.5 s of the lock because part of that time may pass before the
    // clock is read.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));

    // A cancel ends the wait within milliseconds, with no row.
    Ctl({"db-lock", "mail0", "20000"});
    EventLog::Clear();
    const uint32_t id = QelWubMailApi_GetMessagesInfo(search_, 0, 0, nullptr, 0, nullptr, 0);
    // Gives the query time to reach its wait on the lock, so that the cancel has something to
    // interrupt.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(QelWubMailApi_CancelSearch(), 0);
    const std::vector<MailApiEvent> events = Until(
        id, [](const MailApiEvent& e) { return e.data0 == 0; }, 5000);
    // The final event alone: no row was sent while the lock was held.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.back().result, MAILAPI_RESULT_CANCELLED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

    // Past the store's bound the statement fails (the store's 0x40), and so
    // does a session's start, whose database cannot be opened.
    store::SetBusyBounds(200, 400);
    // The 20 s lock taken above is still held, and with the shortened bounds the calls below give
    // up on it instead of waiting it out.
    MailApiEvent started{};
    ASSERT_TRUE(EventLog::WaitFor(QelWubMailApi_StartSession(-1, nullptr), &started));
    EXPECT_EQ(started.result, MAILAPI_ERROR_SERVICE_47);
    EXPECT_EQ(QelWubMailApi_GetMessagesInfoCount(search_, nullptr, 0), MAILAPI_ERROR_SERVICE_47);
    answer = Messages(0, 0, {}, {});
    EXPECT_TRUE(answer.rows.empty());
    EXPECT_EQ(answer.final.result, MAILAPI_ERROR_SERVICE_47);
    // The bounds belong to the store and not to this fixture, so they are set again for the tests
    // that follow.
    store::SetBusyBounds(20000, 30000);
}

TEST_F(CacheQueriesTest, StopEndsAQueryWaitingOnALockedDatabase) {
    AddAll({Message(1)});
    Ctl({"db-lock", "mail0", "20000"});
    EXPECT_NE(QelWubMailApi_GetMessagesInfo(search_, 0, 0, nullptr, 0, nullptr, 0), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    // The lock would last 20 s, so returning within 100 ms shows that Stop interrupts the waiting
    // query and does not sit out the lock.
    QelWubMailApi_Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(CacheQueriesTest, AGarbageDatabaseAnswersMinusThirty) {
    AddAll({Message(1)});
    {
        // Opening for both reading and writing keeps the existing file and starts at byte 0, so
        // the garbage replaces the database header. The enclosing block closes the stream, which
        // flushes the bytes before the first query.
        std::fstream db(StoreFolder() + "/messages.db",
                        std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(db);
        const std::string garbage(65536, '\x5a');
        db.write(garbage.data(), garbage.size());
    }
    const ListAnswer answer = Messages(0, 0, {}, {});
    EXPECT_EQ(answer.final.result, MAILAPI_ERROR_CACHE_DATABASE);
    // The count reports the same database error as the list, so damage is not mistaken for an
    // empty store.
    EXPECT_EQ(QelWubMailApi_GetMessagesInfoCount(search_, nullptr, 0),
              MAILAPI_ERROR_CACHE_DATABASE);
}

}  // namespace
}  // namespace mailapi
