// Test seam of the application manager stand-in.
#pragma once

#include <cstdint>

namespace qeltest {

// The mount point that a mail-storage mount hands out ("mail0:" by default).
void SetMailMountPoint(const char* mountPoint);
// A non-zero result makes every mount fail with it; 0 restores success.
void SetMountResult(int32_t result);
// Number of mail-storage mounts not yet unmounted.
int32_t MountedStorageCount();

}  // namespace qeltest
