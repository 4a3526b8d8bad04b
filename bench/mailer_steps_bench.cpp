// The content jobs' steps through mailresidentd on a store of 100,000
// messages (account B), each beside its twin that makes the same mail API
// calls directly in the same run (the floor):
//
//   Mailer/List   GetMessagesInfo of 200 to its 0x4004, then GetMailList
//   Direct/List   11, 19 (each row converted and made an item), 12
//   Mailer/Sync   SyncMessage to its 0x4003
//   Direct/Sync   7, 15 (16), 14, 18, 21, 21, 8
//   Mailer/Open   GetMessage of a listed invitation to its 0x4005
//   Direct/Open   7, 14, 30, 23 (the message built), (51), (68), 8
//   Mailer/Send   a data message with a 1 MB attachment to its 0x4007
//   Direct/Send   56-66 as the job fills the builder, then 67
//   Shutdown/<state>  Terminate, its 0x4002 and Close with a job in that
//                 state: a list in flight, SearchInvite waiting, a busy wait,
//                 a send in flight, the service killed, the store locked
//
// Mailer/List also reports its peak resident memory above the idle dialog
// (the counter peak_above_idle_kb). QEL_BENCH_STORE=DIR keeps (or reuses) the
// accounts under DIR instead of a fresh root.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/hx_identity.h"
#include "mailapi/mail_api.h"
#include "mailer/job_get_message.h"
#include "mailer/listable_query.h"
#include "mailer/mail_api_operations.h"
#include "mailer/mail_list_query.h"
#include "mailer/mailer_job_table.h"
#include "mailer/mailer_proxy.h"
#include "mailer/message_info_conversion.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/appmgr_seam.h"
#include "platform/testing/hx_seam.h"
#include "plugin/module_globals.h"
#include "tests/support/resident_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Used only when the account store is first made. A store reused through QEL_BENCH_STORE keeps the
// size it was made with, so a new value here takes effect only on a fresh root.
constexpr unsigned kStoreMessages = 100000;
// Both the number of rows asked for and the exact number the two list benchmarks insist on, so the
// store must hold at least 200 messages that pass the listable conditions.
constexpr int32_t kPage = 200;
constexpr size_t kAttachment = 1 << 20;
constexpr char kCommunicationId[] = "QELX00001_00";
// The limit for one wait, shared by Events::Next, Direct::Wait, CalledWith and the wait for the
// lock holder. A lost event therefore costs 20 seconds and an error instead of a hang.
constexpr auto kBound = std::chrono::seconds(20);

// Null until the first WorldReady call, which creates it. main deletes it after the last benchmark
// and takes null to mean that no benchmark got as far as the set-up.
qeltest::ResidentProcess* gService = nullptr;
std::string gRoot;
// Written by Mailer/List and read by both Open benchmarks. A filter that leaves out Mailer/List
// leaves it empty, and the Open benchmarks then skip with an error.
std::string gOpenKey;
// Shared by both send benchmarks. DataMessage and the direct builder are given its raw pointer, so
// it must not be resized or freed while a message made from it is in use.
std::vector<uint8_t> gData(kAttachment, 0x3C);

