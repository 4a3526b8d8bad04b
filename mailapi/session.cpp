/*
 * Turns a session handle into its record, accepting it for use only while the service's session id
 * is set, and wipes records for reuse.
 */
#include "mailapi/session.h"

#include <cstring>

namespace mailapi {

MailApiSession* FindSession(MailApiSessionHandle handle) {
    return static_cast<MailApiSession*>(FindHandleRecord(handle, MAILAPI_MAGIC_SESSION));
}

MailApiSession* ValidSession(MailApiSessionHandle handle) {
    MailApiSession* session = FindSession(handle);
    if (session == nullptr || session->sessionId == 0) {
        return nullptr;
    }
    return session;
}

void ClearSession(MailApiSession* session) {
    // The magic goes first, so lookups stop matching before the other fields are wiped.
    WriteMagic(session, 0);
    std::memset(reinterpret_cast<uint8_t*>(session) + sizeof(uint32_t), 0,
                sizeof *session - sizeof(uint32_t));
}

}  // namespace mailapi
