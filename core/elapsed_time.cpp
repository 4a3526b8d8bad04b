/*
 * Turns the distance between two times into whole minutes and picks a plug-in text or a formatted
 * date from it. The helpers convert a time to ticks, fetch and fill a template, and print a number
 * for its %1.
 */
#include "core/elapsed_time.h"

#include <cinttypes>

#include "common/text_format.h"
#include "core/dialog_plugin.h"

namespace core {

namespace {

uint64_t TickOf(const common::DateTimeValue& time) {
    uint64_t tick = 0;
    return time.GetRecord().ToTick(&tick) == kOruOk ? tick : 0;
}

OruWString PluginText(uint32_t id, const char16_t* argument) {
    OruPlugin* plugin = FindDialogPlugin();
    if (plugin == nullptr) {
        return OruWString();
    }
    const OruWString templ = plugin->GetString(OruIdParam(id));
    return common::ExpandMessageTemplate(templ.GetText(), argument);
}

OruWString Decimal(uint64_t value) {
    // Room for the 20 digits of the largest 64-bit value and the NUL.
    char text[24];
    (void)Oru_snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    return Oru_Utf8ToWString(text);
}

}  // namespace

void FormatElapsedTime(OruWString& out, uintptr_t, const common::DateTimeValue& later,
                       const common::DateTimeValue& earlier) {
    // The division drops part minutes: 119 seconds gives 1 and still reads as now.
    const uint64_t minutes = (TickOf(later) - TickOf(earlier)) / 1000000u / 60u;
    if (minutes < 2) {
        out = PluginText(kAgeNowText, u"");
    } else if (minutes < 60) {
        out = PluginText(kAgeMinutesText, Decimal(minutes).GetText());
    } else if (minutes < 120) {
        out = PluginText(kAgeHourText, u"");
    } else if (minutes < 1440) {
        // Whole hours, rounded down: 1439 minutes give 23.
        out = PluginText(kAgeHoursText, Decimal(minutes / 60).GetText());
    } else {
        const OruDateTime local = earlier.GetRecord();
        const char* pattern = later.GetYear() == earlier.GetYear() ? "%m/%d %X" : "%x %X";
        // Zeroed because the format's result is ignored; if nothing is written, the label is
        // empty.
        char text[64] = {};
        (void)local.FormatLocal(text, sizeof text, pattern);
        out = Oru_Utf8ToWString(text);
    }
}

}  // namespace core
