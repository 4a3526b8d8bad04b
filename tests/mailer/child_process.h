// A child the test talks to (tools/mailerdrive, a python3 holding a lock):
// lines written to its standard input one at a time, its output lines read
// as they come. Stopped by its pid (SIGKILL) when it is still running at the
// end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mailer_test {

class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Starts argv[0] (a path) with the rest as its arguments. False when it
    // could not start.
    bool Start(const std::vector<std::string>& argv);
    // Writes one command line.
    bool Send(const std::string& line);
    // The next line, not taken before, that starts with `prefix`; "" after
    // the limit (or when the drive ended first). Lines before it are kept
    // for later takes.
    std::string Take(const std::string& prefix,
                     std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Every line so far.
    std::vector<std::string> Lines();
    // Closes its input and waits for its end: the exit code, or -1 after the
    // limit (it is then killed).
    int Finish(std::chrono::milliseconds limit = std::chrono::seconds(15));
    // What it wrote to its standard error.
    std::string Errors();

  private:
    void Read(int fd, bool errors);

    pid_t pid_ = -1;
    int input_ = -1;
    std::thread outReader_;
    std::thread errReader_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<bool> taken_;
    std::string errors_;
    bool ended_ = false;
};

}  // namespace mailer_test
