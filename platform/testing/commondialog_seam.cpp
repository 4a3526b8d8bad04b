/*
 * Forwards the lock result and the missing-area switch to the common-dialog state, and reads back
 * the number of held locks.
 */
#include "platform/testing/commondialog_seam.h"

#include "platform/commondialog/commondialog_host.h"

namespace qeltest {

void SetCommonDialogLockResult(int32_t result) {
    QelCommonDialogState_SetLockResult(result);
}

void SetCommonDialogAreaMissing(bool missing) {
    QelCommonDialogState_SetAreaHidden(missing ? 1 : 0);
}

int32_t HeldCommonDialogLocks() {
    return QelCommonDialogState_HeldCount();
}

}  // namespace qeltest
