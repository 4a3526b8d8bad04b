/*
 * Tests the allocation functions and the counted reference OruSharedRef. Each allocator has its
 * own release function, and builds without NDEBUG also check that a mismatched pair aborts. The
 * reference tests hand Make a raw pointer with a deleter, then follow the use count down to the
 * deleter's call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/oru/oru.h"

namespace {

// Alignments below 64 are raised to it and larger ones kept: 16 must give an address divisible by
// 64, 128 one divisible by 128.
TEST(MemoryTest, AlignedBlocksHonourAtLeast64Bytes) {
    const struct {
        size_t alignment;
        size_t expected;
    } cases[] = {{0, 64}, {1, 64}, {16, 64}, {64, 64}, {128, 128}, {4096, 4096}};
    for (const auto& c : cases) {
        void* block = Oru_memalign(c.alignment, 100);
        ASSERT_NE(block, nullptr) << c.alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.expected, 0u) << c.alignment;
        std::memset(block, 0xAB, 100);
        Oru_free(block);
    }
    // 96 is 64 + 32, two bits set, so the call returns null instead of rounding up to 128.
    EXPECT_EQ(Oru_memalign(96, 10), nullptr) << "alignment that is not a power of two";
}

TEST(MemoryTest, ZeroSizeAndNullAreHarmless) {
    void* a = Oru_OperatorNew(0);
    void* b = Oru_OperatorNew(0);
    EXPECT_NE(a, nullptr);
    // Both blocks are still held here, so equal addresses would mean one zero-size block was
    // handed out twice.
    EXPECT_NE(a, b);
    Oru_OperatorDelete(a);
    Oru_OperatorDelete(b);
    Oru_OperatorDelete(nullptr);
    Oru_free(nullptr);
    Oru_FreeTemp(nullptr);
}

#ifndef NDEBUG
// Each statement runs in a child process, so the abort leaves this one alive; the pattern is
// matched against the child's stderr.
TEST(MemoryDeathTest, FreeingWithTheWrongAllocatorAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            void* block = Oru_memalign(64, 32);
            Oru_OperatorDelete(block);
        },
        "Oru_OperatorDelete: block .* comes from Oru_memalign");
    EXPECT_DEATH(
        {
            void* block = Oru_OperatorNew(32);
            Oru_free(block);
        },
        "Oru_free: block .* comes from Oru_OperatorNew");
    EXPECT_DEATH(
        {
            void* block = Oru_AllocTemp(32);
            Oru_OperatorDelete(block);
        },
        "comes from Oru_AllocTemp");
}
#endif

struct Counted {
    static int deletes;
    int value = 7;
};
int Counted::deletes = 0;

// The object arrives as void*, so the cast must name the type that was allocated.
void DeleteCounted(void* object) {
    ++Counted::deletes;
    delete static_cast<Counted*>(object);
}

TEST(SharedRefTest, LastReleaseCallsTheDeleterOnceAndFreesTheBlock) {
    Counted::deletes = 0;
    {
        auto ref = OruSharedRef<Counted>::Make(new Counted, &DeleteCounted);
        ASSERT_TRUE(ref);
        OruSharedControl* control = ref.GetControl();
        EXPECT_EQ(control->useCount.load(), 1);
        EXPECT_EQ(control->weakCount.load(), 1);
        EXPECT_EQ(control->object, ref.Get());
        OruSharedRef<Counted> copy = ref;
        EXPECT_EQ(ref.GetUseCount(), 2);
        copy = ref;  // same object: nothing changes
        EXPECT_EQ(ref.GetUseCount(), 2);
        OruSharedRef<Counted>& self = ref;
        ref = self;
        EXPECT_EQ(ref.GetUseCount(), 2);
        copy.Reset();
        // The count fell from 2 to 1; only the end of ref's scope brings it to 0.
        EXPECT_EQ(Counted::deletes, 0);
        EXPECT_EQ(ref->value, 7);
    }
    EXPECT_EQ(Counted::deletes, 1);
    OruSharedRef<Counted> empty;
    empty.Reset();
    EXPECT_EQ(empty.GetUseCount(), 0);
}

struct Base {
    virtual ~Base() = default;
    int base = 1;
};
struct Other {
    virtual ~Other() = default;
    int other = 2;
};
// Other comes first, which puts Base at a non-zero offset inside Derived.
struct Derived : Other, Base {};

void DeleteDerived(void* object) { delete static_cast<Derived*>(object); }

TEST(SharedRefTest, UpcastKeepsTheOriginalObjectForTheDeleter) {
    // The deleter gets the control block's object word, not the converted
    // pointer, so a base that sits at an offset is still deleted correctly.
    auto derived = OruSharedRef<Derived>::Make(new Derived, &DeleteDerived);
    OruSharedRef<Base> base = derived;
    // Without this difference the test would pass even if the deleter were given the converted
    // pointer.
    EXPECT_NE(static_cast<void*>(base.Get()), static_cast<void*>(derived.Get()));
    EXPECT_EQ(base.GetUseCount(), 2);
    derived.Reset();
    EXPECT_EQ(base->base, 1);
    base.Reset();  // ASan reports a bad free here if the wrong pointer is deleted
}

}  // namespace
