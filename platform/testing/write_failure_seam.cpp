#include "platform/testing/write_failure_seam.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/write_hook.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace qeltest {

namespace {

constexpr int kMaxRules = 8;

struct Rule {
    bool used = false;
    std::string name;  // as given
    bool plainName = false;
    std::string hostPath;  // the device path's host path, for a device path
    uint64_t left = 0;     // bytes the file still takes
    uint64_t refused = 0;
};

std::mutex g_lock;
Rule g_rules[kMaxRules];

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find(':') == std::string::npos;
}

// The host path the descriptor was opened with, as the kernel resolved it.
std::string PathOfDescriptor(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    // readlink adds no NUL, so the length comes from its answer; a failure gives an empty path.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) {
        return std::string();
    }
    return std::string(target, static_cast<size_t>(n));
}

// The rule's host path with its folder resolved (the file itself need not
// exist yet), so that it compares with what the kernel reports.
std::string ResolvedRulePath(const Rule& rule) {
    const size_t slash = rule.hostPath.rfind('/');
    if (slash == std::string::npos) {
        return rule.hostPath;
    }
    char folder[PATH_MAX];
    const std::string parent = slash == 0 ? "/" : rule.hostPath.substr(0, slash);
    if (::realpath(parent.c_str(), folder) == nullptr) {
        return rule.hostPath;
    }
    return std::string(folder) + rule.hostPath.substr(slash);
}

bool Matches(const Rule& rule, const std::string& path) {
    if (rule.plainName) {
        const size_t slash = path.rfind('/');
        // Only the part after the last slash counts: for "/data/a/x.bin" the compare starts at
        // index 8 and sees "x.bin".
        return path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                            rule.name) == 0;
    }
    return path == ResolvedRulePath(rule);
}

ssize_t LimitedWrite(int fd, const void* buffer, uint32_t size, qelplatform::HostWrite next) {
    std::unique_lock<std::mutex> hold(g_lock);
    const std::string path = PathOfDescriptor(fd);
    Rule* rule = nullptr;
    for (Rule& candidate : g_rules) {
        if (candidate.used && Matches(candidate, path)) {
            rule = &candidate;
            break;
        }
    }
    if (rule == nullptr) {
        // Files without a rule are written outside the lock, so they do not wait for one another.
        hold.unlock();
        return next(fd, buffer, size);
    }
    if (size > 0 && rule->left == 0) {
        ++rule->refused;
        errno = ENOSPC;
        return -1;
    }
    // With 10 bytes left, a write of 16 passes on 10 and leaves 0; the next nonempty write is
    // refused. Only bytes really written are taken off, so a failed write costs nothing.
    const uint32_t take = rule->left < size ? static_cast<uint32_t>(rule->left) : size;
    const ssize_t n = next(fd, buffer, take);
    if (n > 0) {
        rule->left -= static_cast<uint64_t>(n);
    }
    return n;
}

}  // namespace

bool FailWritesAfter(const char* name, uint64_t bytes) {
    if (name == nullptr) {
        return false;
    }
    Rule rule;
    rule.used = true;
    rule.name = name;
    rule.left = bytes;
    rule.plainName = IsPlainName(rule.name);
    if (!rule.plainName) {
        char host[PATH_MAX];
        // Besides plain names, only a name with a colon that the kernel can map to a host path is
        // taken; "a/b" is refused.
        if (rule.name.find(':') == std::string::npos ||
            LibKernel_GetHostPath(name, host, sizeof host) != 0) {
            return false;
        }
        rule.hostPath = host;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    Rule* slot = nullptr;
    for (Rule& candidate : g_rules) {
        // A rule of the same name is replaced whole, so its refusal count starts again at 0.
        if (candidate.used && candidate.name == rule.name) {
            slot = &candidate;
            break;
        }
    }
    for (int k = 0; slot == nullptr && k < kMaxRules; ++k) {
        if (!g_rules[k].used) {
            slot = &g_rules[k];
        }
    }
    // A full table refuses the new rule and keeps the ones it has.
    if (slot == nullptr) {
        return false;
    }
    *slot = rule;
    qelplatform::SetWriteHook(&LimitedWrite);
    return true;
}

void ClearWriteFailures() {
    std::lock_guard<std::mutex> hold(g_lock);
    for (Rule& rule : g_rules) {
        rule = Rule();
    }
    qelplatform::SetWriteHook(nullptr);
}

uint64_t RefusedWriteCount(const char* name) {
    std::lock_guard<std::mutex> hold(g_lock);
    for (const Rule& rule : g_rules) {
        if (rule.used && name != nullptr && rule.name == name) {
            return rule.refused;
        }
    }
    return 0;
}

}  // namespace qeltest