// The events of one proxy, by code.
class Events : public common::ObserverInterface {
  public:
    void OnNotify(const common::Value& event) override {
        const auto& notification = static_cast<const common::Notification&>(event);
        int32_t result = 0;
        // The payload kind decides which downcast is valid, so it has to be checked before the
        // result is read. An event with another kind of payload is recorded with result 0, which
        // Await's callers read as success.
        if (notification.GetPayloadKind() == common::kPayloadJobResult) {
            result = static_cast<const mailer::JobResultNotification&>(event)
                         .GetPayloadPointer()
                         ->GetResult();
        } else if (notification.GetPayloadKind() == common::kPayloadJobResultAndMessageParam) {
            result = static_cast<const mailer::JobResultMessageNotification&>(event)
                         .GetFirstPointer()
                         ->GetResult();
        }
        std::lock_guard<std::mutex> hold(lock_);
        // Events are kept and never erased, so one that arrives before Next is called for it is
        // still found by the scan there.
        seen_.push_back({notification.GetCode(), result});
        changed_.notify_all();
    }
    // Waits for the next event of code after `from` events of it; its result,
    // or 1000 after the bound.
    int32_t Next(uint32_t code, size_t& from) {
        std::unique_lock<std::mutex> hold(lock_);
        // Stays 1000 when the wait times out. Callers compare with 0, so a timeout counts as a
        // failed job.
        int32_t result = 1000;
        (void)changed_.wait_for(hold, kBound, [&] {
            size_t count = 0;
            for (const auto& [seenCode, seenResult] : seen_) {
                // Skips the events of this code that were already consumed. With from = 2, the
                // first two matches bring count to 1 and 2, and the third makes it 3, which is
                // above 2, so its result is taken.
                if (seenCode == code && ++count > from) {
                    result = seenResult;
                    return true;
                }
            }
            return false;
        });
        // Advances after a timeout too. An event that comes in late is then counted as the one
        // already given up on, and the next call waits for the one after it.
        ++from;
        return result;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::pair<uint32_t, int32_t>> seen_;
};

// Does the whole set-up once, while gService is null, and afterwards only starts the service again
// if it is not running. That second path is what brings the service back after a Shutdown
// iteration has killed it.
bool WorldReady() {
    if (gService != nullptr && gService->Running()) {
        return true;
    }
    if (gService == nullptr) {
        gService = new qeltest::ResidentProcess(gRoot);
        // The message database of mail1 stands for the whole root: when it exists, neither account
        // is made again. This is how a kept store saves the cost of making 100,000 messages on
        // later runs.
        if (access((gRoot + "/mail1/messages.db").c_str(), F_OK) != 0) {
            std::fprintf(stderr, "making a store of %u messages...\n", kStoreMessages);
            if (!qeltest::ResidentProcess::MakeAccount(gRoot, "mail0", "alice") ||
                !qeltest::ResidentProcess::MakeAccount(gRoot, "mail1", "bob", kStoreMessages)) {
                return false;
            }
        }
        if (!qeltest::WriteHxDirectory("domain\texample.net\nuser\talice\t1\nuser\tbob\t2\n")) {
            return false;
        }
        // Makes this process act as bob, the owner of mail1. The mount point, the identity and the
        // directory above are all put in place before the module globals start and before any
        // proxy or direct session is opened.
        qeltest::SetMailMountPoint("mail1:");
        qeltest::SetHxSelf("bob");
        if (plugin::StartModuleGlobals() != 0) {
            return false;
        }
    }
    return gService->Start();
}

// The proxy of B (sub-mode 2, the watch off), its mail API started.
struct Dialog {
    // The proxy holds a pointer to this observer. The destructor body shuts down and deletes the
    // proxy before the members are destroyed, so events outlives its only user.
    Events events;
    mailer::TgoMailerProxy* proxy = nullptr;
    // How many events of each code have been consumed, indexed by the code minus 0x4000. It has
    // room for codes 0x4000 to 0x400F.
    size_t seen[16] = {};

