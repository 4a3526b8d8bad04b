// QelCommonDialogMain: the common-dialog host (stand-in).
//
// The host program owns one shared work area per dialog slot and hands its
// address to the plug-in. A plug-in locks the slot before it touches the area
// and unlocks it afterwards; the lock excludes every other thread (the host's
// included) while it is held.
//
// Contract:
// - Slots are 0 to 15; the message dialog uses slot 5.
// - CommonDialog_LockWorkArea waits while another thread holds the slot, at
//   most 5 seconds, then answers COMMONDIALOG_ERROR_TIMEOUT. A thread that
//   already holds the slot gets COMMONDIALOG_ERROR_BUSY at once instead of
//   deadlocking.
// - CommonDialog_UnlockWorkArea by a thread that does not hold the slot answers
//   COMMONDIALOG_ERROR_NOT_OWNER and changes nothing.
// - CommonDialog_GetWorkArea answers the block the host registered for the
//   slot, or null when it registered none. It takes no lock.
#pragma once

#include <cstdint>

inline constexpr int32_t COMMONDIALOG_ERROR_INVALID_SLOT = static_cast<int32_t>(0x80B30001u);
inline constexpr int32_t COMMONDIALOG_ERROR_BUSY = static_cast<int32_t>(0x80B30002u);
inline constexpr int32_t COMMONDIALOG_ERROR_NOT_OWNER = static_cast<int32_t>(0x80B30003u);
inline constexpr int32_t COMMONDIALOG_ERROR_TIMEOUT = static_cast<int32_t>(0x80B30004u);

extern "C" {

// 0 when the caller now holds the slot's lock, else an error above.
int32_t CommonDialog_LockWorkArea(int32_t slot);
// The slot's work area, or null.
void* CommonDialog_GetWorkArea(int32_t slot);
// 0, or an error above.
int32_t CommonDialog_UnlockWorkArea(int32_t slot);

}  // extern "C"
