// What an accepted invitation or data message hands back: the application
// launch text that the controller issues at teardown, and the 300-byte
// message record of the result.
#pragma once

#include "core/dialog_records.h"
#include "core/message_param.h"
#include "platform/oru/oru.h"

namespace core {

// "%s:play?hxcommid=%s&titleid=%s&type=%s&uid=%s" of: the scheme ("qvpy" for
// the title id "QTVR40210", else "qvgm"), the communication id, the title
// id, the type ("INVITATION_MESSAGE" for kind 7, "APP_DATA_MESSAGE" for kind
// 5) and the key. Every value is percent-encoded (RFC 3986 section 2.1),
// keeping the unreserved characters of section 2.3 (letters, digits, "-",
// ".", "_", "~"), so that no text a sender chose can add a parameter or end
// one. Empty for any other kind.
OruString FormatLaunchText(const MessageParam& message);

// The record: key (at most 72 bytes, no terminator when full), date, the
// sender's identity (zero when the look-up fails), the body as UTF-8 cut to
// the complete characters of its first 126 bytes, expiry date.
ResultMessageRecord BuildResultMessageRecord(const MessageParam& message);

}  // namespace core
