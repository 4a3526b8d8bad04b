// The work directory of mount type 201: device "wd0", the folder
// $QEL_ROOT/wd0. Internal to the application manager stand-in.
#pragma once

#include <cstdint>

namespace qelplatform {

// Writes "wd0:" into the caller's 16-byte block, makes the device known and
// its folder exist; mounts are counted. 0 or APPMGR_ERROR_INVALID_ARGUMENT.
int32_t MountWorkDirectory(char* mountPoint);
// True for the work directory's mount point text ("wd0:").
bool IsWorkDirectoryMountPoint(const char* mountPoint);
// 0, or APPMGR_ERROR_NOT_MOUNTED when nothing is mounted.
int32_t UnmountWorkDirectory();
// Mounts not yet unmounted.
int32_t WorkDirectoryMountCount();

}  // namespace qelplatform
