// Settable state behind the application manager stand-in; reached by the
// test seam in platform/testing/ and by nothing else.
#pragma once

#include <cstdint>

extern "C" {

void QelAppMgrState_SetMailMountPoint(const char* mountPoint);
void QelAppMgrState_SetMountResult(int32_t result);
int32_t QelAppMgrState_MountedCount(void);

}  // extern "C"
