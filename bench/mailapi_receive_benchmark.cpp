// The receiving side of the mail service client on a 100,000-message store
// under its own mailresidentd (release build, peers in the same run):
// - the mailer's list of 200 rows (DateTime descending, the proxy's and the
//   GetMessagesInfo job's conditions) through opcode 19, every field of every
//   row read in the callback, against the same statement stepped directly
//   with SQLite, every column read (bar: at most 2x, and within one frame,
//   16.7 ms);
// - the count (21) with the same conditions against its statement stepped
//   directly (bar: at most 1.5x);
// - a 4-part message with a 1 MB attachment loaded (30) and read through
//   every accessor against GMime 3 parsing the same file and decoding every
//   part (bar: at least 0.25x GMime's speed).
// The statements run against the store are printed with EXPLAIN QUERY PLAN.
#include "mailapi/mail_api.h"
#include "mailapi/mail_api_globals.h"

#include "store/cache_connection.h"

#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"
#include "platform/rtc/rtc.h"

#include "tests/support/resident_process.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gmime/gmime.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace mailapi;

constexpr uint32_t kMessages = 100000;
constexpr uint32_t kAttachmentBytes = 1 << 20;
// The uid under which Prepare adds the big message and ReadThroughEveryAccessor asks for it.
constexpr char kBigUid[] = "4000000";

std::string g_root;
std::unique_ptr<qeltest::ResidentProcess> g_service;
// Two sessions opened by Prepare: g_search serves the list and the count, g_session loads the big
// message.
MailApiSessionHandle g_search = 0;
MailApiSessionHandle g_session = 0;
// The store's "now" as text, compared with the expiry date in MailerConditions. Prepare must set
// it before the first list or count.
std::string g_nowText;
std::string g_bigPath;

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------
std::mutex g_lock;
// Signalled by OnEvent for the final event of a request, with g_lock held; PostAndWait waits on
// it.
std::condition_variable g_cond;
// The request PostAndWait is waiting for. Events with another id are dropped, so a late one cannot
// end the wrong wait.
uint32_t g_waitId = 0;
bool g_done = false;
MailApiEvent g_last{};
uint64_t g_sink = 0;  // what the row callback read, so that nothing is skipped
// Rows delivered for the current request; PostAndWait sets it back to 0 before each post.
uint32_t g_rows = 0;

// strlen has to walk the whole text, so each string is really read. A null text counts as 0.
uint64_t Touch(const void* text) {
    return text == nullptr ? 0 : std::strlen(static_cast<const char*>(text));
}

// Reads every field of a row, as the mailer's GetMessagesInfo job turns it
// into a MessageRecord.
void ReadRow(const MailMessageInfo& info) {
    uint64_t sum = Touch(info.uniqueId) + Touch(info.dateText) + Touch(info.sender) +
                   Touch(info.subject) + info.memberCount + info.flags + info.size +
                   Touch(info.groupId) + info.messageTypeId + info.kindCode + Touch(info.titleId) +
                   Touch(info.communicationId) + Touch(info.titleName) +
                   Touch(info.contentIdBuffer) + Touch(info.expiryDate) + Touch(info.source) +
                   info.dateTick + info.isAvatarUrl + info.existsMyselfInTo + info.indexIcon +
                   info.convertType + info.operationId + info.receivedTick + Touch(info.preview);
    // Bounded by the table size as well, so a recipient count larger than the table does not read
    // past its end.
    for (uint32_t k = 0; k < info.toCount && k < kMailAddressTableSize; ++k) {
        sum += Touch(info.to[k].text);
    }
    g_sink += sum;
}

