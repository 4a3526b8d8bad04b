// The image-request broker: pages ask for avatars, file images and icons; the
// broker queues load jobs on the image job queue and, when one finishes,
// hands it to every registered page (TgoPageHandler::OnAvatarImage and its
// kin) under the framework's UI lock. Avatars also go into the image cache.
#pragma once

#include <cstdint>

#include "common/result.h"
#include "core/image_cache.h"
#include "core/page_registry.h"
#include "platform/oru/oru.h"

namespace core {

// Avatar requests are dropped while more than this many jobs wait.
inline constexpr int32_t kAvatarQueueLimit = 8;

// The cached avatar of `onlineId`, or null. The look-up holds the UI lock;
// a caller holds it too across the call and its reading of the entry, which
// stays valid until the cache next changes. On a miss, unless more than 8
// jobs wait or a load of that id is pending, an avatar load is queued whose
// completion broadcasts it to every page and caches it.
TgoImageCacheEntry* RequestAvatarImage(TgoPageHandler* requester, const char* onlineId);
// Cancels the first pending avatar load of that id; nothing when none is.
void CancelAvatarRequest(const char* onlineId);
// Queue a file image (fitted to the height) or a title's icon load; the
// finished job is broadcast with the path or title id as key. Result 0, or
// the queue's code when the job cannot be queued.
void RequestFileImage(common::Result& result, TgoPageHandler* requester, const char* path,
                      int32_t width, int32_t height);
void RequestIconImage(common::Result& result, TgoPageHandler* requester, const char* titleId);

// Avatar loads queued and not yet completed (tests).
int32_t GetPendingAvatarCount();
// Forgets the pending avatar loads (the registry, when a page unregisters);
// the caller holds the UI lock.
void ClearPendingAvatars();

// Builds the pending list with its destruction registered for module stop.
[[nodiscard]] int32_t StartImageRequestGlobals();

}  // namespace core
