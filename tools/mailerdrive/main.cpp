// mailerdrive: one mailer proxy for one account, opened, observed and
// driven by commands on standard input, for tests and by hand.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/observable.h"
#include "mailapi/mail_api.h"
#include "mailer/mail_api_operations.h"
#include "mailer/mailer_job_table.h"
#include "mailer/mailer_proxy.h"
#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"
#include "platform/resident/accounts.h"
#include "platform/testing/appmgr_seam.h"
#include "platform/testing/hx_seam.h"
#include "platform/testing/kernel_seam.h"
#include "plugin/module_globals.h"
#include "tools/mailerdrive/content_commands.h"

namespace {

// Usage prints this on standard error after the problem; --help prints it on standard output.
const char kHelp[] =
    "usage: mailerdrive --root DIR --account DEV [--sub-mode N] [--comm-id TEXT]\n"
    "                   [--no-watch] [--trace] [--set NAME=VALUE]... [--store-path]\n"
    "  A mailer proxy for the account whose mail storage is DEV (its online id is\n"
    "  the own identity), driven by one command a line on standard input:\n"
    "  init | terminate | cancel | cached | wait 0xCODE [MS] | sleep MS | close\n"
    "  sync [WORD] | list N | next | prev | get KEY\n"
    "  detail KEY PREVIEW_CAP DATA_CAP MARK\n"
    "  send KIND from=ID:ADDR to=ID:ADDR[,ID:-...] [subject=] [body=] [data=FILE]\n"
    "       [file=PATH] [icon=PATH] [expiry-min=N] [title-id=] [title-name=]\n"
    "       [content-id=] [comm-id=]   (values percent-encoded; ID:- is kind 1)\n"
    "  --sub-mode N      the dialog's sub-mode (2)\n"
    "  --comm-id TEXT    the caller's communication id (QELX00001_00)\n"
    "  --no-watch        no new-mail watch thread\n"
    "  --trace           job queued/started/finished lines\n"
    "  --set busy-delay-ms=N | busy-limit=N | invite-wait-ms=N\n"
    "  --store-path      print the folder of the account's store and exit\n"
    "Output: event 0xCODE TYPE RESULT OPCODE CODE for every proxy event;\n"
    "cancel 0xRESULT; cached N more M previous P count C unread U and item ID KEY\n"
    "KIND FLAGS lines; waited 0xCODE MS; closed MS; shutdown MS; after 0x4005\n"
    "message KEY KIND FLAGS SENDER ICON SUBJECT; after 0x4006 detail PREVIEW_LEN\n"
    "DATA_LEN DATA_SHA256 PREVIEW_HEX, and overflow when a buffer's guard changed.\n"
    "At the end of input: Terminate (unless given), its 0x4002, Close.\n"
    "Exit: 0; 1 a wait ran out, a detail overflowed or the shut-down passed 10 s;\n"
    "2 bad usage.\n";

constexpr uint32_t kDefaultWaitMs = 10000;
// Used twice in Finish: as the longest wait for the answer to Terminate, and as the limit on the
// whole time from that call until Close has returned.
constexpr uint32_t kShutdownLimitMs = 10000;

using Clock = std::chrono::steady_clock;

// Held for a whole line, so that lines from event handlers and from the command loop do not mix.
std::mutex gOutputLock;

void PrintLine(const std::string& line) {
    std::lock_guard<std::mutex> hold(gOutputLock);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Standard output is usually fully buffered on a pipe, so without the flush a program reading
    // the events would get them late.
    std::fflush(stdout);
}

// The attribute lets the compiler check the arguments from the second on against the format
// string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // vsnprintf cuts the text to 511 characters and the terminator. The lines of ContentCommands
    // do not pass through here; they reach PrintLine as complete strings.
    char line[512];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// Clock is the steady clock, so a change of the system time cannot distort a measured wait.
int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// With base 16 strtoull takes an optional 0x, so "0x4005" and "4005" name the same event code.
// Text left over after the digits, a leading minus or a value above high is refused, and *out is
// then unchanged.
bool ParseUnsigned(const std::string& text, int base, uint64_t high, uint64_t* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || value > high || text[0] == '-') {
        return false;
    }
    *out = value;
    return true;
}

