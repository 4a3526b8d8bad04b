// Settable state behind the registry stand-in; reached by the test seam in
// platform/testing/ and by nothing else.
#pragma once

#include <cstdint>

extern "C" {

// Call kinds: 0 key information, 1 integer read, 2 integer write. The next
// `count` calls of that kind answer `code` without touching the key file.
void QelRegMgrState_FailCalls(int32_t kind, int32_t code, int32_t count);
// Rewrites a key's type in the key file; 0 or an error.
int32_t QelRegMgrState_SetKeyType(const char* category, const char* name, uint32_t type);

}  // extern "C"
