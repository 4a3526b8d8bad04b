// Holds the framework's global UI lock (recursive) for a scope: the lock
// that serialises the page registry, the pending avatar loads and the image
// broadcasts.
#pragma once

#include "platform/oru/oru.h"

namespace core {

class UiLockHold {
  public:
    UiLockHold() { OruUiLock::Instance()->Lock(); }
    ~UiLockHold() { OruUiLock::Instance()->Unlock(); }
    UiLockHold(const UiLockHold&) = delete;
    UiLockHold& operator=(const UiLockHold&) = delete;
};

}  // namespace core
