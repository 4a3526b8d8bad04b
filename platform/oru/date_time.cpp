// OruDateTime over the clock shared with Rtc_*.
#include "platform/oru/oru.h"

#include <time.h>

#include <clocale>
#include <cstring>

#include "platform/rtc/clock.h"

using qelplatform::CivilTime;

namespace {

CivilTime ToCivil(const OruDateTime& d) {
    return CivilTime{d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond};
}

void FromCivil(const CivilTime& t, OruDateTime* d) {
    d->year = static_cast<uint16_t>(t.year);
    d->month = static_cast<uint16_t>(t.month);
    d->day = static_cast<uint16_t>(t.day);
    d->hour = static_cast<uint16_t>(t.hour);
    d->minute = static_cast<uint16_t>(t.minute);
    d->second = static_cast<uint16_t>(t.second);
    d->microsecond = t.microsecond;
}

int32_t FromShiftedNow(OruDateTime* out, int64_t offsetMinutes) {
    if (out == nullptr) {
        return kOruErrorInvalidArgument;
    }
    int64_t tick = int64_t(qelplatform::ClockNowUtc()) + offsetMinutes * 60 * 1000000;
    CivilTime t;
    if (tick < 0 || !qelplatform::TickToCivil(uint64_t(tick), &t)) {
        return kOruErrorInvalidArgument;
    }
    FromCivil(t, out);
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
    return qelplatform::CivilToTick(ToCivil(*this), tick) ? kOruOk : kOruErrorInvalidArgument;
}

int32_t OruDateTime::FromTick(uint64_t tick) {
    CivilTime t;
    if (!qelplatform::TickToCivil(tick, &t)) {
        return kOruErrorInvalidArgument;
    }
    FromCivil(t, this);
    return kOruOk;
}

int32_t OruDateTime::AddMinutes(int64_t minutes) {
    uint64_t tick;
    if (ToTick(&tick) != kOruOk) {
        return kOruErrorInvalidArgument;
    }
    constexpr int64_t kTicksPerMinute = 60 * 1000000;
    constexpr int64_t kLimit = int64_t(qelplatform::kEndTick / kTicksPerMinute) + 1;
    if (minutes > kLimit || minutes < -kLimit) {
        return kOruErrorInvalidArgument;
    }
    int64_t shifted = int64_t(tick) + minutes * kTicksPerMinute;
    if (shifted < 0) {
        return kOruErrorInvalidArgument;
    }
    return FromTick(uint64_t(shifted));
}

int32_t OruDateTime::FormatLocal(char* buffer, size_t size, const char* pattern) const {
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    buffer[0] = '\0';
    if (pattern == nullptr || !qelplatform::CivilValid(ToCivil(*this))) {
        return -1;
    }
    struct tm fields;
    std::memset(&fields, 0, sizeof(fields));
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
    fields.tm_yday = yday + day - 1;
    // The C locale, whatever the host's, so texts are the same everywhere.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    size_t n = c == static_cast<locale_t>(0) ? 0 : strftime_l(buffer, size, pattern, &fields, c);
    if (c != static_cast<locale_t>(0)) {
        freelocale(c);
    }
    if (n == 0 && pattern[0] != '\0') {
        buffer[0] = '\0';
        return -1;
    }
    return static_cast<int32_t>(n);
}
