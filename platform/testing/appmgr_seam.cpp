/*
 * Forwards the mail-storage mount settings to the application manager's state and reads back its
 * count of open mounts.
 */
#include "platform/testing/appmgr_seam.h"

#include "platform/appmgr/appmgr_state.h"

namespace qeltest {

void SetMailMountPoint(const char* mountPoint) {
    QelAppMgrState_SetMailMountPoint(mountPoint);
}

void SetMountResult(int32_t result) {
    QelAppMgrState_SetMountResult(result);
}

int32_t MountedStorageCount() {
    return QelAppMgrState_MountedCount();
}

}  // namespace qeltest
