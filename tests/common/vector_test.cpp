/*
 * Pins down the vector's growth and shrink policy, its positions and its object lifetimes.
 * Lifetimes are checked with Tracked, which registers its address in a static set on construction,
 * removes it on destruction and logs the destroyed values. Both records are shared by the tests
 * that use it, so a test must leave the set empty and clear the log before reading it. Further
 * tests cover arguments that refer into the vector's own block, and the abort when no block can be
 * had.
 */
#include "common/vector.h"

#include "allocation_fault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace common {
namespace {

// An element that checks the vector's object lifetimes: constructing over a
// live slot, assigning to or destroying a slot that holds no object all
// fail the test. It also records the order of destruction.
struct Tracked {
    static std::set<const Tracked*>& Live() {
        static std::set<const Tracked*> live;
        return live;
    }
    static std::vector<int>& Destroyed() {
        static std::vector<int> destroyed;
        return destroyed;
    }

    int value = 0;

    Tracked(int v = 0) : value(v) { Born(); }  // NOLINT: built from ints in tables
    Tracked(const Tracked& other) : value(other.value) {
        EXPECT_EQ(Live().count(&other), 1u) << "copy from a slot without an object";
        Born();
    }
    Tracked& operator=(const Tracked& other) {
        // An element shifted onto itself would fail here, so the vector must skip shifts over a
        // distance of zero, as in an empty erase.
        EXPECT_NE(&other, this) << "element assigned to itself";
        EXPECT_EQ(Live().count(this), 1u) << "assignment to a slot without an object";
        EXPECT_EQ(Live().count(&other), 1u) << "assignment from a slot without an object";
        value = other.value;
        return *this;
    }
    ~Tracked() {
        EXPECT_EQ(Live().erase(this), 1u) << "destroying a slot without an object";
        Destroyed().push_back(value);
    }

