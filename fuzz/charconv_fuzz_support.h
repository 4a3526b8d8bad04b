// Shared pieces of the charset fuzz targets: options from the first input bytes and the checks
// every converter must pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "charconv/conversion_context.h"

namespace charconv_fuzz {

inline void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Options taken from the first two bytes: policy nibbles, byte-order-mark mode, detection.
struct Options {
    uint16_t policy;
    uint8_t bomMode;
    uint8_t detection;
    uint32_t room;  // a room for the small-buffer run
    bool unlimited;
};

inline Options TakeOptions(const uint8_t*& data, size_t& size) {
    Options o{0, 1, 1, 0, false};
    if (size >= 3) {
        o.policy = static_cast<uint16_t>(data[0] | (data[1] << 8));
        // Only the four policy values exist: keep each nibble in 0-3.
        o.policy &= 0x3333;
        o.bomMode = data[2] & 3;
        o.detection = (data[2] >> 2) & 1;
        o.room = data[2] >> 3;
        o.unlimited = (data[2] & 0x80) != 0;
        data += 3;
        size -= 3;
    }
    return o;
}

inline void Apply(charconv::ConversionContext* ctx, const Options& o) {
    ctx->policy = o.policy;
    (void)charconv::SetBomMode(ctx, o.bomMode);
    (void)charconv::SetBomDetection(ctx, o.detection);
}

// The input with four zero bytes after it, so that length-0 calls end inside the buffer.
inline std::vector<uint8_t> Terminated(const uint8_t* data, size_t size) {
    std::vector<uint8_t> b(data, data + size);
    b.insert(b.end(), 4, 0);
    return b;
}

}  // namespace charconv_fuzz
