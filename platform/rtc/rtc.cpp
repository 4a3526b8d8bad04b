// Rtc_* over the settable clock: ticks, time-zone conversion, calendar
// records, and the RFC 3339 and RFC 5322 date texts.
#include "platform/rtc/rtc.h"

#include <cstdio>
#include <cstring>

#include "platform/rtc/clock.h"

using qelplatform::CivilTime;
using qelplatform::ClockFault;
using qelplatform::ClockFaultSet;

namespace {

// 1439 minutes, the most that an hour up to 23 and a minute up to 59 can express.
constexpr int32_t kMaxOffsetMinutes = 23 * 60 + 59;
constexpr uint64_t kTicksPerMinute = 60ull * 1000000ull;

// Indexed by TickWeekday, so Sunday must stay first.
const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

CivilTime ToCivil(const RtcDateTime& d) {
    return CivilTime{d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond};
}

// The narrowing loses nothing for times from TickToCivil, whose years are 1 to 9999.
RtcDateTime FromCivil(const CivilTime& t) {
    return RtcDateTime{static_cast<uint16_t>(t.year), static_cast<uint16_t>(t.month),
                       static_cast<uint16_t>(t.day),  static_cast<uint16_t>(t.hour),
                       static_cast<uint16_t>(t.minute), static_cast<uint16_t>(t.second),
                       t.microsecond};
}

// Shifts a tick by a signed number of minutes, refusing to leave 1..9999.
bool ShiftTick(uint64_t tick, int64_t minutes, uint64_t* out) {
    int64_t delta = minutes * int64_t(kTicksPerMinute);
    // Checked before the addition, because ticks are unsigned: one minute back from tick 0 would
    // wrap to a huge value.
    if (delta < 0 && uint64_t(-delta) > tick) {
        return false;
    }
    // A negative delta converted to unsigned wraps, so this addition subtracts.
    uint64_t shifted = tick + uint64_t(delta);
    if (shifted >= qelplatform::kEndTick) {
        return false;
    }
    *out = shifted;
    return true;
}

// Bounded copy of a finished text into the caller's buffer.
int32_t Deliver(char* text, size_t size, const char* value, int length) {
    // length is what snprintf returned: negative on failure, and without the NUL otherwise. The 20
    // characters of 1970-01-01T00:00:00Z need a size of 21; with less, nothing is written.
    if (length < 0) {
        return kRtcErrorInvalidValue;
    }
    if (static_cast<size_t>(length) + 1 > size) {
        return kRtcErrorBufferTooSmall;
    }
    std::memcpy(text, value, static_cast<size_t>(length) + 1);
    return 0;
}

// Shows the tick as wall time at the offset, so the epoch with offset 330 becomes
// 1970-01-01T05:30:00+05:30. Fractions of a second are dropped, not rounded.
int32_t FormatRfc3339(char* text, size_t size, const uint64_t* utc, int32_t offsetMinutes) {
    if (text == nullptr || utc == nullptr) {
        return kRtcErrorInvalidPointer;
    }
    // Also keeps the hours to two digits, so that the zone text fits its buffer.
    if (offsetMinutes < -kMaxOffsetMinutes || offsetMinutes > kMaxOffsetMinutes) {
        return kRtcErrorInvalidValue;
    }
    uint64_t shown;
    CivilTime t;
    if (!ShiftTick(*utc, offsetMinutes, &shown) || !qelplatform::TickToCivil(shown, &t)) {
        return kRtcErrorInvalidValue;
    }
    char zone[8];
    if (offsetMinutes == 0) {
        std::snprintf(zone, sizeof(zone), "Z");
    } else {
        // The sign is printed apart, so the parts must be positive: -90 gives 90 / 60 = 1 and 90 %
        // 60 = 30, shown as -01:30.
        int32_t a = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
        std::snprintf(zone, sizeof(zone), "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', a / 60,
                      a % 60);
    }
    char value[48];
    int n = std::snprintf(value, sizeof(value), "%04d-%02u-%02uT%02u:%02u:%02u%s", t.year, t.month,
                          t.day, t.hour, t.minute, t.second, zone);
    return Deliver(text, size, value, n);
}

// Reads exactly `count` digits.
bool ReadDigits(const char*& p, int count, uint32_t* value) {
    // p moves only when all the digits are there. The terminating NUL is no digit, so the loop
    // cannot run past the end of the text.
    uint32_t v = 0;
    for (int k = 0; k < count; ++k) {
        if (p[k] < '0' || p[k] > '9') {
            return false;
        }
        v = v * 10 + uint32_t(p[k] - '0');
    }
    p += count;
    *value = v;
    return true;
}

// RFC 3339 section 5.6 date-time: full-date "T" full-time, where full-time is
// partial-time time-offset; the offset may be missing here (taken as UTC).
// A space instead of "T" is accepted (section 5.6 note).
int32_t ParseRfc3339(const char* text, uint64_t* utc, int32_t* offsetOut) {
    if (text == nullptr || utc == nullptr) {
        return kRtcErrorInvalidPointer;
    }
    const char* p = text;
    uint32_t year, month, day, hour, minute, second;
    // The order matters: each test runs only after the ones before it matched, so a text that ends
    // early is refused at its NUL and not read beyond it.
    if (!ReadDigits(p, 4, &year) || *p++ != '-' || !ReadDigits(p, 2, &month) || *p++ != '-' ||
        !ReadDigits(p, 2, &day)) {
        return kRtcErrorParse;
    }
    if (*p != 'T' && *p != 't' && *p != ' ') {
        return kRtcErrorParse;
    }
    ++p;
    if (!ReadDigits(p, 2, &hour) || *p++ != ':' || !ReadDigits(p, 2, &minute) || *p++ != ':' ||
        !ReadDigits(p, 2, &second)) {
        return kRtcErrorParse;
    }
    uint32_t micro = 0;
    if (*p == '.') {
        ++p;
        int digits = 0;
        uint32_t scale = 100000;
        while (*p >= '0' && *p <= '9') {
            // Digits past the sixth are read but dropped. For .25 the sum is 2 * 100000 + 5 *
            // 10000 = 250000 microseconds.
            if (digits < 6) {
                micro += uint32_t(*p - '0') * scale;
                scale /= 10;
            }
            ++digits;
            ++p;
        }
        // A point must have at least one digit after it.
        if (digits == 0) {
            return kRtcErrorParse;
        }
    }
    int32_t offset = 0;
    if (*p == 'Z' || *p == 'z') {
        ++p;
    } else if (*p == '+' || *p == '-') {
        bool negative = *p == '-';
        ++p;
        uint32_t oh, om;
        if (!ReadDigits(p, 2, &oh) || *p++ != ':' || !ReadDigits(p, 2, &om) || oh > 23 ||
            om > 59) {
            return kRtcErrorParse;
        }
        // -05:30 gives 5 * 60 + 30 = 330, then -330. The cast comes before the sign because oh and
        // om are unsigned.
        offset = int32_t(oh * 60 + om) * (negative ? -1 : 1);
    }
    // Nothing may follow the zone, not even a space.
    if (*p != '\0') {
        return kRtcErrorParse;
    }
    CivilTime t{int32_t(year), month, day, hour, minute, second, micro};
    uint64_t local;
    // The text holds wall time, so UTC is that time less the offset: 05:30 at +05:30 is 00:00 UTC.
    // *utc is written only when this last step succeeds, so a refused text leaves the caller's
    // values alone.
    if (!qelplatform::CivilToTick(t, &local) || !ShiftTick(local, -offset, utc)) {
        return kRtcErrorParse;
    }
    if (offsetOut != nullptr) {
        *offsetOut = offset;
    }
    return 0;
}

// Moves p past white space and comments, which may nest: in (a(b)c) the depth goes 1, 2, 1, 0 and
// p ends after the last bracket. The outer loop then looks for more of either.
void SkipSpace(const char*& p) {
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            ++p;
        }
        // RFC 5322 section 3.2.2: comments may stand wherever CFWS may.
        if (*p != '(') {
            return;
        }
        int depth = 0;
        while (*p != '\0') {
            // A backslash quotes the next character, so an escaped bracket does not change the
            // depth. The check for NUL keeps p from stepping over the end of the text.
            if (*p == '\\' && p[1] != '\0') {
                p += 2;
                continue;
            }
            if (*p == '(') {
                ++depth;
            } else if (*p == ')' && --depth == 0) {
                ++p;
                break;
            }
            ++p;
        }
        if (depth != 0) {
            return;
        }
    }
}

