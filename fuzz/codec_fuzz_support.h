// Shared checks of the decoder fuzz targets: a decoder run into a counting
// output must report what the same run writes into a block of that size, and
// a block that is too small must hold the exact prefix of the full result.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "mime/data_descriptor.h"
#include "mime/data_stream.h"
#include "mime/mime_status.h"

namespace fuzzsupport {

using Codec = std::function<int32_t(uint32_t* count, mime::DataStream* stream)>;

struct Outcome {
    int32_t rc;
    uint32_t count;
    std::vector<uint8_t> bytes;
};

inline Outcome Run(const Codec& codec, const uint8_t* data, size_t size, int64_t capacity) {
    mime::DataDescriptor in{};
    in.kind = size > 0 ? mime::kDataMemory : mime::kDataNone;
    in.length = static_cast<uint32_t>(size);
    in.data = const_cast<uint8_t*>(data);
    std::vector<uint8_t> block(capacity > 0 ? static_cast<size_t>(capacity) : 1);
    mime::DataDescriptor out{};
    if (capacity >= 0) {
        out.kind = mime::kDataMemory;
        out.capacity = static_cast<uint32_t>(block.size());
        out.data = block.data();
    }
    mime::DataStream stream;
    if (mime::StreamOpen(&stream, &out, &in) != mime::kMimeOk)
        __builtin_trap();
    Outcome o{};
    o.rc = codec(&o.count, &stream);
    if (o.count != stream.written)
        __builtin_trap();
    if (capacity >= 0)
        o.bytes.assign(block.begin(), block.begin() + stream.written);
    mime::StreamClose(&stream);
    return o;
}

// The checks every decoder target makes; `fullCode` is what the decoder
// answers when its output is full.
inline void Check(const Codec& codec, const uint8_t* data, size_t size, int32_t fullCode) {
    Outcome counted = Run(codec, data, size, -1);
    Outcome real = Run(codec, data, size, counted.count > 0 ? counted.count : 1);
    if (real.rc != counted.rc || real.count != counted.count)
        __builtin_trap();
    if (counted.count < 2)
        return;
    uint32_t half = counted.count / 2;
    Outcome cut = Run(codec, data, size, half);
    if (cut.count != half || cut.bytes.size() != half ||
        std::memcmp(cut.bytes.data(), real.bytes.data(), half) != 0)
        __builtin_trap();
    if (cut.rc != fullCode)
        __builtin_trap();
}

}  // namespace fuzzsupport
