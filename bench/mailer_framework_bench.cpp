// The mailer framework's costs, each beside the floor it is held to.
//
//   Page/Proxy       a 200-row list page over the fake mail API: each row
//                    converted in the callback, queued to the job, made an
//                    item, the page merged into the proxy's list, 0x4004 seen
//   Page/Floor       the same 200 conversions and appends done in the
//                    fake's callback itself
//   Lifecycle/Proxy  Initialize to 0x4001, then Terminate and Close, through
//                    mailresidentd
//   Lifecycle/Direct QelWubMailApi_Start to its event, then QelWubMailApi_Stop
//   Shutdown/<state> Terminate, its 0x4002 and Close with a job waiting in
//                    that state (fake mail API; the watch on a real flag)
//   CancelStall      how long CancelJob blocks while 200 rows stream in (the
//                    worst of all runs is the counter "worst_us")
#include <benchmark/benchmark.h>

#include <ftw.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_mail_api.h"
#include "mailer/mail_api_operations.h"
#include "mailer/mailer_globals.h"
#include "mailer/mailer_events.h"
#include "mailer/mailer_job_table.h"
#include "mailer/mailer_proxy.h"
#include "mailer/message_info_conversion.h"
#include "mailer/new_mail_watch_thread.h"
#include "mailer_fixture.h"
#include "platform/kernel/kernel.h"
#include "plugin/module_globals.h"
#include "test_jobs.h"
#include "tests/support/resident_process.h"

namespace {

using mailer_test::FakeAnswer;
using mailer_test::FakeMailApi;
using mailer_test::FakeRow;
using Clock = std::chrono::steady_clock;

// The fake's answer, the requested page size and the final count check all use this one number, so
// a change here keeps them in step.
constexpr int32_t kPageRows = 200;

// One row as the mail API hands it out.
std::vector<uint8_t> RowBytes(int32_t id) {
    mailapi::MailMessageInfo info;
    // Zeroing first gives every field not set below, and any padding, a fixed value, since the
    // whole struct is later copied out as raw bytes.
    std::memset(&info, 0, sizeof info);
    std::snprintf(info.uniqueIdBuffer, sizeof info.uniqueIdBuffer, "%d", id);
    std::snprintf(info.dateTextBuffer, sizeof info.dateTextBuffer, "2026-11-30T12:00:00Z");
    // Senders repeat in a cycle of seven: id 8 gives 8 % 7 = 1, so it shares "sender1" with id 1.
    std::snprintf(info.senderBuffer, sizeof info.senderBuffer, "sender%d", id % 7);
    std::snprintf(info.previewBuffer, sizeof info.previewBuffer,
                  "A message body of some length, number %d, to show in the list.", id);
    std::snprintf(info.communicationIdBuffer, sizeof info.communicationIdBuffer, "QELX00001_00");
    std::snprintf(info.titleIdBuffer, sizeof info.titleIdBuffer, "QTVR40210");
    std::snprintf(info.titleNameBuffer, sizeof info.titleNameBuffer, "A game");
    // The count must match the entries filled below, to[0] and to[1].
    info.toCount = 2;
    std::snprintf(info.to[0].buffer, sizeof info.to[0].buffer, "alice");
    std::snprintf(info.to[1].buffer, sizeof info.to[1].buffer, "bob");
    info.kindCode = 4;
    // Even ids carry 0x02 and odd ids carry nothing, so a page of 200 rows has 100 of each.
    info.flags = id % 2 == 0 ? 0x02 : 0;
    std::vector<uint8_t> bytes(sizeof info);
    // The row travels as untyped bytes; FloorCallback casts the payload back to MailMessageInfo,
    // so the layout here must stay exactly that struct.
    std::memcpy(bytes.data(), &info, sizeof info);
    return bytes;
}

FakeAnswer PageAnswer() {
    FakeAnswer answer;
    // Ids run from 1 to 200 without a repeat, and each is used both as the row's number and inside
    // its bytes.
    for (int32_t id = 1; id <= kPageRows; ++id) {
        answer.rows.push_back(FakeRow{id, RowBytes(id)});
    }
    return answer;
}

// A proxy over the fake with the recorder as its observer.
struct FakeProxy {
    // The proxy holds a pointer to this recorder. The destructor body deletes the proxy before
    // members are destroyed, so the recorder outlives its user.
    mailer_test::EventRecorder recorder;
    mailer::TgoMailerProxy* proxy = nullptr;

