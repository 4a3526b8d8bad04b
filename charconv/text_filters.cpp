#include "charconv/text_filters.h"

#include <cstring>

#include "charconv/mail_front_end.h"
#include "mime/data_stream.h"
#include "mime/mime_status.h"
#include "platform/oru/oru.h"

namespace charconv {
namespace {

using mime::DataDescriptor;
using mime::DataStream;

constexpr uint32_t kChunkSize = 16384;
constexpr uint16_t kCr = 0x0D;
constexpr uint16_t kLf = 0x0A;

enum class Filter { kLfToCrLf, kCrLfToLf, kStripControls };

inline uint16_t LoadUnit(const uint8_t* p) {
    uint16_t u;
    std::memcpy(&u, p, 2);
    return u;
}

inline uint8_t* StoreUnit(uint8_t* p, uint16_t u) {
    std::memcpy(p, &u, 2);
    return p + 2;
}

// Filters `units` whole units from `in` into `out` and returns the end of the output. For the
// shrinking filters `out` may equal `in`: each unit is read before its place is written.
uint8_t* FilterUnits(Filter filter, const uint8_t* in, uint32_t units, uint8_t* out,
                     bool* lastWasCr) {
    for (uint32_t i = 0; i < units; ++i) {
        const uint16_t u = LoadUnit(in + 2 * i);
        switch (filter) {
            case Filter::kLfToCrLf:
                if (u == kLf && !*lastWasCr)
                    out = StoreUnit(out, kCr);
                out = StoreUnit(out, u);
                *lastWasCr = u == kCr;
                break;
            case Filter::kCrLfToLf:
                // A CR waits for the unit after it: LF replaces it, another CR takes its place,
                // anything else is written without it.
                if (u == kCr) {
                    *lastWasCr = true;
                } else {
                    out = StoreUnit(out, u);
                    *lastWasCr = false;
                }
                break;
            case Filter::kStripControls:
                if (u >= 0x20 || u == kLf)
                    out = StoreUnit(out, u);
                break;
        }
    }
    return out;
}

int32_t RunFilter(Filter filter, DataDescriptor* output, const DataDescriptor* input) {
    if (input == nullptr)
        return kFrontNoInput;
    if (output == nullptr)
        return kFrontNoOutput;
    if (filter == Filter::kCrLfToLf && input->kind == mime::kDataFile)
        return kFrontNoInput;
    const int64_t size = mime::GetDataSize(input);
    if (size == 0) {
        output->length = 0;
        return kFrontOk;
    }
    if (size < 0)
        return kFrontUnreadable;

    DataStream stream;
    if (mime::StreamOpen(&stream, output, input) != mime::kMimeOk)
        return kFrontUnreadable;
    const uint32_t chunk = size < kChunkSize ? static_cast<uint32_t>(size) : kChunkSize;
    // One spare byte in front carries an odd byte over to the next chunk; the doubling filter
    // writes into a second half of twice the chunk.
    const uint32_t inRoom = chunk + 2;
    const uint32_t bufferSize = filter == Filter::kLfToCrLf ? inRoom + 2 * inRoom : inRoom;
    auto* buffer = static_cast<uint8_t*>(Oru_memalign(64, bufferSize));
    if (buffer == nullptr) {
        mime::StreamClose(&stream);
        return kFrontNoMemory;
    }
    if (input->kind == mime::kDataFile)
        (void)mime::StreamBeginReadBuffer(&stream);

    uint8_t* out = filter == Filter::kLfToCrLf ? buffer + inRoom : buffer;
    int32_t rc = kFrontOk;
    bool lastWasCr = false;
    uint32_t carried = 0;  // 0 or 1 byte held over from the previous read
    for (;;) {
        const int32_t n = mime::StreamRead(&stream, buffer + carried, chunk);
        if (n < 0) {
            rc = kFrontUnreadable;
            break;
        }
        const uint32_t have = carried + static_cast<uint32_t>(n);
        const bool atEnd = n == 0;
        const uint32_t units = have / 2;
        uint8_t* end = FilterUnits(filter, buffer, units, out, &lastWasCr);
        carried = have - 2 * units;
        const uint8_t odd = carried != 0 ? buffer[2 * units] : 0;
        if (atEnd && carried != 0) {
            *end++ = odd;  // the final odd byte, as it is
            carried = 0;
        }
        const auto bytes = static_cast<uint32_t>(end - out);
        if (bytes != 0) {
            const int32_t w = mime::StreamWrite(&stream, out, bytes);
            if (w < 0) {
                rc = kFrontUnreadable;
                break;
            }
            if (static_cast<uint32_t>(w) != bytes) {
                rc = kFrontWriteShort;
                break;
            }
        }
        if (atEnd)
            break;
        // Only now: the shrinking filters' output may still lie at the buffer's start.
        if (carried != 0)
            buffer[0] = odd;
    }
    uint32_t written = 0;
    mime::StreamGetWrittenCount(&written, &stream);
    output->length = written;
    if (mime::StreamClose(&stream) != mime::kMimeOk && rc == kFrontOk)
        rc = kFrontUnreadable;
    Oru_free(buffer);
    return rc;
}

}  // namespace

int32_t LfToCrLf16(DataDescriptor* output, const DataDescriptor* input) {
    return RunFilter(Filter::kLfToCrLf, output, input);
}

int32_t CrLfToLf16(DataDescriptor* output, const DataDescriptor* input) {
    return RunFilter(Filter::kCrLfToLf, output, input);
}

int32_t StripControlChars16(DataDescriptor* output, const DataDescriptor* input) {
    return RunFilter(Filter::kStripControls, output, input);
}

}  // namespace charconv
