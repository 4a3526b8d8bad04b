// The session, folder, new-message and flag handlers against mailresidentd,
// with its faults.
#include "tests/mailapi/receive_fixture.h"

#include "mailapi/bounds.h"
#include "mailapi/receive_handlers.h"
#include "mailapi/session.h"
#include "mailapi/time_base.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace mailapi {
namespace {

// The hook writes the text and the test body reads it, possibly on different threads, so both take
// this lock.
std::mutex g_uidLock;
std::string g_newUid;

// The first new message's UID text, copied inside the callback.
void KeepNewUid(const MailApiEvent* event) {
    // Message events are numbered from 1 in data0 and the closing event has 0, so 1 picks the
    // first message alone.
    if (event->opcode == MAILAPI_OP_GET_NEW_MESSAGES_BY_UID && event->data0 == 1) {
        std::lock_guard<std::mutex> hold(g_uidLock);
        // The payload is an address held as a number; its length sets the end of the copy, not a
        // terminator.
        g_newUid.assign(reinterpret_cast<const char*>(event->payload), event->payloadLength);
    }
}

// Gives the tests two views of an operation: Result turns a posted call into a plain return value,
// while Called and Inject look at and change the service's side.
class SessionHandlersTest : public ReceiveFixture {
  protected:
    // The result of a posted operation's one event.
    int32_t Result(uint32_t id, MailApiEvent* out = nullptr) {
        MailApiEvent event{};
        // An id of 0 means that nothing was posted, so there is no event to wait for. ADD_FAILURE
        // marks the test failed even where the caller would accept the -1000, as a check for a
        // negative result does; the fatal gtest macros cannot be used in a function that returns a
        // value.
        if (id == 0 || !EventLog::WaitFor(id, &event)) {
            ADD_FAILURE() << "no event";
            return -1000;
        }
        if (out != nullptr) {
            *out = event;
        }
        return event.result;
    }

    // Compares whole names: "0x1" must not be found in "0x10" or "0x1e".
    bool Called(const std::string& method) {
        for (const std::string& m : CallMethods()) {
            if (m == method) {
                return true;
            }
        }
        return false;
    }

