// Memory the host shares with the plug-in: blocks mapped in the low 2 GiB
// (MAP_32BIT), so that the 32-bit address fields of the host's records hold
// their real addresses. Each block ends at an inaccessible guard page, so a
// write past a caller's buffer faults at once instead of spoiling memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class LowMemory {
  public:
    LowMemory() = default;
    ~LowMemory();
    LowMemory(const LowMemory&) = delete;
    LowMemory& operator=(const LowMemory&) = delete;

    // A zeroed block of `size` bytes whose last byte lies right before a
    // guard page; null when it cannot be mapped. Lives as long as this.
    uint8_t* Allocate(size_t size);
    // Copies `bytes` into a new block (with a NUL after them when `text`).
    uint8_t* Copy(const void* bytes, size_t size, bool text);
    // The 32-bit address field value of a block (0 for null).
    static uint32_t AddressOf(const void* block);

  private:
    struct Mapping {
        void* base;
        size_t length;
    };
    std::vector<Mapping> mappings_;
};

}  // namespace host
