// Device paths of the console's form mapped under $QEL_ROOT, and the open
// flags of the platform mapped to POSIX. Internal to the stand-ins (the
// application manager registers mount points here).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelplatform {

inline constexpr size_t kMaxDeviceName = 14;

// The root folder: $QEL_ROOT, else $XDG_STATE_HOME/msgdialog, else
// ~/.local/state/msgdialog. False when none can be formed or it is too long.
bool RootFolder(char* out, size_t size);
// Whether mapping a path may create the root and the device folder: a write,
// a create or a folder call does; reading or looking a path up leaves the
// tree as it is.
enum class DeviceFolders { kCreate, kLeave };
// The use of an open with the platform's flags: kCreate when it writes or
// creates.
DeviceFolders DeviceFoldersForOpen(uint32_t flags);
// "<device>:<rest>" to "<root>/<device>/<rest>". With kCreate, creates the
// root and the device folder when missing. False for a refused path (see
// kernel.h).
bool MapDevicePath(const char* path, char* out, size_t size,
                   DeviceFolders folders = DeviceFolders::kCreate);
// Adds or removes a device name besides the fixed ones ("mail0", without the
// colon). False for an invalid name or a full table.
bool RegisterDevice(const char* name);
void UnregisterDevice(const char* name);
// Platform open flags to open(2) flags; false for unknown bits or no access.
bool OpenFlagsToPosix(uint32_t flags, int* posixFlags);

}  // namespace qelplatform
