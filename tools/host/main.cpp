// msgdialog: the host of the message dialog. It stands where the system
// shell and the common-dialog host stand on the console: it loads the module,
// owns the work area of common-dialog slot 5 and the caller's memory, runs the
// framework's UI thread, calls open, wake up, finish and shut down through
// the export table, runs a script against the pages, and prints the result
// record and the launch request.
#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/dialog_records.h"
#include "platform/appmgr/appmgr.h"
#include "platform/appmgr/appmgr_app_host.h"
#include "platform/appmgr/appmgr_state.h"
#include "platform/commondialog/commondialog.h"
#include "platform/commondialog/commondialog_host.h"
#include "platform/hx/hx_state.h"
#include "platform/oru/oru.h"
#include "platform/oru/oru_host.h"
#include "plugin/module_abi.h"
#include "tools/host/account.h"
#include "tools/host/caller_blocks.h"
#include "tools/host/caller_params.h"
#include "tools/host/host_memory.h"
#include "tools/host/plugin_requests.h"

namespace {

constexpr int kExitOk = 0;
// Also the status when a file, the account, the caller's blocks or the module cannot be set up.
constexpr int kExitUsage = 1;
constexpr int kExitExpectation = 3;
// Given when the script passed but no request came from the module in time.
constexpr int kExitNoFinish = 4;

// The export table is searched for these ids by exact match.
constexpr uint32_t kOpenId = 0x30A03EE4u;
constexpr uint32_t kShutdownId = 0x47DA49ABu;
constexpr uint32_t kFinishId = 0x618894C6u;
constexpr uint32_t kWakeUpId = 0xC80065AAu;

const char kUsage[] =
    "usage: msgdialog --mode N [--root DIR] [--account A] [--script FILE]\n"
    "                 [--caller-params FILE] [--pages script|module] [--timeout S]\n"
    "                 [--dump-work-area FILE]\n"
    "       msgdialog --list-exports [--pages script|module]\n";

// modeGiven tells "--mode 0" from a missing --mode, as 0 is also the default.
struct Options {
    bool listExports = false;
    int32_t mode = 0;
    bool modeGiven = false;
    std::string root;
    std::string account;
    std::string script;
    std::string callerParams;
    std::string pages = "script";
    uint32_t timeoutS = 30;
    std::string dumpFile;
};

int Usage(const char* message) {
    if (message != nullptr) {
        std::fprintf(stderr, "msgdialog: %s\n", message);
    }
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Captures i by reference and advances it, so the loop does not read the value as an
        // option. The next argument is taken as it is, even when it starts with "--".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--list-exports") {
            o.listExports = true;
        } else if (a == "--mode") {
            if (!value(v)) return false;
            char* end = nullptr;
            o.mode = static_cast<int32_t>(std::strtol(v.c_str(), &end, 10));
            // strtol stops at the first character it cannot use, so "3x" leaves end at the "x" and
            // is refused.
            if (*end != '\0') {
                error = "bad mode " + v;
                return false;
            }
            o.modeGiven = true;
        } else if (a == "--root") {
            if (!value(o.root)) return false;
        } else if (a == "--account") {
            if (!value(o.account)) return false;
        } else if (a == "--script") {
            if (!value(o.script)) return false;
        } else if (a == "--caller-params") {
            if (!value(o.callerParams)) return false;
        } else if (a == "--pages") {
            if (!value(o.pages)) return false;
            if (o.pages != "script" && o.pages != "module") {
                error = "--pages is script or module";
                return false;
            }
        } else if (a == "--timeout") {
            if (!value(v)) return false;
            char* end = nullptr;
            const long s = std::strtol(v.c_str(), &end, 10);
            if (*end != '\0' || s < 1 || s > 3600) {
                error = "bad timeout " + v;
                return false;
            }
            o.timeoutS = static_cast<uint32_t>(s);
        } else if (a == "--dump-work-area") {
            if (!value(o.dumpFile)) return false;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // Listing the exports opens no dialog, so it needs no mode.
    if (!o.listExports && !o.modeGiven) {
        error = "--mode is required";
        return false;
    }
    return true;
}

// The module of a build: beside the host in the build tree, or from
// $MSGDIALOG_MODULE_DIR.
std::string ModulePath(const std::string& pages) {
    const char* file = pages == "script" ? "libhxmsgdialog_script.so" : "libhxmsgdialog.so";
    const char* dir = std::getenv("MSGDIALOG_MODULE_DIR");
    // An empty variable counts as unset and falls back to the directory compiled in.
    return std::string(dir != nullptr && *dir != '\0' ? dir : QEL_MODULE_DIR) + "/" + file;
}

// The entry points found in a loaded module. The table is set last, so a non-null table means that
// module_start succeeded. dump and raise may be null, and that choice steers the rest of the host:
// without dump the page lines come from the framework's render, and without raise the script
// commands go to OruHost_Execute.
struct Module {
    void* handle = nullptr;
    QelModuleStart start = nullptr;
    QelModuleStop stop = nullptr;
    QelPluginLibraryEntry library = nullptr;
    QelScriptDumpPages dump = nullptr;
    QelScriptRaise raise = nullptr;
    const QelPluginLibrary* table = nullptr;

