// Allocators of the framework. Debug builds put a 16-byte tag record in front
// of every block so that a block freed by the wrong allocator (or twice) stops
// the process at once instead of corrupting the heap later.
#include "platform/oru/oru.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Smallest alignment Oru_memalign gives; smaller requests are raised to it.
constexpr size_t kMinAlignment = 64;

#ifndef NDEBUG
// Each allocator stamps its own tag, and only the matching free function accepts it.
constexpr uint32_t kTagObject = 0x4F4E4557;  // "ONEW"
constexpr uint32_t kTagTemp = 0x4F544D50;    // "OTMP"
constexpr uint32_t kTagAligned = 0x4F4D414C; // "OMAL"
constexpr uint32_t kTagFreed = 0x46524545;   // "FREE"

// Sits immediately before the block the caller sees.
struct BlockTag {
    uint32_t tag;
    uint32_t offset;  // bytes from the start of the host allocation to the block
    uint64_t size;
};
// With 16 bytes the record exactly fills the gap in front of a 16-aligned block and keeps that
// alignment.
static_assert(sizeof(BlockTag) == 16);

const char* TagName(uint32_t tag) {
    switch (tag) {
        case kTagObject: return "Oru_OperatorNew";
        case kTagTemp: return "Oru_AllocTemp";
        case kTagAligned: return "Oru_memalign";
        case kTagFreed: return "a block already freed";
        default: return "an unknown allocator";
    }
}

// Reserves `alignment` bytes ahead of the block and puts the tag in the last 16 of them. With
// alignment 64 and size 100 the host gives 164 bytes, the tag lies at 48 to 63, the block starts
// at 64 and `offset` is 64.
void* AllocTagged(uint32_t tag, size_t size, size_t alignment) {
    // Keeps the additions below from wrapping round to a small allocation.
    if (size > SIZE_MAX - alignment) {
        return nullptr;
    }
    void* host = nullptr;
    if (alignment <= 16) {
        host = std::malloc(size + sizeof(BlockTag));
        alignment = sizeof(BlockTag);
    } else if (posix_memalign(&host, alignment, size + alignment) != 0) {
        host = nullptr;
    }
    if (host == nullptr) {
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(host) + alignment;
    BlockTag record{tag, static_cast<uint32_t>(alignment), size};
    std::memcpy(block - sizeof(BlockTag), &record, sizeof(record));
    return block;
}

void FreeTagged(uint32_t tag, void* block, const char* caller) {
    if (block == nullptr) {
        return;
    }
    auto* bytes = static_cast<unsigned char*>(block);
    BlockTag record;
    // Copied with memcpy rather than read through a cast pointer, which avoids aliasing and
    // alignment assumptions.
    std::memcpy(&record, bytes - sizeof(BlockTag), sizeof(record));
    if (record.tag != tag) {
        std::fprintf(stderr, "%s: block %p comes from %s\n", caller, block, TagName(record.tag));
        std::abort();
    }
    record.tag = kTagFreed;
    std::memcpy(bytes - sizeof(BlockTag), &record, sizeof(record));
    // Only the recorded offset leads back to the host's own pointer: 16 for plain blocks, 64 or
    // more for aligned ones.
    std::free(bytes - record.offset);
}
#endif

size_t RoundAlignment(size_t alignment) {
    if (alignment < kMinAlignment) {
        return kMinAlignment;
    }
    // A power of two shares no bit with itself minus one: 128 & 127 is 0, but 96 & 95 is 64, so 96
    // gives 0 and the allocation is refused. Values under 64, such as 0 or 48, have already become
    // 64.
    if ((alignment & (alignment - 1)) != 0) {
        return 0;
    }
    return alignment;
}

}  // namespace

#ifndef NDEBUG

void* Oru_OperatorNew(size_t size) { return AllocTagged(kTagObject, size, 16); }
void Oru_OperatorDelete(void* block) { FreeTagged(kTagObject, block, "Oru_OperatorDelete"); }
void* Oru_AllocTemp(size_t size) { return AllocTagged(kTagTemp, size, 16); }
void Oru_FreeTemp(void* block) { FreeTagged(kTagTemp, block, "Oru_FreeTemp"); }

void* Oru_memalign(size_t alignment, size_t size) {
    alignment = RoundAlignment(alignment);
    if (alignment == 0) {
        return nullptr;
    }
    return AllocTagged(kTagAligned, size, alignment);
}

void Oru_free(void* block) { FreeTagged(kTagAligned, block, "Oru_free"); }

#else

// A zero size asks for one byte, because malloc(0) may return null and that would look like a
// failure.
void* Oru_OperatorNew(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void Oru_OperatorDelete(void* block) { std::free(block); }
void* Oru_AllocTemp(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void Oru_FreeTemp(void* block) { std::free(block); }

void* Oru_memalign(size_t alignment, size_t size) {
    alignment = RoundAlignment(alignment);
    if (alignment == 0) {
        return nullptr;
    }
    void* block = nullptr;
    // posix_memalign reports failure through its result and not through errno.
    if (posix_memalign(&block, alignment, size == 0 ? 1 : size) != 0) {
        return nullptr;
    }
    return block;
}

void Oru_free(void* block) { std::free(block); }

#endif