// The proxy's events: printed as they come, kept for `wait`.
class EventPrinter : public common::ObserverInterface {
  public:
    // Events are marked as consumed instead of being removed, because Count and WaitForMore also
    // count those a wait has already taken.
    struct Seen {
        uint32_t code;
        bool consumed;
    };

    void OnNotify(const common::Value& event) override {
        const auto& notification = static_cast<const common::Notification&>(event);
        // Stays default-constructed for an event that carries no job result; the line is printed
        // all the same, with the default's fields.
        mailer::TgoMailerJobResult result;
        if (notification.GetPayloadKind() == common::kPayloadJobResult) {
            result = *static_cast<const mailer::JobResultNotification&>(event).GetPayloadPointer();
        } else if (notification.GetPayloadKind() == common::kPayloadJobResultAndMessageParam) {
            result =
                *static_cast<const mailer::JobResultMessageNotification&>(event).GetFirstPointer();
        }
        PrintLine(Format("event 0x%04X %d %d %u %d", notification.GetCode(), result.GetJobType(),
                         result.GetResult(), result.GetErrorOpcode(), result.GetErrorCode()));
        // The lines the event brings come before a wait for it ends.
        if (follower_ != nullptr) {
            follower_->OnNotify(event);
        }
        std::lock_guard<std::mutex> hold(lock_);
        // Recorded whether or not anyone is waiting, so a wait given after the event still finds
        // it. The lock is taken only now, which leaves it free while the follower runs.
        seen_.push_back(Seen{notification.GetCode(), false});
        changed_.notify_all();
    }

    // Told of every event right after the event's line.
    void SetFollower(common::ObserverInterface* follower) { follower_ = follower; }

    // Takes the next unconsumed event of code; false after the limit.
    bool Take(uint32_t code, uint32_t limitMs) {
        std::unique_lock<std::mutex> hold(lock_);
        // wait_for tests the condition before it sleeps, so an event that came earlier is taken at
        // once. The oldest match goes first: after two 0x4005 events, two waits succeed
        // immediately and a third needs a new event.
        return changed_.wait_for(hold, std::chrono::milliseconds(limitMs), [&] {
            for (Seen& seen : seen_) {
                if (seen.code == code && !seen.consumed) {
                    seen.consumed = true;
                    return true;
                }
            }
            return false;
        });
    }

    // How many events of code came so far, taken or not.
    size_t Count(uint32_t code) {
        std::lock_guard<std::mutex> hold(lock_);
        size_t count = 0;
        for (const Seen& seen : seen_) {
            count += seen.code == code ? 1 : 0;
        }
        return count;
    }

