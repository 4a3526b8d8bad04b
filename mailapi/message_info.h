// Filling a MailMessageInfo from one answer row of the message list (the 25
// columns in the list's order), and the text cuts it needs. The record's
// set-up and copy are declared with it in mail_api.h.
#pragma once

#include "mailapi/mail_api.h"
#include "mailapi/string_arena.h"

#include <cstdint>

namespace mailapi {

// The list's result columns, in answer order.
inline constexpr int kMessageInfoColumns = 25;
extern const char* const kMessageInfoColumnNames[kMessageInfoColumns];

// Most members a row's address table holds.
inline constexpr uint32_t kMaxMembers = kMailAddressTableSize;

// Fills the record (set up again first) from the row's cells (null for an
// empty cell). Texts of the current string mode pass through the arena
// (reset first); the subject stays there. A member list of more than 17
// members keeps its first 17; a member, or an id cell, too long for its
// field is left empty, never cut; the preview and the title name are cut at
// a character boundary. A text that does not convert is left empty. 0, or
// -16 when the arena is full.
[[nodiscard]] int32_t FillMailMessageInfo(MailMessageInfo* info,
                                          const char* const (&cells)[kMessageInfoColumns],
                                          StringArena* arena);

// The length of the longest start of a text of the string mode that fits
// `room` bytes and ends at a character boundary (UTF-16 keeps surrogate
// pairs whole, UTF-8 and Shift_JIS their multi-byte characters).
[[nodiscard]] uint32_t CutAtCharacter(const uint8_t* text, uint32_t length, uint32_t room,
                                      int32_t mode);

}  // namespace mailapi
