// The library's settings that touch no message (opcodes 73-77): the time
// base, the fetch interval kept in the registry, and a value handed to the
// resident service. Direct operations: each answers -1 before the library
// has started.
//
// - Time base: a process-wide tick, 0 until set; QelWubMailApi_SetTimeBase
//   and a successful get-new (StoreTimeBase) store the current tick.
// - Fetch interval: the integer "fetch_interval" under "/CONFIG/MAIL" (key
//   selector 0) or "/CONFIG/HX2/WUBMSG" (any other selector). A registry
//   failure is -21 and its code is kept as the last registry error (cleared
//   at start); a key that is not an integer -1. A successful set is followed
//   by method 0x2000 {1 when the selector was set, else 0}: -1 when that
//   fails.
// - Resident value: method 0x2011 {1, value}: 0 or -1.
#pragma once

#include <cstdint>

namespace mailapi {

// Stores the current tick as the time base.
void StoreTimeBase();

[[nodiscard]] int32_t LastRegistryError();
void ClearLastRegistryError();

}  // namespace mailapi