    // Scans the table in order and gives the function of the first entry with this id, or null
    // when the id or the whole table is absent.
    void (*Find(uint32_t id) const)(void) {
        for (uint32_t i = 0; table != nullptr && i < table->count; ++i) {
            if (table->exports[i].id == id) {
                return table->exports[i].function;
            }
        }
        return nullptr;
    }
};

bool LoadModule(const std::string& path, Module& m, std::string& error) {
    // RTLD_NOW resolves the module's undefined functions at once, so a missing one is reported
    // here instead of ending the process in the middle of a dialog.
    m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m.handle == nullptr) {
        error = dlerror();
        return false;
    }
    m.start = reinterpret_cast<QelModuleStart>(dlsym(m.handle, kModuleStartSymbol));
    m.stop = reinterpret_cast<QelModuleStop>(dlsym(m.handle, kModuleStopSymbol));
    m.library = reinterpret_cast<QelPluginLibraryEntry>(dlsym(m.handle, kPluginLibrarySymbol));
    // These two may be absent: they are not part of the check below.
    m.dump = reinterpret_cast<QelScriptDumpPages>(dlsym(m.handle, kScriptDumpSymbol));
    m.raise = reinterpret_cast<QelScriptRaise>(dlsym(m.handle, kScriptRaiseSymbol));
    if (m.start == nullptr || m.stop == nullptr || m.library == nullptr) {
        error = path + ": not a dialog module";
        return false;
    }
    // The module has to be started before its table is asked for; any answer but 0 counts as
    // failure.
    const int32_t rc = m.start(0, nullptr);
    if (rc != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "module_start answered 0x%08X", static_cast<unsigned>(rc));
        error = text;
        return false;
    }
    m.table = m.library();
    if (m.table == nullptr) {
        error = path + ": no export table";
        return false;
    }
    return true;
}

void UnloadModule(Module& m) {
    // A load that failed before the table was fetched leaves it null, and stop is then not called.
    if (m.stop != nullptr && m.table != nullptr) {
        (void)m.stop(0, nullptr);
    }
    // The module stays mapped until the process ends, so that what runs at
    // exit (the leak check among it) can still name the module's code.
    m = Module();
}

