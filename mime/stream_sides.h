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

// Puts the open output file at the absolute position, seeking only when needed.
bool PlaceOutputFile(DataStream* s, int64_t absolute);
// Reads exactly n bytes of the input file at the absolute position; false
// when the file holds fewer (it shrank since the region was measured).
bool ReadFileAt(DataStream* s, int64_t absolute, void* buffer, uint32_t n);

int32_t ReadFile(DataStream* s, void* buffer, uint32_t n);
int32_t SeekFileIn(DataStream* s, int32_t offset, int32_t origin);
int32_t WriteFile(DataStream* s, const void* buffer, uint32_t n);
int32_t SeekFileOut(DataStream* s, int32_t offset, int32_t origin);

}  // namespace mime::detail
