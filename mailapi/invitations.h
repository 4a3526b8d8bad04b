// The mailer's two resident-service requests about invitations: the search
// for new invitations (opcode 78) and the invitation notice sent after an
// invitation message (opcode 79), both on the Receive worker.
//
// The notice record (193 bytes), the input of method 0x2022: the Message-ID
// without its angle brackets (128 bytes, NUL-terminated) and the recipient
// ending in "/vexa" (65 bytes, NUL-terminated, zero-filled). Texts that do
// not fit are refused, never cut: a cut Message-ID or recipient would name
// another message or another user.
#pragma once

#include "mailapi/request.h"

#include <cstddef>
#include <cstdint>

namespace mailapi {

inline constexpr size_t kInviteRecordSize = 193;
inline constexpr size_t kInviteMessageIdSize = 128;
inline constexpr size_t kInviteRecipientOffset = 128;
inline constexpr size_t kInviteRecipientSize = 65;

// Fills the record: 0, or -8 for a null text, a Message-ID that is empty or
// "<>" or longer than 127 characters once its brackets (a leading '<' and a
// trailing '>', both) are taken off, and a recipient that is empty or longer
// than 64 characters with "/vexa" (appended unless it ends in "/vexa").
[[nodiscard]] int32_t WriteInviteRecord(uint8_t (&record)[kInviteRecordSize],
                                        const char* messageId, const char* recipient);

// 78, synchronous: method 0x2021 {0}, no cancel test: 0 or -1.
[[nodiscard]] int32_t HandleSearchInvite(MailApiRequest& request);
// 79, posted (words 0 and 1 the narrow copies): one event, -8 (nothing
// sent), 0 when method 0x2022 ran and its answer word is not negative, else
// -1.
[[nodiscard]] int32_t HandleSendInvite(MailApiRequest& request);

}  // namespace mailapi
