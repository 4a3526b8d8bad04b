// Shared pieces of the MIME reader's fuzz targets: descriptors over the input
// and a check that a counting run and a run into a block of the counted size
// agree.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "mime/data_descriptor.h"
#include "mime/mime_status.h"

namespace fuzzsupport {

inline mime::DataDescriptor Input(const uint8_t* data, size_t size) {
    mime::DataDescriptor in{};
    in.kind = size > 0 ? mime::kDataMemory : mime::kDataNone;
    in.length = static_cast<uint32_t>(size);
    in.data = const_cast<uint8_t*>(data);
    return in;
}

using Operation = std::function<int32_t(mime::DataDescriptor* output)>;

// Runs the operation counting, then into a block of the counted size plus
// `extra`: a success must repeat with the same length (at most the counted
// length when not `exact`: a count of 16-bit text includes its 0 unit).
inline void CountThenWrite(const Operation& op, uint32_t extra, bool exact = true) {
    mime::DataDescriptor counting{};
    int32_t rc = op(&counting);
    if (rc != mime::kMimeOk || counting.length > (1u << 24))
        return;
    std::vector<uint8_t> block(counting.length + extra + 1);
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.capacity = counting.length + extra;
    out.data = block.data();
    if (out.capacity == 0)
        return;
    int32_t again = op(&out);
    if (again != mime::kMimeOk || out.length > counting.length ||
        (exact && out.length != counting.length))
        __builtin_trap();
    // A block one byte short of the text must not succeed silently.
    if (counting.length > 0 && extra == 0) {
        out.capacity = counting.length - 1;
        out.length = 0;
        if (out.capacity > 0 && op(&out) == mime::kMimeOk && out.length >= counting.length)
            __builtin_trap();
    }
}

}  // namespace fuzzsupport
