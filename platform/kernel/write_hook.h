// The one place every host write of the file stand-ins (LibKernel files through
// Iofilemgr_Write, and OruLocalFile) passes, so that a test seam can stand in
// front of it. Internal to the stand-ins; no hook is set unless a seam sets one.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace qelplatform {

// One write(2) of at most 0x7FFFFFFF bytes, retried while a signal interrupts it.
using HostWrite = ssize_t (*)(int fd, const void* buffer, uint32_t size);
// A hook answers for the write in place of the host: it may call `next` with the
// same or fewer bytes, or refuse with -1 and errno set.
using WriteHook = ssize_t (*)(int fd, const void* buffer, uint32_t size, HostWrite next);

// Null removes the hook.
void SetWriteHook(WriteHook hook);
[[nodiscard]] WriteHook CurrentWriteHook();

}  // namespace qelplatform
