// The module's global objects, built at module start from one ordered list
// and destroyed at module stop in the reverse order (through the framework's
// exit handlers). module_start and module_stop call these; tests that need
// every global of the module call them too (a component's own tests call its
// own start function instead).
#pragma once

#include <cstdint>

namespace plugin {

// Builds every global of the list in order. 0, or the first failure (what was
// built before it is still destroyed by StopModuleGlobals).
[[nodiscard]] int32_t StartModuleGlobals();
// Runs the exit handlers: every global built goes, the last built first.
void StopModuleGlobals();

}  // namespace plugin
