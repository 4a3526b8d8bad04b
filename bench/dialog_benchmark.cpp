// The dialog's open and shut down through the exports, in one process with
// the script pages, a running UI thread and the dialog's plug-in loaded:
//   Open...:     PluginOpen and PluginWakeUp to the first page's Open
//                (mode 1: the send page; mode 2: the list page), budget 16.7 ms
//   Shutdown...: PluginShutdown of an open dialog, budget 50 ms
// with the fake mailer idle, busy (its running job ends 5 ms after its
// cancel) and with the real proxy against mailresidentd on a temporary root.
// Each reports its mean as "budget_ratio" (time / budget).
#include <benchmark/benchmark.h>

#include <ftw.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "core/dialog_factories.h"
#include "core/dialog_plugin.h"
#include "core/plugin_exports.h"
#include "mailer/mailer_proxy_interface.h"
#include "platform/appmgr/appmgr_state.h"
#include "platform/commondialog/commondialog_host.h"
#include "platform/hx/hx_state.h"
#include "platform/oru/oru_host.h"
#include "plugin/module_globals.h"
#include "tests/core/fake_mailer_proxy.h"
#include "tests/support/resident_process.h"
#include "tools/host/host_memory.h"
#include "tools/host/script_pages/script_pages.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures how long the dialog takes to show its first page and to shut down. main builds a
// temporary root, starts the resident service, sets the work area and loads the plug-in once, and
// the benchmarks then open and close the dialog repeatedly in that setup. The page factory is
// wrapped so that making a page sets a shared flag, which OpenDialog clears beforehand and polls
// afterwards. Both benchmarks choose the mailer first and fill the work area before each open.
// Times and budgets are in seconds.
constexpr double kOpenBudget = 0.0167;
constexpr double kShutdownBudget = 0.050;

std::string g_root;
std::unique_ptr<qeltest::ResidentProcess> g_service;
// Points to a local of main, as g_area points to a block allocated from it, so neither may be used
// after main returns.
host::LowMemory* g_memory = nullptr;
uint8_t* g_area = nullptr;
// Atomic because the benchmark thread polls it while a page factory function sets it, which may
// happen on another thread.
std::atomic<bool> g_pageOpened{false};
// The factories as they were before wrapping; the marked functions call through to these.
core::PageFactory g_scriptPages;

// The first page of each mode marks the moment it is made and opened.
core::TgoGuiBase* MarkedSend(mailer::TgoMailerProxyInterface* m) {
    core::TgoGuiBase* page = g_scriptPages.createSendGui(m);
    // Set after the script page has been created, so the measured opening includes that work.
    g_pageOpened.store(true);
    return page;
}
core::TgoGuiBase* MarkedList(mailer::TgoMailerProxyInterface* m) {
    core::TgoGuiBase* page = g_scriptPages.createListGui(m);
    g_pageOpened.store(true);
    return page;
}

enum class Mailer { kFakeIdle, kFakeBusy, kReal };

void UseMailer(Mailer mailer) {
    // Clears answers set by an earlier case, so the silent answers of the busy mailer do not leak
    // into an idle one.
    core::FakeMailerProxy::ResetDefaults();
    if (mailer == Mailer::kReal) {
        core::MailerProxyFactory f;
        f.create = &mailer::CreateMailerProxy;
        f.destroy = &mailer::DestroyMailerProxy;
        core::SetMailerProxyFactory(f);
        return;
    }
    core::FakeMailerProxy::Install();
    if (mailer == Mailer::kFakeBusy) {
        // The list job runs until cancelled and then takes 5 ms to end.
        core::FakeMailerProxy::Answer silent;
        // A silent answer leaves the job running, which gives the shutdown something to cancel.
        silent.silent = true;
        core::FakeMailerProxy::SetDefaultAnswer(mailer::kJobTypeGetMessagesInfo, silent);
        core::FakeMailerProxy::SetDefaultAnswer(mailer::kJobTypeSendMessage, silent);
        core::FakeMailerProxy::SetCancelDelay(5);
    }
}