// Takes the events of one request: each list row is read and counted, progress is passed over, and
// whatever else comes is the final event, which is stored and wakes PostAndWait.
void OnEvent(const MailApiEvent* event) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (event->requestId != g_waitId) {
        return;
    }
    const bool list = event->opcode == MAILAPI_OP_GET_MESSAGES_INFO;
    // A list event with data0 of 0 carries no row; it falls through and ends the request. Rows are
    // read on the spot, so no payload pointer is kept after the callback.
    if (list && event->data0 != 0) {
        ReadRow(*reinterpret_cast<const MailMessageInfo*>(event->payload));
        ++g_rows;
        return;
    }
    // A progress event does not end the request, so it must not wake the waiter.
    if (event->result == MAILAPI_RESULT_FETCH_PROGRESS) {
        return;
    }
    // Copies the event itself but not what it points to. The callers use only its result and
    // data1.
    g_last = *event;
    g_done = true;
    g_cond.notify_all();
}

// Posts under the lock the callback takes and waits for the last event.
template <typename Post>
bool PostAndWait(Post post, MailApiEvent* last) {
    std::unique_lock<std::mutex> hold(g_lock);
    g_done = false;
    g_rows = 0;
    // If the lock were not held here, a quick event could be compared with the previous id and
    // dropped, and the wait would run into its 60 s limit.
    g_waitId = post();
    if (g_waitId == 0 || !g_cond.wait_for(hold, std::chrono::seconds(60), [] { return g_done; })) {
        return false;
    }
    *last = g_last;
    return true;
}

// ---------------------------------------------------------------------------
// The mailer's list and count
// ---------------------------------------------------------------------------
MailListCondition Condition(uint32_t join, uint32_t field, uint32_t op, const char* value) {
    // The record starts zeroed and at most sizeof - 1 characters are copied, so the value always
    // ends in a zero; a longer one is cut.
    MailListCondition c{};
    c.join = join;
    c.field = field;
    c.op = op;
    std::strncpy(c.value, value, sizeof c.value - 1);
    return c;
}

// The proxy's conditions (communication id, invitations, sent to the user)
// and the job's (data not taken, no expiry or one after now).
std::vector<MailListCondition> MailerConditions() {
    // Condition copies each value into its record, so the list does not depend on g_nowText once
    // it is built. It is rebuilt for every list and count, and that small cost is part of the mail
    // API's time.
    return {Condition(0, 10, 2, "QELX00001_00"),
            Condition(0, 7, 2, "3"),
            Condition(0, 16, 2, "1"),
            Condition(0, 14, 2, "0"),
            Condition(0, 12, 2, ""),
            Condition(1, 12, 6, g_nowText.c_str())};
}

const MailSortKey kNewestFirst[] = {{0, 1}};

bool MailerList(uint32_t* rows) {
    const std::vector<MailListCondition> where = MailerConditions();
    MailApiEvent last{};
    const bool ok = PostAndWait(
        [&] {
            return QelWubMailApi_GetMessagesInfo(g_search, 200, 0, kNewestFirst, 1, where.data(),
                                                 static_cast<int32_t>(where.size()));
        },
        &last);
    *rows = g_rows;
    return ok && last.result == 0;
}

int32_t MailerCount() {
    const std::vector<MailListCondition> where = MailerConditions();
    // The count comes back as the return value, so unlike the list it needs no event and no
    // PostAndWait.
    return QelWubMailApi_GetMessagesInfoCount(g_search, where.data(),
                                              static_cast<int32_t>(where.size()));
}

// The statements the store ran, with their bound values.
struct Statement {
    // Owns copies of the SQL and the values, so it can be run again long after the store has
    // finished with its own.
    std::string sql;
    std::vector<std::string> binds;
};
std::vector<Statement> g_seen;

void Observe(void*, const store::Text& sql, const store::List<store::Text>& binds) {
    g_seen.push_back({sql, binds});
}

// Runs the action with the observer installed and returns the last statement seen, or an empty one
// if there was none. The action must not return before its statements have run, which MailerList
// ensures by waiting for the final event. The observer is removed again, so the timed runs are not
// recorded.
Statement Captured(const std::function<void()>& run) {
    g_seen.clear();
    store::SetStatementObserver(&Observe, nullptr);
    run();
    store::SetStatementObserver(nullptr, nullptr);
    return g_seen.empty() ? Statement{} : g_seen.back();
}