    FakeProxy(const mailer::MailerJobTable& table, const mailer::MailerSettings& settings) {
        const mailer_test::DialogParamBytes parameters(2);
        proxy = new mailer::TgoMailerProxy(parameters.bytes,
                                           mailer::MakeCommunicationIdRecord("QELX00001_00"),
                                           FakeMailApi::Operations(), table, settings);
        proxy->AddObserver(&recorder);
        (void)proxy->Open();
    }
    // Close also runs here when the benchmark has already closed the proxy, as BM_Shutdown does;
    // its result is dropped.
    ~FakeProxy() {
        (void)proxy->Close();
        delete proxy;
    }
};

// Brings the fake to a known state at the start of a benchmark. The library may call a benchmark
// function several times while it settles the iteration count, so this has to bear repeating.
// Answers must be set after it, because it resets the fake.
void SetUpFake() {
    (void)mailer::StartMailerGlobals();
    FakeMailApi::Instance().SetDefaultCallback(&mailer::TgoMailerProxy::OnMailApiReply);
    FakeMailApi::Instance().Reset();
    mailer_test::ResetScript();
}

// Turns the new mail watch off, so that its thread plays no part in the page, lifecycle and cancel
// timings. BM_Shutdown takes the default settings instead, because it needs the watch.
mailer::MailerSettings QuietSettings() {
    mailer::MailerSettings settings;
    settings.watch = false;
    return settings;
}

// ---------------------------------------------------------------------------
// A 200-row page
// ---------------------------------------------------------------------------

void BM_Page_Proxy(benchmark::State& state) {
    SetUpFake();
    const mailer::MailerJobTable table = mailer_test::RowListJobTable();
    // Set as the default rather than scripted, because every iteration asks for the same page
    // again.
    FakeMailApi::Instance().SetDefault(mailer::kOpcodeGetMessagesInfo, PageAnswer());
    FakeProxy fake(table, QuietSettings());
    size_t pages = 0;
    for (auto _ : state) {
        (void)fake.proxy->GetMessagesInfo(kPageRows);
        // The recorder is not cleared between iterations, so the wait is for a running total: the
        // first pass waits for one 0x4004, the third for three.
        if (!fake.recorder.WaitFor(mailer::kMessagesInfoUpdated, ++pages)) {
            state.SkipWithError("no 0x4004");
            break;
        }
    }
    mailer::MessageItemList list;
    (void)fake.proxy->GetMailList(list);
    // Every iteration delivers the same 200 ids, and merging must replace rows rather than add
    // them. After 50 pages the list should still hold 200 items, not 10000.
    if (list.Count() != kPageRows) {
        state.SkipWithError("the page was not merged whole");
    }
    FakeMailApi::Instance().Reset();
}
// Real time is reported because much of the work happens on other threads, which the CPU time of
// the benchmark thread would leave out.
BENCHMARK(BM_Page_Proxy)->Name("Page/Proxy")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: the fake's callback converts and appends each row itself.
std::mutex gFloorLock;
std::condition_variable gFloorDone;
// Guarded by gFloorLock; cleared before each request and set by the callback when the page ends.
bool gFloorFinished = false;
// Points at the current iteration's local list. It is set before the request is posted, and the
// list stays in scope until the end of the page has been seen.
mailer::MessageItems* gFloorItems = nullptr;

void FloorCallback(const mailapi::MailApiEvent* event) {
    // An event without a payload marks the end of the page; it carries no row to convert and only
    // wakes the waiting benchmark.
    if (event->payloadLength == 0) {
        std::lock_guard<std::mutex> hold(gFloorLock);
        gFloorFinished = true;
        gFloorDone.notify_all();
        return;
    }
    core::MessageRecord record;
    mailer::ConvertMessageInfo(*reinterpret_cast<const mailapi::MailMessageInfo*>(event->payload),
                               record);
    // The append takes no lock: the benchmark thread leaves the list alone until gFloorFinished is
    // set, which happens after the last row.
    gFloorItems->PushBack(core::MessageItem(event->data0, record.GetKey(), record));
}

void BM_Page_Floor(benchmark::State& state) {
    SetUpFake();
    // Takes the proxy's callback out of the path, so rows go straight to FloorCallback. The
    // callback is set before Reset, in the same order as in SetUpFake.
    FakeMailApi::Instance().SetDefaultCallback(&FloorCallback);
    FakeMailApi::Instance().Reset();
    FakeMailApi::Instance().SetDefault(mailer::kOpcodeGetMessagesInfo, PageAnswer());
    for (auto _ : state) {
        mailer::MessageItems items;
        // Room for the whole page is made up front, so the floor does not pay for the list
        // growing.
        items.Reserve(kPageRows);
        gFloorItems = &items;
        {
            // The flag must be cleared before the post. Cleared afterwards, it could wipe out the
            // finish of a quick reply, and the wait below would never end.
            std::lock_guard<std::mutex> hold(gFloorLock);
            gFloorFinished = false;
        }
        (void)FakeMailApi::Instance().Post("GetMessagesInfo", mailer::kOpcodeGetMessagesInfo, 7);
        std::unique_lock<std::mutex> hold(gFloorLock);
        // The predicate covers a page that finished before the wait began. There is no time limit,
        // so the loop depends on the empty event arriving.
        gFloorDone.wait(hold, [] { return gFloorFinished; });
        benchmark::DoNotOptimize(items.Count());
    }
    FakeMailApi::Instance().Reset();
    // Puts the proxy's callback back, so that the floor's callback does not stay installed in the
    // shared fake.
    FakeMailApi::Instance().SetDefaultCallback(&mailer::TgoMailerProxy::OnMailApiReply);
}
BENCHMARK(BM_Page_Floor)->Name("Page/Floor")->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------------------
// Initialize and Terminate through mailresidentd
// ---------------------------------------------------------------------------

qeltest::ResidentProcess* gService = nullptr;

// Starts the resident process on first use and keeps it for later benchmarks, so its start-up is
// not part of any timing. A process that is no longer running is replaced by a new one; main stops
// the last.
bool EnsureService() {
    if (gService != nullptr && gService->Running()) {
        return true;
    }
    delete gService;
    gService = new qeltest::ResidentProcess();
    // The account is made only when its database is missing, and before Start, so a replacement
    // process in the same root finds the existing store.
    if (access((gService->root() + "/mail0/messages.db").c_str(), F_OK) != 0 &&
        !qeltest::ResidentProcess::MakeAccount(gService->root(), "mail0", "alice")) {
        return false;
    }
    return gService->Start();
}

void BM_Lifecycle_Proxy(benchmark::State& state) {
    if (!EnsureService() || plugin::StartModuleGlobals() != 0) {
        state.SkipWithError("no mailresidentd");
        return;
    }
    for (auto _ : state) {
        // Building and opening the proxy is kept out of the timing; the clock covers Initialize,
        // Terminate, Close and the two event waits.
        state.PauseTiming();
        // A new recorder for each pass means the waits below can ask for a count of 1 every time.
        mailer_test::EventRecorder recorder;
        const mailer_test::DialogParamBytes parameters(2);
        auto* proxy = new mailer::TgoMailerProxy(
            parameters.bytes, mailer::MakeCommunicationIdRecord("QELX00001_00"),
            mailer::DefaultMailApiOperations(), mailer::DefaultMailerJobTable(), QuietSettings());
        proxy->AddObserver(&recorder);
        (void)proxy->Open();
        state.ResumeTiming();
        (void)proxy->Initialize(false);
        const bool initialized =
            recorder.WaitFor(mailer::kInitializeFinished, 1, std::chrono::seconds(20));
        (void)proxy->Terminate();
        const bool terminated =
            recorder.WaitFor(mailer::kTerminateFinished, 1, std::chrono::seconds(20));
        (void)proxy->Close();
        state.PauseTiming();
        // The result is read only once the event is known to have arrived, because the earlier
        // conditions cut the test short. The check sits after PauseTiming, so it costs nothing in
        // the figure.
        if (!initialized || !terminated || recorder.Last(mailer::kInitializeFinished).result != 0) {
            state.SkipWithError("the lifecycle failed");
        }
        delete proxy;
        state.ResumeTiming();
    }
    plugin::StopModuleGlobals();
}
BENCHMARK(BM_Lifecycle_Proxy)
    ->Name("Lifecycle/Proxy")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

std::mutex gStartLock;
std::condition_variable gStarted;
// Guarded by gStartLock. The value 1 means no answer yet, 0 a successful start, and anything else
// a failed one.
int32_t gStartResult = 1;

void StartCallback(const mailapi::MailApiEvent* event) {
    // Events for other operations pass through the same callback and must not end the wait for the
    // start.
    if (event->opcode == mailapi::MAILAPI_OP_START) {
        std::lock_guard<std::mutex> hold(gStartLock);
        gStartResult = event->result;
        gStarted.notify_all();
    }
}

void BM_Lifecycle_Direct(benchmark::State& state) {
    if (!EnsureService() || plugin::StartModuleGlobals() != 0) {
        state.SkipWithError("no mailresidentd");
        return;
    }
    for (auto _ : state) {
        {
            // Back to 1 before the call, or the previous pass's 0 would satisfy the wait at once.
            std::lock_guard<std::mutex> hold(gStartLock);
            gStartResult = 1;
        }
        (void)mailapi::QelWubMailApi_Start(&StartCallback, Threadmgr_GetProcessId(), 2);
        {
            std::unique_lock<std::mutex> hold(gStartLock);
            // On a timeout the result is still 1, so the check for 0 below reports a failure
            // without a separate flag. The lock is released at the end of this block, before Stop,
            // so a late callback can still take it.
            gStarted.wait_for(hold, std::chrono::seconds(20), [] { return gStartResult != 1; });
        }
        mailapi::QelWubMailApi_Stop();
        if (gStartResult != 0) {
            state.SkipWithError("the start failed");
        }
    }
    plugin::StopModuleGlobals();
}
BENCHMARK(BM_Lifecycle_Direct)
    ->Name("Lifecycle/Direct")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// ---------------------------------------------------------------------------
// Shut-down with a job waiting
// ---------------------------------------------------------------------------

enum class Waiting { kNoReply, kBusyWait, kDeadline, kSynchronousCall, kWatch };

// Puts a job of the proxy into the waiting state; false when it did not get
// there.
bool Enter(Waiting waiting, mailer::TgoMailerProxy& proxy) {
    // The call counts awaited below, 1 or 2, are totals, so they rely on BM_Shutdown resetting the
    // fake just before each Enter.
    FakeMailApi& fake = FakeMailApi::Instance();
    FakeAnswer silent;
    silent.silent = true;
    FakeAnswer accepted;
    accepted.result = 1;
    switch (waiting) {
        case Waiting::kNoReply:
            fake.Script(mailer::kOpcodeSelectFolder, silent);
            return proxy.SyncMessage(50).IsOk() && fake.WaitForCalls("SelectFolder", 1);
        // Waiting for the second StartSession call proves that the job has met the busy answer -13
        // and tried again, rather than merely having sent its first call.
        case Waiting::kBusyWait: {
            FakeAnswer busy;
            busy.result = -13;
            fake.Script(mailer::kOpcodeStartSession, busy);
            return proxy.SyncMessage(50).IsOk() && fake.WaitForCalls("StartSession", 2);
        }
        case Waiting::kDeadline:
            mailer_test::Script().waitForCompletion = true;
            // Ten seconds is far longer than a prompt shutdown but under the 30 second limit in
            // BM_Shutdown. A Terminate that sat out the deadline would show as about 10000 in
            // worst_ms instead of as an error.
            mailer_test::Script().inviteDeadlineMs = 10000;
            return proxy.StartGetNewInvite().IsOk() && mailer_test::WaitForJobLog("start 9");
        case Waiting::kSynchronousCall:
            // Overrides the accepting TestFolder answer that BM_Shutdown installed; the next
            // iteration resets the fake and installs it again.
            fake.SetDefault(mailer::kOpcodeTestFolder, silent);
            return proxy.SyncMessage(50).IsOk() && fake.WaitForCalls("TestFolder", 1);
        case Waiting::kWatch:
            // The watch waits on the flag; no job runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return true;
    }
    return false;
}

void BM_Shutdown(benchmark::State& state, Waiting waiting) {
    SetUpFake();
    // The flag exists before any proxy is built, so the watch has something real to wait on, and
    // it is deleted only after the last proxy is gone.
    const int32_t flag = Threadmgr_CreateEventFlag(mailer::TgoNewMailWatchThread::kFlagName, 0, 0);
    mailer::MailerSettings settings;  // the real busy delay and watch
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FakeMailApi::Instance().Reset();
        mailer_test::ResetScript();
        FakeAnswer accepted;
        accepted.result = 1;
        FakeMailApi::Instance().SetDefault(mailer::kOpcodeTestFolder, accepted);
        // Held on the heap so that its destruction can be placed in the paused part of the loop.
        auto* fake = new FakeProxy(mailer_test::ProbeJobTable(), settings);
        if (!Enter(waiting, *fake->proxy)) {
            state.SkipWithError("the job did not reach its state");
            delete fake;
            break;
        }
        state.ResumeTiming();
        // The library reports an average over the iterations; this separate clock times each
        // shutdown so that the slowest one can be kept.
        const auto start = Clock::now();
        (void)fake->proxy->Terminate();
        // On a timeout the loop still closes and deletes the proxy, and the missing event is
        // reported only once the timer is paused.
        const bool answered =
            fake->recorder.WaitFor(mailer::kTerminateFinished, 1, std::chrono::seconds(30));
        (void)fake->proxy->Close();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.PauseTiming();
        worst = ms > worst ? ms : worst;
        if (!answered) {
            state.SkipWithError("no 0x4002");
        }
        delete fake;
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    (void)Threadmgr_DeleteEventFlag(flag);
    FakeMailApi::Instance().Reset();
}
// Each state runs a fixed 20 iterations, so worst_ms is the slowest of 20 shutdowns and is
// comparable between states.
BENCHMARK_CAPTURE(BM_Shutdown, NoReply, Waiting::kNoReply)
    ->Name("Shutdown/NoReply")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_Shutdown, BusyWait, Waiting::kBusyWait)
    ->Name("Shutdown/BusyWait")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_Shutdown, Deadline, Waiting::kDeadline)
    ->Name("Shutdown/ArmedDeadline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_Shutdown, SynchronousCall, Waiting::kSynchronousCall)
    ->Name("Shutdown/SynchronousCall")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_Shutdown, Watch, Waiting::kWatch)
    ->Name("Shutdown/WatchWaiting")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// ---------------------------------------------------------------------------