// Reads a run of minDigits to maxDigits digits and moves p only on success. A longer run is
// refused rather than split: with limits 1 and 2, 7 is read but 123 fails.
bool ReadNumber(const char*& p, int minDigits, int maxDigits, uint32_t* value) {
    int n = 0;
    uint32_t v = 0;
    while (n < maxDigits && p[n] >= '0' && p[n] <= '9') {
        v = v * 10 + uint32_t(p[n] - '0');
        ++n;
    }
    if (n < minDigits || (p[n] >= '0' && p[n] <= '9')) {
        return false;
    }
    p += n;
    *value = v;
    return true;
}

// Compares ASCII letters without regard to case. On a mismatch p stays put, so callers can try the
// next name from the same place.
bool MatchNameNoCase(const char*& p, const char* name) {
    size_t n = std::strlen(name);
    for (size_t k = 0; k < n; ++k) {
        char c = p[k];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        char e = name[k];
        if (e >= 'a' && e <= 'z') {
            e = static_cast<char>(e - 'a' + 'A');
        }
        if (c != e) {
            return false;
        }
    }
    // A letter right after the name means a longer word, so Mon does not match the start of
    // Monday.
    char after = p[n];
    if ((after >= 'A' && after <= 'Z') || (after >= 'a' && after <= 'z')) {
        return false;
    }
    p += n;
    return true;
}

