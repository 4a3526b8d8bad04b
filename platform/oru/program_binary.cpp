// The program binary loader.
#include "platform/oru/program_binary.h"

#include <cstring>

namespace qelplatform {

// Decodes a small binary into a local descriptor and copies it to *out only once the last byte has
// passed, so a refused binary leaves *out as it was. After the 8-byte header come the entries,
// each a class byte, a value byte, a length byte and the name. The count is checked against the
// entries array before the loop writes there.
int32_t ParseProgramBinary(const uint8_t* binary, uint32_t size, OruProgramDescriptor* out) {
    if (binary == nullptr || out == nullptr || size < 8 || std::memcmp(binary, "ZQB\0", 4) != 0) {
        return kOruErrorInvalidArgument;
    }
    OruProgramDescriptor d;
    // Little-endian: the bytes 01 00 give 1.
    d.type = static_cast<uint32_t>(binary[4] | (binary[5] << 8));
    uint32_t count = static_cast<uint32_t>(binary[6] | (binary[7] << 8));
    if (d.type > 1 || count > sizeof(d.entries) / sizeof(d.entries[0])) {
        return kOruErrorInvalidArgument;
    }
    uint32_t at = 8;
    for (uint32_t i = 0; i < count; ++i) {
        // Here at never exceeds size, so the subtraction cannot wrap.
        if (size - at < 3) {
            return kOruErrorInvalidArgument;
        }
        uint8_t kind = binary[at];
        uint8_t value = binary[at + 1];
        uint8_t length = binary[at + 2];
        at += 3;
        bool kindOk = kind == kProgramEntryInput || kind == kProgramEntryUniform ||
                      kind == kProgramEntrySampler;
        bool valueOk = kind == kProgramEntrySampler ? value <= 15 : value >= 1 && value <= 16;
        if (!kindOk || !valueOk || length == 0 || length > 63 || size - at < length) {
            return kOruErrorInvalidArgument;
        }
        RvtUniformHandle& e = d.entries[i];
        for (uint8_t k = 0; k < length; ++k) {
            char c = static_cast<char>(binary[at + k]);
            if (c < 0x21 || c > 0x7e) {
                return kOruErrorInvalidArgument;
            }
            e.name[k] = c;
        }
        e.name[length] = '\0';
        e.kind = kind;
        e.components = value;
        // Compares with the entries already read, whose names are terminated by now.
        for (uint32_t j = 0; j < i; ++j) {
            if (std::strcmp(d.entries[j].name, e.name) == 0) {
                return kOruErrorInvalidArgument;
            }
        }
        at += length;
    }
    // Whatever follows the last entry must be zero bytes, of any number, including none.
    for (; at < size; ++at) {
        if (binary[at] != 0) {
            return kOruErrorInvalidArgument;
        }
    }
    d.entryCount = static_cast<int32_t>(count);
    *out = d;
    return kOruOk;
}

}  // namespace qelplatform
