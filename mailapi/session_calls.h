// The service calls a session makes: every record starts with the session's
// next sequence number and its id; a keep-alive (method 0x02) goes before
// most of them, and its result is not used.
#pragma once

#include "mailapi/session.h"

#include <cstdint>

namespace mailapi {

// Increments the session's sequence and returns it.
[[nodiscard]] uint32_t NextSequence(MailApiSession* session);
// Method 0x02 {sequence, session id}, on the worker's cancel byte.
void SendKeepAlive(MailApiSession* session, uint32_t workerIndex);
// A method whose record is {sequence, session id} (8 bytes, or 12 with a
// zero third word) and whose answer is one word: the service request's result.
[[nodiscard]] int32_t SendSessionMethod(MailApiSession* session, uint32_t method,
                                        bool zeroThirdWord, uint32_t workerIndex);

}  // namespace mailapi
