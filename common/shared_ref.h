// Building the framework's atomic shared references (OruSharedRef) for
// objects the system hands to the framework, such as jobs.
#pragma once

#include <type_traits>

#include "common/shared_control_block.h"
#include "common/shared_ptr.h"
#include "platform/oru/oru.h"

namespace common {

// A reference {object, control block {object, 1, 1, deleter}} whose counts
// the framework changes atomically on its own threads. The control block
// keeps the pointer as made (U*), so the deleter destroys the object as its
// own type. A null object gives an empty reference; when the control block
// cannot be allocated the object goes to the deleter and the reference is
// empty.
template <class T, class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
OruSharedRef<T> MakeSharedRef(U* object, SharedDeleter deleter = &SharedPtrDeleter<U>) {
    if (object == nullptr) {
        return OruSharedRef<T>();
    }
    SharedControlBlock* control = NewControlBlock(static_cast<void*>(object), 1, deleter);
    if (control == nullptr) {
        return OruSharedRef<T>();
    }
    return OruSharedRef<T>(object, control);
}

}  // namespace common