  private:
    // insert().second is false when the address is already registered, meaning that an object was
    // built there without the old one being destroyed.
    void Born() { EXPECT_TRUE(Live().insert(this).second) << "constructed over a live object"; }
};

template <class T>
std::vector<int> Values(const Vector<T>& v) {
    std::vector<int> out;
    for (const T& e : v) {
        if constexpr (std::is_same_v<T, Tracked>) {
            out.push_back(e.value);
        } else {
            out.push_back(e);
        }
    }
    return out;
}

// Reserve sets the exact capacity and the pushes then stay inside it, so count must not exceed
// capacity or growth would change the starting point. Elements are 0 to count - 1.
Vector<int> Filled(int count, int capacity) {
    Vector<int> v;
    v.Reserve(capacity);
    for (int i = 0; i < count; ++i) {
        v.PushBack(i);
    }
    return v;
}

TEST(VectorTest, PushGrowsByTenSlots) {
    struct Case {
        int pushes;
        int capacity;
    };
    // A push into a full block adds ten slots, so the 11th push takes the capacity from 10 to 20;
    // no block exists before the first push.
    const Case cases[] = {{0, 0}, {1, 10}, {10, 10}, {11, 20}, {20, 20}, {21, 30}, {25, 30}};
    for (const Case& c : cases) {
        Vector<int> v;
        for (int i = 0; i < c.pushes; ++i) {
            EXPECT_EQ(v.PushBack(i), i + 1);
        }
        EXPECT_EQ(v.Count(), c.pushes) << c.pushes;
        EXPECT_EQ(v.Capacity(), c.capacity) << c.pushes;
        EXPECT_EQ(v.Data() == nullptr, c.pushes == 0);
    }
}

// Each case starts from {count, capacity}, applies one operation and checks
// the count and capacity that follow.
TEST(VectorTest, CapacityAfterEachOperation) {
    enum class Op { EraseFront, EraseEmpty, PopBack, Resize, InsertRange, Reserve, Ensure, Insert };
    struct Case {
        const char* what;
        int count, capacity;
        Op op;
        int arg;  // elements erased or inserted, new size, or slots asked for
        int wantCount, wantCapacity;
    };
    // Erase and PopBack give back ten slots when more than 20 are unused: 30 - 9 = 21 shrinks to
    // 20, while 30 - 10 = 20 keeps the block. PopBack on an empty vector leaves even 30 unused
    // slots alone. A shrinking Resize repeats the step: with 5 elements, 60 goes to 50, 40, 30 and
    // 20, where 15 unused slots end it. Growth goes up in tens until the elements fit, so 8 + 15 =
    // 23 needs 30. Reserve and EnsureCapacity don't round.
    const Case cases[] = {
        {"erase to 9 of 30 gives back one step", 10, 30, Op::EraseFront, 1, 9, 20},
        {"erase to 10 of 30 keeps the block", 11, 30, Op::EraseFront, 1, 10, 30},
        {"erase 45 of 50 gives back only one step", 50, 60, Op::EraseFront, 45, 5, 50},
        {"empty erase still shrinks", 5, 30, Op::EraseEmpty, 0, 5, 20},
        {"empty erase at 20 below keeps the block", 10, 30, Op::EraseEmpty, 0, 10, 30},
        {"pop below 20 under the capacity", 10, 30, Op::PopBack, 0, 9, 20},
        {"pop on an empty vector", 0, 30, Op::PopBack, 0, 0, 30},
        {"shrinking resize gives back several steps", 50, 60, Op::Resize, 5, 5, 20},
        {"shrinking resize to 0", 50, 60, Op::Resize, 0, 0, 20},
        {"small shrinking resize keeps the block", 50, 60, Op::Resize, 45, 45, 60},
        {"growing resize in steps of 10", 5, 10, Op::Resize, 35, 35, 40},
        {"growing resize that fits", 5, 10, Op::Resize, 10, 10, 10},
        {"range insert in steps of 10", 8, 10, Op::InsertRange, 15, 23, 30},
        {"range insert that fits", 3, 10, Op::InsertRange, 7, 10, 10},
        {"insert into a full vector", 10, 10, Op::Insert, 0, 11, 20},
        {"reserve is exact", 3, 10, Op::Reserve, 7, 3, 7},
        {"reserve below the count keeps the elements", 5, 10, Op::Reserve, 2, 5, 5},
        {"ensure below the capacity does nothing", 3, 20, Op::Ensure, 15, 3, 20},
        {"ensure above the capacity reserves exactly", 3, 20, Op::Ensure, 23, 3, 23},
    };
    for (const Case& c : cases) {
        Vector<int> v = Filled(c.count, c.capacity);
        ASSERT_EQ(v.Capacity(), c.capacity) << c.what;
        std::vector<int> source(static_cast<size_t>(c.arg), 7);
        switch (c.op) {
            case Op::EraseFront: v.Erase(v.begin(), v.begin() + c.arg); break;
            case Op::EraseEmpty: v.Erase(v.begin() + 1, v.begin() + 1); break;
            case Op::PopBack: v.PopBack(); break;
            case Op::Resize: v.Resize(c.arg, 7); break;
            case Op::InsertRange: v.Insert(v.begin() + 1, source.data(), source.data() + c.arg); break;
            case Op::Reserve: v.Reserve(c.arg); break;
            case Op::Ensure: v.EnsureCapacity(c.arg); break;
            case Op::Insert: v.Insert(v.begin(), 7); break;
        }
        EXPECT_EQ(v.Count(), c.wantCount) << c.what;
        EXPECT_EQ(v.Capacity(), c.wantCapacity) << c.what;
    }
}

TEST(VectorTest, CopiesTakeTheSourceCapacity) {
    Vector<int> source = Filled(3, 20);
    Vector<int> copy(source);
    EXPECT_EQ(copy.Capacity(), 20);
    EXPECT_EQ(Values(copy), (std::vector<int>{0, 1, 2}));

    Vector<int> assigned = Filled(40, 50);
    assigned = source;
    EXPECT_EQ(assigned.Capacity(), 20);
    EXPECT_EQ(Values(assigned), (std::vector<int>{0, 1, 2}));

    // The alias makes source and target one object; freeing the old block before copying would
    // lose the elements.
    Vector<int>& self = assigned;
    assigned = self;  // self-assignment keeps the elements
    EXPECT_EQ(Values(assigned), (std::vector<int>{0, 1, 2}));

    Vector<int> empty;
    Vector<int> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.Data(), nullptr);
    EXPECT_EQ(emptyCopy.Capacity(), 0);

    // The filling constructor allocates exactly the count, without rounding up to ten.
    Vector<uint16_t> filled(4, 0xabcd);
    EXPECT_EQ(filled.Count(), 4);
    EXPECT_EQ(filled.Capacity(), 4);
    EXPECT_EQ(filled[3], 0xabcd);
}

