// Test seam of the kernel and file stand-ins: the open id setting and the
// device names besides the fixed ones (mount points).
#pragma once

#include "platform/kernel/kernel.h"

namespace qeltest {

// Overrides the console's open id; null goes back to $QEL_OPEN_ID or the default.
void SetOpenId(const LibKernelOpenId* openId);
// Makes "<name>:" a known device (name without the colon, at most 14
// characters); false when refused.
bool RegisterDevice(const char* name);
void UnregisterDevice(const char* name);
// Threads waiting on a kernel semaphore now (-1 for an unknown id), so tests
// can order waiters without sleeping.
int32_t GetSemaWaiterCount(int32_t semaId);
// LibKernel_GetRandomWord returns first, first + step, first + 2 step, ...
void FixRandomWords(uint32_t first, uint32_t step);
// Back to the system's random source.
void ReleaseRandomWords();

}  // namespace qeltest
