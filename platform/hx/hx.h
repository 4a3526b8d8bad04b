// Network platform stand-in (manager library).
#pragma once

#include <cstdint>

extern "C" {

// The network platform's state: 1 when the account of kind 4 can be used.
int32_t HxManager_GetState(void);

}  // extern "C"