    std::string Inject() {
        Ctl({"inject", "mail0", "--server"});
        // UIDs are stored as text, so they are cast before the maximum is taken; as text "9" would
        // beat "10". The highest one belongs to the message just injected.
        return SqlValue("SELECT max(cast(UID as int)) FROM Mail");
    }
};

TEST_F(SessionHandlersTest, ASessionStartsOnlyInModeMinusOneAndStopsOnce) {
    // Drops the calls recorded so far, so that the check for "0x1" speaks only of the refused
    // start.
    Ctl({"calls", "--clear"});
    EXPECT_EQ(Result(QelWubMailApi_StartSession(0, nullptr)), MAILAPI_ERROR_BAD_MODE);
    EXPECT_FALSE(Called("0x1"));

    // Static, so the session record stays valid even if a failed assertion leaves the test while
    // the session is open.
    static MailApiSession storage;
    MailApiEvent event{};
    ASSERT_EQ(Result(QelWubMailApi_StartSession(-1, &storage), &event), 0);
    // The handle comes in data1 of the event; the call itself returns only the request id.
    const MailApiSessionHandle session = event.data1;
    EXPECT_GE(session, 6);  // caller storage gets an id of its own
    EXPECT_EQ(Result(QelWubMailApi_CheckSession(session)), 0);
    EXPECT_EQ(Result(QelWubMailApi_StopSession(session)), 0);
    EXPECT_TRUE(Called("0x1e"));
    // The storage still exists after the stop, but its handle is dead for a check and for a second
    // stop alike.
    EXPECT_EQ(Result(QelWubMailApi_CheckSession(session)), MAILAPI_ERROR_INVALID_SESSION);
    EXPECT_EQ(Result(QelWubMailApi_StopSession(session)), MAILAPI_ERROR_INVALID_SESSION);
}

TEST_F(SessionHandlersTest, OnlyTheInboxIsSelectedInEveryStringMode) {
    const MailApiSessionHandle session = OpenSession();
    // The explicit lengths count the terminator: 6 for "inbox" with one zero byte, 12 for five
    // UTF-16 units and a two-byte zero. "INBO" and "INBOX1" catch a compare that stops early at
    // either end, and the mixed cases show that case does not matter.
    const struct {
        int32_t mode;
        std::string name;  // with its terminator in the mode
        int32_t result;
    } cases[] = {
        {1, std::string("inbox", 6), 0},
        {1, std::string("INBOX1", 7), MAILAPI_ERROR_INVALID_FOLDER},
        {1, std::string("INBO", 5), MAILAPI_ERROR_INVALID_FOLDER},
        {1, std::string("", 1), MAILAPI_ERROR_INVALID_FOLDER},
        {0, std::string("I\0n\0B\0o\0X\0\0\0", 12), 0},
        {0, std::string("I\0N\0B\0O\0X\0!\0\0\0", 14), MAILAPI_ERROR_INVALID_FOLDER},
        {2, std::string("INBOX", 6), 0},
    };
    for (const auto& c : cases) {
        // The mode comes first, because the name's bytes are read according to it.
        ASSERT_EQ(QelWubMailApi_SetStringMode(c.mode), 0);
        EXPECT_EQ(Result(QelWubMailApi_SelectFolder(session, c.name.data())), c.result)
            << c.mode << " " << c.name;
        // TestFolder answers directly with 1 or 0 and posts no event; for an unknown session it
        // also gives 0, not an error code.
        EXPECT_EQ(QelWubMailApi_TestFolder(session, c.name.data()), c.result == 0 ? 1 : 0);
    }
    // The last row left mode 2 set, so the plain 8-bit literals below are read correctly.
    EXPECT_EQ(Result(QelWubMailApi_SelectFolder(session, nullptr)), MAILAPI_ERROR_INVALID_FOLDER);
    EXPECT_EQ(Result(QelWubMailApi_SelectFolder(999, "INBOX")), MAILAPI_ERROR_INVALID_SESSION);
    EXPECT_EQ(QelWubMailApi_TestFolder(999, "INBOX"), 0);
}

TEST_F(SessionHandlersTest, NewMessagesComeOnePerEntryWithinTheFetchedAnswer) {
    // A UID above 2^31 goes out as the unsigned number it is.
    ASSERT_TRUE(Sql("INSERT INTO Mail (UID, FolderID, From_) VALUES ('3000000000', '1', 'x')"));
    const struct {
        int injected;
        std::vector<std::string> ctl;  // a fault of 0x8a
        size_t entries;
    } cases[] = {
        {0, {}, 0},
        {3, {}, 3},
        {3, {"count-over", "250"}, 200},  // the count says 250; 200 fit the answer
        {2, {"short", "0x8a", "28"}, 2},  // 3.5 entries fetched: the whole ones
    };
    for (const auto& c : cases) {
        // Takes away the fault of the row before; a count still reading 250 would spoil the next
        // row.
        Ctl({"reset"});
        for (int k = 0; k < c.injected; ++k) {
            Inject();
        }
        if (!c.ctl.empty()) {
            Ctl(c.ctl);
        }
        const MailApiSessionHandle session = OpenSession();
        // Starts from zero, so a nonzero time base afterwards must have been stored by the fetch.
        SetTimeBase(0);
        const uint32_t id = QelWubMailApi_GetNewMessagesByUid(session, 0);
        // Collects this request's events up to the closing one, which has data0 0.
        const std::vector<MailApiEvent> events =
            Until(id, [](const MailApiEvent& e) { return e.data0 == 0; });
        // One event for each entry and one to close: three messages give data0 1, 2, 3, 0, so four
        // events.
        ASSERT_EQ(events.size(), c.entries + 1) << c.injected;
        for (size_t k = 0; k < c.entries; ++k) {
            EXPECT_EQ(events[k].data0, static_cast<int32_t>(k + 1));
            EXPECT_EQ(events[k].result, 0);
        }
        EXPECT_EQ(events.back().result, 0);
        EXPECT_EQ(events.back().payload, 0u);
        EXPECT_NE(TimeBase(), 0u);
        CloseSession(session);
    }
}

TEST_F(SessionHandlersTest, NewUidsAreWrittenAsUnsignedNumbers) {
    // This row only raises the number that the next injected message counts from. It is not
    // reported as new itself, which is why two events are expected below: one message and the end.
    ASSERT_TRUE(Sql("INSERT INTO Mail (UID, FolderID, From_) VALUES ('3000000000', '1', 'x')"));
    const std::string uid = Inject();
    ASSERT_EQ(uid, "3000000001");
    const MailApiSessionHandle session = OpenSession();
    // The hook must be in place before the request is posted, or the first message's event could
    // pass without it.
    EventLog::SetHook(&KeepNewUid);
    const uint32_t id = QelWubMailApi_GetNewMessagesByUid(session, 0);
    const std::vector<MailApiEvent> events =
        Until(id, [](const MailApiEvent& e) { return e.data0 == 0; });
    ASSERT_EQ(events.size(), 2u);
    std::lock_guard<std::mutex> hold(g_uidLock);
    // Printed as a signed 32-bit number this UID would read -1294967295.
    EXPECT_EQ(g_newUid, "3000000001");
}

TEST_F(SessionHandlersTest, FlagsChangeInTheStoreAndBitZeroNeverGoesOut) {
    const std::string uid = Inject();
    const MailApiSessionHandle session = OpenSession();
    // The rows below build on each other, so the flags must start from a known zero.
    ASSERT_TRUE(Sql("UPDATE Mail SET Flags = 0 WHERE UID = '" + uid + "'"));
    // Trace from 0: setting 0x81 stores 0x80, as bit 0 is dropped; setting 0x02 gives 0x82;
    // clearing 0x80 leaves 0x02; setting 0x01 alone succeeds and changes nothing.
    const struct {
        uint32_t bits;
        int32_t set;
        int flags;
    } cases[] = {{0x81, 1, 0x80}, {0x02, 1, 0x82}, {0x80, 0, 0x02}, {0x01, 1, 0x02}};
    for (const auto& c : cases) {
        EXPECT_EQ(Result(QelWubMailApi_MailSetFlag(session, uid.c_str(), c.bits, c.set)), 0);
        EXPECT_EQ(SqlValue("SELECT Flags FROM Mail WHERE UID = '" + uid + "'"),
                  std::to_string(c.flags))
            << c.bits << " " << c.set;
    }
    // The four good calls above used 0xf, so the record is cleared before checking that a bad id
    // stops short of the service. The first id is bad by its length, 17 digits.
    Ctl({"calls", "--clear"});
    EXPECT_EQ(Result(QelWubMailApi_MailSetFlag(session, "12345678901234567", 2, 1)),
              MAILAPI_ERROR_INVALID_ID);
    EXPECT_EQ(Result(QelWubMailApi_MailSetFlag(session, nullptr, 2, 1)), MAILAPI_ERROR_INVALID_ID);
    EXPECT_FALSE(Called("0xf"));

    EXPECT_EQ(Result(QelWubMailApi_DeleteMessage(session, nullptr, 0)),
              MAILAPI_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(Result(QelWubMailApi_DeleteMessage(session, uid.c_str(), 1)), 0);
    // A delete sets bit 8 in Flags; the row is still in the store and can be queried.
    EXPECT_EQ(SqlValue("SELECT Flags & 8 FROM Mail WHERE UID = '" + uid + "'"), "8");
    EXPECT_TRUE(Called("0x10"));
    EXPECT_EQ(Result(QelWubMailApi_SendGroupCommand(session, "42")), 0);
    // A null text has no common error: this call gives the general one, the flag call an invalid
    // id and the delete an invalid argument.
    EXPECT_EQ(Result(QelWubMailApi_SendGroupCommand(session, nullptr)), MAILAPI_ERROR_GENERAL);
}

TEST_F(SessionHandlersTest, ExamineAnswersTheInboxCounts) {
    Inject();
    Inject();
    const MailApiSessionHandle session = OpenSession();
    MailApiEvent event{};
    ASSERT_EQ(Result(QelWubMailApi_ExamineFolder(session, "INBOX"), &event), 0);
    ASSERT_EQ(event.payloadLength, sizeof(MailExamineAnswer));
    // For an unknown name any negative code will do, while an empty name has its fixed one.
    EXPECT_LT(Result(QelWubMailApi_ExamineFolder(session, "Elsewhere")), 0);
    EXPECT_EQ(Result(QelWubMailApi_ExamineFolder(session, "")), MAILAPI_ERROR_INVALID_FOLDER);
}

TEST_F(SessionHandlersTest, ServiceFaultsReachTheSessionCalls) {
    // The busy state covers one start, so the same call succeeds the second time.
    Ctl({"busy", "1"});
    EXPECT_EQ(Result(QelWubMailApi_StartSession(-1, nullptr)), MAILAPI_ERROR_ACCOUNT_BUSY);
    MailApiEvent event{};
    ASSERT_EQ(Result(QelWubMailApi_StartSession(-1, nullptr), &event), 0);
    const MailApiSessionHandle session = event.data1;

    Ctl({"restart", "proxy"});
    // A call that meets the restart is -20; the next ones find the proxy again.
    int32_t result = MAILAPI_ERROR_NOT_CONNECTED;
    // The result starts as not connected so that the loop runs at least once, and 20 rounds bound
    // it if the proxy never returns. The flag call serves only as a probe: any result but not
    // connected ends the loop.
    for (int k = 0; k < 20 && result == MAILAPI_ERROR_NOT_CONNECTED; ++k) {
        result = Result(QelWubMailApi_MailSetFlag(session, "1", 2, 1));
    }
    EXPECT_NE(result, MAILAPI_ERROR_NOT_CONNECTED);

    MailApiBounds bounds;
    // The bound is in microseconds, so a call may take two seconds. It is shortened before the
    // service is killed, and the five seconds allowed below leave room for a slow machine.
    bounds.callUs = 2'000'000;
    SetMailApiBounds(bounds);
    service_.Kill();
    // The steady clock is used because a change of the system time cannot distort the measured
    // span.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Result(QelWubMailApi_GetNewMessagesByUid(session, 0)), MAILAPI_ERROR_NOT_CONNECTED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace mailapi
