/*
 * Gives the receiving side its readiness test, a scoped hold on the library mutex and the delivery
 * of events tied to a request.
 */
#include "mailapi/library_access.h"

#include "mailapi/event_delivery.h"
#include "mailapi/library_state.h"

namespace mailapi {

bool LibraryUsable() {
    return MailApiGlobalsBuilt() && IsStarted();
}

// The mutex lives in the globals, so they must be built before a lock is taken.
LibraryLock::LibraryLock() {
    (void)MailApiGlobals().libraryMutex.Lock();
}

LibraryLock::~LibraryLock() {
    (void)MailApiGlobals().libraryMutex.Unlock();
}

MailApiEvent EventOf(const MailApiRequest& request) {
    MailApiEvent event{};
    event.requestId = request.requestId;
    event.opcode = request.opcode;
    return event;
}

void DeliverRequestEvent(const MailApiRequest& request, int32_t result, int32_t data0,
                         int32_t data1) {
    MailApiEvent event = EventOf(request);
    event.result = result;
    event.data0 = data0;
    event.data1 = data1;
    DeliverEvent(&event);
}

}  // namespace mailapi
