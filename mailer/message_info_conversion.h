// The row conversion: one message row of the mail API's list answer
// (MailMessageInfo) into the MessageRecord a list item holds. It runs inside
// the mail API's callback, while the row's texts are valid.
#pragma once

#include <cstdint>

#include "core/message_record.h"

namespace mailer {

// Converts the row whose bytes the reply record kept (a copy of the
// MailMessageInfo; its text pointers still point into the mail API's row).
// False, out untouched, when length is not that of a whole record.
bool ConvertMessageRow(const uint8_t* payload, int32_t length, core::MessageRecord& out);

}  // namespace mailer