// The clock's current UTC tick, unless the seam made `fault` fail.
int32_t ReadClock(uint64_t* tick, ClockFault fault) {
    if (tick == nullptr) {
        return kRtcErrorInvalidPointer;
    }
    // A switched-on fault leaves *tick as it was.
    if (ClockFaultSet(fault)) {
        return kRtcErrorNotAvailable;
    }
    *tick = qelplatform::ClockNowUtc();
    return 0;
}

// UTC to local (`direction` 1) or back (-1) by the zone offset, unless the
// seam made `fault` fail; a result outside years 1..9999 is refused.
int32_t ShiftByZone(const uint64_t* from, uint64_t* to, int64_t direction, ClockFault fault) {
    if (from == nullptr || to == nullptr) {
        return kRtcErrorInvalidPointer;
    }
    if (ClockFaultSet(fault)) {
        return kRtcErrorInvalidValue;
    }
    uint64_t out;
    // One offset serves every tick, whatever its date, so converting there and back with an
    // unchanged offset returns the first tick. With offset 120, direction 1 adds two hours and -1
    // takes them off.
    if (!ShiftTick(*from, direction * qelplatform::ClockOffsetMinutes(), &out)) {
        return kRtcErrorInvalidValue;
    }
    *to = out;
    return 0;
}

}  // namespace

int32_t Rtc_GetCurrentTick(uint64_t* tick) {
    return ReadClock(tick, qelplatform::kFaultCurrentTick);
}

// Reads the same clock as Rtc_GetCurrentTick; only the fault bit differs, so a test can make one
// fail while the other works.
int32_t Rtc_GetCurrentNetworkTick(uint64_t* tick) {
    return ReadClock(tick, qelplatform::kFaultNetworkTick);
}

// Gives UTC fields, with no zone applied. A clock frozen at or beyond kEndTick is reported as not
// available.
int32_t Rtc_GetCurrentDateTime(RtcDateTime* dateTime) {
    if (dateTime == nullptr) {
        return kRtcErrorInvalidPointer;
    }
    CivilTime t;
    if (ClockFaultSet(qelplatform::kFaultCurrentTick) ||
        !qelplatform::TickToCivil(qelplatform::ClockNowUtc(), &t)) {
        return kRtcErrorNotAvailable;
    }
    *dateTime = FromCivil(t);
    return 0;
}

int32_t Rtc_ConvertUtcToLocalTime(const uint64_t* utc, uint64_t* local) {
    return ShiftByZone(utc, local, 1, qelplatform::kFaultUtcToLocal);
}

int32_t Rtc_ConvertLocalTimeToUtc(const uint64_t* local, uint64_t* utc) {
    return ShiftByZone(local, utc, -1, qelplatform::kFaultLocalToUtc);
}

int32_t Rtc_CheckDateTimeValid(const RtcDateTime* dateTime) {
    if (dateTime == nullptr) {
        return kRtcErrorInvalidPointer;
    }
    if (ClockFaultSet(qelplatform::kFaultCheckValid)) {
        return kRtcErrorInvalidValue;
    }
    return qelplatform::CivilValid(ToCivil(*dateTime)) ? 0 : kRtcErrorInvalidValue;
}

int32_t Rtc_GetTickFromDateTime(const RtcDateTime* dateTime, uint64_t* tick) {
    if (dateTime == nullptr || tick == nullptr) {
        return kRtcErrorInvalidPointer;
    }
    if (ClockFaultSet(qelplatform::kFaultTickFromDateTime)) {
        return kRtcErrorInvalidValue;
    }
    return qelplatform::CivilToTick(ToCivil(*dateTime), tick) ? 0 : kRtcErrorInvalidValue;
}

