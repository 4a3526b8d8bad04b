// The dialog core's module globals: the image queue's gate, the page
// registry with its pending avatar list, the 29 GUI state objects, the wait queue and the dialog
// controller, built in that order by the module's ordered start list and
// destroyed in the reverse order at module stop.
#pragma once

#include <cstdint>

namespace core {

// 0, or the first failure (what was built before it is destroyed at stop).
[[nodiscard]] int32_t StartDialogGlobals();

}  // namespace core
