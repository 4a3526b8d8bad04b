// The events the tool's callback has seen, with copies of their payloads,
// for the steps that wait for a request's events (an event may come before
// the posting call has returned its id).
#pragma once

#include "mailapi/mail_api.h"

#include <cstdint>
#include <functional>
#include <string>

namespace mailapitool {

struct KeptEvent {
    mailapi::MailApiEvent event{};  // payload pointer cleared
    std::string payload;            // the payload's bytes (opcode 42: none)
};

// Keeps the event (the callback calls it after printing the event's line).
void KeepEvent(const mailapi::MailApiEvent* event);

// Waits until an event of the request satisfies `done`, or for `timeoutMs`;
// false when none did. *out gets that event.
bool WaitForEvent(uint32_t requestId, const std::function<bool(const KeptEvent&)>& done,
                  int64_t timeoutMs, KeptEvent* out);

}  // namespace mailapitool
