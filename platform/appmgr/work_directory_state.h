// Settable state behind the work-directory mount; reached by the test seam in
// platform/testing/ and by nothing else.
#pragma once

#include <cstdint>

extern "C" {

int32_t QelAppMgrState_WorkDirectoryMountCount(void);

}  // extern "C"