TEST(VectorTest, InsertAndErasePositions) {
    Vector<int> v;
    // begin() is null here, so the returned position must be worked out in the new block rather
    // than from the argument.
    int* at = v.Insert(v.begin(), 5);  // the null position of an empty vector
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at, v.Data());
    EXPECT_EQ(Values(v), (std::vector<int>{5}));

    at = v.Insert(v.end(), 9);
    EXPECT_EQ(at, v.Data() + 1);
    at = v.Insert(v.begin() + 1, 7);
    EXPECT_EQ(at, v.Data() + 1);
    EXPECT_EQ(Values(v), (std::vector<int>{5, 7, 9}));

    const int range[] = {1, 2, 3, 4};
    at = v.Insert(v.begin() + 2, range, range + 4);
    EXPECT_EQ(at, v.Data() + 2);
    EXPECT_EQ(Values(v), (std::vector<int>{5, 7, 1, 2, 3, 4, 9}));

    at = v.Erase(v.begin() + 1, v.begin() + 3);
    EXPECT_EQ(*at, 2);
    EXPECT_EQ(Values(v), (std::vector<int>{5, 2, 3, 4, 9}));
    at = v.Erase(v.begin() + 4);
    EXPECT_EQ(at, v.end());
    EXPECT_EQ(Values(v), (std::vector<int>{5, 2, 3, 4}));

    v.Clear();
    EXPECT_EQ(v.Data(), nullptr);
    EXPECT_EQ(v.Erase(v.begin()), nullptr) << "erasing from an empty vector does nothing";
    v.PopBack();
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.Capacity(), 0);
}

// Random edits against std::vector, with elements that check every
// construction, assignment and destruction.
TEST(VectorTest, RandomEditsMatchStdVector) {
    // The fixed seed makes std::mt19937 yield the same sequence on each run, so a reported step
    // can be reproduced.
    std::mt19937 rng(12345);
    {
        Vector<Tracked> v;
        std::vector<int> model;
        for (int step = 0; step < 3000; ++step) {
            const int op = static_cast<int>(rng() % 7);
            const int n = static_cast<int>(model.size());
            const int pos = n == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n + 1));
            const int value = static_cast<int>(rng() % 1000);
            switch (op) {
                case 0:
                case 1:
                    v.PushBack(Tracked(value));
                    model.push_back(value);
                    break;
                case 2:
                    v.Insert(v.begin() + pos, Tracked(value));
                    model.insert(model.begin() + pos, value);
                    break;
                case 3: {
                    const int k = static_cast<int>(rng() % 25);
                    // range must be gone before the Live() check after the switch, since its
                    // elements are registered as well; the braces of this case see to that.
                    std::vector<Tracked> range;
                    for (int i = 0; i < k; ++i) {
                        range.emplace_back(value + i);
                    }
                    v.Insert(v.begin() + pos, range.data(), range.data() + k);
                    for (int i = 0; i < k; ++i) {
                        model.insert(model.begin() + pos + i, value + i);
                    }
                    break;
                }
                case 4: {
                    // Clamped to the elements from pos on; at pos == n it is 0, an empty erase.
                    const int k = std::min(static_cast<int>(rng() % 30), n - pos);
                    v.Erase(v.begin() + pos, v.begin() + pos + k);
                    model.erase(model.begin() + pos, model.begin() + pos + k);
                    break;
                }
                case 5:
                    v.PopBack();
                    if (!model.empty()) {
                        model.pop_back();
                    }
                    break;
                case 6: {
                    const int size = static_cast<int>(rng() % 80);
                    v.Resize(size, Tracked(value));
                    model.resize(static_cast<size_t>(size), value);
                    break;
                }
            }
            ASSERT_EQ(Values(v), model) << "step " << step << " op " << op;
            ASSERT_LE(v.Count(), v.Capacity());
            // Equal sizes mean that spare slots hold no objects and that shifts left none behind.
            ASSERT_EQ(Tracked::Live().size(), model.size());
        }
    }
    EXPECT_TRUE(Tracked::Live().empty());
}

