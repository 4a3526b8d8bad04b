// DateTimeValue: a calendar date and time to the microsecond over the
// framework's date-time record, with construction from components, equality,
// field access, two text forms and the parsing of the longer one.
#pragma once

#include <cstdint>

#include "common/framework_object.h"
#include "platform/oru/oru.h"

namespace common {

class DateTimeValue : public FrameworkObject {
  public:
    // The zero value: all seven fields 0.
    DateTimeValue() = default;
    // Each component is taken as an unsigned 16-bit value (so the millisecond
    // modulo 65536); the microsecond field is millisecond * 1000.
    DateTimeValue(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                  uint32_t second, uint32_t millisecond);
    explicit DateTimeValue(const OruDateTime& record) : record_(record) {}
    DateTimeValue(const DateTimeValue&) = default;
    DateTimeValue& operator=(const DateTimeValue&) = default;
    virtual ~DateTimeValue() = default;

    // The current local and UTC time; the zero value when the clock fails.
    static DateTimeValue NowLocal();
    static DateTimeValue NowUtc();

    // All seven fields equal, microseconds included.
    bool operator==(const DateTimeValue& other) const noexcept { return record_ == other.record_; }
    bool operator!=(const DateTimeValue& other) const noexcept { return !(*this == other); }

    uint16_t GetYear() const noexcept { return record_.year; }
    uint16_t GetMonth() const noexcept { return record_.month; }
    uint16_t GetDay() const noexcept { return record_.day; }
    uint16_t GetHour() const noexcept { return record_.hour; }
    uint16_t GetMinute() const noexcept { return record_.minute; }
    uint16_t GetSecond() const noexcept { return record_.second; }
    // microsecond / 1000, truncated.
    uint16_t GetMillisecond() const noexcept {
        return static_cast<uint16_t>(record_.microsecond / 1000u);
    }
    uint32_t GetMicrosecond() const noexcept { return record_.microsecond; }
    const OruDateTime& GetRecord() const noexcept { return record_; }

    // "%04u/%02u/%02u %02u:%02u": year, month, day, hour, minute.
    OruString FormatShort() const;
    OruWString FormatShortWide() const;
    // "%04u-%02u-%02u %02u:%02u:%02u.%03u", the last field the milliseconds.
    OruString FormatFull() const;

    // Sets the value from a text in the form of FormatFull: the fields are
    // read from fixed positions (year 0-3, month 5-6, day 8-9, hour 11-12,
    // minute 14-15, second 17-18, milliseconds 20-22), each only when the
    // text reaches that far; the separators are never looked at and every
    // field not reached stays 0.
    void Parse(const OruString& text);
    // The same for a UTF-16 text, converted to UTF-8 first.
    void ParseWide(const OruWString& text);

  private:
    OruDateTime record_;
};

}  // namespace common
