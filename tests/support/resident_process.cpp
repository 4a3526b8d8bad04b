/*
 * Runs programs for tests, either to their end with the output collected or as a resident service
 * that is started, watched and stopped. Both ways go through one spawn helper that puts the
 * child's standard output on a pipe. Start must succeed before the service can be stopped or
 * killed. A pid above zero means a child not yet reaped, and it is reset once the child has been
 * waited for, so that a later signal can't go to a stranger.
 */
#include "tests/support/resident_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// POSIX leaves this declaration to the program. Passing it on gives the child the test's
// environment, QEL_ROOT included.
extern char** environ;

namespace qeltest {

namespace {

using Clock = std::chrono::steady_clock;

// Spawns argv with stdout on a pipe; the pid, and the pipe's read end.
pid_t Spawn(const std::vector<std::string>& argv, int* readEnd) {
    int fds[2];
    // O_CLOEXEC closes both pipe ends in the child at exec. The copy made on descriptor 1 doesn't
    // inherit the flag, so standard output stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        pid = -1;
    }
    // The parent's write end has to go too: while it is open, reading the pipe would not come to
    // an end of file after the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    *readEnd = fds[0];
    return pid;
}

}  // namespace

// Reads to the end of the output before waiting. Waiting first could hang, since a child that
// fills the pipe blocks until someone reads.
int RunProgram(const std::vector<std::string>& argv, std::string* out) {
    int readEnd = -1;
    pid_t pid = Spawn(argv, &readEnd);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while (readEnd >= 0 && (n = ::read(readEnd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    if (readEnd >= 0) {
        ::close(readEnd);
    }
    if (out != nullptr) {
        *out = text;
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The null check is needed because a std::string can't be built from a null pointer; without
// QEL_ROOT the root is empty.
ResidentProcess::ResidentProcess() : ResidentProcess(std::getenv("QEL_ROOT") ? std::getenv("QEL_ROOT") : "") {}

ResidentProcess::ResidentProcess(std::string root) : root_(std::move(root)) {}

ResidentProcess::~ResidentProcess() {
    if (pid_ > 0) {
        Stop();
    }
}

std::string ResidentProcess::ServicePath() {
    return QEL_MAILRESIDENTD_PATH;
}

std::string ResidentProcess::MailstorePath() {
    return QEL_MAILSTORE_PATH;
}

bool ResidentProcess::MakeAccount(const std::string& root, const std::string& device,
                                  const std::string& onlineId, unsigned messages) {
    return RunProgram({MailstorePath(), "create", root + "/" + device, "--account", onlineId,
                       "--messages", std::to_string(messages)}) == 0;
}

bool ResidentProcess::Start() {
    if (pid_ > 0) {
        error_ = "already started";
        return false;
    }
    int readEnd = -1;
    pid_ = Spawn({ServicePath(), "--root", root_}, &readEnd);
    if (pid_ < 0) {
        error_ = "cannot start " + ServicePath();
        return false;
    }
    std::string text;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (text.find('\n') == std::string::npos) {
        // The time left is worked out anew for each poll, so output that arrives in small pieces
        // can't stretch the 10 seconds.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{readEnd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) {
            break;
        }
        char buffer[256];
        ssize_t n = ::read(readEnd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(readEnd);
    std::string expected = "mailresidentd ready pid " + std::to_string(pid_);
    // Finding the text at position 0 means the output starts with it. The pid has to be that of
    // the child just spawned; otherwise the child is killed, so a failed start leaves no process
    // behind.
    if (text.rfind(expected, 0) != 0) {
        error_ = "no ready line (got \"" + text + "\")";
        Kill();
        return false;
    }
    return true;
}

int ResidentProcess::Ctl(const std::vector<std::string>& args, std::string* out) const {
    std::vector<std::string> argv = {ServicePath(), "ctl", "--root", root_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, out);
}

// Gives the exit code, -1 when a signal ended the child, or -2 when it still ran at the deadline
// or waitpid failed. After -2 pid_ is kept, so that Kill() still has its target. With waitMs 0 it
// still looks once.
int ResidentProcess::Reap(int waitMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 || Clock::now() >= deadline) {
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Reaps the child when it has ended. Its exit status is dropped then, and a Stop() after that
// returns -1.
bool ResidentProcess::Running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

int ResidentProcess::Stop() {
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, SIGTERM);
    int status = Reap(5000);
    if (status == -2) {
        Kill();
        return -1;
    }
    return status;
}

// The check matters: kill with pid -1 would signal every process the user may signal.
void ResidentProcess::Kill() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    (void)Reap(10000);
    pid_ = -1;
}

}  // namespace qeltest
