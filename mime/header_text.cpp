#include "mime/header_text.h"

#include "mime/mime_status.h"

namespace mime {
namespace {

constexpr uint32_t kRunLimit = 1048575;

bool Printable(char16_t unit) {
    return unit >= 0x20 && unit <= 0x7E;
}

// Writes the bytes of one chunk. The stream takes a prefix of what it is
// handed, so one write of the chunk leaves the output as one write per byte
// would, and its answer maps to the answer of the write that would have stopped.
int32_t WriteChunk(DataStream* stream, const uint8_t* bytes, uint32_t n, bool* stopped) {
    int32_t took = StreamWrite(stream, bytes, n);
    if (took == static_cast<int32_t>(n))
        return 1;
    *stopped = true;
    return took < 0 ? kMimeFailed : 0;
}

int32_t WriteUnits(DataStream* stream, const char16_t* units, uint32_t n, bool escape, char quote) {
    if (stream == nullptr || (units == nullptr && n > 0))
        return kMimeFailed;
    uint8_t chunk[512];
    uint32_t fill = 0;
    int32_t last = 0;
    bool stopped = false;
    const auto q = static_cast<uint8_t>(quote);
    for (uint32_t i = 0; i < n; ++i) {
        auto byte = static_cast<uint8_t>(units[i] & 0xFF);
        if (escape && (byte == q || byte == '\\'))
            chunk[fill++] = '\\';
        chunk[fill++] = byte;
        if (fill >= sizeof(chunk) - 1) {
            last = WriteChunk(stream, chunk, fill, &stopped);
            if (stopped)
                return last;
            fill = 0;
        }
    }
    if (fill > 0)
        last = WriteChunk(stream, chunk, fill, &stopped);
    return last;
}

}  // namespace

int32_t ClassifyTextRun(uint32_t* length, const char16_t* text, uint32_t start) {
    if (length == nullptr || text == nullptr)
        return kMimeBadArgument;
    const char16_t* p = text + start;
    if (*p == 0) {
        *length = 0;
        return kMimeBadArgument;
    }
    bool printable = Printable(*p);
    uint32_t n = 0;
    while (n < kRunLimit && p[n] != 0 && Printable(p[n]) == printable)
        ++n;
    if (n >= kRunLimit) {
        *length = 0;
        return kMimeBadArgument;
    }
    *length = n;
    return printable ? 0 : 1;
}

int32_t WriteLowBytes(DataStream* stream, const char16_t* units, uint32_t n) {
    return WriteUnits(stream, units, n, false, '\0');
}

int32_t WriteLowBytesEscaped(DataStream* stream, const char16_t* units, uint32_t n, char quote) {
    return WriteUnits(stream, units, n, true, quote);
}

}  // namespace mime