int32_t Rtc_SetDateTimeFromTick(RtcDateTime* dateTime, const uint64_t* tick) {
    if (dateTime == nullptr || tick == nullptr) {
        return kRtcErrorInvalidPointer;
    }
    CivilTime t;
    if (ClockFaultSet(qelplatform::kFaultDateTimeFromTick) ||
        !qelplatform::TickToCivil(*tick, &t)) {
        return kRtcErrorInvalidValue;
    }
    *dateTime = FromCivil(t);
    return 0;
}

// Seconds since 1970, with the fields taken as they stand and no zone applied. Microseconds are
// cut off.
int32_t Rtc_GetTimeValue(const RtcDateTime* dateTime, uint32_t* seconds) {
    if (dateTime == nullptr || seconds == nullptr) {
        return kRtcErrorInvalidPointer;
    }
    uint64_t tick;
    // Times before 1970 are refused here, ahead of the unsigned subtraction below, which would
    // wrap for them.
    if (ClockFaultSet(qelplatform::kFaultTimeValue) ||
        !qelplatform::CivilToTick(ToCivil(*dateTime), &tick) ||
        tick < qelplatform::kUnixEpochTick) {
        return kRtcErrorInvalidValue;
    }
    uint64_t s = (tick - qelplatform::kUnixEpochTick) / 1000000u;
    // 32 bits reach up to 2106-02-07 06:28:15.
    if (s > UINT32_MAX) {
        return kRtcErrorInvalidValue;
    }
    *seconds = static_cast<uint32_t>(s);
    return 0;
}

int32_t Rtc_FormatDateText(char* text, size_t size, const uint64_t* utc) {
    // The fault is checked before the pointers, so while it is on even a null argument gets
    // kRtcErrorInvalidValue. The three functions below keep the same order.
    if (ClockFaultSet(qelplatform::kFaultFormatDateText)) {
        return kRtcErrorInvalidValue;
    }
    return FormatRfc3339(text, size, utc, 0);
}

int32_t Rtc_FormatDateTextWithOffset(char* text, size_t size, const uint64_t* utc,
                                     int32_t offsetMinutes) {
    if (ClockFaultSet(qelplatform::kFaultFormatDateTextWithOffset)) {
        return kRtcErrorInvalidValue;
    }
    return FormatRfc3339(text, size, utc, offsetMinutes);
}

int32_t Rtc_ParseDateText(uint64_t* utc, const char* text) {
    if (ClockFaultSet(qelplatform::kFaultParseDateText)) {
        return kRtcErrorParse;
    }
    return ParseRfc3339(text, utc, nullptr);
}

// offsetMinutes may be null when the caller wants only the tick; otherwise it receives the text's
// offset, 0 for Z or a missing zone.
int32_t Rtc_ParseDateTextWithOffset(uint64_t* utc, const char* text, int32_t* offsetMinutes) {
    if (ClockFaultSet(qelplatform::kFaultParseDateTextWithOffset)) {
        return kRtcErrorParse;
    }
    return ParseRfc3339(text, utc, offsetMinutes);
}

// RFC 5322 section 3.3: [day-of-week ","] day month year hour ":" minute
// [":" second] zone, with zone "+hhmm" / "-hhmm".
int32_t Rtc_FormatMailDate(char* text, size_t size, const uint64_t* utc) {
    if (text == nullptr || utc == nullptr) {
        return kRtcErrorInvalidPointer;
    }
    if (ClockFaultSet(qelplatform::kFaultFormatMailDate)) {
        return kRtcErrorInvalidValue;
    }
    // Mail dates are written in the clock's own zone, not in UTC.
    int32_t offset = qelplatform::ClockOffsetMinutes();
    uint64_t local;
    CivilTime t;
    if (!ShiftTick(*utc, offset, &local) || !qelplatform::TickToCivil(local, &t)) {
        return kRtcErrorInvalidValue;
    }
    int32_t a = offset < 0 ? -offset : offset;
    char value[48];
    // The weekday comes from the shifted tick, because the shift can cross midnight: 23:30 UTC on
    // Thursday 1 January 1970 at offset 60 becomes Fri, 02 Jan 1970 00:30:00 +0100.
    int n = std::snprintf(value, sizeof(value), "%s, %02u %s %04d %02u:%02u:%02u %c%02d%02d",
                          kDayNames[qelplatform::TickWeekday(local)], t.day,
                          kMonthNames[t.month - 1], t.year, t.hour, t.minute, t.second,
                          offset < 0 ? '-' : '+', a / 60, a % 60);
    return Deliver(text, size, value, n);
}

