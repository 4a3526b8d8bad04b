// Message kinds and the bits of the mail flags word, shared by the message
// parameters and the message records.
#pragma once

#include <cstdint>

namespace core {

// Message kinds.
inline constexpr int32_t kMessageKindNone = 0;
inline constexpr int32_t kMessageKindData = 5;
inline constexpr int32_t kMessageKindInvitation = 7;

// Bits of the mail flags word.
inline constexpr uint32_t kMailFlagSeen = 0x02;
inline constexpr uint32_t kMailFlagDeleted = 0x08;
// The data of the message has been taken.
inline constexpr uint32_t kMailFlagAttachmentUsed = 0x80;

}  // namespace core