    // Waits until more than `than` events of code have come.
    bool WaitForMore(uint32_t code, size_t than, uint32_t limitMs) {
        std::unique_lock<std::mutex> hold(lock_);
        // Compares totals and ignores the consumed marks. If one such event had come before, than
        // is 1 and a second must arrive, even if a wait command has already taken it.
        return changed_.wait_for(hold, std::chrono::milliseconds(limitMs), [&] {
            size_t count = 0;
            for (const Seen& seen : seen_) {
                count += seen.code == code ? 1 : 0;
            }
            return count > than;
        });
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Seen> seen_;
    // Read without lock_, so it has to be set before events arrive; main does so before it adds
    // the printer to the proxy.
    common::ObserverInterface* follower_ = nullptr;
};

// --trace: each job's start and end, seen as one of its observers.
class JobTracer : public common::ObserverInterface {
  public:
    // A start carries its job type in the first argument, a finish in its job result. The payload
    // kind is tested before the cast, and other events print nothing.
    void OnNotify(const common::Value& event) override {
        const auto& notification = static_cast<const common::Notification&>(event);
        if (notification.GetCode() == mailer::kJobStarted) {
            PrintLine(Format("job started %d", notification.GetArg1()));
        } else if (notification.GetCode() == mailer::kJobFinished &&
                   notification.GetPayloadKind() == common::kPayloadJobResult) {
            const mailer::TgoMailerJobResult& result =
                *static_cast<const mailer::JobResultNotification&>(event).GetPayloadPointer();
            PrintLine(Format("job finished %d %d %u %d", result.GetJobType(), result.GetResult(),
                             result.GetErrorOpcode(), result.GetErrorCode()));
        }
    }
};

JobTracer gTracer;
// The makers as they were before tracing. It must be filled before the table's entries are
// replaced, or MakeTracedJob would find itself here and call itself without end.
mailer::MailerJobTable gBaseJobs;

// Stands in for every maker when --trace is given, and uses the type as the index of the real one.
// A null job is passed on without an observer or a line.
mailer::TgoMailerJob* MakeTracedJob(int32_t type, const mailer::MailerJobEnvironment& environment,
                                    const mailer::MailerJobArguments& arguments) {
    mailer::TgoMailerJob* job = gBaseJobs.makers[type](type, environment, arguments);
    if (job != nullptr) {
        // The observer is added before the job is returned, so the caller cannot start it
        // untraced, and the queued line comes before the started one.
        job->AddObserver(&gTracer);
        PrintLine(Format("job queued %d", type));
    }
    return job;
}

struct Options {
    std::string root;
    std::string account;
    int32_t subMode = 2;
    std::string communicationId = "QELX00001_00";
    bool trace = false;
    bool storePath = false;
    mailer::MailerSettings settings;
};

// The result is false in every case, so that a parser can print the problem and fail in one return
// statement.
bool Usage(const std::string& problem) {
    std::fprintf(stderr, "mailerdrive: %s\n%s", problem.c_str(), kHelp);
    return false;
}

// Changes one field of the settings, so several --set options add up and the last one for a name
// wins. The value is parsed before the name is looked at, so a bad number is reported even for an
// unknown name.
bool ApplySetting(const std::string& assignment, mailer::MailerSettings* settings) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
        return Usage("--set takes NAME=VALUE");
    }
    const std::string name = assignment.substr(0, equals);
    uint64_t value = 0;
    if (!ParseUnsigned(assignment.substr(equals + 1), 10, UINT32_MAX, &value)) {
        return Usage("bad value in --set " + assignment);
    }
    if (name == "busy-delay-ms") {
        settings->busyDelayMs = static_cast<uint32_t>(value);
    } else if (name == "busy-limit") {
        settings->busyLimit = static_cast<uint32_t>(value);
    } else if (name == "invite-wait-ms") {
        settings->inviteWaitMs = static_cast<uint32_t>(value);
    } else {
        return Usage("unknown setting " + name);
    }
    return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int k = 1; k < argc; ++k) {
        const std::string word = argv[k];
        // Takes the next word whatever it spells and moves k past it: "--root --trace" makes
        // "--trace" the root and does not turn tracing on.
        auto value = [&](std::string* out) {
            if (k + 1 >= argc) {
                return Usage(word + " needs a value");
            }
            *out = argv[++k];
            return true;
        };
        std::string text;
        if (word == "--root") {
            if (!value(&options->root)) {
                return false;
            }
        } else if (word == "--account") {
            if (!value(&options->account)) {
                return false;
            }
        } else if (word == "--sub-mode") {
            uint64_t subMode = 0;
            if (!value(&text) || !ParseUnsigned(text, 10, INT32_MAX, &subMode)) {
                return Usage("bad --sub-mode");
            }
            options->subMode = static_cast<int32_t>(subMode);
        } else if (word == "--comm-id") {
            if (!value(&options->communicationId)) {
                return false;
            }
        } else if (word == "--no-watch") {
            options->settings.watch = false;
        } else if (word == "--trace") {
            options->trace = true;
        } else if (word == "--set") {
            if (!value(&text) || !ApplySetting(text, &options->settings)) {
                return false;
            }
        } else if (word == "--store-path") {
            options->storePath = true;
        } else if (word == "--help" || word == "-h") {
            std::fputs(kHelp, stdout);
            // Leaves at once, before the check for the needed options, so --help works alone.
            std::exit(0);
        } else {
            return Usage("unknown option " + word);
        }
    }
    if (options->root.empty() || options->account.empty()) {
        return Usage("--root and --account are needed");
    }
    // The account becomes a folder name under the root and, with a colon, the mount point, so its
    // form is checked before either is built.
    if (!resident::AccountTable::ValidDevice(options->account)) {
        return Usage("bad --account " + options->account);
    }
    return true;
}

