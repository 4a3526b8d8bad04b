// mailapitool: the mail service client library in a process of its own,
// driven by a list of steps, for tests and by hand.
#include "tools/mailapitool/tool_steps.h"
#include "tools/mailapitool/receive_steps.h"

#include "mailapi/mail_api.h"
#include "mailapi/mail_api_globals.h"

#include "platform/oru/oru.h"
#include "platform/testing/appmgr_seam.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace mailapitool {

namespace {

const char kHelp[] =
    "usage: mailapitool [--root DIR] [--account DEV] STEP...\n"
    "  DIR defaults to $QEL_ROOT; DEV is the account's mail-storage device\n"
    "  (\"mail0\" by default). A step is a keyword and its words, up to the next\n"
    "  keyword; an option's value is always a value. When the first step is not\n"
    "  start, the library is started before the first step and stopped after the\n"
    "  last.\n"
    "  start                       start RESULT MS (after the opcode-0 event)\n"
    "  stop                        stop MS\n"
    "  request METHOD HEX OUTSIZE  a service request (HEX - for no input):\n"
    "                              request RESULT LENGTH HEX\n"
    "  cancel receive|send|search  cancel RESULT\n"
    "  sleep MS\n"
    "  bg STEP                     the step on a thread of its own; its line when\n"
    "                              it ends\n"
    "  mode N                      mode R; later texts are in that string mode\n"
    "  sync [--flag]               session R, new POS UID VALUE..., final R\n"
    "  list [--limit N] [--offset K] [--sort FIELD:DIR]... [--where J:F:OP:VALUE]...\n"
    "                              row DATA0 and 25 fields per row, final R\n"
    "  info UID                    row 0 and the 25 fields\n"
    "  count [--where J:F:OP:VALUE]...   count N\n"
    "  groups | folders [PATTERN]  a group or folder line per row, final R\n"
    "  read UID [--cache-only] [--async] [--level I] [--header NAME]... [--buffer N]\n"
    "       [--save DIR]           from, reply-to, recipients, subject, header, body,\n"
    "                              parts, attachments, final 0\n"
    "  flag UID BITS set|clear     final R\n"
    "  Texts: UTF-8 with \\\\ \\t \\r \\n escaped, \\N for null; --hex: the bytes in hex;\n"
    "  a field whose accessor failed is !RESULT; --time adds time US.\n"
    "  send [--send-mode N] [--from|--to|--cc|--bcc|--reply-to ADDR]...\n"
    "       [--subject TEXT] [--header 'NAME: VALUE']... [--body TEXT]...\n"
    "       [--body-file FILE]... [--attach-file PATH]...\n"
    "       [--attach-file-named PATH NAME]... [--attach-data FILE KIND NAME|-]...\n"
    "       [--charset NAME] [--cancel-after MS] [--time]\n"
    "                              the builder calls in option order, then the send\n"
    "                              (mode -1 by default): final R DATA0 MESSAGE-ID\n"
    "                              (ADDR: addr or NAME <addr>; FILE a host file)\n"
    "  invite MESSAGE-ID RECIPIENT final R\n"
    "  search-invite               result R\n"
    "  resident-value N            result R\n"
    "  fetch-interval get|set [N] [--hx2]   value N, or result R\n"
    "  time-base [--set]           tick N\n"
    "  Every event prints: event ID OP RESULT DATA0 DATA1 LENGTH.\n"
    "Exit: 0 every step ran, 1 a step the command needs failed (error OPCODE\n"
    "RESULT on standard error), 2 bad usage.\n";

// Guards standard output, standard error and g_started, so lines printed by bg threads never mix
// with those of the main thread. It is not recursive: a function that holds it must not call
// another Print function or LibraryStarted.
std::mutex g_outputLock;
bool g_started = false;

// The returned pointer stays valid for the whole run, because StepKinds hands out one static table
// that is not changed after it is built. Null also serves ParseStep as the sign that a word is not
// a keyword.
const StepKind* FindKind(const std::string& keyword) {
    for (const StepKind& kind : StepKinds()) {
        if (keyword == kind.keyword) {
            return &kind;
        }
    }
    return nullptr;
}

bool Contains(const std::vector<std::string>& list, const std::string& word) {
    for (const std::string& entry : list) {
        if (entry == word) {
            return true;
        }
    }
    return false;
}

// The values a repeatable option of the kind takes, or 0.
int RepeatArity(const StepKind& kind, const std::string& word) {
    for (const auto& option : kind.repeatOptions) {
        if (option.first == word) {
            return option.second;
        }
    }
    return 0;
}

// Parses one step at args[*at]; false with a usage message.
bool ParseStep(const std::vector<std::string>& args, size_t* at, Step* step) {
    const StepKind* kind = FindKind(args[*at]);
    if (kind == nullptr) {
        PrintUsage("unknown step " + args[*at]);
        return false;
    }
    // Moving past the keyword here lets the bg branch parse the inner step from the very next
    // argument.
    step->keyword = args[(*at)++];
    if (step->keyword == "bg") {
        if (*at >= args.size()) {
            PrintUsage("bg needs a step");
            return false;
        }
        Step inner;
        // The inner step takes its own words and options, so "bg sleep 5" gives a bg step that
        // holds a sleep step with the word 5. A second bg parses without complaint at this level
        // and is refused just below.
        if (!ParseStep(args, at, &inner)) {
            return false;
        }
        if (inner.keyword == "bg") {
            PrintUsage("bg runs one step, not another bg");
            return false;
        }
        // RunBackground takes the front of this list unchecked, so a bg step must leave here with
        // its one inner step.
        step->inner.push_back(inner);
        return true;
    }
    // A bare keyword always starts a new step: "folders list" is two steps, and list can't be
    // given as the pattern.
    while (*at < args.size() && FindKind(args[*at]) == nullptr) {
        const std::string& word = args[*at];
        const int arity = RepeatArity(*kind, word);
        if (arity > 0) {
            // The last value sits at *at + arity, which must be a valid index. With 10 arguments
            // and the option at 7, two values use 8 and 9 and pass; with the option at 8 the sum
            // is 10 and the step is refused.
            if (*at + arity >= args.size()) {
                PrintUsage(word + " needs " + std::to_string(arity) + " value(s)");
                return false;
            }
            OptionUse use{word, {}};
            use.values.assign(args.begin() + static_cast<std::ptrdiff_t>(*at + 1),
                              args.begin() + static_cast<std::ptrdiff_t>(*at + 1 + arity));
            step->uses.push_back(use);
            *at += 1 + static_cast<size_t>(arity);
        } else if (Contains(kind->valueOptions, word)) {
            if (*at + 1 >= args.size()) {
                PrintUsage(word + " needs a value");
                return false;
            }
            step->options[word] = args[*at + 1];
            // The value is stored twice: options keeps the latest one under the option's name,
            // while ordered keeps every use in command order, which repeated options such as
            // --header of read depend on.
            step->ordered.emplace_back(word, args[*at + 1]);
            *at += 2;
        } else if (Contains(kind->flagOptions, word)) {
            step->flags.push_back(word);
            ++*at;
        } else if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
            PrintUsage("unknown option " + word + " of " + step->keyword);
            return false;
        } else {
            // "-", "--" and negative numbers such as "-1" end up here as plain words, since only
            // longer words that start with two dashes are refused as unknown options.
            step->words.push_back(word);
            ++*at;
        }
        // A value option's value is taken above even when it spells a
        // keyword; the loop condition only ends the step at a bare keyword.
    }
    const int count = static_cast<int>(step->words.size());
    // Only bare words count, not options or their values. A negative maxWords means there is no
    // upper limit.
    if (count < kind->minWords || (kind->maxWords >= 0 && count > kind->maxWords)) {
        PrintUsage("wrong number of words for " + step->keyword);
        return false;
    }
    std::string problem;
    // The check runs while parsing, after the word count, so it may index the required words. A
    // bad value in the last step therefore stops the command before the first step has run.
    if (kind->check != nullptr && !kind->check(*step, &problem)) {
        PrintUsage(problem);
        return false;
    }
    return true;
}

