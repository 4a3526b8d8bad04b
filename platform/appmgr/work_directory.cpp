/*
 * Counts work-directory mounts and unregisters the device when the last one ends. Mounting
 * registers the device, maps its root, then writes the text and counts; unmounting counts down.
 * Both run under g_lock, and mountPoint must be non-null, which AppMgr_MountStorage ensures before
 * calling in.
 */
#include "platform/appmgr/work_directory.h"

#include "platform/appmgr/appmgr.h"
#include "platform/appmgr/work_directory_state.h"
#include "platform/kernel/device_path.h"

#include <cstring>
#include <mutex>

namespace qelplatform {

namespace {

constexpr char kMountPoint[] = "wd0:";
constexpr char kDevice[] = "wd0";
constexpr size_t kMountPointSize = 16;

std::mutex g_lock;
int32_t g_mounted = 0;

}  // namespace

int32_t MountWorkDirectory(char* mountPoint) {
    std::lock_guard<std::mutex> guard(g_lock);
    char folder[4096];
    if (!RegisterDevice(kDevice)) {
        return APPMGR_ERROR_INVALID_ARGUMENT;
    }
    // Mapping the device's root makes its folder under $QEL_ROOT.
    if (!MapDevicePath("wd0:", folder, sizeof folder)) {
        // Undo the registration only when no earlier mount still depends on the device. The
        // caller's block has not been written at this point.
        if (g_mounted == 0) {
            UnregisterDevice(kDevice);
        }
        return APPMGR_ERROR_INVALID_ARGUMENT;
    }
    std::memset(mountPoint, 0, kMountPointSize);
    std::memcpy(mountPoint, kMountPoint, sizeof kMountPoint);
    ++g_mounted;
    return 0;
}

bool IsWorkDirectoryMountPoint(const char* mountPoint) {
    // The whole text must match: "wd0:/a" is not the mount point.
    return std::strncmp(mountPoint, kMountPoint, kMountPointSize) == 0;
}

int32_t UnmountWorkDirectory() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_mounted == 0) {
        return APPMGR_ERROR_NOT_MOUNTED;
    }
    if (--g_mounted == 0) {
        UnregisterDevice(kDevice);
    }
    return 0;
}

int32_t WorkDirectoryMountCount() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_mounted;
}

}  // namespace qelplatform

extern "C" int32_t QelAppMgrState_WorkDirectoryMountCount(void) {
    return qelplatform::WorkDirectoryMountCount();
}
