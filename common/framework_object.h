// Class-level allocation through the framework's object allocator. Every class
// of the system that is created with new derives from FrameworkObject, so its
// objects come from Oru_OperatorNew and go back to Oru_OperatorDelete without
// replacing the global operators (which would also capture the host and the
// sanitizers).
#pragma once

#include <cstddef>
#include <new>

namespace common {

// Allocates size bytes with the framework's object allocator; null when the
// allocator has no memory left.
[[nodiscard]] void* AllocateObject(std::size_t size) noexcept;

// Frees a block from AllocateObject; null is ignored.
void FreeObject(void* block) noexcept;

// Ends the process: a container or control structure of our own could not get
// the memory it needs, and carrying on would write to a missing block.
[[noreturn]] void AbortOutOfMemory(const char* what) noexcept;

class FrameworkObject {
  public:
    // A new-expression on a class with a non-throwing operator new yields null
    // (and runs no constructor) when the allocator fails; callers test it.
    static void* operator new(std::size_t size) noexcept { return AllocateObject(size); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept { FreeObject(block); }
    static void operator delete(void*, void*) noexcept {}

  protected:
    FrameworkObject() = default;
    ~FrameworkObject() = default;
};

}  // namespace common