StepResult RunStep(const Step& step) {
    // There is no null test because ParseStep lets through only keywords that FindKind knows; a
    // Step built in any other way must keep to that.
    return FindKind(step.keyword)->run(step);
}

// Guards g_background and g_backgroundCode. It is separate from the output lock, so starting or
// ending a bg step doesn't hold up printing.
std::mutex g_backgroundLock;
std::vector<std::thread> g_background;
int g_backgroundCode = 0;

StepResult RunBackground(const Step& step) {
    // The thread captures a copy of the step, so it doesn't depend on how long the caller's Step
    // lives.
    const Step inner = step.inner.front();
    std::lock_guard<std::mutex> hold(g_backgroundLock);
    // The lock is held while the thread is added. The new thread needs the same lock only after
    // its step has run, so even a very short step records its code after the list is complete.
    g_background.emplace_back([inner] {
        const StepResult result = RunStep(inner);
        std::lock_guard<std::mutex> done(g_backgroundLock);
        // The highest code wins, whatever order the threads end in: results 1, 2 and 0 leave 2.
        if (result.code > g_backgroundCode) {
            g_backgroundCode = result.code;
        }
    });
    // Success here means only that the thread was started. The inner step's own code comes out
    // through JoinBackground, so a failing bg step doesn't stop the steps after it.
    return StepResult{0};
}

