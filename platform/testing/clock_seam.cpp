/*
 * Lets tests drive the clock behind the time calls by handing each setting straight to the
 * qelplatform clock functions. Nothing is stored here: a setting stays in the clock until it is
 * replaced, so a test that changes one should end with ResetClock to keep it from reaching the
 * next test. TickOf supplies the ticks that FreezeClock takes.
 */
#include "platform/testing/clock_seam.h"

#include <cstdio>
#include <cstdlib>

#include "platform/rtc/clock.h"

namespace qeltest {

// SetClockFaults hands its bits to the clock unchanged, so each switch must
// name the clock's own fault bit.
#define QEL_SAME_FAULT(seam, clock) \
    static_assert(uint32_t(kFail##seam) == uint32_t(qelplatform::kFault##clock))
QEL_SAME_FAULT(NetworkTick, NetworkTick);
QEL_SAME_FAULT(UtcToLocal, UtcToLocal);
QEL_SAME_FAULT(LocalToUtc, LocalToUtc);
QEL_SAME_FAULT(TickFromDateTime, TickFromDateTime);
QEL_SAME_FAULT(DateTimeFromTick, DateTimeFromTick);
// The one pair whose names differ, so the clock's name has to be spelled out separately.
QEL_SAME_FAULT(CheckDateTimeValid, CheckValid);
QEL_SAME_FAULT(TimeValue, TimeValue);
QEL_SAME_FAULT(FormatDateText, FormatDateText);
QEL_SAME_FAULT(FormatDateTextWithOffset, FormatDateTextWithOffset);
QEL_SAME_FAULT(ParseDateText, ParseDateText);
QEL_SAME_FAULT(ParseDateTextWithOffset, ParseDateTextWithOffset);
QEL_SAME_FAULT(FormatMailDate, FormatMailDate);
QEL_SAME_FAULT(ParseMailDate, ParseMailDate);
QEL_SAME_FAULT(CurrentTick, CurrentTick);
#undef QEL_SAME_FAULT

void FreezeClock(uint64_t utcTick) { qelplatform::ClockFreeze(utcTick); }
void AdvanceClock(int64_t microseconds) { qelplatform::ClockAdvance(microseconds); }
void ReleaseClock() { qelplatform::ClockRelease(); }
void SetTimeZoneOffset(int32_t minutes) { qelplatform::ClockSetOffsetMinutes(minutes); }
void SetClockFaults(uint32_t faults) { qelplatform::ClockSetFaults(faults); }

uint64_t TickOf(int year, int month, int day, int hour, int minute, int second, int microsecond) {
    // Brace initialization refuses a narrowing conversion from int to an unsigned field, hence the
    // casts.
    qelplatform::CivilTime t{year,
                             static_cast<uint32_t>(month),
                             static_cast<uint32_t>(day),
                             static_cast<uint32_t>(hour),
                             static_cast<uint32_t>(minute),
                             static_cast<uint32_t>(second),
                             static_cast<uint32_t>(microsecond)};
    uint64_t tick = 0;
    // Stops the test run instead of returning 0, because 0 is itself a real tick: midnight at the
    // start of 0001-01-01.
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
