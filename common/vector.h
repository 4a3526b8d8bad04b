// Vector: the system's growable array {data, count, capacity}.
//
// Capacities are exact and move in steps of 10 slots, never by doubling:
// - PushBack and single Insert grow a full vector by exactly 10 slots;
// - range Insert and growing Resize raise the capacity in steps of 10 until
//   the new elements fit;
// - Reserve(n) allocates exactly n slots;
// - Erase and PopBack give back 10 slots (one step per call) when the count
//   has fallen more than 20 below the capacity; a shrinking Resize gives back
//   as many steps of 10 as its new count allows.
// Every reallocation copies the elements in ascending order into the new
// block, then destroys the old ones from the first to the last. The
// destructor destroys from the last element to the first; Clear and the tails
// of Erase from the first to the last. Blocks come from the framework's
// object allocator; a block that cannot be allocated ends the process rather
// than leaving the vector with its count and no storage.
//
// Positions are element pointers into the block. A value or range passed in
// that lives inside the vector itself is copied before the block can move, so
// v.PushBack(v[0]) is safe.
//
// Not thread-safe: one thread at a time, or under the owner's lock.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>

#include "common/framework_object.h"

namespace common {

template <class T>
class Vector : public FrameworkObject {
  public:
    // Slots added or given back per step.
    static constexpr int32_t kStep = 10;

    Vector() noexcept = default;

    // Exactly n slots holding n copies of value.
    Vector(int32_t n, const T& value) {
        if (n <= 0) {
            return;
        }
        data_ = Allocate(n);
        capacity_ = n;
        for (int32_t i = 0; i < n; ++i) {
            new (data_ + i) T(value);
        }
        count_ = n;
    }

    // A block of other's capacity (not its count), elements copied in order.
    Vector(const Vector& other) {
        if (other.capacity_ > 0) {
            data_ = Allocate(other.capacity_);
            capacity_ = other.capacity_;
        }
        for (int32_t i = 0; i < other.count_; ++i) {
            new (data_ + i) T(other.data_[i]);
        }
        count_ = other.count_;
    }

