// mailapitool against mailresidentd: its steps, lines and exit codes.
#include "tests/mailapi/mail_api_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; the tool is given the test's own environment
// through it.
extern char** environ;

namespace mailapi {
namespace {

struct ToolRun {
    // Stays -1 when the tool could not be spawned or was ended by a signal, which matches none of
    // the expected codes.
    int exitCode = -1;
    std::vector<std::vector<std::string>> lines;  // stdout, split at tabs
    std::string errors;                           // stderr
};

// Runs the tool to its end with stdout and stderr sent to files under the root, then reads them
// back. Files cannot fill up and block the tool as an unread pipe could, and O_TRUNC keeps one
// run's output out of the next.
ToolRun RunTool(const std::vector<std::string>& args) {
    // QEL_ROOT must be set by now: a std::string cannot be built from null.
    const std::string root = std::getenv("QEL_ROOT");
    const std::string outPath = root + "/tool.out";
    const std::string errPath = root + "/tool.err";
    std::vector<std::string> argv = {MAILAPITOOL_PATH, "--root", root};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    // The pointers lead into the strings of argv, so argv must not change until the spawn is done.
    // The list ends with a null, as posix_spawn requires.
    for (std::string& arg : argv) {
        raw.push_back(arg.data());
    }
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    ToolRun run;
    pid_t pid = -1;
    if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            run.exitCode = WEXITSTATUS(status);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream out(outPath);
    std::string line;
    while (std::getline(out, line)) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream split(line);
        while (std::getline(split, field, '\t')) {
            fields.push_back(field);
        }
        // getline gives no field after a closing tab: "a\t" would split into {"a"} alone. The
        // added empty field makes it {"a", ""}.
        if (!line.empty() && line.back() == '\t') {
            fields.push_back("");
        }
        run.lines.push_back(fields);
    }
    std::ifstream err(errPath);
    run.errors.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
}

std::vector<std::string> Keywords(const ToolRun& run) {
    std::vector<std::string> out;
    for (const auto& fields : run.lines) {
        // An empty output line has no fields at all, so fields[0] needs the check.
        out.push_back(fields.empty() ? "" : fields[0]);
    }
    return out;
}

// The first line with that keyword, or null. The pointer leads into run, which must outlive it.
const std::vector<std::string>* LineOf(const ToolRun& run, const std::string& keyword) {
    for (const auto& fields : run.lines) {
        if (!fields.empty() && fields[0] == keyword) {
            return &fields;
        }
    }
    return nullptr;
}

using MailApiToolTest = ServiceFixture;

TEST_F(MailApiToolTest, StepsPrintTheirLinesInOrder) {
    const ToolRun run = RunTool({"start", "request", "0x02", "0100000002000000", "4", "stop"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Keywords(run), (std::vector<std::string>{"event", "start", "request", "stop"}));
    EXPECT_EQ(run.lines[0], (std::vector<std::string>{"event", "1", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(run.lines[1][1], "0");
    // Four output bytes come back as eight hex digits.
    EXPECT_EQ(run.lines[2], (std::vector<std::string>{"request", "0", "4", "00000000"}));
    // Starting the library makes calls of its own, 0x0 and 0x8c, ahead of the requested 0x2.
    EXPECT_EQ(CallMethods(), (std::vector<std::string>{"0x0", "0x8c", "0x2"}));
}

TEST_F(MailApiToolTest, WithoutAStartStepTheLibraryIsStartedAndStoppedAroundTheSteps) {
    // No start or stop is given, yet their lines frame the output below.
    const ToolRun run = RunTool({"request", "0x2000", "00000000", "4", "cancel", "search"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Keywords(run),
              (std::vector<std::string>{"event", "start", "request", "cancel", "stop"}));
    EXPECT_EQ(*LineOf(run, "cancel"), (std::vector<std::string>{"cancel", "0"}));
}

// A step in the background prints its line when it ends; Stop ends its call.
TEST_F(MailApiToolTest, ABackgroundCallIsEndedByStop) {
    // The answer is held back far longer than the sleep of 300 below, so the call is still pending
    // when stop comes.
    Ctl({"delay", "0x02", "20000"});
    const ToolRun run =
        RunTool({"start", "bg", "request", "0x02", "-", "4", "sleep", "300", "stop"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<std::string>* request = LineOf(run, "request");
    ASSERT_NE(request, nullptr);
    // The result of a call ended by the stop rather than answered.
    EXPECT_EQ((*request)[1], "-20");
    const std::vector<std::string>* stop = LineOf(run, "stop");
    ASSERT_NE(stop, nullptr);
    // Far below the delay of 20000: stop did not wait for the answer.
    EXPECT_LT(std::stoi((*stop)[1]), 200);
}

TEST_F(MailApiToolTest, TheAccountOptionNamesTheMailStorageDevice) {
    ASSERT_TRUE(qeltest::ResidentProcess::MakeAccount(service_.root(), "mail1", "bob"));
    const ToolRun run = RunTool({"--account", "mail1", "request", "0x02", "-", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const std::string& line : Calls()) {
        // The device is matched with its blanks on both sides, so a longer name such as "mail10"
        // would not pass. The calls of the implied start are checked along with the request.
        EXPECT_NE(line.find(" mail1 "), std::string::npos) << line;
    }
}

TEST_F(MailApiToolTest, AFailedStartExitsOneWithItsError) {
    // Method 0 is the first call a start makes, so the start itself fails.
    Ctl({"answer", "0x00", "-1"});
    const ToolRun run = RunTool({"start", "request", "0x02", "-", "4"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "error 0 -1\n");
    // The steps end at the failed start: there is neither a request line nor a stop line.
    EXPECT_EQ(Keywords(run), (std::vector<std::string>{"event", "start"}));
}

TEST_F(MailApiToolTest, BadUsageExitsTwoBeforeAnythingRuns) {
    // Each row breaks one thing: no step, an unknown one, a missing output size, a method that is
    // no number, three hex digits that make no whole bytes, an output size that is too large, and
    // so on.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"request", "0x02", "-"},
        {"request", "zz", "-", "4"},
        {"request", "0x02", "abc", "4"},
        {"request", "0x02", "-", "100000"},
        {"cancel", "everything"},
        {"bg"},
        {"bg", "bg", "stop"},
        {"sleep", "-1"},
        {"start", "--hex"},
    };
    for (const auto& args : cases) {
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_TRUE(run.lines.empty());
    }
    // The service has logged no call after all the rows, so not even the library's start was
    // reached.
    EXPECT_TRUE(CallMethods().empty());
}

}  // namespace
}  // namespace mailapi
