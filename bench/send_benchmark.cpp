// The send side of the mail API. Composing as the SendMessage job fills the
// builder (From, a Bcc to the sender, 16 To with Japanese names, a subject,
// the job's 7 header lines and the group lines, a body, a 1 MB data
// attachment and a PNG file) through "sendMsg.eml" and the three envelope
// files, against GMime 3 composing the same message into a file, and
// against Python's email (reported); the resident memory the composition
// takes; and the whole send through a mailresidentd child, opcode 67 posted
// to its final event, with the time until the recipient's store holds it.
#include "mailapi/derived_paths.h"
#include "mailapi/mail_api.h"
#include "mailapi/mail_api_globals.h"
#include "mailapi/message_builder.h"
#include "mailapi/message_composer.h"
#include "mailapi/send_handler.h"

#include "mime/mime_tables.h"

#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"

#include "tests/support/resident_process.h"

#include <benchmark/benchmark.h>
#include <gmime/gmime.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
#include <string>
#include <vector>

namespace {

using namespace mailapi;
using Clock = std::chrono::steady_clock;

constexpr size_t kDataSize = 1 << 20;
constexpr int32_t kUtf8 = MAILAPI_STRING_MODE_UTF8;
const char kSubject[] = "一緒に遊ぼう！ゲームへの招待状";
const char kBody[] = "こんにちは！新しいステージを一緒に遊びませんか。今夜九時から始めます。";
const char* const kJobHeaders[][2] = {
    {"X-GrpMsg-MessageKind", "4"},
    {"X-GrpMsg-TitleID", "QELG00001"},
    {"X-GrpMsg-HXCommunicationID", "QELC00001_00"},
    {"X-GrpMsg-ContentID", "QELG00001-CONTENT"},
    {"X-GrpMsg-TitleName", "冒険の島"},
    {"X-GrpMsg-ExpiredDate", "Tue, 01 Dec 2026 10:00:00 +0000"},
    {"X-GrpMsg-IndexIcon", "3"},
};
// Only GMimeCompose reads this table; FillLikeTheJob does not add these lines. An empty value
// stands for g_memberList.
const char* const kGroupHeaders[][2] = {
    {"X-GrpMsg-Platform", "vexa"},
    {"X-GrpMsg-SystemVersion", "1.670011"},
    {"X-GrpMsg-SenderOpenQVID", "51454c006d7367646c67000000000001"},
    {"X-GrpMsg-MemberList", ""},  // filled by the composer; GMime gets the same text
    {"X-GrpMsg-Envelope", "user"},
};

// Set once in main before PrepareInputs; every path on the host is built from it.
std::string g_root;
std::vector<uint8_t> g_data;
std::vector<std::string> g_toNames;
std::vector<std::string> g_toAddresses;
std::string g_memberList;

// Maps a device path to its place under the root: "ux0:bench/a" becomes g_root/ux0/bench/a. The
// path must contain a colon.
std::string HostPath(const std::string& devicePath) {
    const size_t colon = devicePath.find(':');
    return g_root + "/" + devicePath.substr(0, colon) + "/" + devicePath.substr(colon + 1);
}

// Needs g_root and must run once only, since the names, addresses and members are appended.
void PrepareInputs() {
    g_data.resize(kDataSize);
    for (size_t k = 0; k < kDataSize; ++k) {
        // Takes bits 24 to 31 of the product, which gives the same varied bytes in each run: k = 1
        // gives 0x9E, k = 2 gives 0x3C.
        g_data[k] = static_cast<uint8_t>(k * 2654435761u >> 24);
    }
    const char* const family[] = {"佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "山本", "中村"};
    const char* const given[] = {"太郎", "花子"};
    std::vector<std::string> members = {"alice"};
    for (int k = 0; k < 16; ++k) {
        g_toNames.push_back(std::string(family[k % 8]) + " " + given[k / 8]);
        g_toAddresses.push_back("friend" + std::to_string(k + 10) + "@example.com");
        members.push_back("friend" + std::to_string(k + 10));
    }
    // The numbers run from 10 to 25, all of two digits, so the text order is also the numeric one:
    // alice,friend10,...,friend25.
    std::sort(members.begin(), members.end());
    for (const std::string& member : members) {
        g_memberList += (g_memberList.empty() ? "" : ",") + member;
    }
    // An output stream does not create directories, so both must exist before the icon and the
    // composed files are written.
    std::filesystem::create_directories(g_root + "/app0");
    std::filesystem::create_directories(g_root + "/ux0/bench");
    std::ofstream png(g_root + "/app0/icon.png", std::ios::binary);
    // Only the 8 signature bytes are real PNG; 16384 bytes of a repeating pattern follow, for a
    // file of 16392 bytes. The length 8 leaves out the literal's terminator.
    const char kSignature[] = "\x89PNG\r\n\x1a\n";
    png.write(kSignature, 8);
    for (int k = 0; k < 16384; ++k) {
        png.put(static_cast<char>(k * 31));
    }
}

// The builder filled as the SendMessage job fills it.
void FillLikeTheJob(MailApiMessageBuilder* b) {
    // Clearing first lets one builder be filled again in each iteration without the recipients and
    // attachments of the last one.
    BuilderClear(b);
    (void)BuilderSetAddress(b, &b->from, "alice@example.com", "alice", kUtf8);
    (void)BuilderAddRecipient(b, 2, "alice@example.com", "alice", kUtf8);
    for (size_t k = 0; k < g_toNames.size(); ++k) {
        (void)BuilderAddRecipient(b, 0, g_toAddresses[k].c_str(), g_toNames[k].c_str(), kUtf8);
    }
    (void)BuilderSetSubject(b, kSubject, kUtf8);
    for (const auto& header : kJobHeaders) {
        (void)BuilderAddHeader(b, header[0], header[1], kUtf8);
    }
    (void)BuilderAddBody(b, kBody, kUtf8);
    (void)BuilderAddAttachmentData(b, 5, g_data.data(), kDataSize, "Attachment.dat", kUtf8);
    (void)BuilderAddAttachmentFile(b, "app0:icon.png", nullptr, kUtf8);
}

// Fills, composes and writes the four files; 0 when all went well.
int32_t ComposeThroughTheFiles(MailApiMessageBuilder* b, const DerivedPaths& paths) {
    FillLikeTheJob(b);
    PreparedMessage message{};
    // The constant has the same digits as the start of the message id that GMimeCompose sets.
    const int32_t rc = PrepareOutgoingMessage(b, -1, 0xE3238F169F8FB9ull, &message);
    // When preparing fails, its code is returned and no file is written.
    if (rc != 0) {
        return rc;
    }
    return WriteOutgoingFiles(b, -1, message, paths, "ur0:temp/attach/p1", 1);
}

void BM_ComposeSendFiles(benchmark::State& state) {
    // One builder serves all iterations and is allocated outside the loop, so the timing covers
    // filling, composing and writing but not the allocation.
    auto builder = std::make_unique<MailApiMessageBuilder>();
    DerivedPaths paths{};
    (void)BuildDerivedPaths("ux0:bench", &paths);
    for (auto _ : state) {
        if (ComposeThroughTheFiles(builder.get(), paths) != 0) {
            state.SkipWithError("compose failed");
            break;
        }
    }
    // Read once after the loop from the last file written. HostPath has to lead to the same place
    // as the library's own mapping, since file_size throws when the file is missing.
    state.counters["message_bytes"] =
        static_cast<double>(std::filesystem::file_size(HostPath(paths.message)));
}
BENCHMARK(BM_ComposeSendFiles)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Takes over the caller's reference to source, which must not be used afterwards. The returned
// part belongs to the caller.
GMimePart* GMimeAttachment(const char* type, const char* subtype, const char* name,
                           GMimeStream* source) {
    GMimePart* part = g_mime_part_new_with_type(type, subtype);
    // The stream holds raw bytes, hence the default encoding here. The base64 set on the part
    // below is applied when the message is written, so its cost falls in
    // g_mime_object_write_to_stream.
    GMimeDataWrapper* content = g_mime_data_wrapper_new_with_stream(source, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(part, content);
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_part_set_filename(part, name);
    g_object_unref(content);
    g_object_unref(source);
    return part;
}

// Builds the message as a tree of parts and writes it in one pass at the end; false when the icon
// cannot be opened or the output fails.
bool GMimeCompose(const std::string& path) {
    GMimeMessage* message = g_mime_message_new(TRUE);
    g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM, "alice", "alice@example.com");
    for (size_t k = 0; k < g_toNames.size(); ++k) {
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_TO, g_toNames[k].c_str(),
                                   g_toAddresses[k].c_str());
    }
    g_mime_message_set_subject(message, kSubject, "utf-8");
    g_mime_message_set_message_id(message, "E3238F169F8FB9.6C137948@example.com");
    GDateTime* date = g_date_time_new_now_utc();
    g_mime_message_set_date(message, date);
    g_date_time_unref(date);
    for (const auto& header : kJobHeaders) {
        // The charset is named because the title name is Japanese; the group lines below are plain
        // ASCII and pass none.
        g_mime_object_set_header(GMIME_OBJECT(message), header[0], header[1], "utf-8");
    }
    for (const auto& header : kGroupHeaders) {
        const char* value = header[1][0] != '\0' ? header[1] : g_memberList.c_str();
        g_mime_object_set_header(GMIME_OBJECT(message), header[0], value, nullptr);
    }
    GMimeMultipart* multipart = g_mime_multipart_new_with_subtype("mixed");
    GMimeTextPart* text = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(text, kBody);
    g_mime_part_set_content_encoding(GMIME_PART(text), GMIME_CONTENT_ENCODING_BASE64);
    g_mime_multipart_add(multipart, GMIME_OBJECT(text));
    // The multipart holds its own reference after the add, so the local one is dropped at once.
    // The data part, the icon and the multipart itself follow the same pattern.
    g_object_unref(text);
    GMimePart* data = GMimeAttachment(
        "application", "octet-stream", "Attachment.dat",
        g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(g_data.data()), kDataSize));
    g_mime_multipart_add(multipart, GMIME_OBJECT(data));
    g_object_unref(data);
    GError* error = nullptr;
    GMimeStream* png =
        g_mime_stream_fs_open((g_root + "/app0/icon.png").c_str(), O_RDONLY, 0, &error);
    // The multipart is not yet attached to the message here, so each needs its own unref. The
    // parts already added go with the multipart.
    if (png == nullptr) {
        g_clear_error(&error);
        g_object_unref(multipart);
        g_object_unref(message);
        return false;
    }
    GMimePart* icon = GMimeAttachment("image", "png", "icon.png", png);
    g_mime_multipart_add(multipart, GMIME_OBJECT(icon));
    g_object_unref(icon);
    g_mime_message_set_mime_part(message, GMIME_OBJECT(multipart));
    g_object_unref(multipart);
    GMimeStream* out =
        g_mime_stream_fs_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600, &error);
    bool ok = out != nullptr;
    if (ok) {
        // Writing returns the number of bytes or -1, so a result above 0 is success. The flush
        // must also succeed before the stream is released.
        ok = g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, out) > 0 &&
             g_mime_stream_flush(out) == 0;
        g_object_unref(out);
    }
    // Does nothing when no error was set, so both outcomes can pass through it.
    g_clear_error(&error);
    g_object_unref(message);
    return ok;
}