// Filled once by Prepare. The direct SQL benchmarks step exactly these, so both sides run the same
// query with the same values.
Statement g_listStatement;
Statement g_countStatement;

// Prepares, binds and steps the statement, reading every column of every
// row; the rows.
int64_t StepDirectly(sqlite3* db, const Statement& statement) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, statement.sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        // Can match neither the 200 nor the 1 that the callers expect, so a statement that does
        // not compile is reported as a failure.
        return -1;
    }
    for (size_t k = 0; k < statement.binds.size(); ++k) {
        // SQLite numbers parameters from 1, so binds[0] goes to parameter 1. Every value is bound
        // as text, the form in which it was captured.
        sqlite3_bind_text(s, static_cast<int>(k + 1), statement.binds[k].c_str(), -1,
                          SQLITE_TRANSIENT);
    }
    int64_t rows = 0;
    // An error ends the loop just like the last row does; it shows up as a row count that is too
    // low.
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(s);
        for (int c = 0; c < columns; ++c) {
            const unsigned char* text = sqlite3_column_text(s, c);
            // The text is asked for before its length, because sqlite3_column_bytes then gives the
            // size of that text form.
            g_sink += text == nullptr ? 0 : static_cast<uint64_t>(sqlite3_column_bytes(s, c));
        }
        ++rows;
    }
    sqlite3_finalize(s);
    return rows;
}

void PrintPlan(sqlite3* db, const char* what, const Statement& statement) {
    sqlite3_stmt* s = nullptr;
    // With this prefix SQLite describes how it would run the query instead of running it, so
    // printing the plan of a query over the whole store costs little.
    const std::string sql = "EXPLAIN QUERY PLAN " + statement.sql;
    std::printf("%s:\n  %s\n", what, statement.sql.c_str());
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        return;
    }
    for (size_t k = 0; k < statement.binds.size(); ++k) {
        sqlite3_bind_text(s, static_cast<int>(k + 1), statement.binds[k].c_str(), -1,
                          SQLITE_TRANSIENT);
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        // The fourth column of a plan row, index 3, is the readable description.
        std::printf("  plan: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(s, 3)));
    }
    sqlite3_finalize(s);
}

