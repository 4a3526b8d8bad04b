// SharedPtr: the system's reference-counted reference {object, control block}.
//
// The control block {object, use count, weak count, deleter} is the same
// record that the framework's OruSharedRef uses; SharedPtr creates it with
// use count 1 and weak count 0 and counts with plain arithmetic, so a
// SharedPtr is used by one thread at a time (values that cross threads travel
// as fresh clones). The two reference types do not convert into each other.
//
// The deleter receives the pointer the reference was made from (word 0 of the
// control block), so a reference to a base class still destroys the object as
// the type it was created as.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "common/framework_object.h"
#include "common/shared_control_block.h"

namespace common {

// Destroys an object of type T through its (virtual) deleting destructor;
// nothing for null.
template <class T>
void SharedPtrDeleter(void* object) {
    if (object != nullptr) {
        delete static_cast<T*>(object);
    }
}

template <class T>
class SharedPtr {
  public:
    SharedPtr() noexcept = default;
    SharedPtr(std::nullptr_t) noexcept {}  // NOLINT: an empty reference

    // Takes ownership of a new object. A null object gives an empty
    // reference. When the control block cannot be allocated the object is
    // handed to the deleter at once and the reference is empty.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    explicit SharedPtr(U* object, SharedDeleter deleter = &SharedPtrDeleter<U>) {
        if (object == nullptr) {
            return;
        }
        control_ = NewControlBlock(static_cast<void*>(object), 0, deleter);
        if (control_ != nullptr) {
            object_ = object;
        }
    }

    SharedPtr(const SharedPtr& other) noexcept : object_(other.object_), control_(other.control_) {
        Retain();
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SharedPtr(const SharedPtr<U>& other) noexcept  // NOLINT: upcast like a pointer
        : object_(other.object_), control_(other.control_) {
        Retain();
    }

    SharedPtr(SharedPtr&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)),
          control_(std::exchange(other.control_, nullptr)) {}

    // Nothing when both name the same object; otherwise takes the new
    // reference before releasing the old one, so releasing cannot destroy
    // what is being assigned.
    SharedPtr& operator=(const SharedPtr& other) noexcept {
        if (object_ != other.object_) {
            SharedPtr copy(other);
            Swap(copy);
        }
        return *this;
    }

    SharedPtr& operator=(SharedPtr&& other) noexcept {
        if (this != &other) {
            SharedPtr taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }

    ~SharedPtr() { Release(); }

    // Drops this reference: the last one calls the deleter with the object
    // and frees the control block when no weak reference remains.
    void Reset() noexcept {
        SharedPtr released;
        Swap(released);
    }

    void Swap(SharedPtr& other) noexcept {
        std::swap(object_, other.object_);
        std::swap(control_, other.control_);
    }

    T* Get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    int32_t UseCount() const noexcept {
        return control_ != nullptr ? PlainLoad(control_->useCount) : 0;
    }
    int32_t WeakCount() const noexcept {
        return control_ != nullptr ? PlainLoad(control_->weakCount) : 0;
    }
    const SharedControlBlock* GetControlBlock() const noexcept { return control_; }

    // A reference of another type to the same object, sharing the count; the
    // caller knows the object's type (for example from a payload kind).
    template <class U>
    SharedPtr<U> StaticCast() const noexcept {
        SharedPtr<U> result;
        result.object_ = static_cast<U*>(object_);
        result.control_ = control_;
        result.Retain();
        return result;
    }

  private:
    template <class>
    friend class SharedPtr;

    void Retain() noexcept {
        if (object_ != nullptr) {
            PlainAdd(control_->useCount, 1);
        }
    }

    void Release() noexcept {
        if (object_ == nullptr) {
            return;
        }
        SharedControlBlock* control = control_;
        const int32_t uses = PlainLoad(control->useCount);
        PlainAdd(control->useCount, -1);
        if (uses == 1) {
            if (control->deleter != nullptr) {
                control->deleter(control->object);
            }
            if (PlainLoad(control->weakCount) == 0) {
                control->~SharedControlBlock();
                FreeObject(control);
            }
        }
    }

    T* object_ = nullptr;
    SharedControlBlock* control_ = nullptr;
};

}  // namespace common
