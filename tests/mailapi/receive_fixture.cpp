/*
 * Turns the library's posted, event-driven calls into blocking helpers for tests, and reads or
 * changes the message store directly. A helper posts a request, takes its id, waits in EventLog
 * for the matching event and hands back a handle or the collected events; an id of 0 means that
 * nothing was posted. Lists work differently: a hook on the event log copies each row while the
 * callback runs, and passes it to the waiting test through globals under one lock. Store helpers
 * open the account's files anew for each call and keep no connection.
 */
#include "tests/mailapi/receive_fixture.h"

#include "platform/resident/message_row.h"
#include "tools/mailstore/mail_store_writer.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace mailapi {

namespace {

std::mutex g_rowsLock;
std::condition_variable g_rowsCond;
// Points at the answer on List's stack while a list runs and is null otherwise, which makes
// CopyRows ignore events. g_rowsLock guards it together with g_rowsId and the answer itself.
ListAnswer* g_rows = nullptr;
uint32_t g_rowsId = 0;

// Row events carry a MailMessageInfo only during the callback.
void CopyRows(const MailApiEvent* event) {
    std::lock_guard<std::mutex> hold(g_rowsLock);
    if (g_rows == nullptr || event->requestId != g_rowsId || g_rows->done) {
        return;
    }
    // The final event goes to final alone, so rows and data0 hold nothing for it. Events of the
    // same request that come later are dropped by the check on done.
    if (event->data0 == 0) {
        g_rows->final = *event;
        g_rows->done = true;
        g_rowsCond.notify_all();
        return;
    }
    // An event without a payload of exactly this size still adds its data0, so data0 can be longer
    // than rows.
    if (event->payload != 0 && event->payloadLength == sizeof(MailMessageInfo)) {
        MailMessageInfo copy;
        CopyMailMessageInfo(&copy, reinterpret_cast<const MailMessageInfo*>(event->payload));
        copy.subject = nullptr;  // it lives in the session's arena
        g_rows->rows.push_back(copy);
    }
    g_rows->data0.push_back(event->data0);
}

}  // namespace

MailListCondition Condition(uint32_t join, uint32_t field, uint32_t op, const char* value) {
    MailListCondition c{};
    c.join = join;
    c.field = field;
    c.op = op;
    // The struct starts zeroed and the last byte is never written, so the value stays terminated;
    // a longer one is cut.
    std::strncpy(c.value, value, sizeof c.value - 1);
    return c;
}

void ReceiveFixture::SetUp() {
    ServiceFixture::SetUp();
    ASSERT_EQ(StartLibrary(), 0);
    ASSERT_EQ(QelWubMailApi_SetStringMode(MAILAPI_STRING_MODE_UTF8), 0);
}

std::string ReceiveFixture::StoreFolder() const {
    return service_.root() + "/mail0";
}

std::string ReceiveFixture::Fixture(const char* name) {
    std::ifstream in(std::string(QEL_MAILAPI_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReceiveFixture::AddEml(const std::string& eml, const std::string& uid) {
    mailstore::MessageFields row;
    if (!resident::RowFromMessage(eml, "alice", mailstore::DefaultNowTick(), &row)) {
        ADD_FAILURE() << "no row from the message";
        return std::string();
    }
    // This replaces the uid even when the caller gave none. StoreGiven then settles it in the row,
    // which is why the uid is returned from the row and not from the parameter.
    row.uid = uid;
    mailstore::MailStoreWriter writer;
    if (!writer.Open(StoreFolder()) || !writer.StoreGiven(row, eml, {})) {
        ADD_FAILURE() << writer.error();
        return std::string();
    }
    return row.uid;
}

bool ReceiveFixture::Sql(const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open((StoreFolder() + "/messages.db").c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

std::string ReceiveFixture::SqlValue(const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open((StoreFolder() + "/messages.db").c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        // Only the first column of the first row is read. No row, a NULL value and failed SQL all
        // give an empty string.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0) != nullptr) {
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        }
        // The statement has to be finalized before the close, which would otherwise fail as busy.
        // A null statement is accepted.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

std::vector<MailApiEvent> ReceiveFixture::Until(
    uint32_t requestId, const std::function<bool(const MailApiEvent&)>& last, int timeoutMs) {
    // One deadline covers all the waits together, so a slow run of events cannot stretch the
    // timeout.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Each round waits for one more event and tests only the newest. If the third is the last, the
    // rounds ask for 1, 2 and 3 events; getting fewer than asked means that time ran out.
    for (size_t count = 1;; ++count) {
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              until - std::chrono::steady_clock::now())
                                              .count());
        std::vector<MailApiEvent> events =
            EventLog::WaitForCount(requestId, count, left > 0 ? left : 0);
        if (events.size() < count) {
            ADD_FAILURE() << "request " << requestId << " ended without its last event";
            return events;
        }
        if (last(events[count - 1])) {
            // More events may have arrived already; cutting here makes the accepted one the last
            // in the result.
            events.resize(count);
            return events;
        }
    }
}

MailApiSessionHandle ReceiveFixture::OpenSession() {
    MailApiEvent event{};
    const uint32_t id = QelWubMailApi_StartSession(-1, nullptr);
    if (id == 0 || !EventLog::WaitFor(id, &event) || event.result < 0) {
        ADD_FAILURE() << "start session: " << event.result;
        return 0;
    }
    const MailApiSessionHandle session = event.data1;
    const uint32_t selected = QelWubMailApi_SelectFolder(session, "INBOX");
    if (selected == 0 || !EventLog::WaitFor(selected, &event) || event.result != 0) {
        ADD_FAILURE() << "select folder: " << event.result;
        return 0;
    }
    return session;
}

void ReceiveFixture::CloseSession(MailApiSessionHandle session) {
    MailApiEvent event{};
    const uint32_t id = QelWubMailApi_StopSession(session);
    // Only the arrival of the event is checked, not its result.
    EXPECT_TRUE(id != 0 && EventLog::WaitFor(id, &event));
}

MailApiMessageHandle ReceiveFixture::Load(MailApiSessionHandle session, const std::string& uid,
                                          uint8_t flag, int32_t* result) {
    MailApiEvent event{};
    const uint32_t id = QelWubMailApi_GetMessage(session, uid.c_str(), flag);
    if (id == 0 || !EventLog::WaitFor(id, &event)) {
        ADD_FAILURE() << "get message posted nothing";
        return 0;
    }
    // When no event came, the function has already returned and *result keeps the caller's value.
    if (result != nullptr) {
        *result = event.result;
    }
    return event.result == MAILAPI_OK ? event.data1 : 0;
}

ListAnswer ReceiveFixture::List(const std::function<uint32_t()>& post, int timeoutMs) {
    ListAnswer answer;
    EventLog::SetHook(&CopyRows);
    {
        // Holding the lock across post keeps an early event waiting in CopyRows until g_rowsId is
        // set; wait_for then lets it in. The events must therefore come from another thread, as a
        // callback made inside post would deadlock.
        std::unique_lock<std::mutex> hold(g_rowsLock);
        g_rows = &answer;
        g_rowsId = post();
        if (g_rowsId != 0) {
            g_rowsCond.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                [&] { return answer.done; });
        }
        // After a timeout, late events find null here and do not touch the answer, which is about
        // to leave this stack.
        g_rows = nullptr;
    }
    EventLog::SetHook(nullptr);
    return answer;
}

}  // namespace mailapi
