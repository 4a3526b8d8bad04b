// Settable state behind the network platform stand-in; reached by the test
// seam in platform/testing/ and by nothing else.
#pragma once

#include <cstdint>

extern "C" {

void QelHxState_SetManagerState(int32_t state);

}  // extern "C"
