/*
 * Maps anonymous pages below 2 GiB and places each block flush against a guard page; the mappings
 * are recorded and released together by the destructor.
 */
#include "tools/host/host_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace host {

LowMemory::~LowMemory() {
    for (const Mapping& m : mappings_) {
        munmap(m.base, m.length);
    }
}

uint8_t* LowMemory::Allocate(size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes take 8192 plus the guard page,
    // and the block starts at base + 3192. Its start is therefore not aligned in general.
    const size_t data = (size + page - 1) / page * page;
    const size_t length = data + page;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    uint8_t* bytes = static_cast<uint8_t*>(base);
    if (mprotect(bytes + data, page, PROT_NONE) != 0) {
        munmap(base, length);
        return nullptr;
    }
    mappings_.push_back(Mapping{base, length});
    return bytes + data - size;
}

uint8_t* LowMemory::Copy(const void* bytes, size_t size, bool text) {
    uint8_t* block = Allocate(size + (text ? 1 : 0));
    if (block != nullptr && size > 0) {
        std::memcpy(block, bytes, size);
    }
    return block;
}

uint32_t LowMemory::AddressOf(const void* block) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
}

}  // namespace host
