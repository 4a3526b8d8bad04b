/*
 * Checks the clock layer: ticks and date records, the step between UTC and local time, the RFC
 * 3339 and mail date texts, and OruDateTime. The test seam freezes the clock, sets the zone offset
 * in minutes and makes chosen calls fail, so the results are exact. A tick, microseconds since the
 * start of year 1, is what the conversions and texts are compared through. Several tests preset an
 * output with an odd value to show that a failing call leaves it alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/oru/oru.h"
#include "platform/rtc/rtc.h"
#include "platform/testing/clock_seam.h"

namespace {

class ClockTest : public testing::Test {
protected:
    // Frozen time, offset and faults are shared by all tests. GoogleTest calls this even after a
    // failed ASSERT, so nothing leaks into the next test.
    void TearDown() override { qeltest::ResetClock(); }
};

TEST_F(ClockTest, TickCountsMicrosecondsFromYearOne) {
    RtcDateTime first{1, 1, 1, 0, 0, 0, 0};
    // Preset to a value other than 0, since 0 is the expected result and has to be seen to be
    // written.
    uint64_t tick = 99;
    ASSERT_EQ(Rtc_GetTickFromDateTime(&first, &tick), 0);
    EXPECT_EQ(tick, 0u);
    RtcDateTime epoch{1970, 1, 1, 0, 0, 0, 0};
    ASSERT_EQ(Rtc_GetTickFromDateTime(&epoch, &tick), 0);
    // 719162 days lie between 0001-01-01 and 1970-01-01; times 86400 seconds and 1000000
    // microseconds this gives the tick.
    EXPECT_EQ(tick, 62135596800000000ull);
    RtcDateTime leap{2024, 2, 29, 23, 59, 58, 999000};
    ASSERT_EQ(Rtc_GetTickFromDateTime(&leap, &tick), 0);
    RtcDateTime back{};
    ASSERT_EQ(Rtc_SetDateTimeFromTick(&back, &tick), 0);
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 29);
    EXPECT_EQ(back.second, 58);
    EXPECT_EQ(back.microsecond, 999000u);
    uint32_t seconds = 0;
    // Counts whole seconds from 1970, so the 999000 microseconds of the record are cut off, not
    // rounded up.
    ASSERT_EQ(Rtc_GetTimeValue(&leap, &seconds), 0);
    EXPECT_EQ(seconds, 1709251198u);  // date -u -d 2024-02-29T23:59:58 +%s
}

TEST_F(ClockTest, CheckDateTimeValidTable) {
    // The leap years follow the Gregorian rule: 1900 is divisible by 100 but not by 400 and has no
    // 29 February, while 2000 has one. Years run from 1 to 9999, and second 60 is refused, so leap
    // seconds cannot be expressed.
    const struct {
        RtcDateTime value;
        bool valid;
    } cases[] = {
        {{2024, 2, 29, 0, 0, 0, 0}, true},
        {{2023, 2, 29, 0, 0, 0, 0}, false},
        {{1900, 2, 29, 0, 0, 0, 0}, false},
        {{2000, 2, 29, 0, 0, 0, 0}, true},
        {{9999, 12, 31, 23, 59, 59, 999999}, true},
        {{0, 1, 1, 0, 0, 0, 0}, false},
        {{10000, 1, 1, 0, 0, 0, 0}, false},
        {{2024, 13, 1, 0, 0, 0, 0}, false},
        {{2024, 4, 31, 0, 0, 0, 0}, false},
        {{2024, 1, 0, 0, 0, 0, 0}, false},
        {{2024, 1, 1, 24, 0, 0, 0}, false},
        {{2024, 1, 1, 0, 60, 0, 0}, false},
        {{2024, 1, 1, 0, 0, 60, 0}, false},
        {{2024, 1, 1, 0, 0, 0, 1000000}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rtc_CheckDateTimeValid(&c.value) == 0, c.valid)
            << c.value.year << "-" << c.value.month << "-" << c.value.day;
        uint64_t tick;
        // The conversion has to agree with the check, so that an invalid record never turns into a
        // tick.
        EXPECT_EQ(Rtc_GetTickFromDateTime(&c.value, &tick) == 0, c.valid);
    }
    // One microsecond after the last valid moment, the smallest tick that no longer fits a date
    // record.
    uint64_t pastEnd = qeltest::TickOf(9999, 12, 31, 23, 59, 59, 999999) + 1;
    RtcDateTime out;
    EXPECT_EQ(Rtc_SetDateTimeFromTick(&out, &pastEnd), kRtcErrorInvalidValue);
}

TEST_F(ClockTest, FrozenClockAndTimeZoneOffsetDriveEveryReader) {
    // Late on New Year's Eve, so that adding nine hours carries through day, month and year: 22:30
    // becomes 07:30 on 1 January 2025.
    uint64_t now = qeltest::TickOf(2024, 12, 31, 22, 30, 0);
    qeltest::FreezeClock(now);
    qeltest::SetTimeZoneOffset(9 * 60);
    uint64_t tick = 0;
    ASSERT_EQ(Rtc_GetCurrentTick(&tick), 0);
    EXPECT_EQ(tick, now);
    ASSERT_EQ(Rtc_GetCurrentNetworkTick(&tick), 0);
    EXPECT_EQ(tick, now);
    uint64_t local = 0;
    ASSERT_EQ(Rtc_ConvertUtcToLocalTime(&now, &local), 0);
    EXPECT_EQ(local, qeltest::TickOf(2025, 1, 1, 7, 30, 0));
    uint64_t utc = 0;
    ASSERT_EQ(Rtc_ConvertLocalTimeToUtc(&local, &utc), 0);
    EXPECT_EQ(utc, now);

    // OruDateTime has to follow the same frozen clock and offset, so its local and UTC readings
    // fall in different years.
    OruDateTime localNow, utcNow;
    ASSERT_EQ(OruDateTime::GetCurrentLocal(&localNow), kOruOk);
    ASSERT_EQ(OruDateTime::GetCurrentUtc(&utcNow), kOruOk);
    EXPECT_EQ(localNow.year, 2025);
    EXPECT_EQ(localNow.hour, 7);
    EXPECT_EQ(utcNow.year, 2024);
    EXPECT_EQ(utcNow.minute, 30);

    // Ninety seconds. A frozen clock moves only when told to, which is why the next reading can be
    // compared exactly.
    qeltest::AdvanceClock(90 * 1000000LL);
    ASSERT_EQ(Rtc_GetCurrentTick(&tick), 0);
    EXPECT_EQ(tick, now + 90000000u);

    qeltest::SetTimeZoneOffset(-(3 * 60 + 30));
    ASSERT_EQ(Rtc_ConvertUtcToLocalTime(&now, &local), 0);
    // `now` is still the moment before the advance: 22:30 less 3 h 30 min is 19:00 on the same
    // day.
    EXPECT_EQ(local, qeltest::TickOf(2024, 12, 31, 19, 0, 0));
    uint64_t early = 60000000;  // 0001-01-01 00:01 UTC has no local time west of it
    EXPECT_EQ(Rtc_ConvertUtcToLocalTime(&early, &local), kRtcErrorInvalidValue);
    // East of UTC the same instant read as local time has no UTC time.
    qeltest::SetTimeZoneOffset(9 * 60);
    // Nine hours before 00:01 on the first day of year 1 would be a negative tick.
    EXPECT_EQ(Rtc_ConvertLocalTimeToUtc(&early, &utc), kRtcErrorInvalidValue);

    EXPECT_EQ(Rtc_GetCurrentTick(nullptr), kRtcErrorInvalidPointer);
    EXPECT_EQ(Rtc_GetCurrentNetworkTick(nullptr), kRtcErrorInvalidPointer);
    EXPECT_EQ(Rtc_ConvertUtcToLocalTime(nullptr, &local), kRtcErrorInvalidPointer);
    EXPECT_EQ(Rtc_ConvertUtcToLocalTime(&now, nullptr), kRtcErrorInvalidPointer);
    EXPECT_EQ(Rtc_ConvertLocalTimeToUtc(nullptr, &utc), kRtcErrorInvalidPointer);
    EXPECT_EQ(Rtc_ConvertLocalTimeToUtc(&local, nullptr), kRtcErrorInvalidPointer);
}

TEST_F(ClockTest, FailureSwitchesMakeSingleCallsFail) {
    uint64_t now = qeltest::TickOf(2024, 6, 1, 12, 0, 0);
    qeltest::FreezeClock(now);
    qeltest::SetClockFaults(qeltest::kFailNetworkTick);
    uint64_t tick = 5;
    EXPECT_EQ(Rtc_GetCurrentNetworkTick(&tick), kRtcErrorNotAvailable);
    EXPECT_EQ(tick, 5u) << "no output on failure";
    // The local clock still answers, so callers can fall back to it.
    ASSERT_EQ(Rtc_GetCurrentTick(&tick), 0);
    EXPECT_EQ(tick, now);
    // And the other way round: a failing local clock leaves the network tick.
    qeltest::SetClockFaults(qeltest::kFailCurrentTick);
    tick = 5;
    EXPECT_EQ(Rtc_GetCurrentTick(&tick), kRtcErrorNotAvailable);
    EXPECT_EQ(tick, 5u);
    ASSERT_EQ(Rtc_GetCurrentNetworkTick(&tick), 0);
    EXPECT_EQ(tick, now);
    qeltest::SetClockFaults(qeltest::kFailUtcToLocal);
    uint64_t local = 0;
    EXPECT_EQ(Rtc_ConvertLocalTimeToUtc(&now, &local), 0) << "only the switched direction fails";
    qeltest::SetClockFaults(qeltest::kFailLocalToUtc);
    EXPECT_EQ(Rtc_ConvertUtcToLocalTime(&now, &local), 0);

    RtcDateTime record{2024, 6, 1, 12, 0, 0, 0};
    char text[64];
    // One signature serves all the calls, and each lambda uses only the arguments it needs. The
    // lambdas capture nothing, so they convert to plain function pointers.
    const struct {
        uint32_t fault;
        bool (*fails)(uint64_t, RtcDateTime, char*);
    } cases[] = {
        {qeltest::kFailCurrentTick,
         [](uint64_t, RtcDateTime, char*) { uint64_t o; return Rtc_GetCurrentTick(&o) != 0; }},
        {qeltest::kFailUtcToLocal,
         [](uint64_t t, RtcDateTime, char*) { uint64_t o; return Rtc_ConvertUtcToLocalTime(&t, &o) != 0; }},
        {qeltest::kFailLocalToUtc,
         [](uint64_t t, RtcDateTime, char*) { uint64_t o; return Rtc_ConvertLocalTimeToUtc(&t, &o) != 0; }},
        {qeltest::kFailTickFromDateTime,
         [](uint64_t, RtcDateTime r, char*) { uint64_t o; return Rtc_GetTickFromDateTime(&r, &o) != 0; }},
        {qeltest::kFailDateTimeFromTick,
         [](uint64_t t, RtcDateTime, char*) { RtcDateTime o; return Rtc_SetDateTimeFromTick(&o, &t) != 0; }},
        {qeltest::kFailCheckDateTimeValid,
         [](uint64_t, RtcDateTime r, char*) { return Rtc_CheckDateTimeValid(&r) != 0; }},
        {qeltest::kFailFormatDateText,
         [](uint64_t t, RtcDateTime, char* s) { return Rtc_FormatDateText(s, 64, &t) != 0; }},
        {qeltest::kFailFormatDateTextWithOffset,
         [](uint64_t t, RtcDateTime, char* s) { return Rtc_FormatDateTextWithOffset(s, 64, &t, 0) != 0; }},
        {qeltest::kFailParseDateText,
         [](uint64_t, RtcDateTime, char*) { uint64_t o; return Rtc_ParseDateText(&o, "2024-06-01T12:00:00Z") != 0; }},
        {qeltest::kFailParseDateTextWithOffset,
         [](uint64_t, RtcDateTime, char*) { uint64_t o; return Rtc_ParseDateTextWithOffset(&o, "2024-06-01T12:00:00Z") != 0; }},
        {qeltest::kFailFormatMailDate,
         [](uint64_t t, RtcDateTime, char* s) { return Rtc_FormatMailDate(s, 64, &t) != 0; }},
        {qeltest::kFailParseMailDate,
         [](uint64_t, RtcDateTime, char*) { uint64_t o; return Rtc_ParseMailDate(&o, "Sat, 01 Jun 2024 12:00:00 +0000") != 0; }},
        {qeltest::kFailTimeValue,
         [](uint64_t, RtcDateTime r, char*) { uint32_t o; return Rtc_GetTimeValue(&r, &o) != 0; }},
    };
    for (const auto& c : cases) {
        qeltest::SetClockFaults(0);
        // Run first without the fault to prove that the input itself is good. The failure that
        // follows can then come only from the switch.
        EXPECT_FALSE(c.fails(now, record, text)) << "fault " << c.fault << " without the switch";
        qeltest::SetClockFaults(c.fault);
        EXPECT_TRUE(c.fails(now, record, text)) << "fault " << c.fault;
    }
}

TEST_F(ClockTest, DateTextsRoundTripAndParseWhatTheyWrite) {
    uint64_t tick = qeltest::TickOf(2024, 2, 29, 23, 59, 58);
    char text[64];
    ASSERT_EQ(Rtc_FormatDateText(text, sizeof(text), &tick), 0);
    EXPECT_STREQ(text, "2024-02-29T23:59:58Z");
    // An offset of 0 is written as "Z", not as "+00:00".
    ASSERT_EQ(Rtc_FormatDateTextWithOffset(text, sizeof(text), &tick, 0), 0);
    EXPECT_STREQ(text, "2024-02-29T23:59:58Z");
    ASSERT_EQ(Rtc_FormatDateTextWithOffset(text, sizeof(text), &tick, 9 * 60), 0);
    // Nine hours after 23:59:58 is 08:59:58 on the next day, which is 1 March because 29 February
    // is the last day of that month.
    EXPECT_STREQ(text, "2024-03-01T08:59:58+09:00");
    uint64_t parsed = 0;
    int32_t offset = 0;
    // The tick comes back in UTC with the offset already taken off; the offset itself is returned
    // separately, in minutes.
    ASSERT_EQ(Rtc_ParseDateTextWithOffset(&parsed, text, &offset), 0);
    EXPECT_EQ(parsed, tick);
    EXPECT_EQ(offset, 540);
    ASSERT_EQ(Rtc_FormatDateTextWithOffset(text, sizeof(text), &tick, -150), 0);
    // -150 minutes is written as -02:30, and 23:59:58 less that is 21:29:58.
    EXPECT_STREQ(text, "2024-02-29T21:29:58-02:30");
    ASSERT_EQ(Rtc_ParseDateText(&parsed, text), 0);
    EXPECT_EQ(parsed, tick);

    // A fraction counts as a decimal, so ".5" is 500000 microseconds, and digits after the sixth
    // are cut off. A text without a zone is read as UTC. The last row is refused because its UTC
    // time lies one minute before tick 0. No accepted row has tick 0, so 0 is free to mark a
    // refusal.
    const struct {
        const char* text;
        uint64_t expected;  // 0: refused
    } parses[] = {
        {"2024-02-29T23:59:58.123456Z", tick + 123456},
        {"2024-02-29t23:59:58.5z", tick + 500000},
        {"2024-02-29 23:59:58", tick},
        {"2024-02-29T23:59:58.1234567Z", tick + 123456},
        {"", 0},
        {"2024-02-30T00:00:00Z", 0},
        {"2024-02-29T23:59:60Z", 0},
        {"2024-02-29T23:59:58+24:00", 0},
        {"2024-02-29T23:59:58Zjunk", 0},
        {"2024-2-29T23:59:58Z", 0},
        {"2024-02-29T23:59:58.Z", 0},
        {"0001-01-01T00:00:00+00:01", 0},
    };
    for (const auto& p : parses) {
        // A refused text must leave this value as it is.
        uint64_t out = 77;
        int32_t rc = Rtc_ParseDateText(&out, p.text);
        if (p.expected == 0) {
            EXPECT_EQ(rc, kRtcErrorParse) << p.text;
            EXPECT_EQ(out, 77u) << p.text;
        } else {
            EXPECT_EQ(rc, 0) << p.text;
            EXPECT_EQ(out, p.expected) << p.text;
        }
    }
    // The text has 20 characters, so with its terminator it needs 21 bytes: this buffer is one
    // short.
    char tiny[20];
    EXPECT_EQ(Rtc_FormatDateText(tiny, sizeof(tiny), &tick), kRtcErrorBufferTooSmall);
    EXPECT_EQ(Rtc_FormatDateTextWithOffset(text, sizeof(text), &tick, 24 * 60), kRtcErrorInvalidValue);
}

TEST_F(ClockTest, MailDateUsesTheLocalOffset) {
    uint64_t tick = qeltest::TickOf(2024, 2, 29, 23, 59, 58);
    char text[64];
    qeltest::SetTimeZoneOffset(0);
    ASSERT_EQ(Rtc_FormatMailDate(text, sizeof(text), &tick), 0);
    EXPECT_STREQ(text, "Thu, 29 Feb 2024 23:59:58 +0000");
    qeltest::SetTimeZoneOffset(-5 * 60);
    ASSERT_EQ(Rtc_FormatMailDate(text, sizeof(text), &tick), 0);
    EXPECT_STREQ(text, "Thu, 29 Feb 2024 18:59:58 -0500");
    uint64_t parsed = 0;
    // The offset written in the text decides the tick, not the clock's zone. The GMT and +0000
    // rows below are read correctly while the zone is still set to -5 hours.
    ASSERT_EQ(Rtc_ParseMailDate(&parsed, text), 0);
    EXPECT_EQ(parsed, tick);
    const struct {
        const char* text;
        // True only if the text parses and gives exactly `tick`, so a false row is either refused
        // or a different moment. Without its seconds, 18:59 EST could at best give 23:59:00 UTC,
        // 58 seconds short. The two-digit year 24 is read as 2024.
        bool ok;
    } parses[] = {
        {"29 Feb 2024 23:59:58 GMT", true},
        {"Thu, 29 Feb 24 23:59:58 +0000", true},
        {"thu, 29 feb 2024 18:59 (comment) EST", false},  // no seconds: minute precision
        {"Thu, 29 Feb 2024 18:59:58 EST (Eastern)", true},
        {"Thu, 30 Feb 2024 18:59:58 +0000", false},
        {"Thu, 29 Foo 2024 18:59:58 +0000", false},
        {"Thu 29 Feb 2024 18:59:58 +0000", false},
        {"Thu, 29 Feb 2024 18:59:58 +0popo", false},
    };
    for (const auto& p : parses) {
        uint64_t out = 0;
        EXPECT_EQ(Rtc_ParseMailDate(&out, p.text) == 0 && out == tick, p.ok) << p.text;
    }
}

TEST_F(ClockTest, OruDateTimeArithmeticAndLocalText) {
    OruDateTime d;
    d.year = 2024;
    d.month = 12;
    d.day = 31;
    d.hour = 23;
    d.minute = 30;
    // 23:30 plus 45 minutes is 00:15 on the next day, with the carry going up through month and
    // year.
    ASSERT_EQ(d.AddMinutes(45), kOruOk);
    EXPECT_EQ(d.year, 2025);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.hour, 0);
    EXPECT_EQ(d.minute, 15);
    // 2024 has 366 days, so going back that many from 1 January 2025 lands on 1 January 2024 with
    // the time unchanged. If the leap day were forgotten, the result would be one day off.
    ASSERT_EQ(d.AddMinutes(-60 * 24 * 366), kOruOk);  // back across the leap day
    EXPECT_EQ(d.year, 2024);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    uint64_t tick = 0;
    ASSERT_EQ(d.ToTick(&tick), kOruOk);
    EXPECT_EQ(tick, qeltest::TickOf(2024, 1, 1, 0, 15, 0));
    char text[64];
    d.second = 9;
    // The result is the text's length without the terminator: 8 for the date, 1 for the space and
    // 8 for the time.
    EXPECT_EQ(d.FormatLocal(text, sizeof(text), "%x %X"), 17);
    EXPECT_STREQ(text, "01/01/24 00:15:09");
    char tiny[4];
    EXPECT_EQ(d.FormatLocal(tiny, sizeof(tiny), "%x %X"), -1);
    // A text that does not fit leaves an empty string rather than a cut-off one, so the buffer can
    // still be read as a string after the -1.
    EXPECT_STREQ(tiny, "");
    OruDateTime zero;
    // A default-constructed value is not a valid date, so both the arithmetic and the formatting
    // refuse it.
    EXPECT_EQ(zero.AddMinutes(1), kOruErrorInvalidArgument);
    EXPECT_EQ(zero.FormatLocal(text, sizeof(text), "%x"), -1);
}

}  // namespace
