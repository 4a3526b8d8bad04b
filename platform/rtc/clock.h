// The one settable clock behind Rtc_* and OruDateTime, and the calendar
// arithmetic both use. Internal to the stand-ins; tests reach the setters
// through platform/testing/clock_seam.h.
#pragma once

#include <cstdint>

namespace qelplatform {

// Tick of 1970-01-01 00:00 UTC.
inline constexpr uint64_t kUnixEpochTick = 62135596800ull * 1000000ull;
inline constexpr uint64_t kTicksPerDay = 86400ull * 1000000ull;
// First tick after 9999-12-31 23:59:59.999999.
inline constexpr uint64_t kEndTick = 3652059ull * kTicksPerDay;

// Faults the test seam can switch on; each makes the matching call fail.
enum ClockFault : uint32_t {
    kFaultNetworkTick = 1u << 0,
    kFaultUtcToLocal = 1u << 1,
    kFaultLocalToUtc = 1u << 2,
    kFaultTickFromDateTime = 1u << 3,
    kFaultDateTimeFromTick = 1u << 4,
    kFaultCheckValid = 1u << 5,
    kFaultTimeValue = 1u << 6,
    kFaultFormatDateText = 1u << 7,
    kFaultFormatDateTextWithOffset = 1u << 8,
    kFaultParseDateText = 1u << 9,
    kFaultParseDateTextWithOffset = 1u << 10,
    kFaultFormatMailDate = 1u << 11,
    kFaultParseMailDate = 1u << 12,
    kFaultCurrentTick = 1u << 13,
};

// Current UTC tick: the host's clock, or the frozen value the seam set.
uint64_t ClockNowUtc();
// Minutes east of UTC (the host's zone unless the seam set one).
int32_t ClockOffsetMinutes();
bool ClockFaultSet(ClockFault fault);

void ClockFreeze(uint64_t utcTick);
void ClockAdvance(int64_t microseconds);
void ClockRelease();
void ClockSetOffsetMinutes(int32_t minutes);
void ClockSetFaults(uint32_t faults);

struct CivilTime {
    int32_t year;
    uint32_t month;
    uint32_t day;
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    uint32_t microsecond;
};

bool IsLeapYear(int32_t year);
uint32_t DaysInMonth(int32_t year, uint32_t month);
// Year 1-9999, every field in range.
bool CivilValid(const CivilTime& t);
// Valid time to tick; false when invalid.
bool CivilToTick(const CivilTime& t, uint64_t* tick);
// Tick below kEndTick to time; false otherwise.
bool TickToCivil(uint64_t tick, CivilTime* t);
// Day of the week of a tick, 0 = Sunday.
uint32_t TickWeekday(uint64_t tick);

}  // namespace qelplatform
