// The file-id table shared by LibKernel_OpenFile and Iofilemgr_*, and the
// host-descriptor calls Iofilemgr_* and OruLocalFile both make.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace qelplatform {

// 0x80010000 | errno.
int32_t ErrnoStatus(int error);
// The host descriptor of a file id; false for an unknown id.
bool LookUpFile(int32_t fileId, int* fd);
// Forgets the id and hands back its descriptor.
bool ReleaseFile(int32_t fileId, int* fd);

// One read(2) or write(2) of at most 0x7FFFFFFF bytes, retried while a signal
// interrupts it: the count moved, or -1 with errno set.
ssize_t ReadHost(int fd, void* buffer, uint32_t size);
ssize_t WriteHost(int fd, const void* buffer, uint32_t size);
// Seek origin 0 start, 1 current, 2 end to lseek(2)'s whence; false for any
// other origin.
bool SeekOriginToPosix(int32_t origin, int* whence);

}  // namespace qelplatform
