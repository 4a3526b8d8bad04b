// The built-in search context: a session (id 1, flag word 1) whose cache
// handle is opened at start and closed at terminate; the cache-query
// handlers of the Search worker use it. Also the mapping of the cache
// store's statuses to API results.
#pragma once

#include "store/cache_status.h"

#include <cstdint>

namespace mailapi {

// Cache status -> result: 1 -> 0; 0x2002 -> -48; 64 -> -47; -1 -> -30;
// anything else -1.
[[nodiscard]] int32_t MapCacheStatus(store::CacheStatus status);

// Clears the context, sets its magic, id 1 and flag 1, opens its cache
// handle (account kind 4); the mapped status of the open.
[[nodiscard]] int32_t OpenSearchContext();
// -8 when the context has no magic or no session id; else closes its cache
// handle, clears it, and returns the mapped status of the close.
[[nodiscard]] int32_t CloseSearchContext();

}  // namespace mailapi