TEST(VectorTest, DestructionOrder) {
    struct Case {
        const char* what;
        void (*run)();
        std::vector<int> destroyed;
    };
    // The log is cleared after the pushes, as their temporaries are logged too. In the first case
    // the vector goes as the lambda returns, after the clear. In the erase case 3 and 4 are copied
    // down over 1 and 2, and the two old tail slots, still holding 3 and 4, are then destroyed in
    // that order.
    const Case cases[] = {
        {"destructor from the last", [] { Vector<Tracked> v; for (int i : {1, 2, 3}) v.PushBack(i); Tracked::Destroyed().clear(); }, {3, 2, 1}},
        {"clear from the first", [] { Vector<Tracked> v; for (int i : {1, 2, 3}) v.PushBack(i); Tracked::Destroyed().clear(); v.Clear(); }, {1, 2, 3}},
        {"erase tail in ascending order", [] { Vector<Tracked> v; for (int i : {1, 2, 3, 4}) v.PushBack(i); Tracked::Destroyed().clear(); v.Erase(v.begin(), v.begin() + 2); Tracked::Destroyed().resize(2); }, {3, 4}},
        {"assignment destroys the old from the last", [] { Vector<Tracked> v, w; for (int i : {1, 2, 3}) v.PushBack(i); w.PushBack(9); Tracked::Destroyed().clear(); v = w; Tracked::Destroyed().resize(3); }, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        Tracked::Destroyed().clear();
        c.run();
        // Cases that keep their vectors alive cut the record to the part they
        // check before the vectors go.
        std::vector<int> got = Tracked::Destroyed();
        // Cuts off later entries; a record that is too short is padded with zeros, which no row
        // expects, so it still fails.
        got.resize(c.destroyed.size());
        EXPECT_EQ(got, c.destroyed) << c.what;
    }
    EXPECT_TRUE(Tracked::Live().empty());
}

// A value that lives in the vector itself stays valid while the block moves.
TEST(VectorTest, ValuesFromTheVectorItselfSurviveReallocation) {
    Vector<std::string> v;
    // Ten pushes fill the first block, so the next one has to reallocate while v[0] still refers
    // into the old block. At 40 characters the strings are too long for the usual in-object
    // buffers, so a stale reference would read freed memory.
    for (int i = 0; i < 10; ++i) {
        v.PushBack(std::string(40, static_cast<char>('a' + i)));
    }
    ASSERT_EQ(v.Count(), v.Capacity());
    v.PushBack(v[0]);
    EXPECT_EQ(v[10], std::string(40, 'a'));

    for (int i = v.Count(); i < v.Capacity(); ++i) {
        v.PushBack("x");
    }
    v.Insert(v.begin(), v[v.Count() - 1]);
    EXPECT_EQ(v[0], "x");
    // [x, a, b, c, d, ...]: the range b, c, d moves with the block.
    for (int i = v.Count(); i < v.Capacity(); ++i) {
        v.PushBack("y");
    }
    // Inserting b, c, d before a gives [x, b, c, d, a, b, c, d, ...], so v[4] is the a that was
    // shifted by three.
    v.Insert(v.begin() + 1, v.begin() + 2, v.begin() + 5);
    EXPECT_EQ(v[1], std::string(40, 'b'));
    EXPECT_EQ(v[3], std::string(40, 'd'));
    EXPECT_EQ(v[4], std::string(40, 'a'));
    // One past the capacity forces a new block while the fill value v[1], a b string, still lies
    // in the old one.
    v.Resize(v.Capacity() + 1, v[1]);
    EXPECT_EQ(v[v.Count() - 1], std::string(40, 'b'));
}

// A block that cannot be allocated ends the process rather than leaving the
// vector with its count and no storage.
TEST(VectorDeathTest, AllocationFailureAborts) {
    // EXPECT_DEATH runs the block in a child process and matches the text against its stderr, so
    // the failing allocator and the abort leave this process untouched.
    EXPECT_DEATH(
        {
            Vector<int> v;
            testing_support::ScopedAllocationFailure fail;
            v.PushBack(1);
        },
        "out of memory: Vector");
    // The vector gets its block of three before failures begin, so it is the move to a larger one
    // that fails.
    EXPECT_DEATH(
        {
            Vector<int> v(3, 1);
            testing_support::ScopedAllocationFailure fail;
            v.Reserve(4);
        },
        "out of memory: Vector");
}

}  // namespace
}  // namespace common
