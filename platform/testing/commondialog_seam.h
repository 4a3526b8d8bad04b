// Test seam of the common-dialog host stand-in.
#pragma once

#include <cstdint>

namespace qeltest {

// A non-zero result makes every CommonDialog_LockWorkArea fail with it; 0
// restores the real lock.
void SetCommonDialogLockResult(int32_t result);
// True makes CommonDialog_GetWorkArea answer null (the host has no area).
void SetCommonDialogAreaMissing(bool missing);
// Slot locks held now, over every slot.
int32_t HeldCommonDialogLocks();

}  // namespace qeltest
