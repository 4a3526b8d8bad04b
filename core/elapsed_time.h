// The elapsed-time label the list pages show beside a message: its age
// against a later time in whole minutes, as one of the plug-in's texts.
#pragma once

#include "common/date_time_value.h"
#include "platform/oru/oru.h"

namespace core {

// Plug-in texts of the label.
inline constexpr uint32_t kAgeNowText = 0x93D80BE7u;      // under 2 minutes
inline constexpr uint32_t kAgeMinutesText = 0xA6D44F10u;  // 2-59 minutes, %1 the minutes
inline constexpr uint32_t kAgeHourText = 0x0989E4ABu;     // 60-119 minutes
inline constexpr uint32_t kAgeHoursText = 0x3A2A7190u;    // 120-1439 minutes, %1 the hours

// The label of `earlier` seen at `later`: below 2 minutes, below 60, below
// 120 and below 1,440 the plug-in's texts above with %1 filled; from a day
// on, the earlier time (a local date-time, as the pages hold their messages'
// dates) formatted "%m/%d %X" when both lie in the same year, else "%x %X". An earlier time after the later one counts as a
// very large age (the unsigned difference) and gives the date form. A time
// that cannot be converted counts as 0. Without the plug-in the texts are
// empty. The `unused` word is not looked at.
void FormatElapsedTime(OruWString& out, uintptr_t unused, const common::DateTimeValue& later,
                       const common::DateTimeValue& earlier);

}  // namespace core
