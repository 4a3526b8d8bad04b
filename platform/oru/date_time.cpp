// OruDateTime over the clock shared with Rtc_*.
#include "platform/oru/oru.h"

#include <time.h>

#include <clocale>
#include <cstring>

#include "platform/rtc/clock.h"

using qelplatform::CivilTime;

namespace {

// Shifts the shared UTC clock by the offset, then splits the tick into calendar fields; out is
// written only once both steps have succeeded.
int32_t FromShiftedNow(OruDateTime* out, int64_t offsetMinutes) {
    if (out == nullptr) {
        return kOruErrorInvalidArgument;
    }
    uint64_t tick;
    CivilTime t;
    if (!qelplatform::ShiftTickMinutes(qelplatform::ClockNowUtc(), offsetMinutes, &tick) ||
        !qelplatform::TickToCivil(tick, &t)) {
        return kOruErrorInvalidArgument;
    }
    *out = qelplatform::RecordOf<OruDateTime>(t);
    return kOruOk;
}

}  // namespace

int32_t OruDateTime::GetCurrentLocal(OruDateTime* out) {
    return FromShiftedNow(out, qelplatform::ClockOffsetMinutes());
}

int32_t OruDateTime::GetCurrentUtc(OruDateTime* out) { return FromShiftedNow(out, 0); }

int32_t OruDateTime::ToTick(uint64_t* tick) const {
    if (tick == nullptr) {
        return kOruErrorInvalidArgument;
    }
    return qelplatform::CivilToTick(qelplatform::CivilOf(*this), tick) ? kOruOk : kOruErrorInvalidArgument;
}

int32_t OruDateTime::FromTick(uint64_t tick) {
    CivilTime t;
    if (!qelplatform::TickToCivil(tick, &t)) {
        return kOruErrorInvalidArgument;
    }
    *this = qelplatform::RecordOf<OruDateTime>(t);
    return kOruOk;
}

int32_t OruDateTime::AddMinutes(int64_t minutes) {
    uint64_t tick;
    // The shift works on a local tick and FromTick assigns only on success, so a failed call
    // leaves this record unchanged.
    if (ToTick(&tick) != kOruOk || !qelplatform::ShiftTickMinutes(tick, minutes, &tick)) {
        return kOruErrorInvalidArgument;
    }
    return FromTick(tick);
}

int32_t OruDateTime::FormatLocal(char* buffer, size_t size, const char* pattern) const {
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    // Emptied before the other checks, so a refused pattern or date still leaves a terminated
    // string.
    buffer[0] = '\0';
    if (pattern == nullptr || !qelplatform::CivilValid(qelplatform::CivilOf(*this))) {
        return -1;
    }
    struct tm fields;
    std::memset(&fields, 0, sizeof(fields));
    // struct tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    uint64_t tick = 0;
    ToTick(&tick);
    fields.tm_wday = static_cast<int>(qelplatform::TickWeekday(tick));
    int yday = 0;
    for (uint32_t m = 1; m < month; ++m) {
        yday += static_cast<int>(qelplatform::DaysInMonth(year, m));
    }
    // tm_yday counts from 0, hence the - 1: 1 March of a leap year gives 31 + 29 + 1 - 1 = 60.
    fields.tm_yday = yday + day - 1;
    // The C locale, whatever the host's, so texts are the same everywhere.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    size_t n = c == static_cast<locale_t>(0) ? 0 : strftime_l(buffer, size, pattern, &fields, c);
    if (c != static_cast<locale_t>(0)) {
        freelocale(c);
    }
    // strftime_l returns 0 when the text doesn't fit and leaves the buffer unspecified, so it is
    // emptied again. A failed newlocale ends here too, and only an empty pattern may return 0.
    if (n == 0 && pattern[0] != '\0') {
        buffer[0] = '\0';
        return -1;
    }
    return static_cast<int32_t>(n);
}