int JoinBackground() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> hold(g_backgroundLock);
        // The threads are moved out so that the joins run without the lock. Each thread takes that
        // lock to store its code, and joining while holding it would deadlock.
        threads.swap(g_background);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::lock_guard<std::mutex> hold(g_backgroundLock);
    return g_backgroundCode;
}

}  // namespace

// The table is built on the first call, and C++ makes that initialization happen once even when
// several threads ask together. FindKind takes the first match, so a row here wins over a row with
// the same keyword from SendStepKinds.
const std::vector<StepKind>& StepKinds() {
    static const std::vector<StepKind> kinds = [] {
        // A row gives the keyword, the run and check functions, the options that take a value, the
        // flags, then the least and greatest number of words. Repeatable options are left out of
        // these rows and so are empty.
        std::vector<StepKind> all = {
        {"start", &RunStart, nullptr, {}, {}, 0, 0},
        {"stop", &RunStop, nullptr, {}, {}, 0, 0},
        {"request", &RunRequest, &CheckRequest, {}, {}, 3, 3},
        {"cancel", &RunCancel, &CheckCancel, {}, {}, 1, 1},
        {"sleep", &RunSleep, &CheckSleep, {}, {}, 1, 1},
        {"bg", &RunBackground, nullptr, {}, {}, 0, 0},
        // Reading.
        {"mode", &RunMode, &CheckMode, {}, {}, 1, 1},
        {"sync", &RunSync, nullptr, {}, {"--flag", "--time"}, 0, 0},
        {"list",
         &RunList,
         &CheckList,
         {"--limit", "--offset", "--sort", "--where"},
         {"--hex", "--time"},
         0,
         0},
        {"info", &RunInfo, nullptr, {}, {"--hex", "--time"}, 1, 1},
        {"count", &RunCount, &CheckList, {"--where"}, {"--time"}, 0, 0},
        {"groups", &RunGroups, nullptr, {}, {"--hex", "--time"}, 0, 0},
        {"folders", &RunFolders, nullptr, {}, {"--hex", "--time"}, 0, 1},
        {"read",
         &RunRead,
         &CheckRead,
         {"--level", "--header", "--buffer", "--save"},
         {"--cache-only", "--async", "--hex", "--time"},
         1,
         1},
        {"flag", &RunFlag, &CheckFlag, {}, {"--time"}, 3, 3},
        };
        const std::vector<StepKind>& send = SendStepKinds();
        all.insert(all.end(), send.begin(), send.end());
        return all;
    }();
    return kinds;
}

// Joins the fields with tabs, so {"final", "0"} becomes one line of two columns. A field must
// already be escaped, since a raw tab or newline in it would change the columns or rows. The flush
// lets a reader see each line as soon as it is printed.
void PrintLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) {
            line += '\t';
        }
        line += fields[k];
    }
    line += '\n';
    std::lock_guard<std::mutex> hold(g_outputLock);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

