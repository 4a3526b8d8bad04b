/*
 * Supplies the current time in microsecond ticks since 0001-01-01, a zone offset and the
 * conversion between ticks and calendar fields. Readers get the host's clock until a setter
 * freezes it, and the host's zone until one is set. The state is a few atomics, so no lock is
 * needed; conversions use none of it and work purely on their arguments.
 */
#include "platform/rtc/clock.h"

#include <time.h>

#include <atomic>

namespace qelplatform {

namespace {

std::atomic<bool> gFrozen{false};
std::atomic<uint64_t> gFrozenTick{0};
// INT32_MIN means that no offset has been taken or set yet.
std::atomic<int32_t> gOffset{INT32_MIN};
std::atomic<uint32_t> gFaults{0};

// Days from 0001-01-01 to the given proleptic Gregorian date
// (H. Hinnant's days_from_civil, shifted to year 1).
int64_t DaysFromCivil(int64_t y, uint32_t m, uint32_t d) {
    // Years count from March, which puts the leap day last. For 0001-01-01 y becomes 0, doy is
    // (153 * 10 + 2) / 5 = 306, and 306 - 719468 + 719162 gives day 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const uint32_t yoe = static_cast<uint32_t>(y - era * 400);
    const uint32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468 + 719162;
}

// The inverse of DaysFromCivil: day 0 gives z = 306, mp = 10 and so 1 January of year 1.
void CivilFromDays(int64_t days, int32_t* year, uint32_t* month, uint32_t* day) {
    int64_t z = days - 719162 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const uint32_t doe = static_cast<uint32_t>(z - era * 146097);
    const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = int64_t(yoe) + era * 400;
    const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const uint32_t mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int32_t>(y + (*month <= 2));
}

int32_t HostOffsetMinutes() {
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    return static_cast<int32_t>(local.tm_gmtoff / 60);
}

}  // namespace

uint64_t ClockNowUtc() {
    if (gFrozen.load(std::memory_order_acquire)) {
        return gFrozenTick.load(std::memory_order_acquire);
    }
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return kUnixEpochTick + uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

int32_t ClockOffsetMinutes() {
    int32_t offset = gOffset.load(std::memory_order_acquire);
    if (offset == INT32_MIN) {
        int32_t host = HostOffsetMinutes();
        // The first reader fixes the host's offset for later calls. If another thread stored one
        // meanwhile, the exchange fails and the reload returns that value.
        gOffset.compare_exchange_strong(offset, host, std::memory_order_acq_rel);
        return gOffset.load(std::memory_order_acquire);
    }
    return offset;
}

bool ClockFaultSet(ClockFault fault) {
    return (gFaults.load(std::memory_order_acquire) & fault) != 0;
}

void ClockFreeze(uint64_t utcTick) {
    // The tick goes in before the flag, so a reader that sees the clock frozen also sees its tick.
    gFrozenTick.store(utcTick, std::memory_order_release);
    gFrozen.store(true, std::memory_order_release);
}

void ClockAdvance(int64_t microseconds) {
    if (!gFrozen.load(std::memory_order_acquire)) {
        ClockFreeze(ClockNowUtc());
    }
    // A negative step wraps in unsigned arithmetic and so moves the clock back.
    gFrozenTick.fetch_add(static_cast<uint64_t>(microseconds), std::memory_order_acq_rel);
}

void ClockRelease() { gFrozen.store(false, std::memory_order_release); }

void ClockSetOffsetMinutes(int32_t minutes) { gOffset.store(minutes, std::memory_order_release); }

// Replaces the whole set; 0 switches all faults off.
void ClockSetFaults(uint32_t faults) { gFaults.store(faults, std::memory_order_release); }

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

uint32_t DaysInMonth(int32_t year, uint32_t month) {
    static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Second 60 is refused, so leap seconds have no tick.
bool CivilValid(const CivilTime& t) {
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DaysInMonth(t.year, t.month) && t.hour < 24 && t.minute < 60 &&
           t.second < 60 && t.microsecond < 1000000;
}

bool CivilToTick(const CivilTime& t, uint64_t* tick) {
    if (!CivilValid(t)) {
        return false;
    }
    // 1970-01-01 is day 719162; times 86,400 seconds, that is the 62,135,596,800 of
    // kUnixEpochTick.
    int64_t days = DaysFromCivil(t.year, t.month, t.day);
    *tick = uint64_t(days) * kTicksPerDay +
            (uint64_t(t.hour) * 3600u + uint64_t(t.minute) * 60u + t.second) * 1000000u +
            t.microsecond;
    return true;
}

bool TickToCivil(uint64_t tick, CivilTime* t) {
    if (tick >= kEndTick) {
        return false;
    }
    uint64_t days = tick / kTicksPerDay;
    uint64_t rest = tick % kTicksPerDay;
    CivilFromDays(int64_t(days), &t->year, &t->month, &t->day);
    t->microsecond = static_cast<uint32_t>(rest % 1000000u);
    uint64_t seconds = rest / 1000000u;
    t->hour = static_cast<uint32_t>(seconds / 3600u);
    t->minute = static_cast<uint32_t>(seconds / 60u % 60u);
    t->second = static_cast<uint32_t>(seconds % 60u);
    return true;
}

// Day 719162 (1970-01-01) gives 719163 % 7 = 4, a Thursday.
uint32_t TickWeekday(uint64_t tick) {
    // 0001-01-01 was a Monday.
    return static_cast<uint32_t>((tick / kTicksPerDay + 1) % 7);
}

}  // namespace qelplatform
