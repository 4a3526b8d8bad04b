// Reads lines "<utc tick> <offset minutes>" and prints, per line, the RFC 3339
// text at that offset, the RFC 5322 mail date with the clock's zone set to that
// offset, and the record fields of the tick, separated by '|', for the
// comparison with Python's datetime and email.utils.
#include <cinttypes>
#include <cstdio>

#include "platform/rtc/rtc.h"
#include "platform/testing/clock_seam.h"

int main() {
    uint64_t tick;
    int32_t offset;
    while (std::scanf("%" SCNu64 " %" SCNd32, &tick, &offset) == 2) {
        char text[64] = "-";
        char mail[64] = "-";
        if (Rtc_FormatDateTextWithOffset(text, sizeof(text), &tick, offset) != 0) {
            std::snprintf(text, sizeof(text), "-");
        }
        qeltest::SetTimeZoneOffset(offset);
        if (Rtc_FormatMailDate(mail, sizeof(mail), &tick) != 0) {
            std::snprintf(mail, sizeof(mail), "-");
        }
        uint64_t back = 0;
        bool parsed = Rtc_ParseMailDate(&back, mail) == 0 && back == tick - tick % 1000000;
        RtcDateTime d{};
        if (Rtc_SetDateTimeFromTick(&d, &tick) != 0) {
            d = RtcDateTime{};
        }
        std::printf("%s|%s|%d|%04u-%02u-%02u %02u:%02u:%02u.%06u\n", text, mail, parsed ? 1 : 0,
                    d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond);
    }
    return 0;
}
