// The upper bounds of the mail API's waits, settable by tests (as the cache
// store's busy bounds are). All in microseconds.
#pragma once

#include <cstdint>

namespace mailapi {

struct MailApiBounds {
    // One service call from its start to its answer.
    uint64_t callUs = 120'000'000;
    // A send answered "pending" is waited for again (method 0x203) this long
    // in all; then it is released (0x204) and fails.
    uint64_t pendingSendUs = 600'000'000;
    // A proxy call's waits for the session lock and for a unit of the
    // in-flight counter; then it answers 0x80686203.
    uint64_t proxyWaitUs = 10'000'000;
    // A start from another thread waits this long for the running library's
    // stop; then it answers 0.
    uint64_t startWaitUs = 30'000'000;
};

[[nodiscard]] MailApiBounds GetMailApiBounds();
// Test-only: replaces the bounds; ResetMailApiBounds restores the defaults.
void SetMailApiBounds(const MailApiBounds& bounds);
void ResetMailApiBounds();

}  // namespace mailapi
