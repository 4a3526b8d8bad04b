/*
 * Carries a test's message from builder to final event and then gathers what the send left behind.
 * Send posts the builder and hands the request id to Wait, which polls the event log until the
 * last event is a final one. Payloads take a second path: a hook on the log copies them into a map
 * keyed by request id, and Wait takes the Message-ID from there. The remaining helpers read
 * results from outside the library: the send's files under the process's folder, the service's
 * call log, and the accounts' databases and .eml files.
 */
#include "tests/mailapi/send_fixture.h"

#include "mailapi/service_records.h"

#include "platform/kernel/kernel.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace mailapi {

namespace {

// Guards g_payloads, which the event hook fills and Wait reads.
std::mutex g_payloadLock;
std::map<uint32_t, std::string> g_payloads;

void KeepPayload(const MailApiEvent* event) {
    // An event without a payload leaves an earlier one in place; a later payload of the same
    // request replaces it.
    if (event->payload == 0 || event->payloadLength == 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_payloadLock);
    g_payloads[event->requestId].assign(reinterpret_cast<const char*>(event->payload),
                                        event->payloadLength);
}

std::string Root() {
    // QEL_ROOT must be set, as a std::string cannot be built from the null that getenv returns
    // otherwise.
    return std::getenv("QEL_ROOT");
}

bool IsFinal(const MailApiEvent& event) {
    return event.result != MAILAPI_RESULT_SEND_STARTED &&
           event.result != MAILAPI_RESULT_SEND_PROGRESS;
}

}  // namespace

// The hook goes in before the library starts, so events are caught from the start on. The call log
// is cleared last, which keeps the start's own calls out of what InputsOf returns.
void SendFixture::SetUp() {
    const std::string root = Root();
    ASSERT_TRUE(qeltest::ResidentProcess::MakeAccount(root, "mail1", "bob"));
    ASSERT_TRUE(qeltest::ResidentProcess::MakeAccount(root, "mail2", "carol"));
    ServiceFixture::SetUp();
    EventLog::SetHook(&KeepPayload);
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    ASSERT_EQ(QelWubMailApi_SetStringMode(MAILAPI_STRING_MODE_UTF8), MAILAPI_OK);
    Ctl({"calls", "--clear"});
}

void SendFixture::TearDown() {
    ServiceFixture::TearDown();
    // The map outlives the fixture. Clearing it after the base teardown also drops payloads kept
    // during that teardown, so a later test with the same request id does not find them.
    std::lock_guard<std::mutex> hold(g_payloadLock);
    g_payloads.clear();
}

// The checks here are EXPECT because gtest's ASSERT macros return without a value and do not
// compile in a function that returns one.
MailApiBuilderHandle SendFixture::NewMessage() {
    MailApiBuilderHandle builder = 0;
    EXPECT_EQ(QelWubMailApi_CreateMessage(&builder, nullptr), MAILAPI_OK);
    EXPECT_EQ(QelWubMailApi_SetFrom(builder, "alice@example.com", "alice"), MAILAPI_OK);
    EXPECT_EQ(QelWubMailApi_AddRecipient(builder, 0, "bob@example.com", "bob"), MAILAPI_OK);
    EXPECT_EQ(QelWubMailApi_AddRecipient(builder, 0, "carol@example.com", "carol"), MAILAPI_OK);
    EXPECT_EQ(QelWubMailApi_SetSubject(builder, "Hello"), MAILAPI_OK);
    EXPECT_EQ(QelWubMailApi_AddBody(builder, "A body"), MAILAPI_OK);
    return builder;
}

SendOutcome SendFixture::Send(MailApiBuilderHandle builder, int32_t sendMode, int timeoutMs,
                              const void* text1, const void* text2, const char* text3,
                              uint8_t flag) {
    const uint32_t id = QelWubMailApi_SendMessage(builder, sendMode, text1, text2, text3, flag);
    EXPECT_NE(id, 0u);
    return Wait(id, timeoutMs);
}

