#include "allocation_fault.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "platform/oru/oru.h"

namespace testing_support {
namespace {

thread_local bool tActive = false;
thread_local int tAllow = 0;
thread_local int tRefused = 0;

using AllocateFn = void* (*)(size_t);

// The framework library's own allocator, next after this program's in the
// lookup order. Oru_OperatorNew has C++ linkage, so dlsym needs its mangled
// name: "_Z15Oru_OperatorNewm" is Oru_OperatorNew(unsigned long), the
// size_t of this LP64 target. Should the declaration in platform/oru/oru.h
// change its linkage or parameter type, either this lookup fails (the
// program aborts at its first allocation) or the definition below no longer
// interposes and the tests that check Refused() fail: nothing passes with
// the fault injection silently gone.
AllocateFn RealAllocate() {
    static AllocateFn real = [] {
        void* symbol = dlsym(RTLD_NEXT, "_Z15Oru_OperatorNewm");
        if (symbol == nullptr) {
            std::fprintf(stderr, "allocation_fault: the framework allocator is missing\n");
            std::abort();
        }
        return reinterpret_cast<AllocateFn>(symbol);
    }();
    return real;
}

}  // namespace

ScopedAllocationFailure::ScopedAllocationFailure(int allow) {
    tActive = true;
    tAllow = allow;
    tRefused = 0;
}

ScopedAllocationFailure::~ScopedAllocationFailure() {
    tActive = false;
}

int ScopedAllocationFailure::Refused() const {
    return tRefused;
}

}  // namespace testing_support

// Interposes the framework's object allocator for this test program (see
// allocation_fault.h): refuses the calling thread's allocations while a
// ScopedAllocationFailure allows no more, and forwards the rest.
void* Oru_OperatorNew(size_t size) {
    using namespace testing_support;
    if (tActive) {
        if (tAllow == 0) {
            ++tRefused;
            return nullptr;
        }
        --tAllow;
    }
    return RealAllocate()(size);
}