// Read-only, so the comparison cannot change the store that the service has open. The caller
// closes the handle.
sqlite3* OpenDirect() {
    sqlite3* db = nullptr;
    sqlite3_open_v2((g_root + "/mail0/messages.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

void BM_MailerList_MailApi(benchmark::State& state) {
    for (auto _ : state) {
        uint32_t rows = 0;
        // Fewer than 200 rows would make the time meaningless, so that counts as a failure too.
        if (!MailerList(&rows) || rows != 200) {
            state.SkipWithError("the list failed");
            break;
        }
    }
}

void BM_MailerList_DirectSql(benchmark::State& state) {
    // The connection is opened once outside the loop, but StepDirectly prepares and finalizes the
    // statement each time, so compiling the query is part of the direct time.
    sqlite3* db = OpenDirect();
    for (auto _ : state) {
        if (StepDirectly(db, g_listStatement) != 200) {
            state.SkipWithError("the statement failed");
            break;
        }
    }
    sqlite3_close(db);
}

void BM_MailerCount_MailApi(benchmark::State& state) {
    for (auto _ : state) {
        // A count of 0 is also a failure, since Prepare has already seen the same conditions match
        // 200 rows.
        if (MailerCount() <= 0) {
            state.SkipWithError("the count failed");
            break;
        }
    }
}

void BM_MailerCount_DirectSql(benchmark::State& state) {
    sqlite3* db = OpenDirect();
    for (auto _ : state) {
        // A count statement gives a single row that holds the number, hence 1.
        if (StepDirectly(db, g_countStatement) != 1) {
            state.SkipWithError("the statement failed");
            break;
        }
    }
    sqlite3_close(db);
}

// ---------------------------------------------------------------------------
// A 4-part message with a 1 MB attachment
// ---------------------------------------------------------------------------
std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t k = 0; k < bytes.size(); k += 3) {
        // Up to three bytes are packed into 24 bits and written as four groups of 6. The single
        // byte M, 77, becomes 0x4D0000, whose first two groups are 19 and 16, giving "TQ==".
        uint32_t v = uint8_t(bytes[k]) << 16;
        const size_t n = std::min<size_t>(3, bytes.size() - k);
        if (n > 1)
            v |= uint8_t(bytes[k + 1]) << 8;
        if (n > 2)
            v |= uint8_t(bytes[k + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
        // A full line is 76 characters plus CRLF, 78 in all, so a remainder of 76 marks a full
        // line. As 76 is a multiple of 4, the test always meets that point exactly.
        if (out.size() % 78 == 76) {
            out += "\r\n";
        }
    }
    return out;
}

std::string BigMessage() {
    // The fixed seed gives the same message in every run. The attachment is drawn first and the
    // picture after it, so changing the size of the first also changes the bytes of the second.
    std::mt19937 random(7);
    std::string data(kAttachmentBytes, '\0');
    for (char& c : data) {
        c = static_cast<char>(random());
    }
    std::string png(2000, '\0');
    for (char& c : png) {
        c = static_cast<char>(random());
    }
    // Four parts in a fixed order: plain text, HTML, a small attachment and the 1 MB one at index
    // 3. The readers check for these four parts and two attachments, so a change here must be made
    // there too. The boundary cannot turn up inside an encoded attachment, because Base64 has no
    // hyphen.
    return "From: \"Friend One\" <friend01@hx.example>\r\n"
           "To: \"User\" <user00@hx.example>, =?utf-8?b?5bGx55Sw?= <yamada@hx.example>\r\n"
           "Subject: =?utf-8?b?5pel5pys6Kqe?= with data\r\n"
           "Date: Tue, 01 Dec 2026 10:00:00 +0000\r\nX-GrpMsg-MessageKind: 7\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n\r\nHello, here is the data "
           "=E6=97=A5.\r\n"
           "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Hello, here is the "
           "data.</p>\r\n"
           "--b1\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"icon.png\"\r\n\r\n" +
           Base64(png) +
           "\r\n--b1\r\nContent-Type: application/octet-stream\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"data.bin\"\r\n\r\n" +
           Base64(data) + "\r\n--b1--\r\n";
}

// Shared by all iterations so that no allocation is timed. It has room for the largest decoded
// part and 4096 bytes more.
std::vector<uint8_t> g_buffer(kAttachmentBytes + 4096);

// Loads the message and reads it through every accessor; false on any failure.
bool ReadThroughEveryAccessor() {
    MailApiEvent loaded{};
    // Loading is asynchronous: the final event brings the message handle in data1, and the
    // accessors below then work on that handle.
    if (!PostAndWait([] { return QelWubMailApi_GetMessage(g_session, kBigUid, 0); }, &loaded) ||
        loaded.result != 0) {
        return false;
    }
    const MailApiMessageHandle m = loaded.data1;
    const void* name = nullptr;
    const char* address = nullptr;
    // From here on ok collects the results, and && skips the remaining calls after the first
    // failure.
    bool ok = QelWubMailApi_GetFrom(m, &name, &address) == 0;
    for (int32_t kind = 0; kind < 3; ++kind) {
        const int32_t count = QelWubMailApi_GetRecipientCount(m, kind);
        for (int32_t i = 0; i < count; ++i) {
            ok = ok && QelWubMailApi_GetRecipient(m, kind, i, &name, &address) == 0;
        }
    }
    const void* subject = nullptr;
    const char* value = nullptr;
    ok = ok && QelWubMailApi_GetSubject(m, &subject) == 0 &&
         QelWubMailApi_GetHeader(m, "Date", &value) == 0;
    const void* body = nullptr;
    ok = ok && QelWubMailApi_GetBodyText(m, &body) == 0;
    const int32_t parts = QelWubMailApi_GetPartCount(m);
    ok = ok && parts == 4;
    for (int32_t i = 0; ok && i < parts; ++i) {
        int32_t type = 0;
        const char* charset = nullptr;
        const void* file = nullptr;
        uint32_t length = 0;
        ok = QelWubMailApi_GetPartType(m, i, &type) == 0 &&
             QelWubMailApi_GetPartCharset(m, i, &charset) == 0 &&
             QelWubMailApi_GetPartFileName(m, i, &file) == 0 &&
             QelWubMailApi_GetPartTextToBuffer(
                 m, i, g_buffer.data(), static_cast<uint32_t>(g_buffer.size()), &length) == 0;
        if (ok && type <= 1) {
            const void* text = nullptr;
            ok = QelWubMailApi_GetPartText(m, i, &text, &length) == 0;
        }
        if (ok && i == 3) {
            // The last part must come out at its decoded size, 1048576 bytes; the Base64 text in
            // the file is about a third longer.
            ok = length == kAttachmentBytes;
        }
    }
    const int32_t attachments = QelWubMailApi_GetAttachmentCount(m);
    for (int32_t i = 0; ok && i < attachments; ++i) {
        int32_t type = 0;
        ok = QelWubMailApi_GetAttachmentInfo(m, i, &name, &type) == 0;
    }
    // Only the picture and the data file are marked as attachments, so two are expected of the
    // four parts.
    return ok && attachments == 2;
}

// GMime parses the file, reads the same headers and decodes every part.
bool GMimeReadEverything() {
    GError* error = nullptr;
    // Opens the same file that Prepare added to the store and parses it anew on each call, to
    // match the load on the mail API side.
    GMimeStream* file = g_mime_stream_fs_open(g_bigPath.c_str(), O_RDONLY, 0, &error);
    if (file == nullptr) {
        return false;
    }
    GMimeParser* parser = g_mime_parser_new_with_stream(file);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // The cast to a multipart below is valid only if the top level really is one, so this is
    // checked first.
    bool ok = message != nullptr && GMIME_IS_MULTIPART(message->mime_part);
    if (ok) {
        // The address lists, parts and content objects fetched here belong to the message and are
        // not released separately; they must not be used after the message is.
        InternetAddressList* from = g_mime_message_get_from(message);
        InternetAddressList* to = g_mime_message_get_to(message);
        g_sink += internet_address_list_length(from) + internet_address_list_length(to);
        for (int i = 0; i < internet_address_list_length(to); ++i) {
            const char* n = internet_address_get_name(internet_address_list_get_address(to, i));
            g_sink += n == nullptr ? 0 : std::strlen(n);
        }
        const char* subject = g_mime_message_get_subject(message);
        g_sink += subject == nullptr ? 0 : std::strlen(subject);
        GMimeMultipart* multipart = GMIME_MULTIPART(message->mime_part);
        const int n = g_mime_multipart_get_count(multipart);
        ok = n == 4;
        for (int i = 0; ok && i < n; ++i) {
            GMimeObject* part = g_mime_multipart_get_part(multipart, i);
            if (!GMIME_IS_PART(part)) {
                ok = false;
                break;
            }
            g_sink += g_mime_part_get_filename(GMIME_PART(part)) != nullptr;
            GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
            GMimeStream* sink = g_mime_stream_mem_new();
            // Writing the content out makes GMime undo the transfer encoding; parsing alone would
            // leave it encoded and the comparison would be unfair.
            ok = g_mime_data_wrapper_write_to_stream(content, sink) >= 0;
            g_sink += g_mime_stream_length(sink);
            // Freed for each part, so the decoded attachment does not pile up over the iterations.
            g_object_unref(sink);
        }
    }
    // Parsing can fail and leave null, which g_object_unref does not accept.
    if (message != nullptr) {
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(file);
    return ok;
}

void BM_ReadMessage_MailApi(benchmark::State& state) {
    for (auto _ : state) {
        if (!ReadThroughEveryAccessor()) {
            state.SkipWithError("the message could not be read");
            break;
        }
    }
}

void BM_ReadMessage_GMime(benchmark::State& state) {
    for (auto _ : state) {
        if (!GMimeReadEverything()) {
            state.SkipWithError("GMime could not read the message");
            break;
        }
    }
}

// PrintSummary finds these six by the start of their names and prints the times as milliseconds,
// so names and unit have to stay in step with it. Wall time is used because the mail API's work
// happens partly on other threads and in the service process.
BENCHMARK(BM_MailerList_MailApi)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_MailerList_DirectSql)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_MailerCount_MailApi)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_MailerCount_DirectSql)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadMessage_MailApi)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadMessage_GMime)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Prints the usual console table and also remembers each benchmark's time, so that PrintSummary
// can set the pairs against each other after the run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The adjusted time is per iteration and in the unit of the run, here milliseconds. A
            // later run of the same name replaces the earlier one.
            ms_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Ms(const char* name) const {
        for (const auto& [key, value] : ms_) {
            // The recorded names carry suffixes for options such as the minimum time, so only the
            // beginning is compared. A benchmark that was filtered out gives 0.
            if (key.rfind(name, 0) == 0) {
                return value;
            }
        }
        return 0;
    }
    void PrintSummary() const {
        const double list = Ms("BM_MailerList_MailApi");
        const double listSql = Ms("BM_MailerList_DirectSql");
        const double count = Ms("BM_MailerCount_MailApi");
        const double countSql = Ms("BM_MailerCount_DirectSql");
        const double read = Ms("BM_ReadMessage_MailApi");
        const double gmime = Ms("BM_ReadMessage_GMime");
        // A ratio with a missing divisor is printed as 0 rather than divided by zero.
        std::printf(
            "\nlist of 200 rows: mail API %.2f ms, direct SQL %.2f ms: %.2fx (bar 2x); "
            "frame bar 16.7 ms: %s\n",
            list, listSql, listSql > 0 ? list / listSql : 0, list <= 16.7 ? "within" : "OUT");
        std::printf("count: mail API %.2f ms, direct SQL %.2f ms: %.2fx (bar 1.5x)\n", count,
                    countSql, countSql > 0 ? count / countSql : 0);
        // The quotient is GMime's time over the mail API's, so a higher value is better here: 8 ms
        // against 4 ms for GMime prints 0.50x, which clears the bar of 0.25x.
        std::printf(
            "4-part message with 1 MB attachment: mail API %.2f ms, GMime %.2f ms: "
            "%.2fx GMime's speed (bar 0.25x)\n",
            read, gmime, read > 0 ? gmime / read : 0);
    }

  private:
    std::map<std::string, double> ms_;
};

