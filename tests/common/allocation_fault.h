// Makes the framework's object allocator fail for the calling thread, so
// that tests can reach the out-of-memory paths.
//
// The framework stand-in has no allocation-fault seam, so this works by
// symbol interposition: allocation_fault.cpp defines Oru_OperatorNew in the
// test program itself. The executable comes first in the dynamic linker's
// lookup order, so calls to Oru_OperatorNew resolve to the program's
// definition, which forwards each call it lets through to the shared
// framework library's own one, found with dlsym(RTLD_NEXT) under its C++
// mangled name. Only test programs that link common_test_support are
// affected; the module and the other programs keep the library's allocator.
#pragma once

namespace testing_support {

// While alive, the calling thread's allocations after the first `allow`
// fail (return null).
class ScopedAllocationFailure {
  public:
    explicit ScopedAllocationFailure(int allow = 0);
    ~ScopedAllocationFailure();
    ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;

    // Allocations refused so far.
    int Refused() const;
};

}  // namespace testing_support
