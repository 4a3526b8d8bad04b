// Monotonic-clock helpers for bounded waits inside the stand-ins.
#pragma once

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qelplatform {

// CLOCK_MONOTONIC now plus `microseconds`.
timespec MonotonicDeadline(uint64_t microseconds);
// Microseconds left until `deadline` (0 when passed).
uint64_t MicrosecondsUntil(const timespec& deadline);
// CLOCK_MONOTONIC now in microseconds.
uint64_t MonotonicMicroseconds();
// Sleeps the calling thread, resuming after signals.
void SleepMicroseconds(uint64_t microseconds);

// Waits on `cv` until `ready`, for at most `timeoutUs` microseconds; 0 waits
// without a limit, as the framework's time-outs do. False on time-out.
template <class Predicate>
bool WaitUpTo(std::condition_variable& cv, std::unique_lock<std::mutex>& hold, uint32_t timeoutUs,
              Predicate ready) {
    if (timeoutUs == 0) {
        cv.wait(hold, ready);
        return true;
    }
    return cv.wait_for(hold, std::chrono::microseconds(timeoutUs), ready);
}

}  // namespace qelplatform
