// The host program's side of the common-dialog stand-in: it registers the
// block it shares with a plug-in as a slot's work area. The plug-in never
// includes this header.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Makes `area` (`size` bytes, owned by the host) the work area of `slot`; a
// null area removes it. 0 or COMMONDIALOG_ERROR_INVALID_SLOT. The host holds
// the slot's lock (CommonDialog_LockWorkArea) whenever it reads or writes the
// block while a plug-in may use it.
int32_t CommonDialogHost_SetWorkArea(int32_t slot, void* area, size_t size);
// Size registered for the slot (0 when none).
size_t CommonDialogHost_GetWorkAreaSize(int32_t slot);

// Test seam state (reached through platform/testing/commondialog_seam.h):
// a non-zero result makes every lock fail with it; `hidden` makes
// CommonDialog_GetWorkArea answer null for every slot.
void QelCommonDialogState_SetLockResult(int32_t result);
void QelCommonDialogState_SetAreaHidden(int32_t hidden);
// Locks taken and not released, over every slot.
int32_t QelCommonDialogState_HeldCount(void);

}  // extern "C"
