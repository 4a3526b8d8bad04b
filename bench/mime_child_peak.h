// Peak resident memory of a run made in a child process, for the MIME
// benchmarks: the benchmark re-runs its own executable with a flag, the child
// does the work once and leaves its peak (VmHWM) in a file under $QEL_ROOT,
// and the parent times the child and reads that figure back.
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace mime_bench {

// A device path ("ux0:bench/x") as the host path below $QEL_ROOT.
inline std::string HostPath(const std::string& devicePath) {
    size_t colon = devicePath.find(':');
    return std::string(std::getenv("QEL_ROOT")) + "/" + devicePath.substr(0, colon) + "/" +
           devicePath.substr(colon + 1);
}

// Peak resident memory of this process image in kB (VmHWM); the rusage of a
// spawned child would also count the parent's image it started from.
inline long PeakResidentKb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof(line), f) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(f);
    return kb;
}

// The child's end: leaves its peak in the file `peakPath` (a device path) and
// returns `rc`, its exit code, or 5 when the file can't be written.
inline int ExitWithPeak(const char* peakPath, int rc) {
    std::FILE* f = std::fopen(HostPath(peakPath).c_str(), "w");
    if (f == nullptr)
        return 5;
    std::fprintf(f, "%ld\n", PeakResidentKb());
    std::fclose(f);
    return rc;
}

// One iteration in the parent: runs this executable with `flag`, sets the
// iteration's time to the child's and raises `*peakMb` to the peak it left in
// `peakPath`. False (the benchmark skipped with an error) when the child can't
// be started or exits other than with 0, reported as `failure`.
inline bool RunChildForPeak(benchmark::State& state, const char* flag, const char* peakPath,
                            const char* failure, double* peakMb) {
    char self[] = "/proc/self/exe";
    std::string flagText = flag;
    char* argv[] = {self, flagText.data(), nullptr};
    pid_t pid = 0;
    auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) {
        state.SkipWithError("spawn failed");
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError(failure);
        return false;
    }
    std::FILE* f = std::fopen(HostPath(peakPath).c_str(), "r");
    long kb = -1;
    if (f == nullptr || std::fscanf(f, "%ld", &kb) != 1)
        kb = -1;
    if (f != nullptr)
        std::fclose(f);
    *peakMb = std::max(*peakMb, static_cast<double>(kb) / 1024.0);
    return true;
}

}  // namespace mime_bench
