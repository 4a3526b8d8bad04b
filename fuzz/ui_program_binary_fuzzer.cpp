// The program binary loader on arbitrary bytes: a status, and an accepted
// binary's entries are terminated names within their bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/oru/program_binary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    OruProgramDescriptor descriptor;
    if (qelplatform::ParseProgramBinary(data, static_cast<uint32_t>(size), &descriptor) != kOruOk) {
        return 0;
    }
    if (descriptor.entryCount < 0 || descriptor.entryCount > 32 || descriptor.type > 1) {
        std::abort();
    }
    for (int32_t i = 0; i < descriptor.entryCount; ++i) {
        size_t length = strnlen(descriptor.entries[i].name, sizeof(descriptor.entries[i].name));
        if (length == 0 || length >= sizeof(descriptor.entries[i].name)) {
            std::abort();
        }
    }
    return 0;
}
