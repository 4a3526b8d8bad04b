// QelRtcUser: the real-time clock (stand-in).
//
// Contract:
// - A tick is an unsigned 64-bit count of microseconds since 0001-01-01 00:00
//   UTC (local ticks count the same way from local midnight of that day). The
//   same tick is used by the module, the resident service and the tools.
// - One settable clock with a time-zone offset (minutes east of UTC) stands
//   behind these calls and behind OruDateTime; tests set it through
//   platform/testing/clock_seam.h.
// - Every call returns 0 on success or one of the kRtcError* codes; outputs are
//   written only on success. Text outputs take the buffer's real size and are
//   always NUL-terminated when they succeed.
// - Date texts are RFC 3339: "2024-02-29T23:59:58Z" in UTC, or with a numeric
//   offset ("2024-03-01T08:59:58+09:00"). Mail dates are RFC 5322 section 3.3
//   ("Thu, 29 Feb 2024 23:59:58 +0000"). The parse calls accept what the
//   format calls write, with or without a fraction of a second.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kRtcErrorInvalidPointer = static_cast<int32_t>(0x80251001);
inline constexpr int32_t kRtcErrorInvalidValue = static_cast<int32_t>(0x80251002);
inline constexpr int32_t kRtcErrorBufferTooSmall = static_cast<int32_t>(0x80251003);
inline constexpr int32_t kRtcErrorParse = static_cast<int32_t>(0x80251004);
inline constexpr int32_t kRtcErrorNotAvailable = static_cast<int32_t>(0x80251005);

// Calendar record; the same fields as OruDateTime.
struct RtcDateTime {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint32_t microsecond;
};

// Current UTC tick of the local clock.
[[nodiscard]] int32_t Rtc_GetCurrentTick(uint64_t* tick);
// Current UTC tick from the network time; kRtcErrorNotAvailable when there is
// none (callers then fall back to Rtc_GetCurrentTick).
[[nodiscard]] int32_t Rtc_GetCurrentNetworkTick(uint64_t* tick);
// Current UTC date and time.
[[nodiscard]] int32_t Rtc_GetCurrentDateTime(RtcDateTime* dateTime);

// UTC tick to the local tick (adds the clock's time-zone offset), and back.
[[nodiscard]] int32_t Rtc_ConvertUtcToLocalTime(const uint64_t* utc, uint64_t* local);
[[nodiscard]] int32_t Rtc_ConvertLocalTimeToUtc(const uint64_t* local, uint64_t* utc);

// 0 when every field is in range: year 1-9999, month 1-12, day within the
// month (leap years by the Gregorian rule), hour 0-23, minute 0-59, second
// 0-59, microsecond 0-999999; kRtcErrorInvalidValue otherwise.
[[nodiscard]] int32_t Rtc_CheckDateTimeValid(const RtcDateTime* dateTime);
// Record to tick (the record must be valid) and tick to record.
[[nodiscard]] int32_t Rtc_GetTickFromDateTime(const RtcDateTime* dateTime, uint64_t* tick);
[[nodiscard]] int32_t Rtc_SetDateTimeFromTick(RtcDateTime* dateTime, const uint64_t* tick);
// Seconds since 1970-01-01 00:00 of the record; kRtcErrorInvalidValue before
// 1970 or past the 32-bit range.
[[nodiscard]] int32_t Rtc_GetTimeValue(const RtcDateTime* dateTime, uint32_t* seconds);

// RFC 3339 text of a UTC tick in UTC ("...Z").
[[nodiscard]] int32_t Rtc_FormatDateText(char* text, size_t size, const uint64_t* utc);
// RFC 3339 text of a UTC tick shown at `offsetMinutes` east of UTC
// (-1439..1439); offset 0 writes "Z", so both calls agree at offset 0.
[[nodiscard]] int32_t Rtc_FormatDateTextWithOffset(char* text, size_t size, const uint64_t* utc,
                                                   int32_t offsetMinutes);
// RFC 3339 text to a UTC tick. A text without a zone designator is taken as UTC.
[[nodiscard]] int32_t Rtc_ParseDateText(uint64_t* utc, const char* text);
// As Rtc_ParseDateText; *offsetMinutes (may be null) gets the text's offset.
[[nodiscard]] int32_t Rtc_ParseDateTextWithOffset(uint64_t* utc, const char* text,
                                                  int32_t* offsetMinutes = nullptr);
// RFC 5322 date of a UTC tick in the clock's local time with its offset.
[[nodiscard]] int32_t Rtc_FormatMailDate(char* text, size_t size, const uint64_t* utc);
// RFC 5322 date (day name optional, obsolete zone names UT/GMT/Z accepted) to a
// UTC tick.
[[nodiscard]] int32_t Rtc_ParseMailDate(uint64_t* utc, const char* text);
