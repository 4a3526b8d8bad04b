/*
 * Fills, prints and parses the date-time record. Both clock readers share one helper, and the wide
 * parser converts its text and hands it to Parse. Nothing checks that a field is within its
 * calendar range.
 */
#include "common/date_time_value.h"

#include <cstring>

#include "common/format_string.h"

namespace common {

namespace {

// Oru_atoi of text[first, first + length): leading digits of that field only.
int32_t ReadField(const char* text, int32_t first, int32_t length) {
    char field[8] = {};
    std::memcpy(field, text + first, static_cast<size_t>(length));
    return Oru_atoi(field);
}

// The time one of the framework's clock calls gives; the zero value when it
// fails.
DateTimeValue ReadClock(int32_t (*read)(OruDateTime* out)) {
    OruDateTime now;
    if (read(&now) != kOruOk) {
        return DateTimeValue();
    }
    return DateTimeValue(now);
}

}  // namespace

DateTimeValue::DateTimeValue(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                             uint32_t minute, uint32_t second, uint32_t millisecond) {
    record_.year = static_cast<uint16_t>(year);
    record_.month = static_cast<uint16_t>(month);
    record_.day = static_cast<uint16_t>(day);
    record_.hour = static_cast<uint16_t>(hour);
    record_.minute = static_cast<uint16_t>(minute);
    record_.second = static_cast<uint16_t>(second);
    // Widened again before multiplying; the largest result, 65535 * 1000, fits in 32 bits.
    record_.microsecond = static_cast<uint32_t>(static_cast<uint16_t>(millisecond)) * 1000u;
}

DateTimeValue DateTimeValue::NowLocal() {
    return ReadClock(&OruDateTime::GetCurrentLocal);
}

DateTimeValue DateTimeValue::NowUtc() {
    return ReadClock(&OruDateTime::GetCurrentUtc);
}

OruString DateTimeValue::FormatShort() const {
    return FormatString("%04u/%02u/%02u %02u:%02u", unsigned{record_.year}, unsigned{record_.month},
                        unsigned{record_.day}, unsigned{record_.hour}, unsigned{record_.minute});
}

OruWString DateTimeValue::FormatShortWide() const {
    return FormatWideString(u"%04u/%02u/%02u %02u:%02u", unsigned{record_.year},
                            unsigned{record_.month}, unsigned{record_.day}, unsigned{record_.hour},
                            unsigned{record_.minute});
}

OruString DateTimeValue::FormatFull() const {
    return FormatString("%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned{record_.year},
                        unsigned{record_.month}, unsigned{record_.day}, unsigned{record_.hour},
                        unsigned{record_.minute}, unsigned{record_.second},
                        unsigned{GetMillisecond()});
}

void DateTimeValue::Parse(const OruString& text) {
    // Cleared first so that a shorter text leaves no fields from the previous value.
    record_ = OruDateTime();
    const char* s = text.GetText();
    // A null text counts as length 0, so no field is read.
    const int32_t n = s != nullptr ? static_cast<int32_t>(std::strlen(s)) : 0;
    struct Field {
        // reach is first + length, the text length needed for the whole field. "2024-05" has 7
        // characters, so year and month are read and the rest stay 0.
        int32_t reach, first, length;
    };
    // year, month, day, hour, minute, second, milliseconds
    static constexpr Field kFields[] = {{4, 0, 4},   {7, 5, 2},   {10, 8, 2}, {13, 11, 2},
                                        {16, 14, 2}, {19, 17, 2}, {23, 20, 3}};
    uint16_t* fields[] = {&record_.year, &record_.month,  &record_.day,
                          &record_.hour, &record_.minute, &record_.second};
    for (int i = 0; i < 6; ++i) {
        if (n >= kFields[i].reach) {
            *fields[i] = static_cast<uint16_t>(ReadField(s, kFields[i].first, kFields[i].length));
        }
    }
    // Handled apart because it is scaled into a 32-bit field: "250" is stored as 250000. With only
    // two digits the text ends at 22 and the fraction stays 0.
    if (n >= kFields[6].reach) {
        record_.microsecond =
            static_cast<uint32_t>(ReadField(s, kFields[6].first, kFields[6].length)) * 1000u;
    }
}

void DateTimeValue::ParseWide(const OruWString& text) {
    Parse(Oru_WStringToUtf8(text));
}

}  // namespace common
