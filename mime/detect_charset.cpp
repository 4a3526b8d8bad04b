/*
 * Picks a charset in two stages: a scan of the units that stops at the first one above 126, then,
 * if there was one and the preferred id isn't UTF-8, a trial conversion whose result code decides
 * and whose output is only counted.
 */
#include "mime/detect_charset.h"

#include <cstring>

#include "charconv/mail_front_end.h"
#include "mime/data_stream.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"

namespace mime {

int32_t DetectCharset(uint32_t* id, const DataDescriptor* text, uint32_t preferred) {
    if (id == nullptr || text == nullptr)
        return kMimeFailed;
    if (GetDataSize(text) == 0) {
        *id = kCharsetUsAscii;
        return kMimeOk;
    }
    DataStream stream;
    if (StreamOpen(&stream, nullptr, text) != kMimeOk)
        return kMimeFailed;
    bool ascii = true;
    uint8_t step[32];
    for (;;) {
        const int32_t n = StreamRead(&stream, step, sizeof step);
        if (n < 0) {
            StreamClose(&stream);
            return kMimeFailed;
        }
        if (n == 0)
            break;
        // Looks at whole units only; the last byte of an odd count is not judged.
        for (int32_t i = 0; i + 1 < n && ascii; i += 2) {
            uint16_t unit;
            // Copied out because the byte buffer need not be aligned for a 16-bit load.
            std::memcpy(&unit, step + i, 2);
            ascii = unit <= 126;
        }
        if (!ascii)
            break;
    }
    StreamClose(&stream);
    if (ascii) {
        *id = kCharsetUsAscii;
        return kMimeOk;
    }
    if (preferred == kCharsetUtf8) {
        *id = kCharsetUtf8;
        return kMimeOk;
    }
    DataDescriptor input = *text;
    input.charset = kCharsetUtf16;
    // Left zeroed apart from the charset, so it names no place to write to.
    DataDescriptor counting{};
    counting.charset = preferred;
    const int32_t rc = charconv::ConvertText(&counting, &input);
    if (rc == kMimeUnconvertible) {
        *id = kCharsetUtf8;
        return kMimeOk;
    }
    if (rc == kMimeOk) {
        *id = preferred;
        return kMimeOk;
    }
    *id = kCharsetUsAscii;
    return kMimeFailed;
}

}  // namespace mime
