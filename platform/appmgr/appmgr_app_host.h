// The host program's and the test seam's side of the application
// information, parameters and launches: what the caller is, and what was
// launched. The module never includes this header.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The title id the application information carries ("" none, the default).
void QelAppMgrState_SetTitleId(const char* titleId);
// Sets (or with null removes) an application parameter of the caller.
void QelAppMgrState_SetAppParam(int32_t param, const char* value);
// Makes AppMgr_GetAppInfo (info != 0) or AppMgr_GetAppParamString
// (param != 0) fail with `result` (0 restores).
void QelAppMgrState_FailAppInfo(int32_t result);
void QelAppMgrState_FailAppParams(int32_t result);
// Removes every parameter, the title id, the failures and the launches.
void QelAppMgrState_ResetApp(void);

// Launch requests made so far (the oldest first, at most 16 kept). Copies
// the text of request `index` (cut to `size`) and its flags; answers the
// number of requests, whatever the index.
int32_t QelAppMgrState_GetLaunch(int32_t index, char* text, size_t size, uint32_t* flags);

}  // extern "C"
