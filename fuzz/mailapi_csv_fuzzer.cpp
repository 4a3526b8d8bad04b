// Fuzzes the splitter of the cache store's CSV answers: any text, split row
// by row with a field count taken from the first byte, must end at the
// text's terminator without reading or writing past it, each row moving on.
#include "mailapi/csv_fields.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int n = data[0] % 30;
    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');
    char* const end = text.data() + text.size() - 1;
    char* row = text.data();
    std::vector<char*> fields(static_cast<size_t>(n) + 1);
    // The text may hold NULs of its own: the walk ends at the first.
    while (*row != '\0') {
        char* next = mailapi::SplitCsvFields(row, n, fields.data());
        if (next <= row || next > end) {
            std::abort();
        }
        for (int k = 0; k < n; ++k) {
            if (fields[static_cast<size_t>(k)] != nullptr &&
                (fields[static_cast<size_t>(k)] < text.data() || fields[static_cast<size_t>(k)] > end)) {
                std::abort();
            }
        }
        row = next;
    }
    return 0;
}