// The framework's render of the top page and what covers it, one line each.
std::vector<std::string> RenderLines() {
    std::vector<std::string> lines;
    const std::string text = OruHost_Render();
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Without a further newline, end is npos and the oversized count is clamped to the rest of
        // the text. Text that ends in a newline gives no empty last line: "a\nb\n" yields "a" and
        // "b".
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// The page lines: the script pages' dump, or with the module's own pages the
// framework's render.
std::vector<std::string> PageLines(const Module& m) {
    std::vector<std::string> lines;
    if (m.dump == nullptr) {
        return RenderLines();
    }
    // The call without a buffer only asks for the length; the text then gets one more byte for the
    // NUL, which the loop below leaves out.
    const int32_t needed = m.dump(nullptr, 0);
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    (void)m.dump(text.data(), text.size());
    size_t start = 0;
    while (start < static_cast<size_t>(needed)) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// A step ends when for 100 ms the main call queue has stayed empty, the UI
// thread idle, and no job (the mailer's and the image jobs, every queue of
// the process) nor transition, delay or animation is pending; frames do not
// count. At most 10 s.
void WaitQuiet() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    auto quietSince = Clock::now();
    while (Clock::now() < deadline) {
        OruHostPendingWork work;
        // The order matters: the UI thread is drained first, since its work may queue more for the
        // main queue or start jobs. The && chain also makes sure that work is read only after the
        // call that fills it has succeeded.
        const bool idle = OruUiThread_RunUntilIdle(2000) == kOruOk &&
                          OruCallQueue::MainQueue()->GetPendingCount() == 0 &&
                          OruHost_GetPendingWork(&work) == kOruOk && work.jobs == 0 && work.timers == 0;
        const auto now = Clock::now();
        if (!idle) {
            // Any activity restarts the 100 ms: quiet from 0 to 60 ms, then busy at 65 ms, means
            // waiting until at least 165 ms.
            quietSince = now;
        } else if (now - quietSince >= std::chrono::milliseconds(100)) {
            return;
        }
        // Short sleeps between the checks keep the loop from spinning on a processor. Reaching the
        // 10 s deadline is not reported; the caller simply goes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void PrintStep(int n, const std::string& line, const Module& m) {
    std::printf("step %d %s\n", n, line.c_str());
    for (const std::string& page : PageLines(m)) {
        std::printf("%s\n", page.c_str());
    }
    // Flushed after each step, so that the output so far survives if the module crashes in the
    // next one.
    std::fflush(stdout);
}

std::string TrimLeft(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    return s.substr(i);
}

// expect TEXT [MS]: waits until a page line starts with TEXT.
bool Expect(const std::string& argument, const Module& m) {
    // Splits off an optional time from the end: "expect Title 500" looks for "Title" for up to 500
    // ms. If the last word is not a whole number, as in "expect Send mail", all of it is the text
    // and the wait is 10 s. A text that itself ends in a number therefore needs a time after it.
    std::string text = argument;
    long ms = 10000;
    const size_t space = argument.rfind(' ');
    if (space != std::string::npos) {
        char* end = nullptr;
        const long v = std::strtol(argument.c_str() + space + 1, &end, 10);
        if (*end == '\0' && space + 1 < argument.size()) {
            ms = v;
            text = argument.substr(0, space);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        for (const std::string& line : PageLines(m)) {
            // rfind with position 0 tests for a prefix without searching the rest of the line.
            // Indentation is removed first, so the depth of a page element does not matter.
            if (TrimLeft(line).rfind(text, 0) == 0) {
                return true;
            }
        }
        // Tested after the lines, so the pages are looked at at least once, even with a time of 0.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Runs the script; false when an expectation failed.
bool RunScript(const std::string& path, const Module& m) {
    std::ifstream in(path);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string command = TrimLeft(line);
        if (command.empty() || command[0] == '#') {
            continue;
        }
        // Blank lines and comments take no number; step 0 is the wake-up that main prints.
        ++n;
        // An expectation polls by itself and does not wait for quiet, so it can catch a page that
        // shows only for a while. The step is printed in both cases, which shows the pages as they
        // stood when it failed.
        if (command.rfind("expect ", 0) == 0) {
            const bool met = Expect(command.substr(7), m);
            PrintStep(n, command, m);
            if (!met) {
                std::printf("expectation failed\n");
                return false;
            }
            continue;
        }
        if (m.raise != nullptr) {
            // A refused command is printed but does not end the script; only a failed expectation
            // does.
            if (m.raise(command.c_str()) != 0) {
                std::printf("refused %s\n", command.c_str());
            }
        } else {
            // The framework UI stand-in's driver commands (press, type, ...).
            std::string answer;
            (void)OruHost_Execute(command, &answer);
            if (answer.rfind("error", 0) == 0 || answer.rfind("refused", 0) == 0) {
                std::printf("%s\n", answer.c_str());
            }
        }
        // Lets the effects of the command settle before the pages are printed, so that the output
        // does not depend on timing.
        WaitQuiet();
        PrintStep(n, command, m);
    }
    return true;
}

void PrintResult(uint8_t* area) {
    // The fields are read under the slot's lock, which is released again once both lines are
    // printed.
    if (CommonDialog_LockWorkArea(core::kDialogSlot) != 0) {
        std::printf("result unreadable\n");
        return;
    }
    // Reads one 32-bit field; the signed ones are cast back where they are printed.
    auto word = [&](size_t offset) { return core::LoadU32(area + offset); };
    std::printf("result mode=%d submode=%d word=%u code=%d finish=0x%08X count=%u preview=%u data=%u\n",
                static_cast<int32_t>(word(core::kWorkResultMode)),
                static_cast<int32_t>(word(core::kWorkResultSubMode)), word(core::kWorkResultCallerWord),
                static_cast<int32_t>(word(core::kWorkResultCode)), word(core::kWorkResultFinishCode),
                word(core::kWorkResultDestinationCount), word(core::kWorkResultPreviewLength),
                word(core::kWorkResultDataLength));
    std::printf("status %d\n", static_cast<int32_t>(word(core::kWorkStatusOffset)));
    (void)CommonDialog_UnlockWorkArea(core::kDialogSlot);
}

void PrintLaunch() {
    char text[4096] = {};
    uint32_t flags = 0;
    if (QelAppMgrState_GetLaunch(0, text, sizeof text, &flags) > 0) {
        std::printf("launch %s\n", text);
    } else {
        std::printf("launch none\n");
    }
}

bool DumpWorkArea(const std::string& path, uint8_t* area) {
    if (CommonDialog_LockWorkArea(core::kDialogSlot) != 0) {
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    // The area is written whole under the lock, so the file shows one state of it. When the file
    // could not be opened, the write does nothing and the stream's failed state becomes the
    // answer.
    out.write(reinterpret_cast<const char*>(area), static_cast<std::streamsize>(core::kWorkAreaSize));
    (void)CommonDialog_UnlockWorkArea(core::kDialogSlot);
    return static_cast<bool>(out);
}

void SetApplication(const host::CallerParams& p) {
    // An absent title id is set as an empty text, while an absent parameter is passed as null.
    QelAppMgrState_SetTitleId(p.titleId ? p.titleId->c_str() : "");
    QelAppMgrState_SetAppParam(APPMGR_PARAM_COMMUNICATION_ID, p.commId ? p.commId->c_str() : nullptr);
    QelAppMgrState_SetAppParam(APPMGR_PARAM_CONTENT_ID, p.contentId ? p.contentId->c_str() : nullptr);
    QelAppMgrState_SetAppParam(APPMGR_PARAM_TITLE_NAME, p.titleName ? p.titleName->c_str() : nullptr);
}

int ListExports(const Options& o) {
    Module m;
    std::string error;
    // Loading also runs module_start, since the table is fetched only after it; hence the
    // UnloadModule on both paths.
    if (!LoadModule(ModulePath(o.pages), m, error)) {
        std::fprintf(stderr, "msgdialog: %s\n", error.c_str());
        UnloadModule(m);
        return kExitUsage;
    }
    std::printf("library %s\n", m.table->name);
    for (uint32_t i = 0; i < m.table->count; ++i) {
        std::printf("export 0x%08X\n", m.table->exports[i].id);
    }
    UnloadModule(m);
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, o, error)) {
        return Usage(error.c_str());
    }
    if (!o.root.empty()) {
        // The result is ignored because the folder usually exists already. Only the last part of
        // the path is created.
        mkdir(o.root.c_str(), 0755);
        // Set before the account lookup, which reads the root back from this variable.
        setenv("QEL_ROOT", o.root.c_str(), 1);
    }
    if (o.listExports) {
        return ListExports(o);
    }

    host::CallerParams params;
    if (!o.callerParams.empty() && !host::ReadCallerParams(o.callerParams, params, error)) {
        return Usage(error.c_str());
    }
    // Opened here just to test it, so that a bad path ends the run before the module is loaded.
    if (!o.script.empty() && !std::ifstream(o.script)) {
        return Usage((o.script + ": cannot be read").c_str());
    }
    if (!o.account.empty()) {
        // Read from the environment, so a QEL_ROOT that was already set serves as well as --root.
        const char* rootEnv = std::getenv("QEL_ROOT");
        host::Account account;
        if (rootEnv == nullptr || !host::FindAccount(rootEnv, o.account, account, error)) {
            return Usage(rootEnv == nullptr ? "--account needs --root" : error.c_str());
        }
        // The mount point is the device folder's name with a colon, as in "mail0:".
        QelAppMgrState_SetMailMountPoint((account.device + ":").c_str());
        QelHxState_SetSelf(account.onlineId.c_str());
    }
    SetApplication(params);

    // Owns the blocks that the work area points to. It is unmapped only when main returns, after
    // the module has been stopped and the slot cleared at the end.
    host::LowMemory memory;
    host::CallerBlocks blocks;
    // The area has to be complete before it is registered for the slot and the module opens the
    // dialog.
    if (!host::BuildCallerBlocks(o.mode, params, memory, blocks, error)) {
        return Usage(error.c_str());
    }
    (void)CommonDialogHost_SetWorkArea(core::kDialogSlot, blocks.workArea, core::kWorkAreaSize);

    (void)OruUiThread_Start();
    (void)OruHost_SetLiveFrames(true);
    const char* resources = std::getenv("MSGDIALOG_RESOURCES");
    (void)host::LoadDialogPlugin(resources != nullptr ? resources : QEL_RESOURCE_FILE);
    Module m;
    if (!LoadModule(ModulePath(o.pages), m, error)) {
        std::fprintf(stderr, "msgdialog: %s\n", error.c_str());
        // Stops the module if it got that far; the UI thread is already running and has to be
        // stopped on this path too.
        UnloadModule(m);
        (void)OruUiThread_Stop();
        return kExitUsage;
    }
    void (*open)(void) = m.Find(kOpenId);
    void (*wakeUp)(void) = m.Find(kWakeUpId);
    void (*finish)(void) = m.Find(kFinishId);
    void (*shutdown)(void) = m.Find(kShutdownId);

    // Started before open, so the time spent on opening and on the script counts against
    // --timeout.
    const auto started = std::chrono::steady_clock::now();
    open();
    wakeUp();
    // Step 0 shows the pages once the opening has settled, before the first script command.
    WaitQuiet();
    PrintStep(0, "wake-up", m);
    int exitCode = kExitOk;
    if (!o.script.empty() && !RunScript(o.script, m)) {
        exitCode = kExitExpectation;
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
    // With 30 s given and 12 s spent, 18000 ms are left; after 40 s the value is -10000, and the
    // wait below gets 0.
    const long long left = static_cast<long long>(o.timeoutS) * 1000 - spent;
    // After a failed expectation the run ends at once.
    const int32_t request = exitCode == kExitExpectation
                                ? host::FirstRequest()
                                : host::WaitForRequest(left > 0 ? static_cast<uint32_t>(left) : 0);
    // A failed expectation keeps its own status, even when no request came.
    if (request == 0 && exitCode == kExitOk) {
        exitCode = kExitNoFinish;
    }
    // Both are called whether or not a request came, so the module is taken down in the same order
    // every time, and the result record is read only after them.
    finish();
    shutdown();
    if (request != 0) {
        std::printf("request %d\n", request);
    } else {
        std::printf("request none\n");
    }
    PrintResult(blocks.workArea);
    PrintLaunch();
    // A dump that cannot be written is reported but leaves the exit status as it is.
    if (!o.dumpFile.empty() && !DumpWorkArea(o.dumpFile, blocks.workArea)) {
        std::fprintf(stderr, "msgdialog: %s: cannot be written\n", o.dumpFile.c_str());
    }
    std::fflush(stdout);
    // The module is stopped while the UI thread still runs and the work area is still registered;
    // those are taken away after it.
    UnloadModule(m);
    host::UnloadDialogPlugin();
    (void)OruHost_SetLiveFrames(false);
    (void)OruUiThread_Stop();
    (void)CommonDialogHost_SetWorkArea(core::kDialogSlot, nullptr, 0);
    return exitCode;
}
