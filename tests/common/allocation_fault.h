// Makes the framework's object allocator fail for the calling thread, so
// that tests can reach the out-of-memory paths. The test program defines
// Oru_OperatorNew itself (taking precedence over the framework library's)
// and forwards every call it lets through to the real one.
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
