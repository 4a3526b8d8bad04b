#include "common/shared_ptr.h"

#include <gtest/gtest.h>

#include <vector>

#include "allocation_fault.h"
#include "common/framework_object.h"

namespace common {
namespace {

struct Base : FrameworkObject {
    virtual ~Base() = default;
    int tag = 0;
};

struct Other {
    virtual ~Other() = default;
    int filler = 0;
};

// Derived's Base part does not start at the object's address, so a deleter
// handed the Base pointer instead of the original one would free the wrong
// address.
struct Derived : Other, Base {
    explicit Derived(int t) { tag = t; }
};

std::vector<void*>& DeleterCalls() {
    static std::vector<void*> calls;
    return calls;
}

void RecordingDeleter(void* object) {
    DeleterCalls().push_back(object);
    SharedPtrDeleter<Derived>(object);
}

class SharedPtrTest : public testing::Test {
  protected:
    void SetUp() override { DeleterCalls().clear(); }
};

TEST_F(SharedPtrTest, CountsAndTheLastRelease) {
    Derived* object = new Derived(7);
    ASSERT_NE(object, nullptr);
    {
        SharedPtr<Derived> a(object, &RecordingDeleter);
        EXPECT_EQ(a.UseCount(), 1);
        EXPECT_EQ(a.WeakCount(), 0);
        const SharedControlBlock* block = a.GetControlBlock();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->object, static_cast<void*>(object));
        EXPECT_EQ(block->deleter, &RecordingDeleter);
        {
            SharedPtr<Derived> b(a);
            SharedPtr<Derived> c;
            c = b;
            EXPECT_EQ(a.UseCount(), 3);
            EXPECT_EQ(c.Get(), object);
        }
        EXPECT_EQ(a.UseCount(), 1);
        EXPECT_TRUE(DeleterCalls().empty());
    }
    ASSERT_EQ(DeleterCalls().size(), 1u);
    EXPECT_EQ(DeleterCalls()[0], static_cast<void*>(object));
}

TEST_F(SharedPtrTest, AssignmentCases) {
    SharedPtr<Derived> a(new Derived(1), &RecordingDeleter);
    SharedPtr<Derived> b(new Derived(2), &RecordingDeleter);

    SharedPtr<Derived>& self = a;
    a = self;
    EXPECT_EQ(a.UseCount(), 1);
    SharedPtr<Derived> alias(a);
    alias = a;  // same object
    EXPECT_EQ(a.UseCount(), 2);
    EXPECT_TRUE(DeleterCalls().empty());

    a = b;  // the old object keeps its other reference
    EXPECT_EQ(a->tag, 2);
    EXPECT_EQ(b.UseCount(), 2);
    EXPECT_TRUE(DeleterCalls().empty());
    alias = b;  // the last reference to object 1 goes
    ASSERT_EQ(DeleterCalls().size(), 1u);

    SharedPtr<Derived> moved(std::move(a));
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(moved.UseCount(), 3);
    moved.Reset();
    EXPECT_EQ(b.UseCount(), 2);
    alias.Reset();
    b.Reset();
    EXPECT_EQ(DeleterCalls().size(), 2u);
}

TEST_F(SharedPtrTest, EmptyReferences) {
    SharedPtr<Derived> empty;
    SharedPtr<Derived> fromNull(static_cast<Derived*>(nullptr), &RecordingDeleter);
    EXPECT_EQ(fromNull.Get(), nullptr);
    EXPECT_EQ(fromNull.GetControlBlock(), nullptr);
    SharedPtr<Derived> copy(empty);
    copy = fromNull;
    EXPECT_EQ(copy.UseCount(), 0);
    empty.Reset();
    EXPECT_FALSE(copy);
    EXPECT_TRUE(DeleterCalls().empty());
}

// A reference to the base still destroys the object through the pointer it
// was made from, and a cast back shares the count.
TEST_F(SharedPtrTest, BaseReferenceKeepsTheOriginalPointer) {
    Derived* object = new Derived(3);
    SharedPtr<Base> base(SharedPtr<Derived>(object, &RecordingDeleter));
    EXPECT_NE(static_cast<void*>(base.Get()), static_cast<void*>(object));
    SharedPtr<Derived> back = base.StaticCast<Derived>();
    EXPECT_EQ(back.Get(), object);
    EXPECT_EQ(base.UseCount(), 2);
    back.Reset();
    base.Reset();
    ASSERT_EQ(DeleterCalls().size(), 1u);
    EXPECT_EQ(DeleterCalls()[0], static_cast<void*>(object));

    // The default deleter does the same for its own type.
    SharedPtr<Base> plain(new Derived(4));
    EXPECT_EQ(plain->tag, 4);
}

// Without a control block the reference is empty and the object is not
// leaked: the deleter gets it at once.
TEST_F(SharedPtrTest, ControlBlockFailureCallsTheDeleter) {
    Derived* object = new Derived(5);
    ASSERT_NE(object, nullptr);
    testing_support::ScopedAllocationFailure fail;
    SharedPtr<Base> ref(object, &RecordingDeleter);
    EXPECT_EQ(fail.Refused(), 1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.GetControlBlock(), nullptr);
    ASSERT_EQ(DeleterCalls().size(), 1u);
    EXPECT_EQ(DeleterCalls()[0], static_cast<void*>(object));
}

}  // namespace
}  // namespace common