// CancelJob while rows stream in
// ---------------------------------------------------------------------------

void BM_CancelStall(benchmark::State& state) {
    SetUpFake();
    const mailer::MailerJobTable table = mailer_test::RowListJobTable();
    FakeMailApi::Instance().SetDefault(mailer::kOpcodeGetMessagesInfo, PageAnswer());
    FakeProxy fake(table, QuietSettings());
    double worst = 0;
    // One running total serves both the fake's call count and the recorder's event count, since
    // each pass makes one request and expects one 0x4004 even though it cancels.
    size_t pages = 0;
    for (auto _ : state) {
        (void)fake.proxy->GetMessagesInfo(kPageRows);
        (void)FakeMailApi::Instance().WaitForCalls("GetMessagesInfo", ++pages);
        // The clock starts only after the fake has received the request, so the cancel meets a
        // page under way. Afterwards the loop waits for the page's event and for the fake to go
        // idle, which keeps leftover rows out of the next pass.
        const auto start = Clock::now();
        (void)fake.proxy->CancelJob();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        worst = us > worst ? us : worst;
        (void)fake.recorder.WaitFor(mailer::kMessagesInfoUpdated, pages);
        (void)FakeMailApi::Instance().WaitIdle();
    }
    // The benchmark's own time covers the whole pass, request and waits included; only this
    // counter isolates the blocking time of CancelJob.
    state.counters["worst_us"] = worst;
    FakeMailApi::Instance().Reset();
}
BENCHMARK(BM_CancelStall)->Name("CancelStall")->Unit(benchmark::kMicrosecond)->UseRealTime();

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    // Remove handles both files and empty directories. A non-zero return, as on failure, makes
    // nftw stop the walk.
    return std::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    // A root of its own: the service's sockets, the flag and the store.
    char root[] = "/tmp/qelbench.XXXXXX";
    // The X characters are replaced in place, which is why root is a writable array and not a
    // pointer to a literal.
    if (mkdtemp(root) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("QEL_ROOT", root, 1);
    // QEL_ROOT is already set here, before any benchmark starts the module globals or the resident
    // process.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Null when no lifecycle benchmark ran, for example because a filter left them out. The
    // process is stopped before its directory is removed below.
    if (gService != nullptr) {
        (void)gService->Stop();
        delete gService;
    }
    FakeMailApi::Instance().Reset();
    // FTW_DEPTH visits contents before their directory, so each directory is empty when its turn
    // comes. FTW_PHYS does not follow symbolic links, so a link is removed and not its target. At
    // most 16 directories are held open at once.
    nftw(root, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
