#include "platform/testing/clock_seam.h"

#include <cstdio>
#include <cstdlib>

#include "platform/rtc/clock.h"

namespace qeltest {

static_assert(uint32_t(kFailNetworkTick) == uint32_t(qelplatform::kFaultNetworkTick));
static_assert(uint32_t(kFailCurrentTick) == uint32_t(qelplatform::kFaultCurrentTick));
static_assert(uint32_t(kFailParseMailDate) == uint32_t(qelplatform::kFaultParseMailDate));

void FreezeClock(uint64_t utcTick) { qelplatform::ClockFreeze(utcTick); }
void AdvanceClock(int64_t microseconds) { qelplatform::ClockAdvance(microseconds); }
void ReleaseClock() { qelplatform::ClockRelease(); }
void SetTimeZoneOffset(int32_t minutes) { qelplatform::ClockSetOffsetMinutes(minutes); }
void SetClockFaults(uint32_t faults) { qelplatform::ClockSetFaults(faults); }

uint64_t TickOf(int year, int month, int day, int hour, int minute, int second, int microsecond) {
    qelplatform::CivilTime t{year,
                             static_cast<uint32_t>(month),
                             static_cast<uint32_t>(day),
                             static_cast<uint32_t>(hour),
                             static_cast<uint32_t>(minute),
                             static_cast<uint32_t>(second),
                             static_cast<uint32_t>(microsecond)};
    uint64_t tick = 0;
    if (!qelplatform::CivilToTick(t, &tick)) {
        std::fprintf(stderr, "TickOf: invalid date %d-%d-%d\n", year, month, day);
        std::abort();
    }
    return tick;
}

void ResetClock() {
    qelplatform::ClockRelease();
    qelplatform::ClockSetOffsetMinutes(0);
    qelplatform::ClockSetFaults(0);
}

}  // namespace qeltest
