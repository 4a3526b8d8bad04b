// The direct (unbuffered) file sides of a DataStream, shared by the stream
// and its buffers: the buffers read and flush through them and restore them
// when they end.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"
#include "mime/data_stream.h"

namespace mime::detail {

// A kind that opens a file output: any but memory with the value 2 set.
inline bool IsFileKind(uint32_t kind) {
    return kind != kDataMemory && (kind & kDataFile) != 0;
}

// The target of a seek of offset from origin: from base (kSeekSet), current
// or end, all in one frame. False for an unknown origin.
inline bool SeekTarget(int32_t offset, int32_t origin, int64_t base, int64_t current, int64_t end,
                       int64_t* target) {
    switch (origin) {
        case kSeekSet:
            *target = base + offset;
            return true;
        case kSeekCurrent:
            *target = current + offset;
            return true;
        case kSeekEnd:
            *target = end + offset;
            return true;
        default:
            return false;
    }
}

// Puts the open output file at the absolute position, seeking only when needed.
bool PlaceOutputFile(DataStream* s, int64_t absolute);
// Writes up to n bytes of the output file at the absolute position: the bytes
// the file took (the file's position follows them), 0 when it took none, -1
// when it can't be placed or the write failed.
int32_t WriteFileAt(DataStream* s, int64_t absolute, const void* buffer, uint32_t n);
// Reads exactly n bytes of the input file at the absolute position; false
// when the file holds fewer (it shrank since the region was measured).
bool ReadFileAt(DataStream* s, int64_t absolute, void* buffer, uint32_t n);

int32_t ReadFile(DataStream* s, void* buffer, uint32_t n);
int32_t SeekFileIn(DataStream* s, int32_t offset, int32_t origin);
int32_t WriteFile(DataStream* s, const void* buffer, uint32_t n);
int32_t SeekFileOut(DataStream* s, int32_t offset, int32_t origin);

}  // namespace mime::detail