    // Returns true only once the initialize event has come with result 0. After a failure the
    // proxy is left set, so the destructor still terminates and closes it.
    bool Open(uint32_t busyDelayMs = 5000) {
        uint8_t parameters[mailer::kDialogParamSize] = {};
        const int32_t subMode = 2;
        // The parameter block is plain bytes with the field at a fixed offset, so the value is
        // copied in with memcpy, which needs no alignment. The rest of the block stays zero.
        std::memcpy(parameters + mailer::kDialogParamSubModeOffset, &subMode, sizeof subMode);
        mailer::MailerSettings settings;
        settings.watch = false;
        settings.busyDelayMs = busyDelayMs;
        proxy = new mailer::TgoMailerProxy(
            parameters, mailer::MakeCommunicationIdRecord(kCommunicationId),
            mailer::DefaultMailApiOperations(), mailer::DefaultMailerJobTable(), settings);
        // The observer is attached before Open and Initialize, so the initialize event cannot be
        // sent before there is someone to record it.
        proxy->AddObserver(&events);
        if (!proxy->Open().IsOk() || !proxy->Initialize(false).IsOk()) {
            return false;
        }
        const int32_t started = Await(mailer::kInitializeFinished);
        if (started != 0) {
            std::fprintf(stderr, "the mail API did not start: %d\n", started);
        }
        return started == 0;
    }
    // Code 0x4004, for example, uses seen[4]. Next takes that counter by reference and advances
    // it, so repeated calls with the same code step through its events one by one. A code outside
    // 0x4000 to 0x400F would index past the array.
    int32_t Await(uint32_t code) { return events.Next(code, seen[code - 0x4000]); }
    // Terminate, its 0x4002 and Close; the milliseconds it took.
    double ShutDown() {
        const auto started = Clock::now();
        (void)proxy->Terminate();
        (void)Await(mailer::kTerminateFinished);
        (void)proxy->Close();
        // Read before the delete, so the time covers Terminate, its event and Close but not the
        // destruction of the proxy.
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        delete proxy;
        // Tells the destructor that the shut-down is done. Without it the proxy would be
        // terminated and deleted a second time.
        proxy = nullptr;
        return ms;
    }
    // Covers the paths on which a benchmark returns early or never calls ShutDown itself; the time
    // it returns is dropped.
    ~Dialog() {
        if (proxy != nullptr) {
            (void)ShutDown();
        }
    }
};

// Subject, body, ids, title name, attachment type and data match what BM_Direct_Send gives the
// builder. A change on one side has to be made on the other, or the two send benchmarks no longer
// do the same work.
core::MessageParam DataMessage() {
    core::MessageParam message;
    message.SetKind(core::kMessageKindData);
    message.SetSender(common::Destination(OruString("bob"), OruString("bob@example.net")));
    common::DestinationList to;
    to.GetVector().PushBack(
        common::Destination(OruString("alice"), OruString("alice@example.net")));
    message.SetDestinations(to);
    message.SetSubject(Oru_Utf8ToWString("A save file"));
    message.SetBody(Oru_Utf8ToWString("Here it is."));
    message.SetTitleId(OruString("QELX00001"));
    message.SetCommunicationId(OruString(kCommunicationId));
    message.SetContentId(OruString("save-1"));
    message.SetTitleName(Oru_Utf8ToWString("A game"));
    message.SetAttachmentMode(core::kAttachmentInMemory);
    message.SetAttachmentType(5);
    message.SetAttachmentData(gData.data());
    message.SetAttachmentSize(static_cast<uint32_t>(gData.size()));
    return message;
}

// Finds the line that starts with field, colon included, and reads the number after it. For
// "VmRSS:" and a line "VmRSS:    5120 kB", strtol skips the blanks and stops at the unit, giving
// 5120. The result is -1 when the file cannot be opened or has no such line.
long StatusKb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    long kb = -1;
    char line[256];
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, std::strlen(field)) == 0) {
            kb = std::strtol(line + std::strlen(field), nullptr, 10);
        }
    }
    if (f != nullptr) {
        std::fclose(f);
    }
    return kb;
}

// Resets the peak resident memory (VmHWM) to the current one.
bool ResetPeak() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    // Only a complete one-byte write counts as a reset. On false, BM_Mailer_List leaves its memory
    // counter out.
    const bool reset = fd >= 0 && ::write(fd, "5", 1) == 1;
    if (fd >= 0) {
        ::close(fd);
    }
    return reset;
}

// ---------------------------------------------------------------------------
// The proxy's steps
// ---------------------------------------------------------------------------

void BM_Mailer_List(benchmark::State& state) {
    Dialog dialog;
    if (!WorldReady() || !dialog.Open()) {
        state.SkipWithError("no service");
        return;
    }
    // The peak above the idle dialog (its mail API started, nothing listed
    // yet) of the first list step.
    const long idle = StatusKb("VmRSS:");
    // The order matters: the idle size is read first, then the peak is reset, then one list step
    // runs, and the peak is read before the timed loop. Later iterations thus cannot raise the
    // reported figure.
    const bool reset = ResetPeak();
    (void)dialog.proxy->GetMessagesInfo(kPage);
    (void)dialog.Await(mailer::kMessagesInfoUpdated);
    {
        mailer::MessageItemList list;
        (void)dialog.proxy->GetMailList(list);
    }
    const long peak = StatusKb("VmHWM:");
    for (auto _ : state) {
        (void)dialog.proxy->GetMessagesInfo(kPage);
        if (dialog.Await(mailer::kMessagesInfoUpdated) != 0) {
            state.SkipWithError("the list failed");
            break;
        }
        mailer::MessageItemList list;
        (void)dialog.proxy->GetMailList(list);
        // A short page would mean less work was timed than in Direct/List, so it ends the
        // benchmark with an error instead of giving a misleading time.
        if (list.Count() != kPage) {
            state.SkipWithError("a short page");
            break;
        }
        // Copies the key of the first row into a std::string, so it remains valid after the list
        // is destroyed at the end of the iteration.
        gOpenKey = list.GetVector()[0].GetKey().Get().GetText();
    }
    // Without a reset, VmHWM would still hold the highest use since the process started, which can
    // include making the store. With idle at 20,000 kB and a peak of 26,500 kB the counter reads
    // 6,500.
    if (reset) {
        state.counters["peak_above_idle_kb"] = static_cast<double>(peak - idle);
    }
}