// The driver's state over the commands.
class Drive {
  public:
    Drive(mailer::TgoMailerProxy& proxy, EventPrinter& printer,
          mailerdrive::ContentCommands& content)
        : proxy_(proxy), printer_(printer), content_(content) {}

    // Runs one command line; false for a bad command (exit 2).
    bool Run(const std::string& line) {
        // Words are split at white space and there is no quoting; a space inside a value of a
        // content command has to be written %20.
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::vector<std::string> rest;
        for (std::string word; words >> word;) {
            rest.push_back(word);
        }
        // A blank line is accepted and leaves previous_ alone, so it does not alter the time the
        // next wait prints.
        if (command.empty()) {
            return true;
        }
        const Clock::time_point started = Clock::now();
        bool ok = true;
        if (command == "init" && rest.empty()) {
            (void)proxy_.Initialize(false);
        } else if (command == "terminate" && rest.empty()) {
            Terminate();
        } else if (command == "cancel" && rest.empty()) {
            const common::Result result = proxy_.CancelJob();
            PrintLine(Format("cancel 0x%08X", static_cast<uint32_t>(result.GetCode())));
        } else if (command == "cached" && rest.empty()) {
            PrintCached();
        } else if (command == "wait" && !rest.empty() && rest.size() <= 2) {
            ok = Wait(rest);
        } else if (command == "sleep" && rest.size() == 1) {
            uint64_t ms = 0;
            // At most 600000 ms, ten minutes; a larger number makes the command a bad one.
            ok = ParseUnsigned(rest[0], 10, 600000, &ms);
            if (ok) {
                OruThread::Sleep(static_cast<uint32_t>(ms));
            }
        } else if (command == "close" && rest.empty()) {
            const Clock::time_point closing = Clock::now();
            (void)proxy_.Close();
            // Tells Finish that the proxy is closed already, so that it neither terminates nor
            // closes it again.
            closed_ = true;
            PrintLine(Format("closed %lld", static_cast<long long>(MillisecondsSince(closing))));
        } else {
            // Takes the content commands, and also the driver's own ones with a wrong number of
            // words, such as "init x", which ContentCommands refuses.
            ok = content_.Run(command, rest);
        }
        if (!ok) {
            std::fprintf(stderr, "mailerdrive: bad command: %s\n", line.c_str());
        }
        // The start of this command, not its end, is what the next wait counts from. After "get
        // KEY" and "wait 0x4005" the printed time includes the GetMessage call itself; a second
        // wait counts from the start of the first.
        previous_ = started;
        return ok;
    }

