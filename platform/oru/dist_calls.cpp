/*
 * Records calls instead of acting on them: each entry point raises its own counter, and applying a
 * path also keeps its text. One mutex guards counters and path together, so a reader gets both
 * from the same moment.
 */
#include "platform/oru/oru.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
OruDistCalls g_calls{};
std::string g_lastPath;

}  // namespace

int32_t Oru_PrepareDistPath(const OruString& text, OruString* out) {
    if (out == nullptr) {
        return kOruErrorInvalidArgument;
    }
    *out = text;
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_calls.prepared;
    return kOruOk;
}

int32_t Oru_ApplyDistPath(const OruString& path) {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_calls.applied;
    g_lastPath.assign(path.GetText(), static_cast<size_t>(path.GetLength()));
    return kOruOk;
}

int32_t Oru_EndDialogSession() {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_calls.ended;
    return kOruOk;
}

void OruDist_GetCalls(OruDistCalls* out, char* lastPath, uint32_t size) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (out != nullptr) {
        *out = g_calls;
    }
    if (lastPath != nullptr && size > 0) {
        // strncpy adds no terminator when it fills its limit, so the last byte is set separately:
        // size 4 turns "abcdef" into "abc".
        std::strncpy(lastPath, g_lastPath.c_str(), size - 1);
        lastPath[size - 1] = '\0';
    }
}

void OruDist_ResetCalls() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls = OruDistCalls{};
    g_lastPath.clear();
}
