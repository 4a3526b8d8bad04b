// mailresidentd for a test: started on the test's $QEL_ROOT (or another
// root), waited for until it is ready, told what to do through its ctl, and
// stopped by its pid. Also makes the account stores it serves.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qeltest {

class ResidentProcess {
  public:
    // On $QEL_ROOT.
    ResidentProcess();
    explicit ResidentProcess(std::string root);
    ResidentProcess(const ResidentProcess&) = delete;
    ResidentProcess& operator=(const ResidentProcess&) = delete;
    // Stops it when it still runs.
    ~ResidentProcess();

    // Starts mailresidentd --root ROOT and waits (10 s at most) for its
    // "mailresidentd ready pid N" line. False with error() set.
    bool Start();
    // Runs `mailresidentd ctl --root ROOT ARGS...`: its exit code (0 ok, 1
    // error, 3 none running); *out gets what it printed.
    int Ctl(const std::vector<std::string>& args, std::string* out = nullptr) const;
    // SIGTERM by pid and the wait for its end (5 s, then SIGKILL); its exit
    // status (-1 when it was not running or was killed).
    int Stop();
    // SIGKILL by pid and the wait.
    void Kill();
    // True while the process runs.
    bool Running();

    pid_t pid() const { return pid_; }
    const std::string& root() const { return root_; }
    const std::string& error() const { return error_; }

    // Paths of the programs under test.
    static std::string ServicePath();
    static std::string MailstorePath();
    // `mailstore create ROOT/DEVICE --account ONLINE_ID [--messages N]`;
    // false when it failed.
    static bool MakeAccount(const std::string& root, const std::string& device,
                            const std::string& onlineId, unsigned messages = 0);

  private:
    int Reap(int waitMs);

    std::string root_;
    pid_t pid_ = -1;
    std::string error_;
};

// Runs a program with arguments and no shell; exit code (-1 when it could
// not run or was killed), its standard output in *out.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr);

}  // namespace qeltest
