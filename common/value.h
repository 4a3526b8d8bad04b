// Value: the root of every value and event class. A value copies itself onto
// the heap behind a SharedPtr (Clone) and tells whether its key field is set
// (IsValid). Values that cross threads travel as such clones.
#pragma once

#include "common/framework_object.h"
#include "common/shared_ptr.h"

namespace common {

class Value : public FrameworkObject {
  public:
    Value() = default;
    Value(const Value&) = default;
    Value& operator=(const Value&) = default;
    virtual ~Value() = default;

    // Writes into out a reference to a new heap copy (use count 1, weak count
    // 0, the class's own deleter). When the copy cannot be allocated, out
    // names no object.
    virtual void Clone(SharedPtr<Value>& out) const;
    virtual bool IsValid() const { return false; }
};

// The Clone of a class T: a heap copy made with T's copy constructor.
template <class T>
void CloneAs(const T& self, SharedPtr<Value>& out) {
    out = SharedPtr<Value>(new T(self));
}

inline void Value::Clone(SharedPtr<Value>& out) const {
    CloneAs(*this, out);
}

}  // namespace common
