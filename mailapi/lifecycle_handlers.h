// The handlers behind the library's lifecycle: initialisation (opcode 0, on
// the Receive worker), termination (opcode 1, also run by Stop on its own
// thread), the string mode (5, 6) and the search context (11, 12).
#pragma once

#include "mailapi/request.h"

#include <cstdint>

namespace mailapi {

// Request words: 0 the callback, 1 the caller's process id, 2 the service
// parameter. When the library is started by then, the event carries 0 and
// nothing is made again. Otherwise: the callback mutex, the connection,
// method 0x00 (sent again once after -20), the attachment directory, the
// cache store on "wd0:/" and the search context. Success sets the string
// mode to 0 and the started flag; the event carries 0. A failure tears down
// what was made (nothing stays connected or mounted) and then reports it:
// -1, -30 (the store reports its database damaged) or the search context's
// result. No callback: -8 through a callback registered earlier, if any.
[[nodiscard]] int32_t HandleInitialise(MailApiRequest& request);
[[nodiscard]] int32_t HandleTerminate(MailApiRequest& request);
// Stop's terminate: the callback mutex is taken once (a running callback
// ends first) and destroyed, then the tear-down.
void TerminateLibrary();

[[nodiscard]] int32_t HandleSetStringMode(MailApiRequest& request);
[[nodiscard]] int32_t HandleGetStringMode(MailApiRequest& request);
// 11: event result 0 with data 1 = the search context's handle. 12: event 0.
[[nodiscard]] int32_t HandleStartSessionForSearch(MailApiRequest& request);
[[nodiscard]] int32_t HandleStopSessionForSearch(MailApiRequest& request);

// The cache store's work directory.
inline constexpr char kCacheWorkDirectory[] = "wd0:/";

}  // namespace mailapi