    Vector(Vector&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          count_(std::exchange(other.count_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}

    // Builds the copy first, swaps it in, then destroys the old elements from
    // the last to the first and frees the old block.
    Vector& operator=(const Vector& other) {
        Vector copy(other);
        Swap(copy);
        return *this;
    }

    Vector& operator=(Vector&& other) noexcept {
        if (this != &other) {
            Vector taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }

    ~Vector() {
        for (int32_t i = count_ - 1; i >= 0; --i) {
            data_[i].~T();
        }
        FreeObject(data_);
    }

    void Swap(Vector& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(count_, other.count_);
        std::swap(capacity_, other.capacity_);
    }

    T* Data() noexcept { return data_; }
    const T* Data() const noexcept { return data_; }
    int32_t Count() const noexcept { return count_; }
    int32_t Capacity() const noexcept { return capacity_; }
    bool IsEmpty() const noexcept { return count_ == 0; }

    T& operator[](int32_t index) noexcept {
        assert(index >= 0 && index < count_);
        return data_[index];
    }
    const T& operator[](int32_t index) const noexcept {
        assert(index >= 0 && index < count_);
        return data_[index];
    }
    T& Front() noexcept { return (*this)[0]; }
    const T& Front() const noexcept { return (*this)[0]; }
    T& Back() noexcept { return (*this)[count_ - 1]; }
    const T& Back() const noexcept { return (*this)[count_ - 1]; }

    T* begin() noexcept { return data_; }
    T* end() noexcept { return SlotAt(count_); }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return SlotAt(count_); }

    // Reallocates to exactly n slots (never fewer than the count).
    void Reserve(int32_t n) {
        if (n < count_) {
            n = count_;
        }
        T* block = n > 0 ? Allocate(n) : nullptr;
        for (int32_t i = 0; i < count_; ++i) {
            new (block + i) T(data_[i]);
        }
        for (int32_t i = 0; i < count_; ++i) {
            data_[i].~T();
        }
        FreeObject(data_);
        data_ = block;
        capacity_ = n;
    }

    // Reserve(n) when the capacity is below n; otherwise nothing.
    void EnsureCapacity(int32_t n) {
        if (capacity_ < n) {
            Reserve(n);
        }
    }

    // Appends a copy of value; returns the new count.
    int32_t PushBack(const T& value) {
        if (count_ + 1 > capacity_) {
            if (Holds(&value)) {
                T copy(value);
                Reserve(Grown(capacity_, kStep));
                new (data_ + count_) T(copy);
                return ++count_;
            }
            Reserve(Grown(capacity_, kStep));
        }
        new (data_ + count_) T(value);
        return ++count_;
    }

    // Drops the last element, then applies the shrink rule. Nothing on an
    // empty vector.
    void PopBack() {
        if (count_ == 0) {
            return;
        }
        --count_;
        data_[count_].~T();
        ShrinkStep();
    }

    // Inserts one copy of value before position (a pointer into the block, or
    // end()); returns the position of the new element.
    T* Insert(T* position, const T& value) {
        const int32_t index = IndexOf(position);
        if (Holds(&value)) {
            T copy(value);
            return InsertAt(index, copy);
        }
        return InsertAt(index, value);
    }

    // Inserts copies of [first, last) before position; returns the position of
    // the first inserted element.
    T* Insert(T* position, const T* first, const T* last) {
        const int32_t index = IndexOf(position);
        if (first == nullptr || last <= first) {
            return SlotAt(index);
        }
        if (Holds(first) || Holds(last - 1)) {
            Vector copy;
            copy.Reserve(static_cast<int32_t>(last - first));
            for (const T* it = first; it != last; ++it) {
                copy.PushBack(*it);
            }
            return InsertRange(index, copy.data_, copy.data_ + copy.count_);
        }
        return InsertRange(index, first, last);
    }

    // Removes [first, last); returns the position that now follows the erased
    // range. The shrink rule runs on every call, even for an empty range.
    T* Erase(T* first, T* last) {
        const int32_t index = IndexOf(first);
        int32_t end = IndexOf(last);
        if (end < index) {
            end = index;
        }
        const int32_t k = end - index;
        if (k > 0) {
            for (int32_t i = end; i < count_; ++i) {
                data_[i - k] = data_[i];
            }
            for (int32_t i = count_ - k; i < count_; ++i) {
                data_[i].~T();
            }
            count_ -= k;
        }
        ShrinkStep();
        return SlotAt(index);
    }

    // Removes the one element at position (nothing but the shrink rule at
    // end() or on an empty vector).
    T* Erase(T* position) {
        const int32_t index = IndexOf(position);
        return Erase(SlotAt(index), SlotAt(index < count_ ? index + 1 : index));
    }

    // Grows with copies of fill or drops elements from the end.
    void Resize(int32_t n, const T& fill = T()) {
        if (n < 0) {
            n = 0;
        }
        if (n > count_) {
            if (Holds(&fill)) {
                T copy(fill);
                GrowTo(n, copy);
            } else {
                GrowTo(n, fill);
            }
            return;
        }
        int32_t target = capacity_;
        while (count_ > n) {
            --count_;
            data_[count_].~T();
            if (count_ < target - 2 * kStep) {
                target -= kStep;
            }
        }
        if (target != capacity_) {
            Reserve(target);
        }
    }

    // Destroys the elements from the first to the last and frees the block.
    void Clear() {
        for (int32_t i = 0; i < count_; ++i) {
            data_[i].~T();
        }
        FreeObject(data_);
        data_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

  private:
    static T* Allocate(int32_t n) {
        void* block = AllocateObject(static_cast<std::size_t>(n) * sizeof(T));
        if (block == nullptr) {
            AbortOutOfMemory("Vector");
        }
        return static_cast<T*>(block);
    }

    // capacity + step, ending the process instead of overflowing the count.
    static int32_t Grown(int32_t capacity, int32_t step) {
        if (capacity > INT32_MAX - step) {
            AbortOutOfMemory("Vector capacity");
        }
        return capacity + step;
    }

    T* SlotAt(int32_t index) const noexcept { return data_ == nullptr ? nullptr : data_ + index; }

    bool Holds(const T* p) const noexcept {
        std::less<const T*> less;
        return data_ != nullptr && !less(p, data_) && less(p, data_ + count_);
    }

    int32_t IndexOf(const T* position) const noexcept {
        if (data_ == nullptr || position == nullptr) {
            return 0;
        }
        const std::ptrdiff_t index = position - data_;
        assert(index >= 0 && index <= count_);
        if (index < 0) {
            return 0;
        }
        return index > count_ ? count_ : static_cast<int32_t>(index);
    }

    void ShrinkStep() {
        if (count_ < capacity_ - 2 * kStep) {
            Reserve(capacity_ - kStep);
        }
    }

    T* InsertAt(int32_t index, const T& value) {
        if (count_ + 1 > capacity_) {
            Reserve(Grown(capacity_, kStep));
        }
        if (count_ >= 1) {
            new (data_ + count_) T(data_[count_ - 1]);
            for (int32_t i = count_ - 2; i >= index; --i) {
                data_[i + 1] = data_[i];
            }
            data_[index] = value;
        } else {
            new (data_) T(value);
        }
        ++count_;
        return data_ + index;
    }

    T* InsertRange(int32_t index, const T* first, const T* last) {
        const int32_t k = static_cast<int32_t>(last - first);
        const int32_t needed = Grown(count_, k);
        int32_t capacity = capacity_;
        while (capacity < needed) {
            capacity = Grown(capacity, kStep);
        }
        if (capacity != capacity_) {
            Reserve(capacity);
        }
        // Move the tail up by k, from the last element down; slots at or past
        // the old count hold no object yet and are constructed.
        for (int32_t i = count_ - 1; i >= index; --i) {
            if (i + k >= count_) {
                new (data_ + i + k) T(data_[i]);
            } else {
                data_[i + k] = data_[i];
            }
        }
        for (int32_t j = 0; j < k; ++j) {
            const int32_t slot = index + j;
            if (slot < count_) {
                data_[slot] = first[j];
            } else {
                new (data_ + slot) T(first[j]);
            }
        }
        count_ += k;
        return data_ + index;
    }

    void GrowTo(int32_t n, const T& fill) {
        int32_t capacity = capacity_;
        while (capacity < n) {
            capacity = Grown(capacity, kStep);
        }
        if (capacity != capacity_) {
            Reserve(capacity);
        }
        for (int32_t i = count_; i < n; ++i) {
            new (data_ + i) T(fill);
        }
        count_ = n;
    }

    T* data_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

}  // namespace common