// The start has a lock of its own, apart from g_lock, and guards the three values below.
std::mutex g_startLock;
std::condition_variable g_startCond;
uint32_t g_startId = 0;
bool g_startDone = false;
int32_t g_startResult = -1;

// The one callback the library is given. It keeps the start event for StartLibrary and passes all
// others to OnEvent. The inner block ends first, so g_startLock and g_lock are never held
// together.
void OnStart(const MailApiEvent* event) {
    {
        std::lock_guard<std::mutex> hold(g_startLock);
        if (event->opcode == MAILAPI_OP_START && event->requestId == g_startId) {
            g_startResult = event->result;
            // Set for a failed start too, so StartLibrary returns at once and judges by
            // g_startResult.
            g_startDone = true;
            g_startCond.notify_all();
            return;
        }
    }
    OnEvent(event);
}

bool StartLibrary() {
    std::unique_lock<std::mutex> hold(g_startLock);
    // Called with the lock held, so the start event cannot be checked before g_startId has its
    // value.
    g_startId = QelWubMailApi_Start(&OnStart, Threadmgr_GetProcessId(), 2);
    return g_startId != 0 &&
           g_startCond.wait_for(hold, std::chrono::seconds(15), [] { return g_startDone; }) &&
           g_startResult == 0;
}

