/*
 * Checks the reference type whose counts are atomic, so that copies may be made and dropped from
 * several threads at once. It shares its control block record with SharedPtr, but the two never
 * convert into each other. gDeleted counts the destructions, which shows that the last release
 * destroys the object exactly once.
 */
#include "common/shared_ref.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

#include "allocation_fault.h"
#include "common/framework_object.h"

namespace common {
namespace {

std::atomic<int> gDeleted{0};

struct Job : FrameworkObject {
    virtual ~Job() = default;
};
struct Other {
    virtual ~Other() = default;
};
// Job is the second base, so a Job pointer need not equal the address that was allocated; the
// deletion has to go through the original type.
struct CountedJob : Other, Job {
    ~CountedJob() override { ++gDeleted; }
};

// One control block record, two reference types that never convert.
static_assert(std::is_same_v<SharedControlBlock, OruSharedControl>);
static_assert(!std::is_convertible_v<SharedPtr<Job>, OruSharedRef<Job>>);
static_assert(!std::is_convertible_v<OruSharedRef<Job>, SharedPtr<Job>>);
static_assert(!std::is_constructible_v<SharedPtr<Job>, OruSharedRef<Job>>);

TEST(SharedRefTest, AtomicCountsFromManyThreads) {
    gDeleted = 0;
    OruSharedRef<Job> ref = MakeSharedRef<Job>(new CountedJob);
    ASSERT_TRUE(ref);
    ASSERT_NE(ref.GetControl(), nullptr);
    EXPECT_EQ(ref.GetControl()->useCount.load(), 1);
    // The weak count starts at 1 while the object is alive, with no weak reference having been
    // made.
    EXPECT_EQ(ref.GetControl()->weakCount.load(), 1);

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each thread owns a captured copy, which keeps the object alive for its loop whatever the
        // other threads release.
        threads.emplace_back([copy = ref] {
            for (int i = 0; i < 2000; ++i) {
                OruSharedRef<Job> again(copy);
                // The move hands the count over, so each round adds one reference and drops one.
                OruSharedRef<Job> moved(std::move(again));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // The captured copies are gone once the threads have been joined, which leaves ref alone.
    EXPECT_EQ(ref.GetControl()->useCount.load(), 1);
    EXPECT_EQ(gDeleted.load(), 0);
    ref.Reset();
    EXPECT_EQ(gDeleted.load(), 1) << "the last release destroys the object once";
}

TEST(SharedRefTest, ControlBlockFailureCallsTheDeleter) {
    gDeleted = 0;
    CountedJob* job = new CountedJob;
    ASSERT_NE(job, nullptr);
    // Placed after the job is allocated, so the control block is the allocation that fails.
    testing_support::ScopedAllocationFailure fail;
    OruSharedRef<Job> ref = MakeSharedRef<Job>(job);
    EXPECT_FALSE(ref);
    EXPECT_EQ(gDeleted.load(), 1);
    // A null object gives an empty reference.
    EXPECT_FALSE(MakeSharedRef<Job>(static_cast<CountedJob*>(nullptr)));
}

}  // namespace
}  // namespace common
