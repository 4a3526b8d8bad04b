// The request dispatcher: maps a request's opcode to its handler, on the
// worker that runs the request. One slot per opcode; the handlers of the
// later operations fill theirs in the table of dispatcher.cpp. An opcode
// without a handler does nothing and answers 0.
#pragma once

#include "mailapi/request.h"

#include <cstdint>

namespace mailapi {

// A handler runs the request and returns its result (the answer of a
// synchronous operation; posted handlers deliver their own events).
using RequestHandler = int32_t (*)(MailApiRequest& request);

// Clears the cancel byte of the request's worker (a cancel that came before
// the request started is dropped), runs the handler (opcode 18 with the
// get-new byte set), frees the argument copies and returns the result.
[[nodiscard]] int32_t DispatchRequest(MailApiRequest* request);

// Test-only: a handler for an opcode, in place of the table's (null goes
// back to the table), so that the workers, cancels and events can run
// against the service before the later handlers exist.
void SetRequestHandlerForTesting(uint32_t opcode, RequestHandler handler);

}  // namespace mailapi