void PrintError(uint32_t opcode, int32_t result) {
    std::lock_guard<std::mutex> hold(g_outputLock);
    std::fprintf(stderr, "error %u %d\n", opcode, result);
    std::fflush(stderr);
}

void PrintUsage(const std::string& problem) {
    std::lock_guard<std::mutex> hold(g_outputLock);
    std::fprintf(stderr, "mailapitool: %s\n", problem.c_str());
}

bool LibraryStarted() {
    std::lock_guard<std::mutex> hold(g_outputLock);
    return g_started;
}

void SetLibraryStarted(bool started) {
    std::lock_guard<std::mutex> hold(g_outputLock);
    g_started = started;
}

// Writes the high half of each byte first, in lower case: 0x3F gives "3f".
std::string Hex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t k = 0; k < size; ++k) {
        out += kDigits[data[k] >> 4];
        out += kDigits[data[k] & 0xF];
    }
    return out;
}

// Takes digits of either case: "a5" gives 10 << 4 | 5, which is 165. Empty text succeeds with no
// bytes. An odd length fails with *out untouched, but a bad digit leaves the bytes read before it,
// so use *out only on success.
bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
    if (text.size() % 2 != 0) {
        return false;
    }
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out->clear();
    for (size_t k = 0; k < text.size(); k += 2) {
        const int high = digit(text[k]);
        const int low = digit(text[k + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out->push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    if (text.empty()) {
        return false;
    }
    // strtoll sets errno on overflow but doesn't clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    // Base 0 accepts decimal, hex and octal: "16" and "0x10" are both 16, while "010" is 8.
    // Trailing characters, as in "12x", are refused below; both limits are inclusive and *out is
    // written only on success.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

}  // namespace mailapitool

int main(int argc, char** argv) {
    using namespace mailapitool;
    std::vector<std::string> args(argv + 1, argv + argc);
    size_t at = 0;
    // These options count only ahead of the first step, and a repeated one replaces the earlier
    // value. One without a value falls through to ParseStep, which reports it as an unknown step.
    while (at + 1 < args.size() && (args[at] == "--root" || args[at] == "--account")) {
        if (args[at] == "--root") {
            ::setenv("QEL_ROOT", args[at + 1].c_str(), 1);
        } else {
            const std::string& device = args[at + 1];
            if (device.empty() || device.size() > 14) {
                PrintUsage("bad --account " + device);
                return 2;
            }
            qeltest::SetMailMountPoint((device + ":").c_str());
        }
        at += 2;
    }
    if (at < args.size() && (args[at] == "--help" || args[at] == "-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // Every step is parsed before the first one runs, so a usage error anywhere exits with 2 and
    // no step has had an effect.
    std::vector<Step> steps;
    while (at < args.size()) {
        Step step;
        if (!ParseStep(args, &at, &step)) {
            std::fputs(kHelp, stderr);
            return 2;
        }
        steps.push_back(step);
    }
    if (steps.empty()) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    if (mailapi::StartMailApiGlobals() != 0) {
        PrintError(mailapi::MAILAPI_OP_START, mailapi::MAILAPI_ERROR_NO_MEMORY);
        return 1;
    }
    // Only the very first keyword decides this; a start later in the list doesn't stop the library
    // from being started here.
    const bool implicit = steps.front().keyword != "start";
    int code = 0;
    if (implicit && RunStart(Step{}).code != 0) {
        code = 1;
    }
    // The first foreground step that fails ends the list. Failures of bg steps aren't seen here.
    for (size_t k = 0; code == 0 && k < steps.size(); ++k) {
        code = RunStep(steps[k]).code;
    }
    // Background steps may still be using the library, so they are joined before it is stopped,
    // even when a foreground step has failed.
    const int background = JoinBackground();
    // A foreground failure takes precedence; the background code counts only when the foreground
    // steps all succeeded.
    if (code == 0) {
        code = background;
    }
    // The started state is asked again because a stop step may already have stopped the library.
    // When the command had its own start but no stop, the library is stopped directly, without
    // running a stop step.
    if (implicit && LibraryStarted()) {
        (void)RunStop(Step{});
    } else if (LibraryStarted()) {
        mailapi::QelWubMailApi_Stop();
    }
    Oru_RunExitHandlers();
    return code;
}
