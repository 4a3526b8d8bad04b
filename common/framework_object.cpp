/*
 * Passes object allocation to the framework, keeps null blocks away from its delete, and ends the
 * process when essential memory is missing.
 */
#include "common/framework_object.h"

#include <cstdio>
#include <cstdlib>

#include "platform/oru/oru.h"

namespace common {

void* AllocateObject(std::size_t size) noexcept {
    return Oru_OperatorNew(size);
}

void FreeObject(void* block) noexcept {
    if (block != nullptr) {
        Oru_OperatorDelete(block);
    }
}

void AbortOutOfMemory(const char* what) noexcept {
    std::fprintf(stderr, "out of memory: %s\n", what);
    std::abort();
}

}  // namespace common
