// Settable state behind the process query stand-in; reached by the test seam
// in platform/testing/ and by nothing else.
#pragma once

#include <cstdint>

extern "C" {

void QelProcessmgrState_SetAnswer(int32_t answer);

}  // extern "C"