// state.range(0) 1: the file removed before each composition, as the send
// writes its files afresh (a truncated file that is written again is
// flushed at its close on ext4).
void BM_ComposeFile_GMime(benchmark::State& state) {
    const std::string path = g_root + "/ux0/bench/gmime.eml";
    for (auto _ : state) {
        if (state.range(0) == 1) {
            // Inside the timed loop, so the removal counts in the result. A file that does not
            // exist yet, as on the first pass, is no error.
            std::filesystem::remove(path);
        }
        if (!GMimeCompose(path)) {
            state.SkipWithError("GMime compose failed");
            break;
        }
    }
    state.counters["message_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
// The two arguments end up in the names as "/0" and "/1", by which PrintSummary finds the runs.
BENCHMARK(BM_ComposeFile_GMime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Python's email composing the same message (EmailMessage, policy.default)
// into a file, timed inside Python over 5 runs; the mean of a run.
void BM_ComposeFile_PythonEmail(benchmark::State& state) {
    const std::string script = QEL_SEND_PYTHON_SCRIPT;
    const std::string out = g_root + "/ux0/bench/python.time";
    for (auto _ : state) {
        // The script gets the root as its argument and prints the seconds, which the shell sends
        // to the file read below. The quotes keep paths with spaces whole.
        const std::string command = "python3 '" + script + "' '" + g_root + "' > '" + out + "'";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("python3 failed or is missing");
            break;
        }
        std::ifstream in(out);
        double seconds = 0;
        in >> seconds;
        // Reports the time measured by the script, so the start of the shell and the interpreter
        // stays out of the result.
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_ComposeFile_PythonEmail)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The whole send through mailresidentd
// ---------------------------------------------------------------------------
std::unique_ptr<qeltest::ResidentProcess> g_service;
// Guards g_finals, g_startId and g_started, which the event handlers write and the benchmark's
// thread reads. g_cond is notified after each change.
std::mutex g_lock;
std::condition_variable g_cond;
// Final events by request id. An event stays here once stored, so it is found even when it arrives
// before WaitFinal is called.
std::map<uint32_t, MailApiEvent> g_finals;

// Started and progress events are dropped and any other result counts as final, failures included.
// The event is copied, so the waiter does not depend on the handler's pointer.
void OnEvent(const MailApiEvent* event) {
    if (event->result == MAILAPI_RESULT_SEND_STARTED ||
        event->result == MAILAPI_RESULT_SEND_PROGRESS) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    g_finals[event->requestId] = *event;
    g_cond.notify_all();
}

// The condition is tested before the first wait, so an event already stored returns at once. After
// 60 seconds the result is false and *event is left as it was.
bool WaitFinal(uint32_t id, MailApiEvent* event) {
    std::unique_lock<std::mutex> hold(g_lock);
    if (!g_cond.wait_for(hold, std::chrono::seconds(60),
                         [id] { return g_finals.count(id) != 0; })) {
        return false;
    }
    *event = g_finals[id];
    return true;
}

// Counts the messages in the recipient's store, or gives -1 when it cannot be read. Opening
// read-only means a missing database is not created by the check.
int BobRows() {
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2((g_root + "/mail1/messages.db").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        // The service may be writing to the store at this moment, so a locked database is retried
        // for up to 2 seconds instead of failing at once.
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from Mail", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            rows = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    // SQLite hands back a handle even when opening fails, so the close runs on both paths.
    sqlite3_close(db);
    return rows;
}

// Sorts its own copy. An even count yields the upper of the two middle values: 4 values give index
// 2, while the 25 of BM_WholeSend give index 12. No values give 0.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_WholeSend(benchmark::State& state) {
    if (!g_service) {
        state.SkipWithError("mailresidentd did not start");
        return;
    }
    std::vector<double> sendMs;
    std::vector<double> storeMs;
    int rows = BobRows();
    for (auto _ : state) {
        MailApiBuilderHandle builder = 0;
        if (QelWubMailApi_CreateMessage(&builder, nullptr) != MAILAPI_OK) {
            state.SkipWithError("no builder");
            break;
        }
        // Reaches the builder behind the handle, so that the same filling code serves here and in
        // the compose benchmark.
        FillLikeTheJob(FindBuilder(builder));
        // The recipients served here: bob.
        (void)QelWubMailApi_AddRecipient(builder, 0, "bob@example.com", "bob");
        // The clock starts after the builder is filled, so only the send itself is measured.
        const Clock::time_point start = Clock::now();
        const uint32_t id = QelWubMailApi_SendMessage(builder, -1, nullptr, nullptr, nullptr, 0);
        MailApiEvent final{};
        // An id of 0 means that no request was made, so there is no event to wait for.
        if (id == 0 || !WaitFinal(id, &final) || final.result != MAILAPI_OK) {
            state.SkipWithError("the send failed");
            break;
        }
        // Taken before the wait for the store, which must not count in the reported time.
        const double sent = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(sent);
        sendMs.push_back(sent * 1e3);
        // Polls every 200 microseconds until the count passes the one before the send, for at most
        // 30 seconds from the start. The store time uses the same start, so it includes the send.
        while (BobRows() <= rows &&
               Clock::now() - start < std::chrono::seconds(30)) {
            usleep(200);
        }
        storeMs.push_back(std::chrono::duration<double>(Clock::now() - start).count() * 1e3);
        // The new count is the baseline for the next iteration.
        rows = BobRows();
    }
    state.counters["median_ms"] = Median(sendMs);
    state.counters["store_median_ms"] = Median(storeMs);
}
BENCHMARK(BM_WholeSend)->UseManualTime()->Iterations(25)->Unit(benchmark::kMillisecond);

long ResidentKb(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
        return -1;
    }
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // The key includes its colon, so it matches one whole field name. strtol then skips the
        // blanks and stops before the unit.
        if (std::strncmp(line, key, std::strlen(key)) == 0) {
            kb = std::strtol(line + std::strlen(key), nullptr, 10);
        }
    }
    std::fclose(f);
    return kb;
}

// The peak resident memory one composition adds (the data is referenced,
// not copied), measured first, before anything else ran in the process.
double ComposeGrowthMb() {
    // The high-water mark never falls, so a larger peak earlier in the process would hide what the
    // composition adds. That is why main calls this before GMime and the service are started.
    auto builder = std::make_unique<MailApiMessageBuilder>();
    // Writing to the whole builder makes its pages resident before the first reading, so its own
    // size is not counted as growth.
    std::memset(static_cast<void*>(builder.get()), 0, sizeof *builder);
    DerivedPaths paths{};
    (void)BuildDerivedPaths("ux0:bench", &paths);
    const long before = ResidentKb("VmHWM:");
    if (ComposeThroughTheFiles(builder.get(), paths) != 0) {
        return -1;
    }
    // The difference is in kB: a rise of 2048 kB gives 2.0.
    return static_cast<double>(ResidentKb("VmHWM:") - before) / 1024.0;
}

// Keeps each run's time and counters while the console table is printed as usual, so that
// PrintSummary can compare runs after all have finished.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The adjusted time is in the unit of the benchmark. The summary prints it as
            // milliseconds, so every benchmark here has to be registered with kMillisecond.
            ms_[run.benchmark_name()] = run.GetAdjustedRealTime();
            for (const auto& counter : run.counters) {
                // Keyed by the counter's name alone, so a later run replaces an earlier one. The
                // two medians are set by BM_WholeSend only.
                counters_[counter.first] = counter.second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintSummary(double growthMb) const {
        // Searches by prefix because the library adds settings such as the minimum time to a name.
        // Gives 0 for a benchmark that did not run.
        auto find = [this](const std::string& prefix) {
            for (const auto& entry : ms_) {
                if (entry.first.rfind(prefix, 0) == 0) {
                    return entry.second;
                }
            }
            return 0.0;
        };
        const double ours = find("BM_ComposeSendFiles");
        const double gmime = find("BM_ComposeFile_GMime/0");
        const double gmimeFresh = find("BM_ComposeFile_GMime/1");
        const double python = find("BM_ComposeFile_PythonEmail");
        // The ratio is GMime's time over ours, so above 1 means that ours is faster: 10 ms against
        // 5 ms prints 2.00x. It is 0 when ours did not run.
        std::printf("\ncompose through the files: %.2f ms, GMime %.2f ms (%.2fx GMime, bar 2x; "
                    "into a fresh file %.2f ms, %.2fx), Python's email %.1f ms; resident growth "
                    "%.2f MB (bar 4 MB)\n",
                    ours, gmime, ours > 0 ? gmime / ours : 0.0, gmimeFresh,
                    ours > 0 ? gmimeFresh / ours : 0.0, python, growthMb);
        auto median = counters_.find("median_ms");
        auto store = counters_.find("store_median_ms");
        if (median != counters_.end() && store != counters_.end()) {
            std::printf("whole send, 67 posted to its final event: median %.1f ms (bar 50 ms); "
                        "until the recipient's store holds it: median %.1f ms\n",
                        median->second, store->second);
        }
    }

  private:
    std::map<std::string, double> ms_;
    std::map<std::string, double> counters_;
};

// Stays 0 until the start event arrives, which is what StartService waits for; g_started then
// tells whether the start succeeded.
int32_t g_startId = 0;
bool g_started = false;

// The handler given to QelWubMailApi_Start. It keeps the answer to the start apart and passes
// every other event to OnEvent.
void OnStart(const MailApiEvent* event) {
    if (event->opcode == MAILAPI_OP_START) {
        std::lock_guard<std::mutex> hold(g_lock);
        g_started = event->result == MAILAPI_OK;
        g_startId = static_cast<int32_t>(event->requestId);
        g_cond.notify_all();
        return;
    }
    OnEvent(event);
}

// Makes the accounts, then starts the service, the library's globals and the library, each needing
// the one before. A failed start resets g_service, by which BM_WholeSend knows to skip.
bool StartService() {
    if (!qeltest::ResidentProcess::MakeAccount(g_root, "mail0", "alice") ||
        !qeltest::ResidentProcess::MakeAccount(g_root, "mail1", "bob")) {
        return false;
    }
    g_service = std::make_unique<qeltest::ResidentProcess>(g_root);
    if (!g_service->Start() || StartMailApiGlobals() != 0) {
        g_service.reset();
        return false;
    }
    // Held across the start call, so a handler on another thread can record the start event only
    // once wait_for has released the lock.
    std::unique_lock<std::mutex> hold(g_lock);
    if (QelWubMailApi_Start(&OnStart, Threadmgr_GetProcessId(), 2) == 0 ||
        !g_cond.wait_for(hold, std::chrono::seconds(15), [] { return g_startId != 0; }) ||
        !g_started) {
        // Released before the service is stopped, so that a handler waiting for g_lock is not held
        // up meanwhile.
        hold.unlock();
        g_service.reset();
        return false;
    }
    hold.unlock();
    return QelWubMailApi_SetStringMode(MAILAPI_STRING_MODE_UTF8) == MAILAPI_OK;
}

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp writes the final name into the string's own buffer, so root holds the real path
    // afterwards.
    std::string root = (std::filesystem::temp_directory_path() / "send_bench.XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) {
        return 1;
    }
    g_root = root;
    setenv("QEL_ROOT", root.c_str(), 1);
    PrepareInputs();
    const double growthMb = ComposeGrowthMb();
    g_mime_init();
    // A failure here does not end the program: the compose benchmarks need no service and still
    // run.
    if (!StartService()) {
        std::fprintf(stderr, "mailresidentd or the library did not start\n");
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary(growthMb);
    benchmark::Shutdown();
    // The library stops while the service is still there to answer, and the tree is removed last
    // because the service keeps its stores in it.
    QelWubMailApi_Stop();
    g_service.reset();
    Oru_RunExitHandlers();
    g_mime_shutdown();
    std::filesystem::remove_all(root);
    return 0;
}
