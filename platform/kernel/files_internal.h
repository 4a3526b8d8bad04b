// The file-id table shared by LibKernel_OpenFile and Iofilemgr_*.
#pragma once

#include <cstdint>

namespace qelplatform {

// 0x80010000 | errno.
int32_t ErrnoStatus(int error);
// The host descriptor of a file id; false for an unknown id.
bool LookUpFile(int32_t fileId, int* fd);
// Forgets the id and hands back its descriptor.
bool ReleaseFile(int32_t fileId, int* fd);

}  // namespace qelplatform
