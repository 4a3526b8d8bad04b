/*
 * Mounts and unmounts storage by type, passing the work directory on to its own functions and
 * handling the mail storage here. A mail mount derives a device name from the configured mount
 * point, registers that device, copies the text to the caller and raises a counter; an unmount
 * must present the same text and lowers it. The text, the forced mount result and the counter
 * share g_lock, while the work-directory branches return before taking it.
 */
#include "platform/appmgr/appmgr.h"

#include "platform/appmgr/appmgr_state.h"
#include "platform/appmgr/work_directory.h"
#include "platform/kernel/device_path.h"

#include <cstring>
#include <mutex>

namespace {

constexpr size_t kMountPointSize = 16;

std::mutex g_lock;
char g_mailMountPoint[kMountPointSize] = "mail0:";
int32_t g_mountResult = 0;
int32_t g_mounted = 0;

// The device name of a mount point text ("mail0" of "mail0:").
bool DeviceName(const char* mountPoint, char* name, size_t size) {
    // For "mail0:" the colon is at index 5, so five bytes are copied and the NUL lands at index 5.
    // A text without a colon, or starting with one, has no device name.
    const char* colon = static_cast<const char*>(std::memchr(mountPoint, ':', kMountPointSize));
    if (colon == nullptr || colon == mountPoint ||
        static_cast<size_t>(colon - mountPoint) >= size) {
        return false;
    }
    std::memcpy(name, mountPoint, static_cast<size_t>(colon - mountPoint));
    name[colon - mountPoint] = '\0';
    return true;
}

}  // namespace

extern "C" {

int32_t AppMgr_MountStorage(uint32_t mountType, char* mountPoint) {
    if (mountPoint == nullptr) {
        return APPMGR_ERROR_INVALID_ARGUMENT;
    }
    if (mountType == APPMGR_MOUNT_WORK_DIRECTORY) {
        return qelplatform::MountWorkDirectory(mountPoint);
    }
    if (mountType != APPMGR_MOUNT_MAIL_STORAGE) {
        return APPMGR_ERROR_NOT_SUPPORTED;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_mountResult != 0) {
        return g_mountResult;
    }
    char device[kMountPointSize] = {};
    if (!DeviceName(g_mailMountPoint, device, sizeof device) ||
        !qelplatform::RegisterDevice(device)) {
        return APPMGR_ERROR_INVALID_ARGUMENT;
    }
    std::memcpy(mountPoint, g_mailMountPoint, kMountPointSize);
    ++g_mounted;
    return 0;
}

int32_t AppMgr_UnmountStorage(const char* mountPoint) {
    if (mountPoint == nullptr) {
        return APPMGR_ERROR_INVALID_ARGUMENT;
    }
    if (qelplatform::IsWorkDirectoryMountPoint(mountPoint)) {
        return qelplatform::UnmountWorkDirectory();
    }
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_mounted == 0 || std::strncmp(mountPoint, g_mailMountPoint, kMountPointSize) != 0) {
        return APPMGR_ERROR_NOT_MOUNTED;
    }
    --g_mounted;
    char device[kMountPointSize] = {};
    // Only the last unmount drops the device: after two mounts, the first unmount leaves the count
    // at 1 and the device registered.
    if (g_mounted == 0 && DeviceName(g_mailMountPoint, device, sizeof device)) {
        qelplatform::UnregisterDevice(device);
    }
    return 0;
}

void QelAppMgrState_SetMailMountPoint(const char* mountPoint) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Clearing first and copying at most 15 characters keeps the block NUL-terminated, which the
    // 16-byte copy in AppMgr_MountStorage relies on. Null leaves an empty text, which has no
    // device name, so a mail mount is refused.
    std::memset(g_mailMountPoint, 0, kMountPointSize);
    if (mountPoint != nullptr) {
        std::strncpy(g_mailMountPoint, mountPoint, kMountPointSize - 1);
    }
}

void QelAppMgrState_SetMountResult(int32_t result) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_mountResult = result;
}

int32_t QelAppMgrState_MountedCount(void) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_mounted;
}

void QelAppMgrState_GetMailMountPoint(char* out, uint32_t size) {
    if (out == nullptr || size == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    size_t length = strnlen(g_mailMountPoint, kMountPointSize);
    // With size 4, "mail0:" is cut to "mai" plus the NUL.
    if (length >= size) {
        length = size - 1;
    }
    std::memcpy(out, g_mailMountPoint, length);
    out[length] = '\0';
}

}  // extern "C"
