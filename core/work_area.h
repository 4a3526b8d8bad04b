// Access to the host's work area of common-dialog slot 5 (layout in
// dialog_records.h). Every access holds the host's slot lock from before the
// owner tag is written until after it is cleared, and writes the accessor's
// name into the tag so that a holder can be recognised.
#pragma once

#include <cstdint>

#include "common/result.h"
#include "core/dialog_records.h"

namespace core {

inline constexpr int32_t kWorkAreaMissing = static_cast<int32_t>(0x80102CA3u);
inline constexpr int32_t kWorkAreaTagMismatch = static_cast<int32_t>(0x80102CA2u);

// Locks slot 5 and takes its area: 0 with *area set and `name` in the owner
// tag (bounded copy, byte 63 forced to 0); the host's lock failure as it is
// (area null); kWorkAreaMissing when the host has no area (the slot is
// unlocked again).
[[nodiscard]] common::Result AcquireWorkArea(uint8_t** area, const char* name);
// Compares the owner tag with `name` over 64 bytes. Equal: zeroes the tag,
// unlocks and answers the unlock's status. Different: leaves the tag as found,
// still unlocks the slot (the lock is the caller's whatever the tag says) and
// answers kWorkAreaTagMismatch.
[[nodiscard]] common::Result ReleaseWorkArea(uint8_t* area, const char* name);

// The accessors acquire the area under their own name, make one field access
// when an area was obtained and release it. They report no failure: what
// they yield without an area is stated per accessor.

// The DialogParam bytes; all zero without an area.
DialogParam GetDialogParam();
// Colour bytes R, G, B, A with R in the lowest byte; 0 without an area.
uint32_t GetDialogBgColor();
void SetDialogStatus(int32_t status);
// 0 without an area.
int32_t GetDialogStatus();
// The 16 destination records; all zero without an area.
void GetHxId(HxIdTable* out);
void SetHxId(const HxIdTable& table);

struct MailBodyBuffer {
    char16_t units[kBodyUnits];
};
// Copies the body up to its terminating zero unit, at most 512 units, and
// always terminates `out`. Answers the body's length in units: 0-512 for a
// terminated body, 513 when all 513 units of the field are non-zero (the
// body is longer than the field holds; `out` has its first 512 units).
uint32_t GetMailBody(MailBodyBuffer* out);
// Zeroes all 1,026 body bytes, then copies at most `length` and at most 512
// units of `text`.
void SetMailBody(const char16_t* text, uint32_t length);
// Writes the result part: mode, sub-mode and caller word from the area's
// own DialogParam, then the result's message record, result code, finish
// code, destination count, preview and data lengths. Reserved words stay.
void SetResult(const DialogResult& result);

}  // namespace core
