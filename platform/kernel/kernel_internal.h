// Setters behind the kernel's settings, used by the test seam.
#pragma once

#include "platform/kernel/kernel.h"

namespace qelplatform {

// Overrides the open id; null returns to $QEL_OPEN_ID or the default.
void SetOpenId(const LibKernelOpenId* openId);
// Threads waiting on a semaphore now, or -1 for an unknown id.
int32_t SemaWaiterCount(int32_t semaId);
// Makes LibKernel_GetRandomWord return first, first + step, ... (fixed) or the
// system's random source again (not fixed).
void SetRandomWords(bool fixed, uint32_t first, uint32_t step);

}  // namespace qelplatform