int32_t Rtc_ParseMailDate(uint64_t* utc, const char* text) {
    if (text == nullptr || utc == nullptr) {
        return kRtcErrorInvalidPointer;
    }
    if (ClockFaultSet(qelplatform::kFaultParseMailDate)) {
        return kRtcErrorParse;
    }
    const char* p = text;
    SkipSpace(p);
    // The day name is optional, but one that is present needs its comma. It is not compared with
    // the date.
    for (const char* name : kDayNames) {
        if (MatchNameNoCase(p, name)) {
            SkipSpace(p);
            if (*p != ',') {
                return kRtcErrorParse;
            }
            ++p;
            break;
        }
    }
    SkipSpace(p);
    // second starts at 0 because the text may leave the seconds out.
    uint32_t day, year, hour, minute, second = 0;
    if (!ReadNumber(p, 1, 2, &day)) {
        return kRtcErrorParse;
    }
    SkipSpace(p);
    uint32_t month = 0;
    for (uint32_t m = 0; m < 12; ++m) {
        if (MatchNameNoCase(p, kMonthNames[m])) {
            month = m + 1;
            break;
        }
    }
    if (month == 0) {
        return kRtcErrorParse;
    }
    SkipSpace(p);
    // The number of digits decides the century, not the value alone: 70 is 1970, while 0070 stays
    // year 70.
    const char* yearStart = p;
    if (!ReadNumber(p, 2, 4, &year)) {
        return kRtcErrorParse;
    }
    // RFC 5322 section 4.3: two-digit years below 50 are 20xx, others and
    // three-digit years count from 1900.
    size_t yearDigits = static_cast<size_t>(p - yearStart);
    if (yearDigits == 2) {
        year += year < 50 ? 2000 : 1900;
    } else if (yearDigits == 3) {
        year += 1900;
    }
    SkipSpace(p);
    if (!ReadNumber(p, 2, 2, &hour)) {
        return kRtcErrorParse;
    }
    SkipSpace(p);
    if (*p++ != ':') {
        return kRtcErrorParse;
    }
    SkipSpace(p);
    if (!ReadNumber(p, 2, 2, &minute)) {
        return kRtcErrorParse;
    }
    SkipSpace(p);
    // Without a colon here the zone comes next.
    if (*p == ':') {
        ++p;
        SkipSpace(p);
        if (!ReadNumber(p, 2, 2, &second)) {
            return kRtcErrorParse;
        }
    }
    SkipSpace(p);
    int32_t offset = 0;
    if (*p == '+' || *p == '-') {
        bool negative = *p == '-';
        ++p;
        uint32_t zone;
        // The last two digits are minutes, so +0560 is refused.
        if (!ReadNumber(p, 4, 4, &zone) || zone % 100 > 59) {
            return kRtcErrorParse;
        }
        // +0530 is read as 530, which gives 5 * 60 + 30 = 330 minutes.
        offset = int32_t(zone / 100 * 60 + zone % 100) * (negative ? -1 : 1);
    } else {
        // RFC 5322 section 4.3: the obsolete zone names.
        static const struct {
            const char* name;
            int32_t hours;
        } kZones[] = {{"UT", 0},   {"GMT", 0},  {"Z", 0},    {"EST", -5}, {"EDT", -4},
                      {"CST", -6}, {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8},
                      {"PDT", -7}};
        bool found = false;
        // Order in the table does not matter, since a name matches only as a whole word. An
        // unknown name or a missing zone is refused.
        for (const auto& zone : kZones) {
            if (MatchNameNoCase(p, zone.name)) {
                offset = zone.hours * 60;
                found = true;
                break;
            }
        }
        if (!found) {
            return kRtcErrorParse;
        }
    }
    SkipSpace(p);
    // Only numeric zones can exceed the limit: +2400 gives 1440 minutes, one more than allowed.
    if (*p != '\0' || offset < -kMaxOffsetMinutes || offset > kMaxOffsetMinutes) {
        return kRtcErrorParse;
    }
    CivilTime t{int32_t(year), month, day, hour, minute, second, 0};
    uint64_t local;
    // CivilToTick refuses impossible dates such as 30 February, and the shift refuses results
    // outside years 1 to 9999. *utc is written only on success.
    if (!qelplatform::CivilToTick(t, &local) || !ShiftTick(local, -offset, utc)) {
        return kRtcErrorParse;
    }
    return 0;
}
