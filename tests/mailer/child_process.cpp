/*
 * Spawns a program with its standard streams on pipes and lets a test drive it by lines. Start
 * keeps the input's write end and gives each output pipe to a thread running Read, which fills the
 * shared lines and error text under lock_. Take sleeps on changed_ until a line matches or the
 * output ends. Finish closes the input, reaps the process and joins both threads.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mailer_test {

ChildProcess::~ChildProcess() {
    // Finish sets pid_ back to -1, so a child already finished is not waited for again.
    if (pid_ > 0) {
        (void)Finish(std::chrono::milliseconds(2000));
    }
}

bool ChildProcess::Start(const std::vector<std::string>& command) {
    int in[2];
    int out[2];
    int err[2];
    // O_CLOEXEC keeps the original descriptors out of the child. If it held its own input's write
    // end, closing input_ would never show it end of file. The dup2 copies on 0, 1 and 2 do not
    // carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (command.empty()) {
        return false;
    }
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, words[0].c_str(), &actions, nullptr, argv.data(), environ);
    // The parent drops its copies of the child's ends too: with out[1] still open here, Read would
    // never see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        pid_ = -1;
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return false;
    }
    input_ = in[1];
    outReader_ = std::thread(&ChildProcess::Read, this, out[0], false);
    errReader_ = std::thread(&ChildProcess::Read, this, err[0], true);
    return true;
}

void ChildProcess::Read(int fd, bool errors) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        std::lock_guard<std::mutex> hold(lock_);
        if (errors) {
            errors_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        pending.append(buffer, static_cast<size_t>(n));
        // A read can stop mid-line: from "ab\ncd" this stores "ab" and keeps "cd" in pending until
        // its newline comes.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            lines_.push_back(pending.substr(0, end));
            taken_.push_back(false);
            pending.erase(0, end + 1);
        }
        changed_.notify_all();
    }
    ::close(fd);
    if (!errors) {
        std::lock_guard<std::mutex> hold(lock_);
        ended_ = true;
        changed_.notify_all();
    }
}

bool ChildProcess::Send(const std::string& line) {
    if (input_ < 0) {
        return false;
    }
    const std::string text = line + "\n";
    return ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string ChildProcess::Take(const std::string& prefix, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    std::string found;
    (void)changed_.wait_for(hold, limit, [&] {
        // Lines are searched before ended_ is looked at, so one printed just before the child's
        // end is still returned.
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (!taken_[i] && lines_[i].compare(0, prefix.size(), prefix) == 0) {
                taken_[i] = true;
                found = lines_[i];
                return true;
            }
        }
        return ended_;
    });
    return found;
}

std::vector<std::string> ChildProcess::Lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
}

std::string ChildProcess::Errors() {
    std::lock_guard<std::mutex> hold(lock_);
    return errors_;
}

int ChildProcess::Finish(std::chrono::milliseconds limit) {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    if (pid_ <= 0) {
        return -1;
    }
    int status = 0;
    int code = -1;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // WNOHANG makes this a poll; even a limit of 0 asks once before killing.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid_, SIGKILL);
            (void)::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    // Joined only after the reaping, since the child's end closes the pipes that Read blocks on.
    if (outReader_.joinable()) {
        outReader_.join();
    }
    if (errReader_.joinable()) {
        errReader_.join();
    }
    return code;
}

}  // namespace mailer_test
