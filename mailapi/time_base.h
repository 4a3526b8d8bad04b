// The library's time base: the real-time-clock tick stored when a get-new
// (opcode 18) has committed the service's new list, and read back by the
// time-base operations. Process-wide, shared between threads: an atomic.
#pragma once

#include <cstdint>

namespace mailapi {

// Stores the current tick (Rtc_GetCurrentTick); false when the clock
// cannot be read (the time base is left as it was).
bool StoreTimeBaseNow();
// 0 until a time base was stored.
[[nodiscard]] uint64_t TimeBase();
void SetTimeBase(uint64_t tick);

}  // namespace mailapi
