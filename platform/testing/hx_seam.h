// Test seam of the network platform stand-in.
#pragma once

#include <cstdint>

namespace qeltest {

// The answer of HxManager_GetState (1 by default).
void SetHxManagerState(int32_t state);

}  // namespace qeltest
