/*
 * Converts between microseconds and timespec on CLOCK_MONOTONIC, which changes to the wall clock
 * do not move, and sleeps for a given span.
 */
#include "platform/oru/time_internal.h"

#include <cerrno>

namespace qelplatform {

uint64_t MonotonicMicroseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

timespec MonotonicDeadline(uint64_t microseconds) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond sum may pass one second: 999,500,000 plus 1000 us gives 1,000,500,000,
    // carried below as 1 s and 500,000 ns.
    uint64_t ns = uint64_t(now.tv_nsec) + (microseconds % 1000000u) * 1000u;
    timespec deadline;
    deadline.tv_sec = now.tv_sec + time_t(microseconds / 1000000u) + time_t(ns / 1000000000u);
    deadline.tv_nsec = long(ns % 1000000000u);
    return deadline;
}

uint64_t MicrosecondsUntil(const timespec& deadline) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t us = (int64_t(deadline.tv_sec) - int64_t(now.tv_sec)) * 1000000 +
                 (int64_t(deadline.tv_nsec) - int64_t(now.tv_nsec)) / 1000;
    return us > 0 ? uint64_t(us) : 0;
}

void SleepMicroseconds(uint64_t microseconds) {
    timespec request;
    request.tv_sec = time_t(microseconds / 1000000u);
    request.tv_nsec = long((microseconds % 1000000u) * 1000u);
    // nanosleep writes the unslept time back into `request`, so a retry waits only for the rest.
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
}

}  // namespace qelplatform