// On a timeout ended stays false and final keeps its initial value, so check ended before trusting
// final. The time is counted from entry here: a pause between the post and Wait is not included.
SendOutcome SendFixture::Wait(uint32_t requestId, int timeoutMs) {
    SendOutcome out;
    out.requestId = requestId;
    const int64_t start = NowNs();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        out.events = EventLog::Of(requestId);
        if (!out.events.empty() && IsFinal(out.events.back())) {
            out.ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    out.milliseconds = MillisecondsSince(start);
    if (out.ended) {
        out.final = out.events.back();
        std::lock_guard<std::mutex> hold(g_payloadLock);
        // Indexing adds an empty string for a request that had no payload, so messageId is then
        // "".
        out.messageId = g_payloads[requestId];
    }
    return out;
}

std::string SendFixture::HostFolder() {
    return Root() + "/wd0/p" + std::to_string(Threadmgr_GetProcessId());
}

std::string SendFixture::ReadFile(const std::string& name) {
    std::ifstream file(HostFolder() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool SendFixture::FileExists(const std::string& name) {
    return std::filesystem::exists(HostFolder() + "/" + name);
}

uint32_t SendFixture::FileMode(const std::string& name) {
    struct stat st {};
    // 0xFFFF lies above the 0777 mask, so it cannot be mistaken for a real mode.
    return ::stat((HostFolder() + "/" + name).c_str(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
}

std::vector<std::vector<uint8_t>> SendFixture::InputsOf(const std::string& method) {
    std::istringstream lines(Ctl({"calls", "--input"}));
    std::vector<std::vector<uint8_t>> out;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string service, name, device, size, result, hex;
        // The hex column is last. If it is absent the string stays empty, and the call is still
        // returned as an empty vector, so the count of calls holds.
        fields >> service >> name >> device >> size >> result >> hex;
        if (name != method) {
            continue;
        }
        std::vector<uint8_t> bytes;
        // Two digits make a byte: "2a00" gives 0x2a, 0x00. Writing k + 1 < size avoids the wrap
        // that size - 1 would have on an empty string.
        for (size_t k = 0; k + 1 < hex.size(); k += 2) {
            bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
        }
        out.push_back(bytes);
    }
    return out;
}

// Returns the last count, which may be under atLeast once the time is up, or -1 if the table could
// not be read. With atLeast 0 the first successful count returns at once; with waitMs 0 there is a
// single look.
int SendFixture::MailRows(const std::string& device, int atLeast, int waitMs) {
    const std::string path = Root() + "/" + device + "/messages.db";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int rows = -1;
        sqlite3* db = nullptr;
        // Opened afresh each round, and read-only so that a store not yet there is not created by
        // looking.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "select count(*) from Mail", -1, &statement, nullptr) ==
                    SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW) {
                rows = sqlite3_column_int(statement, 0);
            }
            sqlite3_finalize(statement);
        }
        // SQLite can hand out a handle even when the open fails, so it is closed on both paths.
        sqlite3_close(db);
        if (rows >= atLeast || std::chrono::steady_clock::now() >= deadline) {
            return rows;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string SendFixture::NewestUid(const std::string& device) {
    const std::string path = Root() + "/" + device + "/messages.db";
    std::string uid;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "select UID from Mail order by ROWID desc limit 1", -1,
                               &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            // Copied before the finalize, which ends the life of SQLite's text.
            uid = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return uid;
}

// messageId includes its angle brackets, as the payload does. The search covers the whole file,
// and the first match in directory order is returned.
std::string SendFixture::StoredMessage(const std::string& device, const std::string& messageId) {
    const std::string folder = Root() + "/" + device;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".eml") {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.find("Message-ID: " + messageId + "\r\n") != std::string::npos) {
            return bytes;
        }
    }
    return "";
}

uint32_t SendFixture::Word(const std::vector<uint8_t>& bytes, size_t offset) {
    return AnswerWord(ServiceAnswer{bytes.data(), static_cast<uint32_t>(bytes.size())}, offset);
}

// The whole field must lie within the bytes, or "(short)" is returned. Text ends at the first NUL:
// a 65-byte field holding "bob/vexa" gives 8 characters, and one without a NUL gives all 65.
std::string SendFixture::Text(const std::vector<uint8_t>& bytes, size_t offset, size_t size) {
    if (offset + size > bytes.size()) {
        return "(short)";
    }
    const char* at = reinterpret_cast<const char*>(bytes.data() + offset);
    size_t length = 0;
    while (length < size && at[length] != '\0') {
        ++length;
    }
    return std::string(at, length);
}

}  // namespace mailapi