// The work area of a dialog of `mode`: mode 1 with two given destinations.
void PrepareArea(int32_t mode) {
    // Wipes what the previous dialog left in the area, so the fields below have to be written
    // again for each open.
    std::memset(g_area, 0, core::kWorkAreaSize);
    core::StoreU32(g_area + core::DialogParam::kModeOffset, static_cast<uint32_t>(mode));
    core::StoreU32(g_area + core::DialogParam::kSubModeOffset, 2);
    if (mode == core::kModeSend) {
        // Allocated on the first send case and reused, so repeated iterations do not use up more
        // low memory.
        static uint8_t* request = nullptr;
        if (request == nullptr) {
            request = g_memory->Allocate(core::SendRequestView::kSize);
            uint8_t* records = g_memory->Allocate(2 * core::kHxIdSize);
            // Copies the 8 characters without a terminator. The two names match users in the
            // directory file that main writes.
            std::memcpy(records, "friend01", 8);
            std::memcpy(records + core::kHxIdSize, "friend02", 8);
            // The structure holds addresses in 32-bit fields, which is why these blocks come from
            // LowMemory.
            core::StoreU32(request + core::SendRequestView::kHxIdArrayOffset, host::LowMemory::AddressOf(records));
            core::StoreU32(request + core::SendRequestView::kCountOffset, 2);
        }
        // Stored on each call, although the request is reused, because the memset above cleared
        // the pointer.
        core::StoreU32(g_area + core::DialogParam::kSendRequestOffset, host::LowMemory::AddressOf(request));
    }
}

bool WaitForPage() {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!g_pageOpened.load()) {
        if (Clock::now() > deadline) {
            return false;
        }
        // Yields instead of sleeping, so a sleep interval is not added to the measured time.
        std::this_thread::yield();
    }
    return true;
}

// Open and wake up, to the first page (timed by the caller).
bool OpenDialog(int32_t mode) {
    // Must be cleared before PluginOpen; a value left from the previous dialog would end the wait
    // at once.
    g_pageOpened.store(false);
    core::PluginOpen();
    core::PluginWakeUp();
    return WaitForPage();
}

void CloseDialog() {
    core::PluginFinish();
    core::PluginShutdown();
}

void Report(benchmark::State& state, double total, double budget) {
    // Guards against dividing by zero when no iteration ran. A mean of 8.35 ms against the 16.7 ms
    // budget gives a ratio of 0.5, and a value above 1 is over budget.
    const double mean = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0;
    state.counters["mean_ms"] = mean * 1000;
    state.counters["budget_ratio"] = mean / budget;
}

void BM_Open(benchmark::State& state, int32_t mode, Mailer mailer) {
    UseMailer(mailer);
    double total = 0;
    for (auto _ : state) {
        PrepareArea(mode);
        const auto start = Clock::now();
        if (!OpenDialog(mode)) {
            state.SkipWithError("the first page did not open");
            // The dialog is closed even though its page did not appear, so the next case does not
            // start on top of a half-open one.
            CloseDialog();
            break;
        }
        // Read before CloseDialog, so closing is not counted as part of opening.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        CloseDialog();
    }
    Report(state, total, kOpenBudget);
}

