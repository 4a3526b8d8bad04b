// Monotonic-clock helpers for bounded waits inside the stand-ins.
#pragma once

#include <time.h>

#include <cstdint>

namespace qelplatform {

// CLOCK_MONOTONIC now plus `microseconds`.
timespec MonotonicDeadline(uint64_t microseconds);
// Microseconds left until `deadline` (0 when passed).
uint64_t MicrosecondsUntil(const timespec& deadline);
// CLOCK_MONOTONIC now in microseconds.
uint64_t MonotonicMicroseconds();
// Sleeps the calling thread, resuming after signals.
void SleepMicroseconds(uint64_t microseconds);

}  // namespace qelplatform