    // What the end of input does; false when the shut-down failed.
    bool Finish() {
        // After a close command there is no shut-down to time. If terminate was not given either,
        // the mail library is stopped directly, since Terminate is not called on the closed proxy.
        if (closed_) {
            if (!terminated_) {
                mailapi::QelWubMailApi_Stop();
            }
            return true;
        }
        if (!terminated_) {
            Terminate();
        }
        // Also right when terminate was a command and its answer has come or been taken by a wait,
        // because only the count from before the call matters.
        const bool answered = printer_.WaitForMore(mailer::kTerminateFinished,
                                                   terminateFinishedBefore_, kShutdownLimitMs);
        (void)proxy_.Close();
        // Measured from the Terminate call, so commands that ran after an early terminate are part
        // of this time.
        const int64_t ms = MillisecondsSince(terminateCall_);
        PrintLine(Format("shutdown %lld", static_cast<long long>(ms)));
        if (!answered) {
            std::fprintf(stderr, "timeout 0x%04X\n", mailer::kTerminateFinished);
        }
        return answered && ms <= kShutdownLimitMs;
    }

    bool TimedOut() const { return timedOut_; }

  private:
    void Terminate() {
        // Must be read before Terminate is called. An answer that came quickly would otherwise be
        // in the starting count, and Finish would wait for another one until its limit.
        terminateFinishedBefore_ = printer_.Count(mailer::kTerminateFinished);
        terminateCall_ = Clock::now();
        terminated_ = true;
        (void)proxy_.Terminate();
    }

    // False is for bad words only. A wait that runs out returns true and sets timedOut_, which
    // main turns into exit code 1 instead of the 2 for bad usage.
    bool Wait(const std::vector<std::string>& words) {
        uint64_t code = 0;
        uint64_t limit = kDefaultWaitMs;
        // The code is read as hexadecimal with or without 0x; the optional limit is decimal, at
        // most 3600000 ms, one hour.
        if (!ParseUnsigned(words[0], 16, UINT32_MAX, &code) ||
            (words.size() == 2 && !ParseUnsigned(words[1], 10, 3600000, &limit))) {
            return false;
        }
        if (!printer_.Take(static_cast<uint32_t>(code), static_cast<uint32_t>(limit))) {
            std::fprintf(stderr, "timeout 0x%04X\n", static_cast<unsigned>(code));
            timedOut_ = true;
            return true;
        }
        PrintLine(Format("waited 0x%04X %lld", static_cast<unsigned>(code),
                         static_cast<long long>(MillisecondsSince(previous_))));
        return true;
    }

    void PrintCached() {
        mailer::MessageItemList list;
        (void)proxy_.GetMailList(list);
        // The first number is the size of the list just fetched, and as many item lines follow.
        // The later count and unread fields come from separate proxy calls, so they need not match
        // it.
        PrintLine(Format("cached %d more %d previous %d count %u unread %u", list.Count(),
                         proxy_.HasMoreMessages() ? 1 : 0, proxy_.HasPreviousMessages() ? 1 : 0,
                         proxy_.GetMessageCount(), proxy_.GetUnreadMessageCount()));
        for (const core::MessageItem& item : list.GetVector()) {
            const core::MessageRecord& record = item.GetRecord();
            PrintLine(Format("item %d %s %d %u", item.GetId(), item.GetKey().Get().GetText(),
                             record.GetKind(), record.GetMailFlags()));
        }
    }

    mailer::TgoMailerProxy& proxy_;
    EventPrinter& printer_;
    mailerdrive::ContentCommands& content_;
    // Starts at construction, so a wait given as the first command counts from there.
    Clock::time_point previous_ = Clock::now();
    Clock::time_point terminateCall_ = Clock::now();
    size_t terminateFinishedBefore_ = 0;
    bool terminated_ = false;
    bool closed_ = false;
    // Stays set once a wait has run out; main reads it after each command and stops.
    bool timedOut_ = false;
};

