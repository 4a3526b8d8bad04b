// The row conversion: one message row of the mail API's list answer
// (MailMessageInfo) into the MessageRecord a list item holds. It runs inside
// the mail API's callback, while the row's texts are valid.
//
// Every text held in the row's own buffers is read from that buffer and no
// further than its end, so a buffer without a terminator (or a count larger
// than its table) cannot lead the reading past the record; the texts the
// row only points at (subject, address names) are read up to their NUL and
// at most kMaxPointedText bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/message_record.h"
#include "mailapi/mail_api.h"

namespace mailer {

// The mail API's string arena holds no longer text.
inline constexpr size_t kMaxPointedText = 32768;

// Fills out from the row (texts in UTF-8, the mailer's string mode):
// key = unique id; date = the date text parsed, in local time (all zero when
// it cannot be read); sender {online id, address as label}; destinations and
// other destinations {online id, name as label}, at most 17 each; subject and
// body (the preview) in UTF-16; flags, size, group id, kind code, title id,
// communication id, title name, content id, source copied; the kind from the
// kind code; the expiry date like the date when the row has one;
// isAvatarUrl, existMyselfTo. For an invitation or a data message, a sender
// or destination without an online id takes the part of its label before the
// first '@'.
void ConvertMessageInfo(const mailapi::MailMessageInfo& info, core::MessageRecord& out);

}  // namespace mailer