void BM_Shutdown(benchmark::State& state, int32_t mode, Mailer mailer) {
    UseMailer(mailer);
    double total = 0;
    for (auto _ : state) {
        PrepareArea(mode);
        if (!OpenDialog(mode)) {
            state.SkipWithError("the first page did not open");
            CloseDialog();
            break;
        }
        // Let the wake-up's mailer work start (the busy fake's job is running).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Finish comes before shutdown, as in CloseDialog, but outside the timed span, which
        // covers PluginShutdown alone.
        core::PluginFinish();
        const auto start = Clock::now();
        core::PluginShutdown();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    Report(state, total, kShutdownBudget);
}

// UseManualTime makes the library use the value given to SetIterationTime, leaving out the setup
// and closing done inside the loop.
BENCHMARK_CAPTURE(BM_Open, SendFakeIdle, core::kModeSend, Mailer::kFakeIdle)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Open, ListFakeIdle, core::kModeList, Mailer::kFakeIdle)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Open, SendRealProxy, core::kModeSend, Mailer::kReal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_Open, ListRealProxy, core::kModeList, Mailer::kReal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
// The count is fixed because manual time leaves out the open and the 20 ms sleep; a count chosen
// from the short shutdown time could grow large and make the real run very long.
BENCHMARK_CAPTURE(BM_Shutdown, SendFakeIdle, core::kModeSend, Mailer::kFakeIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_Shutdown, ListFakeIdle, core::kModeList, Mailer::kFakeIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_Shutdown, ListFakeBusy, core::kModeList, Mailer::kFakeBusy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_Shutdown, SendRealProxy, core::kModeSend, Mailer::kReal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_Shutdown, ListRealProxy, core::kModeList, Mailer::kReal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Returns the result of remove, so nftw stops at the first entry that cannot be deleted.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return std::remove(path);
}

bool StartEverything() {
    if (plugin::StartModuleGlobals() != 0) {
        return false;
    }
    script_pages::InstallScriptPages();
    // Read after the script pages are installed, since the wrapper must call those factories. The
    // marked set goes in before the plug-in is loaded.
    g_scriptPages = core::GetPageFactory();
    core::PageFactory marked = g_scriptPages;
    marked.createSendGui = &MarkedSend;
    marked.createListGui = &MarkedList;
    core::SetPageFactory(marked);
    // The plug-in is loaded only if the UI thread started.
    return OruUiThread_Start() == kOruOk && OruHost_LoadPlugin(core::kDialogPluginName, nullptr) == kOruOk;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Must be a writable array: mkdtemp replaces the X characters in place, and root points into
    // it.
    char pattern[] = "/tmp/dialog_bench.XXXXXX";
    const char* root = mkdtemp(pattern);
    if (root == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_root = root;
    ::setenv("QEL_ROOT", root, 1);
    mkdir((g_root + "/hx").c_str(), 0755);
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the service starts.
    std::ofstream(g_root + "/hx/directory")
        << "domain\texample.org\nself\tuser00\ncommid\tQELX00001\t0\nuser\tuser00\t1000\n"
        << "user\tfriend01\t1001\nuser\tfriend02\t1002\n";
    host::LowMemory memory;
    g_memory = &memory;
    g_area = memory.Allocate(core::kWorkAreaSize);
    // Stays 1 unless the benchmarks run, so any failed step of the setup gives a failing exit
    // code.
    int rc = 1;
    if (!qeltest::ResidentProcess::MakeAccount(g_root, "mail0", "user00")) {
        std::fprintf(stderr, "mailstore create failed\n");
    } else {
        g_service = std::make_unique<qeltest::ResidentProcess>(g_root);
        if (!g_service->Start()) {
            std::fprintf(stderr, "mailresidentd: %s\n", g_service->error().c_str());
        } else if (g_area == nullptr || CommonDialogHost_SetWorkArea(core::kDialogSlot, g_area, core::kWorkAreaSize) != 0 ||
                   !StartEverything()) {
            std::fprintf(stderr, "the dialog did not start\n");
        } else {
            benchmark::RunSpecifiedBenchmarks();
            rc = 0;
        }
        (void)OruHost_UnloadPlugin(core::kDialogPluginName);
        (void)OruUiThread_Stop();
        // Cleanup runs in the reverse order of the start: plug-in, UI thread, module globals, then
        // the service. It is also reached when the start failed part of the way.
        plugin::StopModuleGlobals();
        (void)g_service->Stop();
    }
    benchmark::Shutdown();
    // FTW_DEPTH visits contents before their directory, which remove needs because it cannot
    // delete a directory that is not empty. FTW_PHYS keeps the walk from following symbolic links
    // out of the root.
    nftw(root, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return rc;
}
