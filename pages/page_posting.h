// How a page posts its events: a notification {code, -1, -1}, without a
// payload or with a copy of one value, handed to the page's own observers
// (the dialog controller, which re-posts it to the UI thread) and destroyed
// afterwards.
#pragma once

#include <cstdint>

#include "common/notification.h"
#include "common/observable.h"

namespace pages {

// Page events carry -1 in both arguments.
inline constexpr int32_t kNoArgument = -1;

// A notification of payload kind 0.
inline void PostEvent(common::TgoObservable& page, uint32_t code) {
    const common::Notification event(code, kNoArgument, kNoArgument);
    page.Notify(event);
}

// A notification carrying a copy of `payload` (payload kind 3 a
// MessageParam, 5 a Destination, 8 a MessageItem).
template <class T>
void PostEventWith(common::TgoObservable& page, uint32_t code, const T& payload) {
    common::PayloadNotification<T> event(code, kNoArgument, kNoArgument);
    event.SetPayloadKind(common::PayloadKindOf<T>::value);
    event.SetPayload(payload);
    page.Notify(event);
}

// The same with a default-constructed payload (made in place, not copied).
template <class T>
void PostEventWithEmpty(common::TgoObservable& page, uint32_t code) {
    common::PayloadNotification<T> event(code, kNoArgument, kNoArgument);
    event.SetPayloadKind(common::PayloadKindOf<T>::value);
    page.Notify(event);
}

}  // namespace pages
