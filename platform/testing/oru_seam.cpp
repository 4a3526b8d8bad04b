#include "platform/testing/oru_seam.h"

#include <mutex>

#include "platform/oru/seam_internal.h"

namespace qeltest {

namespace {

std::mutex gRecordLock;
std::vector<std::string> gRecorded;

void RecordLockName(const char* kind, const char* name) {
    std::lock_guard<std::mutex> hold(gRecordLock);
    gRecorded.push_back(std::string(kind) + " " + name);
}

}  // namespace

void StartRecordingLockNames() {
    {
        std::lock_guard<std::mutex> hold(gRecordLock);
        gRecorded.clear();
    }
    qelplatform::SetLockNamedHook(&RecordLockName);
}

std::vector<std::string> StopRecordingLockNames() {
    // The hook goes before the list is taken; the swap then leaves gRecorded empty for the next
    // recording.
    qelplatform::SetLockNamedHook(nullptr);
    std::lock_guard<std::mutex> hold(gRecordLock);
    std::vector<std::string> recorded;
    recorded.swap(gRecorded);
    return recorded;
}

void FailNextThreadStarts(uint32_t count) { qelplatform::FailThreadStarts(count); }

}  // namespace qeltest
