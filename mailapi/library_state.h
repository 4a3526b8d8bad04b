// The process-wide state of the library's lifecycle: the started flag (set
// only by the initialisation handler, cleared first by Stop), Stop's
// in-progress mark, the caller's process id, and the last send (for the
// send cancel). Shared between threads without a lock: atomics.
#pragma once

#include "mailapi/mail_api.h"

#include <cstdint>

namespace mailapi {

[[nodiscard]] bool IsStarted();
void SetStarted(bool started);

// True when this call set the mark (no other Stop runs).
[[nodiscard]] bool BeginStop();
void EndStop();

[[nodiscard]] int32_t CallerProcessId();
void SetCallerProcessId(int32_t processId);

// QelWubMailApi_SendMessage records its request id and builder.
void RecordSend(uint32_t requestId, MailApiBuilderHandle builder);
[[nodiscard]] uint32_t LastSendRequestId();
[[nodiscard]] MailApiBuilderHandle LastSendBuilder();

}  // namespace mailapi
