/*
 * Defines Oru_OperatorNew so that, while a ScopedAllocationFailure is active on the calling
 * thread, a chosen number of calls go through and later ones return null and are counted; other
 * calls are forwarded to the real allocator.
 */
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

AllocateFn RealAllocate() {
    static AllocateFn real = [] {
        // RTLD_NEXT finds the definition after this one in load order; calling Oru_OperatorNew by
        // name would recurse. The string is its mangled name, with size_t as unsigned long.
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

ScopedAllocationFailure::~ScopedAllocationFailure() { tActive = false; }

int ScopedAllocationFailure::Refused() const { return tRefused; }

}  // namespace testing_support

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
