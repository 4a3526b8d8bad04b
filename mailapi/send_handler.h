// The send (opcode 67) on the Send worker: compose "sendMsg.eml", write the
// envelope files beside it, and ask the proxy service to send with method
// 0x200, reporting progress. Its events, all with the request id and opcode
// 67:
// - -5 (only) for a builder without its magic; 5 (only) when its cancel byte
//   is set already;
// - otherwise 3 (sending began), then progress events (4, data 0 = percent)
//   while the service works, then the final event: 0 with data 0 = 100, or
//   a negative result, or 5 when the builder was cancelled and the service
//   did not complete the send. The payload of the final event is the
//   Message-ID exactly as the header carries it, brackets included, once it
//   was made.
// Failures before method 0x200 send nothing: the results of
// PrepareOutgoingMessage (message_composer.h); -60 when "sendMsg.eml" cannot
// be removed, created (0600) or written; an envelope writer's result
// (envelope_files.h); the application manager's code when the caller's
// information cannot be read; 5 when the builder was cancelled meanwhile.
// Method 0x200 runs through the service request (worker 1), with the
// pending loop (0x203), release (0x204) and the bounds of the service client.
#pragma once

#include "mailapi/request.h"

#include <cstdint>

namespace mailapi {

// Request words: 0 builder, 1 send mode, 2 and 3 the first two caller texts
// (copies in the argument-copy mode of word 6), 4 the third (narrow copy),
// 5 the flag byte, 6 the argument-copy mode.
[[nodiscard]] int32_t HandleSendMessage(MailApiRequest& request);

}  // namespace mailapi