void BM_Mailer_Sync(benchmark::State& state) {
    Dialog dialog;
    if (!WorldReady() || !dialog.Open()) {
        state.SkipWithError("no service");
        return;
    }
    for (auto _ : state) {
        (void)dialog.proxy->SyncMessage(kPage);
        if (dialog.Await(mailer::kSyncMessageFinished) != 0) {
            state.SkipWithError("the sync failed");
            break;
        }
    }
    // Read after the loop, so it shows the count as the last sync left it and adds nothing to the
    // measured time.
    state.counters["listable"] = dialog.proxy->GetMessageCount();
}

void BM_Mailer_Open(benchmark::State& state) {
    Dialog dialog;
    if (!WorldReady() || !dialog.Open() || gOpenKey.empty()) {
        state.SkipWithError("no service or no listed message");
        return;
    }
    for (auto _ : state) {
        (void)dialog.proxy->GetMessage(OruString(gOpenKey.c_str()));
        if (dialog.Await(mailer::kGetMessageFinished) != 0) {
            state.SkipWithError("the open failed");
            break;
        }
    }
}

void BM_Mailer_Send(benchmark::State& state) {
    Dialog dialog;
    if (!WorldReady() || !dialog.Open()) {
        state.SkipWithError("no service");
        return;
    }
    // Built once outside the loop, so the time covers the job from SendMessage to its event but
    // not the filling of the MessageParam. The direct twin fills its builder inside the loop,
    // because the job does that work itself.
    const core::MessageParam message = DataMessage();
    for (auto _ : state) {
        (void)dialog.proxy->SendMessage(message);
        if (dialog.Await(mailer::kSendMessageFinished) != 0) {
            state.SkipWithError("the send failed");
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// The direct twins: the same calls, one request at a time
// ---------------------------------------------------------------------------

// The mail API started with a callback of this file's own; events reach the
// handler set for the opcode of the request in flight.
class Direct {
  public:
    using Handler = std::function<bool(const mailapi::MailApiEvent&)>;

    // Works in two steps: the start request is answered by an event, and only after that event has
    // brought result 0 is the string mode set to UTF-8. The state is static, so a benchmark has to
    // call Stop before another one starts the API.
    static bool Start() {
        Expect(mailapi::MAILAPI_OP_START, [](const mailapi::MailApiEvent& e) {
            result_ = e.result;
            return true;
        });
        if (mailapi::QelWubMailApi_Start(&Callback, Threadmgr_GetProcessId(), 2) == 0 || !Wait() ||
            result_ != 0) {
            return false;
        }
        return mailapi::QelWubMailApi_SetStringMode(mailapi::MAILAPI_STRING_MODE_UTF8) == 0;
    }
    static void Stop() { mailapi::QelWubMailApi_Stop(); }

    // Posts with post() and hands each event of opcode to handler until it
    // says the request is over; false when nothing was posted or it timed
    // out.
    static bool Run(uint32_t opcode, const std::function<uint32_t()>& post, Handler handler) {
        // The handler is installed before the request is posted. The answer may come before post()
        // returns, and without a matching handler Callback would drop it.
        Expect(opcode, std::move(handler));
        return post() != 0 && Wait();
    }
    // A request answered by one event; its result (data 1 in *data1).
    static int32_t One(uint32_t opcode, const std::function<uint32_t()>& post,
                       int32_t* data1 = nullptr) {
        // Also the result when the post is refused or the wait times out. It is negative, so the
        // callers' test for a result below 0 catches those cases together with errors from the
        // API.
        int32_t result = -1000;
        if (!Run(opcode, post, [&](const mailapi::MailApiEvent& e) {
                result = e.result;
                if (data1 != nullptr) {
                    *data1 = e.data1;
                }
                return true;
            })) {
            return -1000;
        }
        return result;
    }

  private:
    static void Expect(uint32_t opcode, Handler handler) {
        std::lock_guard<std::mutex> hold(lock_);
        opcode_ = opcode;
        handler_ = std::move(handler);
        done_ = false;
    }
    static bool Wait() {
        std::unique_lock<std::mutex> hold(lock_);
        // done_ is tested under the lock, so an answer that came before the wait began ends it at
        // once.
        return changed_.wait_for(hold, kBound, [] { return done_; });
    }
    static void Callback(const mailapi::MailApiEvent* event) {
        // The handler runs with lock_ held. It must not call Run, One or anything else here that
        // takes the lock, since std::mutex is not recursive and the thread would block on itself.
        std::lock_guard<std::mutex> hold(lock_);
        // Drops events of other opcodes, and events of the same opcode that arrive after the
        // handler has said the request is over, so a finished handler is not run again.
        if (event->opcode != opcode_ || done_ || !handler_) {
            return;
        }
        // A handler that returns false keeps the request open for further events. The list uses
        // this to gather one row per event, and the send uses it to pass over results that are not
        // final.
        if (handler_(*event)) {
            done_ = true;
            changed_.notify_all();
        }
    }

    static inline std::mutex lock_;
    static inline std::condition_variable changed_;
    static inline uint32_t opcode_ = 0;
    static inline Handler handler_;
    static inline bool done_ = false;
    // Holds only the result of the start request. It is written in the callback under lock_ and
    // read after Wait has taken the same lock.
    static inline int32_t result_ = 0;
};

// On false the error has already been reported and the caller just returns. On true the mail API
// is running, and the caller must end with Direct::Stop.
bool DirectReady(benchmark::State& state) {
    if (!WorldReady() || !Direct::Start()) {
        state.SkipWithError("no service");
        return false;
    }
    return true;
}

void BM_Direct_List(benchmark::State& state) {
    if (!DirectReady(state)) {
        return;
    }
    // Built once, since the same conditions and sort keys serve every iteration. It asks for the
    // listable messages only.
    mailer::MailListQuery query = mailer::BuildProxyListQuery(2, kCommunicationId);
    (void)mailer::AppendListableConditions(query);
    for (auto _ : state) {
        int32_t session = 0;
        if (Direct::One(
                11, [] { return mailapi::QelWubMailApi_StartSessionForSearch(-1, nullptr); },
                &session) < 0) {
            state.SkipWithError("no search session");
            break;
        }
        mailer::MessageItemList items;
        (void)Direct::Run(
            19,
            [&] {
                return mailapi::QelWubMailApi_GetMessagesInfo(
                    session, kPage, 0, query.sortKeys, static_cast<int32_t>(query.sortKeyCount),
                    query.conditions, static_cast<int32_t>(query.conditionCount));
            },
            [&](const mailapi::MailApiEvent& e) {
                // An event with data0 equal to 0 carries no row and marks the end of the list. In
                // the other events data0 is non-zero and becomes the first argument of the
                // MessageItem.
                if (e.data0 == 0) {
                    return true;
                }
                core::MessageRecord record;
                mailer::ConvertMessageInfo(
                    *reinterpret_cast<const mailapi::MailMessageInfo*>(e.payload), record);
                items.GetVector().PushBack(core::MessageItem(e.data0, record.GetKey(), record));
                return false;
            });
        (void)Direct::One(12, [&] { return mailapi::QelWubMailApi_StopSessionForSearch(session); });
        // The outcome of Run is not looked at, because a refused or timed-out request shows up
        // here as fewer than 200 rows. The search session has already been stopped by then, so a
        // failure does not leave it open.
        if (items.Count() != kPage) {
            state.SkipWithError("a short page");
            break;
        }
    }
    Direct::Stop();
}

void BM_Direct_Sync(benchmark::State& state) {
    if (!DirectReady(state)) {
        return;
    }
    mailer::MailListQuery query = mailer::BuildProxyListQuery(2, kCommunicationId);
    for (auto _ : state) {
        int32_t session = 0;
        if (Direct::One(
                7, [] { return mailapi::QelWubMailApi_StartSession(-1, nullptr); }, &session) < 0) {
            state.SkipWithError("no session");
            break;
        }
        // Any answer but 1 leads to the extra session check, opcode 16, before the folder is
        // selected. This is why 16 stands in brackets in the list of calls at the top.
        if (mailapi::QelWubMailApi_TestFolder(session, "INBOX") != 1) {
            (void)Direct::One(16, [&] { return mailapi::QelWubMailApi_CheckSession(session); });
        }
        (void)Direct::One(14,
                          [&] { return mailapi::QelWubMailApi_SelectFolder(session, "INBOX"); });
        (void)Direct::Run(
            18, [&] { return mailapi::QelWubMailApi_GetNewMessagesByUid(session, 0); },
            [](const mailapi::MailApiEvent& e) { return e.data0 == 0; });
        // A new copy for each iteration, because conditions are appended to it below. Appending to
        // query itself would add them again on every pass and change what is counted.
        mailer::MailListQuery counted = query;
        (void)mailer::AppendListableConditions(counted);
        const int32_t all = mailapi::QelWubMailApi_GetMessagesInfoCount(
            session, counted.conditions, static_cast<int32_t>(counted.conditionCount));
        (void)mailer::AppendCondition(counted, mailer::kJoinAnd, mailer::kFieldSeen,
                                      mailer::kOperatorEqual, "0");
        // Uses the conditions of the first count plus "seen equals 0", so it counts the unseen
        // part of the same set. The first count has to be made before that condition is appended.
        const int32_t unseen = mailapi::QelWubMailApi_GetMessagesInfoCount(
            session, counted.conditions, static_cast<int32_t>(counted.conditionCount));
        (void)Direct::One(8, [&] { return mailapi::QelWubMailApi_StopSession(session); });
        if (all < 0 || unseen < 0) {
            state.SkipWithError("a count failed");
            break;
        }
    }
    Direct::Stop();
}

void BM_Direct_Open(benchmark::State& state) {
    // With no key the test stops before DirectReady, so the API is not started and needs no Stop.
    // The inner check keeps the message that DirectReady reports itself from being replaced by the
    // wrong one.
    if (gOpenKey.empty() || !DirectReady(state)) {
        if (gOpenKey.empty()) {
            state.SkipWithError("no listed message");
        }
        return;
    }
    mailapi::MailMessageInfo info;
    for (auto _ : state) {
        int32_t session = 0;
        // Set from data1 of the opcode 30 event and used below as the message handle for saving
        // the icon part.
        int32_t message = 0;
        if (Direct::One(
                7, [] { return mailapi::QelWubMailApi_StartSession(-1, nullptr); }, &session) < 0) {
            state.SkipWithError("no session");
            break;
        }
        (void)Direct::One(14,
                          [&] { return mailapi::QelWubMailApi_SelectFolder(session, "INBOX"); });
        (void)Direct::One(
            30, [&] { return mailapi::QelWubMailApi_GetMessage(session, gOpenKey.c_str(), 0); },
            &message);
        // info is reused across iterations, so it is cleared to keep values of the previous call
        // from being taken for values of this one.
        std::memset(&info, 0, sizeof info);
        if (mailapi::QelWubMailApi_GetMessageInfo(session, gOpenKey.c_str(), &info) != 0) {
            state.SkipWithError("no message information");
            break;
        }
        core::MessageRecord record;
        mailer::ConvertMessageInfo(info, record);
        core::MessageParam built = mailer::MessageParamFromRecord(record);
        // indexIcon counts from 1 and 0 means there is no icon, while the call wants a part index
        // from 0. An indexIcon of 3 saves part 2, and 0 skips the call.
        if (info.indexIcon >= 1) {
            (void)mailapi::QelWubMailApi_SavePartToFile(
                message, static_cast<int32_t>(info.indexIcon - 1), mailapi::MailApiIndexIconPath());
        }
        // The flag request is sent only for an unseen message. Once it has been set, later
        // iterations that open the same message leave this step out.
        if ((info.flags & mailapi::MAILAPI_FLAG_SEEN) == 0) {
            (void)Direct::One(68, [&] {
                return mailapi::QelWubMailApi_MailSetFlag(session, gOpenKey.c_str(),
                                                          mailapi::MAILAPI_FLAG_SEEN, 1);
            });
        }
        // Uses the built message, so the compiler cannot discard the conversion that the benchmark
        // is meant to time.
        benchmark::DoNotOptimize(built.GetKind());
        (void)Direct::One(8, [&] { return mailapi::QelWubMailApi_StopSession(session); });
    }
    Direct::Stop();
}

void BM_Direct_Send(benchmark::State& state) {
    if (!DirectReady(state)) {
        return;
    }
    for (auto _ : state) {
        mailapi::MailApiBuilderHandle builder = 0;
        OruString own;
        common::Result owned;
        core::GetOwnAddress(owned, own);
        // Each step runs only if the ones before it succeeded. After the first failure the
        // remaining calls are skipped, nothing is sent, and result keeps its -1000, which is
        // reported as a failed send.
        bool built = mailapi::QelWubMailApi_CreateMessage(&builder, nullptr) == 0;
        built = built && mailapi::QelWubMailApi_SetFrom(builder, own.GetText(), "bob") == 0;
        built = built && mailapi::QelWubMailApi_AddRecipient(builder, 2, own.GetText(), "bob") == 0;
        built = built &&
                mailapi::QelWubMailApi_AddRecipient(builder, 0, "alice@example.net", "alice") == 0;
        built = built && mailapi::QelWubMailApi_SetSubject(builder, "A save file") == 0;
        const char* headers[][2] = {{"X-GrpMsg-MessageKind", "7"},
                                    {"X-GrpMsg-TitleID", "QELX00001"},
                                    {"X-GrpMsg-HXCommunicationID", kCommunicationId},
                                    {"X-GrpMsg-ContentID", "save-1"},
                                    {"X-GrpMsg-TitleName", "A game"}};
        for (const auto& header : headers) {
            built = built && mailapi::QelWubMailApi_AddHeader(builder, header[0], header[1]) == 0;
        }
        built = built && mailapi::QelWubMailApi_AddBody(builder, "Here it is.") == 0;
        built = built && mailapi::QelWubMailApi_AddAttachmentData(
                             builder, 5, gData.data(), static_cast<uint32_t>(gData.size()),
                             "Attachment.dat") == 0;
        int32_t result = -1000;
        if (built) {
            (void)Direct::Run(
                67,
                [&] {
                    return mailapi::QelWubMailApi_SendMessage(builder, -1, nullptr, nullptr,
                                                              nullptr, 0);
                },
                [&](const mailapi::MailApiEvent& e) {
                    // Results 3 and 4 do not end the request, so the handler goes on waiting. The
                    // next other result is the final one, with 0 for success.
                    if (e.result == 3 || e.result == 4) {
                        return false;
                    }
                    result = e.result;
                    return true;
                });
        }
        if (result != 0) {
            state.SkipWithError("the send failed");
            break;
        }
    }
    Direct::Stop();
}

// ---------------------------------------------------------------------------
// Shut-down with a job in each waiting state
// ---------------------------------------------------------------------------

enum class Waiting { kList, kSearchInvite, kBusyWait, kSend, kServiceKilled, kStoreLocked };

// Waits until the service was called with the method (0xNN as `ctl calls`
// prints it) since the last clear.
bool CalledWith(const std::string& method) {
    // Polls every 5 ms, because the call log can only be read by asking the service. False after
    // the bound means that the job never reached the call in question.
    const auto until = Clock::now() + kBound;
    while (Clock::now() < until) {
        std::string out;
        (void)gService->Ctl({"calls"}, &out);
        // The blanks on both sides make it match a whole word. Without them "0x20" would also be
        // found in "0x200", and "0x1" in "0x100".
        if (out.find(" " + method + " ") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Holds an exclusive lock on B's store until killed.
pid_t HoldStoreLock() {
    // isolation_level=None stops the Python module from managing transactions, so the explicit
    // "begin exclusive" takes and keeps the lock. The ready file is made only after that statement
    // has succeeded. The sleep ends the lock after 60 seconds if nobody kills the process.
    const std::string script =
        "import sqlite3, sys, time\n"
        "db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=5)\n"
        "db.execute('begin exclusive')\n"
        "open(sys.argv[2], 'w').close()\n"
        "time.sleep(60)\n";
    // A ready file left by an earlier iteration would end the wait below before the new process
    // holds the lock, so it is removed before the fork.
    const std::string ready = gRoot + "/locked.ready";
    (void)std::remove(ready.c_str());
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string store = gRoot + "/mail1/messages.db";
        ::execlp("python3", "python3", "-c", script.c_str(), store.c_str(), ready.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto until = Clock::now() + kBound;
    while (access(ready.c_str(), F_OK) != 0 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The caller owns the child: it has to kill it to release the lock and then wait for it, or it
    // stays behind as a zombie.
    return pid;
}

void BM_Shutdown(benchmark::State& state, Waiting waiting) {
    if (!WorldReady()) {
        state.SkipWithError("no service");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Checked again in each iteration, with the timer paused, because the killed-service case
        // leaves the service down at the end of the one before.
        if (!WorldReady()) {
            state.SkipWithError("the service did not start again");
            break;
        }
        (void)gService->Ctl({"reset"});
        (void)gService->Ctl({"calls", "--clear"});
        // A new dialog for each iteration, since ShutDown deletes the proxy. Starting it is set-up
        // and is not timed.
        Dialog dialog;
        if (!dialog.Open()) {
            state.SkipWithError("no dialog");
            break;
        }
        pid_t holder = -1;
        const core::MessageParam message = DataMessage();
        bool entered = true;
        switch (waiting) {
            case Waiting::kList:
                // Only the posting is checked here. Shut-down begins right after it, with the list
                // job at whatever point it has reached.
                entered = dialog.proxy->GetMessagesInfo(kPage).IsOk();
                break;
            case Waiting::kSearchInvite:
                (void)gService->Ctl({"drop-bit", "0x100"});
                // In this and the next three cases the service is told how to behave before the
                // job starts, and CalledWith then confirms that the job got to the intended call.
                // Shutting down earlier would measure another state.
                entered = dialog.proxy->StartGetNewInvite().IsOk() && CalledWith("0x2021");
                break;
            case Waiting::kBusyWait:
                (void)gService->Ctl({"busy", "100", "0x01"});
                entered = dialog.proxy->SyncMessage(kPage).IsOk() && CalledWith("0x1");
                break;
            case Waiting::kSend:
                (void)gService->Ctl({"delay", "0x200", "5000"});
                entered = dialog.proxy->SendMessage(message).IsOk() && CalledWith("0x200");
                break;
            case Waiting::kServiceKilled:
                (void)gService->Ctl({"delay", "0x8a", "5000"});
                // The delay holds the call for 5 seconds, which leaves time to see it in the log
                // and kill the service while the job is still waiting for the answer.
                entered = dialog.proxy->SyncMessage(kPage).IsOk() && CalledWith("0x8a");
                gService->Kill();
                break;
            case Waiting::kStoreLocked:
                // The lock must be held before the list is asked for, or the job could read the
                // store and finish first.
                holder = HoldStoreLock();
                entered = holder > 0 && dialog.proxy->GetMessagesInfo(kPage).IsOk();
                // No service call shows that the job is blocked on the store, so it is given a
                // short fixed time to run into the lock.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                break;
        }
        state.ResumeTiming();
        const double ms = dialog.ShutDown();
        state.PauseTiming();
        // Keeps the longest shut-down, which the benchmark's average would hide: times of 12, 40
        // and 15 ms give 40.
        worst = ms > worst ? ms : worst;
        if (holder > 0) {
            ::kill(holder, SIGKILL);
            (void)::waitpid(holder, nullptr, 0);
        }
        // Tested after the shut-down and after the lock holder is gone, so leaving the loop here
        // does not leave the store locked.
        if (!entered) {
            state.SkipWithError("the job did not reach its state");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    if (gService != nullptr) {
        (void)gService->Ctl({"reset"});
    }
}

// Benchmarks run in the order they are registered, so Mailer/List has to stay ahead of both Open
// entries, which need the key it stores. Real time is used because the calling thread mostly
// sleeps while it waits for events, and its CPU time would leave that out.
BENCHMARK(BM_Mailer_List)->Name("Mailer/List")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Direct_List)->Name("Direct/List")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mailer_Sync)->Name("Mailer/Sync")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Direct_Sync)->Name("Direct/Sync")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mailer_Open)->Name("Mailer/Open")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Direct_Open)->Name("Direct/Open")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mailer_Send)->Name("Mailer/Send")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Direct_Send)->Name("Direct/Send")->Unit(benchmark::kMillisecond)->UseRealTime();
// The count is fixed because only the shut-down is timed. Left to itself, the library would repeat
// the untimed set-up many times over to collect enough measured time.
BENCHMARK_CAPTURE(BM_Shutdown, List, Waiting::kList)
    ->Name("Shutdown/ListInFlight")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_Shutdown, SearchInvite, Waiting::kSearchInvite)
    ->Name("Shutdown/SearchInviteWaiting")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_Shutdown, Busy, Waiting::kBusyWait)
    ->Name("Shutdown/BusyWait")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_Shutdown, Send, Waiting::kSend)
    ->Name("Shutdown/SendInFlight")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
