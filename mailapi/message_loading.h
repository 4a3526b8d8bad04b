// Loading a received message (opcode 30) and fetching the whole of a message
// whose parts are missing from the local copy (method 0x0D). Both run under
// the library mutex.
#pragma once

#include "mailapi/received_message.h"
#include "mailapi/request.h"
#include "mailapi/session.h"

#include <cstdint>

namespace mailapi {

// Asks the owner session's cache for the message's source and points the
// whole-message and current-level descriptors at it: the ".eml" file's path
// (a path of more than 255 bytes is -1, never cut), or, while the file is
// locked, the database's copy (-1 when it is longer than 8,192 bytes). The
// counts are reset. 0; -30 damaged database; -1 any other failure.
[[nodiscard]] int32_t LoadMessageSource(MailApiMessage* message, MailApiSession* session);

// Has the service fetch the whole message (0x0D with the part index + 1, on
// the Receive worker's cancel byte; progress, when given, reports 6 with the
// percentage), then loads its source again and descends to the same level.
// -3 the owner session is not valid; -6 a unique id that is not a decimal
// UID (it is sent as a number); the service's result; LoadMessageSource's;
// -60 when the level cannot be found again.
[[nodiscard]] int32_t FetchFullMessage(MailApiMessage* message, int32_t partIndex,
                                       MailApiEvent* progress);

}  // namespace mailapi
