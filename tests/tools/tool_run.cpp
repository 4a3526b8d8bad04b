/*
 * Starts a program with three pipes in place of its standard streams, then runs one poll loop that
 * writes the input and collects both outputs until each reaches end of file or 60 seconds pass.
 * The result starts with exit -1 and changes only when the child is reaped after a normal exit, so
 * a failed setup or spawn returns that default with empty outputs.
 */
#include "tests/tools/tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace tooltest {
namespace {

// The monotonic clock keeps the deadline unaffected by changes to the wall clock. 2 s and
// 345678901 ns give 2345.
int64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                const std::string& input) {
    ToolRun run;
    int in[2], out[2], err[2];
    // Close-on-exec keeps the child from inheriting the pipe ends themselves; the dup2 copies lack
    // the flag and survive.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end of an output pipe, reading it would never reach end of
    // file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return run;
    }
    // Feed the input and drain both outputs together, so that no pipe fills up.
    signal(SIGPIPE, SIG_IGN);
    size_t fed = 0;
    int toChild = in[1];
    if (input.empty()) {
        close(toChild);
        toChild = -1;
    }
    const int64_t deadline = NowMs() + 60000;
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && NowMs() < deadline) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {toChild, POLLOUT, 0}};
        // poll skips a negative descriptor and leaves its revents at 0, so a finished stream drops
        // out.
        fds[0].fd = outOpen ? out[0] : -1;
        fds[1].fd = errOpen ? err[0] : -1;
        if (poll(fds, 3, 1000) < 0 && errno != EINTR)
            break;
        char chunk[65536];
        for (int k = 0; k < 2; ++k) {
            // A hang-up can arrive with data still buffered, so only a read returning 0 or less
            // closes the stream.
            if ((fds[k].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            const ssize_t got = read(fds[k].fd, chunk, sizeof chunk);
            if (got > 0) {
                (k == 0 ? run.out : run.err).append(chunk, static_cast<size_t>(got));
            } else {
                (k == 0 ? outOpen : errOpen) = false;
            }
        }
        if (toChild >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t put = write(toChild, input.data() + fed, input.size() - fed);
            if (put > 0)
                fed += static_cast<size_t>(put);
            if (put <= 0 || fed == input.size()) {
                close(toChild);
                toChild = -1;
            }
        }
    }
    if (toChild >= 0)
        close(toChild);
    close(out[0]);
    close(err[0]);
    // An output still open means the deadline passed or poll failed.
    if (outOpen || errOpen)
        kill(pid, SIGKILL);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exit = WEXITSTATUS(status);
    return run;
}

}  // namespace tooltest
