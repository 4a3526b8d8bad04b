// Widget event callbacks: a heap object that forwards each widget event to a
// plain function with one word of user data. Once registered on a widget the
// callback belongs to the widget, which deletes it through the framework's
// callback interface (OruCallback).
#pragma once

#include <cstdint>

#include "common/framework_object.h"
#include "platform/oru/oru.h"

namespace common {

// Answer of a callback that is disabled (flag bit 0).
inline constexpr uint32_t kCallbackDisabled = 0x80af4101u;

// The handler: the event's three arguments (the event code, the widget that
// raised the event, the event record) and the callback's user data.
using CallbackFunction = void (*)(uint32_t eventCode, OruWidget* widget, OruEvent* event,
                                  uintptr_t userData);

// The system's callbacks: framework callbacks whose objects come from the
// framework's object allocator.
class Callback : public FrameworkObject, public OruCallback {
  public:
    using FrameworkObject::operator new;
    using FrameworkObject::operator delete;

    ~Callback() override = default;
    virtual CallbackFunction GetFunction() const { return nullptr; }
};

class FunctionCallback : public Callback {
  public:
    // Bit 0: events are refused. Bit 1: set when the callback is made.
    static constexpr uint8_t kDisabled = 0x01;
    static constexpr uint8_t kMade = 0x02;

    FunctionCallback(CallbackFunction function, uintptr_t userData) noexcept
        : flags_(kMade), userData_(userData), function_(function) {}

    // kCallbackDisabled without calling anything when bit 0 is set; otherwise
    // calls the function (when there is one) and returns 0.
    int32_t Invoke(uint32_t eventCode, OruWidget* widget, OruEvent* event) override {
        if ((flags_ & kDisabled) != 0) {
            return static_cast<int32_t>(kCallbackDisabled);
        }
        if (function_ != nullptr) {
            function_(eventCode, widget, event, userData_);
        }
        return 0;
    }

    CallbackFunction GetFunction() const override { return function_; }

    uint8_t GetFlags() const noexcept { return flags_; }
    void SetFlags(uint8_t flags) noexcept { flags_ = flags; }
    uintptr_t GetUserData() const noexcept { return userData_; }

  private:
    uint8_t flags_;
    uintptr_t userData_;
    CallbackFunction function_;
};

}  // namespace common