// Prints the host folder of the account's store.
int PrintStorePath(const Options& options) {
    // Done before the lookup below, which asks the kernel layer for the folder of this device
    // name.
    if (!qeltest::RegisterDevice(options.account.c_str())) {
        std::fprintf(stderr, "mailerdrive: cannot name the device %s\n", options.account.c_str());
        return 1;
    }
    char path[4096];
    if (LibKernel_GetHostPath((options.account + ":").c_str(), path, sizeof path) != 0) {
        std::fprintf(stderr, "mailerdrive: no folder for %s under %s\n", options.account.c_str(),
                     options.root.c_str());
        return 1;
    }
    std::string folder = path;
    // Drops trailing slashes but keeps a lone one: "/a/b//" becomes "/a/b", and "/" stays.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    std::printf("%s\n", folder.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        return 2;
    }
    ::setenv("QEL_ROOT", options.root.c_str(), 1);
    // Needs only the root and the account, so it returns before the module's globals or a proxy
    // exist.
    if (options.storePath) {
        return PrintStorePath(options);
    }
    qeltest::SetMailMountPoint((options.account + ":").c_str());
    bool read = false;
    const std::string onlineId =
        resident::ReadOnlineId(options.root + "/" + options.account, &read);
    // An empty id leaves the own identity as it was.
    if (!onlineId.empty()) {
        qeltest::SetHxSelf(onlineId.c_str());
    }
    if (plugin::StartModuleGlobals() != 0) {
        std::fprintf(stderr, "mailerdrive: the module's globals cannot be built\n");
        return 1;
    }

    mailer::MailerJobTable jobs = mailer::DefaultMailerJobTable();
    if (options.trace) {
        // A copy, taken before the loop overwrites the makers, so MakeTracedJob can still reach
        // the real ones.
        gBaseJobs = jobs;
        for (mailer::MailerJobMaker& maker : jobs.makers) {
            maker = &MakeTracedJob;
        }
    }
    uint8_t dialogParam[mailer::kDialogParamSize] = {};
    // The parameter is a plain byte block, zero but for the sub-mode. memcpy writes the number at
    // its offset without relying on the alignment of the array.
    std::memcpy(dialogParam + mailer::kDialogParamSubModeOffset, &options.subMode,
                sizeof options.subMode);
    EventPrinter printer;
    auto* proxy = new mailer::TgoMailerProxy(
        dialogParam, mailer::MakeCommunicationIdRecord(options.communicationId.c_str()),
        mailer::DefaultMailApiOperations(), jobs, options.settings);
    int code = 0;
    if (proxy == nullptr) {
        return 1;
    }
    // Like the printer, it lives on main's stack and so outlasts the proxy, which is deleted
    // before main returns. Jobs may write into its buffers until then.
    mailerdrive::ContentCommands content(*proxy, options.communicationId, &PrintLine);
    // The follower is set and the observer added before Open, so that events raised while opening
    // are printed as well.
    printer.SetFollower(&content);
    proxy->AddObserver(&printer);
    if (!proxy->Open().IsOk()) {
        std::fprintf(stderr, "mailerdrive: the proxy cannot open\n");
        // The loop below is then skipped, but Finish still runs, and with it Terminate and the
        // wait for its answer.
        code = 1;
    }
    Drive drive(*proxy, printer, content);
    // The first bad command, wait that ran out or overflow sets code and ends the reading; the
    // remaining input is left unread.
    for (std::string line; code == 0 && std::getline(std::cin, line);) {
        if (!drive.Run(line)) {
            code = 2;
        } else if (drive.TimedOut() || content.Overflowed()) {
            code = 1;
        }
    }
    // Finish stands first in the condition, so the shut-down runs whatever code holds. The test of
    // code comes last and keeps an earlier 2 from becoming 1. Overflowed is asked again because a
    // detail may have been answered during the shut-down.
    if ((!drive.Finish() || content.Overflowed()) && code == 0) {
        code = 1;
    }
    // The proxy goes before the module's globals, the reverse of the order in which they were set
    // up.
    delete proxy;
    plugin::StopModuleGlobals();
    return code;
}
