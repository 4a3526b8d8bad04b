/*
 * Checks a date and time value through its three sources: components, text and the framework's
 * clock. The constructor takes milliseconds while the value reads back in microseconds. Parsing
 * works by character position and does not validate, and the clock tests freeze the time and zone
 * offset so that local and UTC results are predictable.
 */
#include "common/date_time_value.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/clock_seam.h"

namespace common {
namespace {

// The order of the members matters, since the expectations below are brace lists filled in by
// position.
struct Fields {
    unsigned year, month, day, hour, minute, second, microsecond;
};

void ExpectFields(const DateTimeValue& v, const Fields& f, const std::string& what) {
    EXPECT_EQ(v.GetYear(), f.year) << what;
    EXPECT_EQ(v.GetMonth(), f.month) << what;
    EXPECT_EQ(v.GetDay(), f.day) << what;
    EXPECT_EQ(v.GetHour(), f.hour) << what;
    EXPECT_EQ(v.GetMinute(), f.minute) << what;
    EXPECT_EQ(v.GetSecond(), f.second) << what;
    EXPECT_EQ(v.GetMicrosecond(), f.microsecond) << what;
}

TEST(DateTimeValueTest, ComponentsAndTextForms) {
    const DateTimeValue v(2024, 2, 29, 23, 59, 58, 999);
    ExpectFields(v, {2024, 2, 29, 23, 59, 58, 999000}, "built");
    EXPECT_EQ(v.GetMillisecond(), 999);
    EXPECT_EQ(v.FormatFull(), "2024-02-29 23:59:58.999");
    EXPECT_EQ(v.FormatShort(), "2024/02/29 23:59");
    EXPECT_EQ(v.FormatShortWide(), OruWString(u"2024/02/29 23:59"));
    EXPECT_EQ(DateTimeValue(7, 1, 2, 3, 4, 5, 6).FormatFull(), "0007-01-02 03:04:05.006");
    EXPECT_EQ(DateTimeValue().FormatShort(), "0000/00/00 00:00");

    // The millisecond is taken modulo 65536 before it is multiplied.
    EXPECT_EQ(DateTimeValue(2024, 1, 1, 0, 0, 0, 65536 + 5).GetMicrosecond(), 5000u);

    DateTimeValue other(2024, 2, 29, 23, 59, 58, 999);
    EXPECT_TRUE(v == other);
    DateTimeValue shifted(2024, 2, 29, 23, 59, 58, 998);
    EXPECT_TRUE(v != shifted) << "values differing only below the second are not equal";
}

TEST(DateTimeValueTest, ParseReadsFixedPositions) {
    struct Case {
        const char* text;
        Fields want;
    };
    // The fields sit at offsets 0, 5, 8, 11, 14, 17 and 20, and the characters between them are
    // not checked. A field that is cut short or holds a non-digit becomes 0 without stopping the
    // later ones. In the last row the digits at offsets 5 and 6 are "22", so the month reads 22:
    // ranges are not checked either.
    const Case cases[] = {
        {"2024-02-29 23:59:58.999", {2024, 2, 29, 23, 59, 58, 999000}},
        {"2024-02", {2024, 2, 0, 0, 0, 0, 0}},
        {"2024-02-29 23:59:58", {2024, 2, 29, 23, 59, 58, 0}},
        {"2024/02/29T23:59:58", {2024, 2, 29, 23, 59, 58, 0}},
        {"2024-02-29 23:59:58.9", {2024, 2, 29, 23, 59, 58, 0}},
        {"2024-0x-29", {2024, 0, 29, 0, 0, 0, 0}},
        {"12", {0, 0, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0, 0}},
        {"20240229235958999999999", {2024, 22, 23, 95, 99, 99, 999000}},
    };
    for (const Case& c : cases) {
        // Starting from nonzero fields shows that parsing overwrites the whole value, even for an
        // empty text.
        DateTimeValue v(1999, 9, 9, 9, 9, 9, 9);
        v.Parse(OruString(c.text));
        ExpectFields(v, c.want, c.text);
        DateTimeValue w(1999, 9, 9, 9, 9, 9, 9);
        w.ParseWide(Oru_Utf8ToWString(c.text));
        EXPECT_TRUE(v == w) << c.text;
    }

    const DateTimeValue original(2031, 12, 31, 0, 1, 2, 3);
    DateTimeValue back;
    // The round trip is exact because the text carries three digits of milliseconds and the
    // original has nothing finer.
    back.Parse(original.FormatFull());
    EXPECT_TRUE(back == original);
}

// The current time in local and UTC form from the framework's clock; the zero
// value when the clock cannot give it (here a local time before year 1).
TEST(DateTimeValueTest, NowFromTheClock) {
    qeltest::ResetClock();
    qeltest::SetTimeZoneOffset(9 * 60);
    // 01:11 UTC plus 540 minutes is 10:11 local. The microseconds 345678 come through whole, not
    // rounded to milliseconds.
    qeltest::FreezeClock(qeltest::TickOf(2024, 6, 1, 1, 11, 12, 345678));
    ExpectFields(DateTimeValue::NowLocal(), {2024, 6, 1, 10, 11, 12, 345678}, "local");
    ExpectFields(DateTimeValue::NowUtc(), {2024, 6, 1, 1, 11, 12, 345678}, "UTC");

    qeltest::SetTimeZoneOffset(-60);
    // Half past midnight on the first day of year 1, less 60 minutes, falls before the start of
    // the calendar.
    qeltest::FreezeClock(qeltest::TickOf(1, 1, 1, 0, 30, 0));
    EXPECT_TRUE(DateTimeValue::NowLocal() == DateTimeValue()) << "local clock failure";
    ExpectFields(DateTimeValue::NowUtc(), {1, 1, 1, 0, 30, 0, 0}, "UTC still reads");
    qeltest::ResetClock();
}

}  // namespace
}  // namespace common
