// Kernel internals: the setters behind the kernel's settings, used by the
// test seam, and the host-thread rules the framework's threads share.
#pragma once

#include <cstddef>

#include "platform/kernel/kernel.h"

namespace qelplatform {

// The stack a host thread gets for a requested size: at least 256 KiB, since
// the host's own calls need more than the console's smallest stacks.
size_t HostStackSize(uint32_t requested);
// Gives the calling host thread the first 15 characters of `name`, as many as
// the kernel keeps.
void NameCallingThread(const char* name);

// Overrides the open id; null returns to $QEL_OPEN_ID or the default.
void SetOpenId(const LibKernelOpenId* openId);
// Threads waiting on a semaphore now, or -1 for an unknown id.
int32_t SemaWaiterCount(int32_t semaId);

}  // namespace qelplatform
