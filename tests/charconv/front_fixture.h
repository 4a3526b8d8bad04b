// Helpers of the front-end tests: 16-bit text as bytes, descriptors over test blocks, and one
// ConvertText run into a guarded memory block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mime/data_descriptor.h"

namespace charconv::test {

// The program's 16-bit text as its little-endian bytes.
std::string Le(const std::u16string& text);

mime::DataDescriptor MemoryText(const std::string& bytes, uint32_t charset);

// Room enough for every table case.
inline constexpr uint32_t kAmple = 0xFFFFFFFF;

struct FrontRun {
    int32_t rc = 0;
    uint32_t length = 0;
    std::string bytes;        // the first `length` bytes of the output block
    std::string after;        // the bytes from `length` to the end of the capacity
    bool guardIntact = true;  // nothing was written past the capacity
};

// ConvertText from a memory input into a memory block of `capacity` bytes (kAmple: 4096),
// filled with 0xAA and followed by a guard area.
FrontRun RunFront(uint32_t from, uint32_t to, const std::string& input, uint32_t capacity = kAmple);
// The same into a counting output.
FrontRun CountFront(uint32_t from, uint32_t to, const std::string& input);

}  // namespace charconv::test
