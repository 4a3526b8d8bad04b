// Test seam of the clock behind Rtc_* and OruDateTime: freeze and move the
// time, set the time-zone offset, and make single calls fail.
#pragma once

#include <cstdint>

namespace qeltest {

// Calls the seam can make fail (bits may be combined).
enum ClockFault : uint32_t {
    kFailNetworkTick = 1u << 0,
    kFailUtcToLocal = 1u << 1,
    kFailLocalToUtc = 1u << 2,
    kFailTickFromDateTime = 1u << 3,
    kFailDateTimeFromTick = 1u << 4,
    kFailCheckDateTimeValid = 1u << 5,
    kFailTimeValue = 1u << 6,
    kFailFormatDateText = 1u << 7,
    kFailFormatDateTextWithOffset = 1u << 8,
    kFailParseDateText = 1u << 9,
    kFailParseDateTextWithOffset = 1u << 10,
    kFailFormatMailDate = 1u << 11,
    kFailParseMailDate = 1u << 12,
    kFailCurrentTick = 1u << 13,
};

// The clock stands still at `utcTick` until advanced or released.
void FreezeClock(uint64_t utcTick);
// Moves a frozen clock (freezing a running one first at its current time).
void AdvanceClock(int64_t microseconds);
// Back to the host's clock.
void ReleaseClock();
// Minutes east of UTC used by every local-time conversion.
void SetTimeZoneOffset(int32_t minutes);
// Replaces the set of failing calls (0: none fails).
void SetClockFaults(uint32_t faults);

// Tick of a UTC date and time (for fixtures); aborts on an invalid date.
uint64_t TickOf(int year, int month, int day, int hour, int minute, int second,
                int microsecond = 0);

// Back to the host's clock, offset 0 and no faults.
void ResetClock();

}  // namespace qeltest
