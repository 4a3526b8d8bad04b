// Rtc_ParseDateText, Rtc_ParseDateTextWithOffset and Rtc_ParseMailDate on
// arbitrary bytes. Whatever parses must format and parse back to the same
// second.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/rtc/rtc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // the calls take NUL-terminated texts
    uint64_t tick = 0;
    int32_t offset = 0;
    char out[64];
    if (Rtc_ParseDateTextWithOffset(&tick, text.c_str(), &offset) == 0) {
        if (Rtc_FormatDateTextWithOffset(out, sizeof(out), &tick, offset) == 0) {
            uint64_t back = 0;
            if (Rtc_ParseDateText(&back, out) != 0 || back != tick - tick % 1000000) {
                std::abort();
            }
        }
    }
    if (Rtc_ParseMailDate(&tick, text.c_str()) == 0) {
        if (Rtc_FormatMailDate(out, sizeof(out), &tick) == 0) {
            uint64_t back = 0;
            if (Rtc_ParseMailDate(&back, out) != 0 || back != tick) {
                std::abort();
            }
        }
    }
    return 0;
}
