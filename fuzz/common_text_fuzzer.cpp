// Feeds arbitrary bytes to the text helpers that read caller-supplied texts:
// the message-template expansion (as UTF-16 units) and the date-time parser.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/date_time_value.h"
#include "common/text_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char16_t> units(size / 2 + 1, 0);
    if (size >= 2) {
        std::memcpy(units.data(), data, (size / 2) * 2);
    }
    const OruWString expanded =
        common::ExpandMessageTemplate(units.data(), u"one", u"two", u"", u"", u"", u"", u"", u"", u"9");
    if (expanded.GetLength() < 0) {
        __builtin_trap();
    }

    std::vector<char> text(data, data + size);
    text.push_back(0);
    common::DateTimeValue value;
    value.Parse(OruString(text.data()));
    value.ParseWide(OruWString(units.data()));
    (void)value.FormatFull();
    return 0;
}