// Half as many iterations as the other states, each of them needing the service started again.
BENCHMARK_CAPTURE(BM_Shutdown, Killed, Waiting::kServiceKilled)
    ->Name("Shutdown/ServiceKilled")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_Shutdown, Locked, Waiting::kStoreLocked)
    ->Name("Shutdown/StoreLocked")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// Called by nftw for each entry. A failed remove returns -1, and any non-zero value makes nftw
// stop the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return std::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    const char* kept = std::getenv("QEL_BENCH_STORE");
    // A writable array and not a pointer to a literal, because mkdtemp puts the chosen name in
    // place of the X characters.
    char fresh[] = "/tmp/qelsteps.XXXXXX";
    // An empty value is treated like an unset one. The test before the clean-up below must stay
    // the exact opposite of this one, or a kept store would be deleted.
    if (kept != nullptr && *kept != '\0') {
        gRoot = kept;
    } else if (mkdtemp(fresh) != nullptr) {
        gRoot = fresh;
    } else {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("QEL_ROOT", gRoot.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Still null when no benchmark called WorldReady, for instance when a filter matched none. The
    // service is stopped before its root directory is removed.
    if (gService != nullptr) {
        (void)gService->Stop();
        delete gService;
        plugin::StopModuleGlobals();
    }
    if (kept == nullptr || *kept == '\0') {
        // FTW_DEPTH visits the contents before their directory, which remove could not delete
        // while it is not empty. FTW_PHYS does not follow symbolic links, so a link's target
        // outside the root is left alone.
        nftw(gRoot.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    return 0;
}
