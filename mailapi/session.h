// MailApiSession: a session with the proxy service, the cache session that
// answers its queries, and its two string arenas. The library has a built-in
// session (for callers that pass no storage) and the built-in search
// context, a second session whose id and flag word are 1 and whose cache
// handle is opened at start.
#pragma once

#include "mailapi/handle_table.h"
#include "mailapi/mail_api.h"
#include "mailapi/string_arena.h"

#include "store/cache_database.h"

#include <cstdint>

namespace mailapi {

struct MailApiSession {
    uint32_t magic;      // MAILAPI_MAGIC_SESSION (read with ReadMagic)
    int32_t mode;        // always -1
    uint32_t sessionId;  // given by the proxy service; 0 when closed
    uint32_t sequence;   // incremented before each record sent for the session
    store::CacheHandle cache;
    StringArena arenaA;  // handlers and accessors
    StringArena arenaB;  // cache queries
    uint32_t flag;       // 1 in the search context
};

// The record of a session handle with its magic, else null.
[[nodiscard]] MailApiSession* FindSession(MailApiSessionHandle handle);
// The session test: a handle whose record has its magic and a session id
// other than 0; else null.
[[nodiscard]] MailApiSession* ValidSession(MailApiSessionHandle handle);

// Clears every byte of the record (the magic too).
void ClearSession(MailApiSession* session);

}  // namespace mailapi