// Builds the store, starts the service and the library, opens both sessions and captures the two
// statements. Each step needs the one before it, and the first failure returns false; main does
// the cleaning up in either case.
bool Prepare() {
    const auto start = std::chrono::steady_clock::now();
    if (!qeltest::ResidentProcess::MakeAccount(g_root, "mail0", "user00", kMessages)) {
        std::fprintf(stderr, "mailstore create failed\n");
        return false;
    }
    g_bigPath = g_root + "/big.eml";
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the mailstore program reads it below.
    std::ofstream(g_bigPath, std::ios::binary) << BigMessage();
    if (qeltest::RunProgram({qeltest::ResidentProcess::MailstorePath(), "add", g_root + "/mail0",
                             "--uid", kBigUid, "--eml", g_bigPath}) != 0) {
        std::fprintf(stderr, "mailstore add failed\n");
        return false;
    }
    std::printf("store of %u messages made in %.1f s\n", kMessages,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    g_service = std::make_unique<qeltest::ResidentProcess>(g_root);
    // The checks run from left to right and stop at the first failure. UTF-8 mode is needed
    // because Touch reads the texts as zero-terminated byte strings.
    if (!g_service->Start() || StartMailApiGlobals() != 0 || !StartLibrary() ||
        QelWubMailApi_SetStringMode(MAILAPI_STRING_MODE_UTF8) != 0) {
        std::fprintf(stderr, "the service or the library did not start\n");
        return false;
    }
    // Counts microseconds from the start of year 1: 739950 days of 86400 seconds make 63931680000
    // seconds.
    uint64_t now = 63931680000000000ull;  // the store's "now", 2026-12-01T00:00:00Z
    char text[128];
    (void)Rtc_FormatDateTextWithOffset(text, sizeof text, &now, 0);
    g_nowText = text;
    MailApiEvent event{};
    if (!PostAndWait([] { return QelWubMailApi_StartSessionForSearch(-1, nullptr); }, &event)) {
        return false;
    }
    // The session handle arrives in the final event, in data1, as the message handle does.
    g_search = event.data1;
    if (!PostAndWait([] { return QelWubMailApi_StartSession(-1, nullptr); }, &event) ||
        event.result < 0) {
        return false;
    }
    g_session = event.data1;
    uint32_t rows = 0;
    // These untimed runs need g_search and g_nowText, so they come after both are set. The row
    // count of this list decides the result of Prepare.
    g_listStatement = Captured([&] { (void)MailerList(&rows); });
    g_countStatement = Captured([] { (void)MailerCount(); });
    sqlite3* db = OpenDirect();
    PrintPlan(db, "list", g_listStatement);
    PrintPlan(db, "count", g_countStatement);
    sqlite3_close(db);
    return rows == 200;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = (std::filesystem::temp_directory_path() / "mailapi_receive.XXXXXX").string();
    // mkdtemp fills in the X's inside the string's own buffer, so root holds the real name
    // afterwards.
    if (mkdtemp(root.data()) == nullptr) {
        return 1;
    }
    g_root = root;
    // Has to be in the environment before Prepare starts the service and the library.
    setenv("QEL_ROOT", root.c_str(), 1);
    int rc = 0;
    if (Prepare()) {
        // GMime must be initialised before its first use, which is in the benchmarks.
        g_mime_init();
        benchmark::Initialize(&argc, argv);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintSummary();
        benchmark::Shutdown();
        g_mime_shutdown();
    } else {
        rc = 1;
    }
    // This and what follows run after a failed Prepare as well. The library stops before the
    // service it talks to.
    QelWubMailApi_Stop();
    Oru_RunExitHandlers();
    // Still null if Prepare failed while it was making the store.
    if (g_service) {
        (void)g_service->Stop();
    }
    // Removed last, when the service no longer has the store open.
    std::filesystem::remove_all(root);
    return rc;
}
