/*
 * Tells whether a message has expired and whether it came from the server. For the expiry, the
 * current time and the stored date are both brought to ticks in local time and compared; a failure
 * on the way counts as expired.
 */
#include "core/message_param.h"

#include "common/string_key.h"
#include "platform/rtc/rtc.h"

namespace core {

namespace {

// The clock record of a date: each component only when it lies in its range,
// so that a date out of range fails the clock's validity check.
RtcDateTime ClockRecordOf(const common::DateTimeValue& date) {
    // Components start at 0, so a month of 13 stays 0, which is no valid month.
    RtcDateTime r{};
    if (date.GetYear() >= 1 && date.GetYear() <= 9999) {
        r.year = date.GetYear();
    }
    if (date.GetMonth() >= 1 && date.GetMonth() <= 12) {
        r.month = date.GetMonth();
    }
    if (date.GetDay() >= 1 && date.GetDay() <= 31) {
        r.day = date.GetDay();
    }
    if (date.GetHour() <= 23) {
        r.hour = date.GetHour();
    }
    if (date.GetMinute() <= 59) {
        r.minute = date.GetMinute();
    }
    if (date.GetSecond() <= 59) {
        r.second = date.GetSecond();
    }
    const uint32_t microsecond = uint32_t{date.GetMillisecond()} * 1000u;
    if (microsecond <= 999999u) {
        r.microsecond = microsecond;
    }
    return r;
}

}  // namespace

bool MessageParam::IsExpired() const {
    uint64_t now = 0;
    // The system clock is asked only when the network clock fails.
    if (Rtc_GetCurrentNetworkTick(&now) != 0 && Rtc_GetCurrentTick(&now) != 0) {
        return true;
    }
    uint64_t localNow = 0;
    if (Rtc_ConvertUtcToLocalTime(&now, &localNow) != 0) {
        return true;
    }
    const RtcDateTime expiry = ClockRecordOf(expiryDate_);
    // A year of 0 fails here, so a caller has to test for a message without expiry before asking.
    if (Rtc_CheckDateTimeValid(&expiry) != 0) {
        return true;
    }
    uint64_t expiryTick = 0;
    if (Rtc_GetTickFromDateTime(&expiry, &expiryTick) != 0) {
        return true;
    }
    // At the exact expiry tick the message still counts as valid.
    return expiryTick < localNow;
}

bool MessageParam::IsFromServer() const {
    return common::CompareTexts(source_.GetText(), "server") == 0;
}

}  // namespace core
