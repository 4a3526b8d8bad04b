/*
 * Reads the number of live work-directory mounts from the app manager's state.
 */
#include "platform/testing/work_directory_seam.h"

#include "platform/appmgr/work_directory_state.h"

namespace qeltest {

int32_t WorkDirectoryMountCount() {
    return QelAppMgrState_WorkDirectoryMountCount();
}

}  // namespace qeltest
