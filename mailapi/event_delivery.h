// The application callback and the delivery of events to it: one event at a
// time, under the framework mutex "QelWubMailApi_CallBack" (made by the
// initialisation handler, destroyed by the terminate handler). The callback
// stays registered from its start on.
#pragma once

#include "mailapi/mail_api.h"

#include <cstdint>

namespace mailapi {

void RegisterCallback(MailApiCallback callback);
[[nodiscard]] MailApiCallback RegisteredCallback();

// 0, or kOruErrorNoMemory. Nothing when it exists already.
[[nodiscard]] int32_t CreateCallbackMutex();
// Locks and unlocks the mutex once (a running callback finishes first), then
// destroys it.
void DestroyCallbackMutex();

// Calls the registered callback with the event under the callback mutex;
// nothing for a null event or when no callback is registered.
void DeliverEvent(const MailApiEvent* event);
// Delivers {requestId, opcode, result}, the other words 0.
void DeliverResult(uint32_t requestId, uint32_t opcode, int32_t result);

// True on the thread inside the callback.
[[nodiscard]] bool InsideCallback();

}  // namespace mailapi
