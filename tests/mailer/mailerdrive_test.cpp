// tools/mailerdrive against mailresidentd: commands in, lines out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/resident_process.h"

// Starts mailerdrive as a child process, feeds it commands through a pipe and checks its exit
// code, output lines and error text. The fixture makes account mail0 where it is absent and then
// starts the service, and Account() points the tool at both. Drive does the process work and
// returns a DriveRun; Matches compares its lines with regular expressions, and Joined prints them
// when they differ.
extern char** environ;

namespace {

// exitCode stays -1 when a pipe or the spawn fails, and is -1 too when a signal ended the child,
// so it never equals the 0, 1 or 2 the tests expect.
struct DriveRun {
    int exitCode = -1;
    std::vector<std::string> lines;
    std::string errors;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Runs mailerdrive with the arguments, writes input to its standard input
// and collects both outputs.
DriveRun Drive(const std::vector<std::string>& arguments, const std::string& input) {
    int in[2];
    int out[2];
    int err[2];
    DriveRun run;
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child runs these actions in the order added, so the pipe ends become 0, 1 and 2 before
    // the originals are closed. A child that kept in[1] would hold its own input open and never
    // see its end.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    std::vector<std::string> words = {QEL_MAILERDRIVE_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the strings of words, so words must not grow or change from here until the
    // spawn has returned.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, QEL_MAILERDRIVE_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. While it held out[1] or err[1] itself, the reads below
    // would never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return run;
    }
    (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    std::string stdoutText;
    std::string stderrText;
    // Both outputs are drained in one loop, because a child blocked on a full stderr pipe would
    // never finish stdout, and the reverse.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && poll(fds, 2, 60000) > 0) {
        for (pollfd& fd : fds) {
            // poll skips entries whose fd is -1, which marks a finished output. POLLHUP can arrive
            // without POLLIN when the child exits; the read then returns 0.
            if (fd.fd < 0 || (fd.revents & (POLLIN | POLLHUP)) == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(fd.fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(fd.fd);
                fd.fd = -1;
                --open;
            } else {
                (fd.fd == out[0] ? stdoutText : stderrText).append(buffer, got);
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.lines = Lines(stdoutText);
    run.errors = stderrText;
    return run;
}

// The counts must agree and each pattern must cover its whole line: "shutdown [0-9]+" accepts
// "shutdown 12" but not "shutdown 12 ms".
bool Matches(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
    if (lines.size() != patterns.size()) {
        return false;
    }
    for (size_t k = 0; k < lines.size(); ++k) {
        if (!std::regex_match(lines[k], std::regex(patterns[k]))) {
            return false;
        }
    }
    return true;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class MailerDriveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access((service_.root() + "/mail0/messages.db").c_str(), F_OK) != 0) {
            ASSERT_TRUE(qeltest::ResidentProcess::MakeAccount(service_.root(), "mail0", "alice"));
        }
        ASSERT_TRUE(service_.Start()) << service_.error();
    }
    void TearDown() override { (void)service_.Stop(); }
    std::vector<std::string> Account() { return {"--root", service_.root(), "--account", "mail0"}; }

    qeltest::ResidentProcess service_;
};

// --trace adds the job lines; the next test runs the same init without it and sees only the
// events. The input has no terminate command, yet job 8 and event 0x4002 are expected once it
// ends.
TEST_F(MailerDriveTest, ASessionOfCommandsAndTheShutDownAtTheEnd) {
    std::vector<std::string> arguments = Account();
    arguments.push_back("--trace");
    const DriveRun run = Drive(arguments, "init\nwait 0x4001\ncached\ncancel\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Matches(run.lines,
                        {
                            "job queued 0",
                            "job started 0",
                            "job finished 0 0 0 0",
                            "event 0x4001 0 0 0 0",
                            "waited 0x4001 [0-9]+",
                            "cached 0 more 0 previous 0 count 0 unread 0",
                            "cancel 0x00000000",
                            "job queued 8",
                            "job started 8",
                            "job finished 8 0 0 0",
                            "event 0x4002 8 0 0 0",
                            "shutdown [0-9]+",
                        }))
        << Joined(run.lines);
}

// A wait that runs out gives exit code 1 and an unknown command 2, and both still end with event
// 0x4002 and the shutdown line. Only close skips them and prints closed instead.
TEST_F(MailerDriveTest, EndsAsTheCommandsSay) {
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        const char* input;
        int exitCode;
        std::vector<std::string> lines;
        const char* error;
    };
    const Case cases[] = {
        {"a wait that runs out",
         {"--no-watch"},
         "wait 0x4003 50\n",
         1,
         {"event 0x4002 8 0 0 0", "shutdown [0-9]+"},
         "timeout 0x4003"},
        {"close without Terminate",
         {},
         "init\nwait 0x4001\nclose\n",
         0,
         {"event 0x4001 0 0 0 0", "waited 0x4001 [0-9]+", "closed [0-9]+"},
         ""},
        {"Terminate given, its end waited for",
         {"--set", "busy-limit=2"},
         "terminate\nwait 0x4002\n",
         0,
         {"event 0x4002 8 0 0 0", "waited 0x4002 [0-9]+", "shutdown [0-9]+"},
         ""},
        {"a bad command",
         {},
         "frobnicate\n",
         2,
         {"event 0x4002 8 0 0 0", "shutdown [0-9]+"},
         "bad command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = Account();
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const DriveRun run = Drive(arguments, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        EXPECT_TRUE(Matches(run.lines, c.lines)) << Joined(run.lines);
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    }
}

// The fixture makes no mail7, so this shows that --store-path answers root plus account name
// without the account having been set up.
TEST_F(MailerDriveTest, UsageAndTheStorePath) {
    const DriveRun path =
        Drive({"--root", service_.root(), "--account", "mail7", "--store-path"}, "");
    EXPECT_EQ(path.exitCode, 0);
    EXPECT_EQ(path.lines, (std::vector<std::string>{service_.root() + "/mail7"}));
    // Usage errors give exit code 2 with nothing on standard output: no account, a path as
    // account, a setting without a value, an unknown setting, a negative sub-mode, an unknown
    // option.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--root", service_.root()},
             {"--root", service_.root(), "--account", "../x"},
             {"--root", service_.root(), "--account", "mail0", "--set", "busy-limit"},
             {"--root", service_.root(), "--account", "mail0", "--set", "colour=3"},
             {"--root", service_.root(), "--account", "mail0", "--sub-mode", "-1"},
             {"--root", service_.root(), "--account", "mail0", "--bogus"},
         }) {
        SCOPED_TRACE(arguments.back());
        const DriveRun run = Drive(arguments, "");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.lines.empty());
    }
}

}  // namespace
