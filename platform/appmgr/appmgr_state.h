// Settable state behind the application manager stand-in; reached by the
// test seam in platform/testing/ and by nothing else.
#pragma once

#include <cstdint>

extern "C" {

void QelAppMgrState_SetMailMountPoint(const char* mountPoint);
void QelAppMgrState_SetMountResult(int32_t result);
int32_t QelAppMgrState_MountedCount(void);
// The mount point setting of the mail storage (the request library names the
// account by its device); `out` gets at most size - 1 characters and a NUL.
void QelAppMgrState_GetMailMountPoint(char* out, uint32_t size);

}  // extern "C"
