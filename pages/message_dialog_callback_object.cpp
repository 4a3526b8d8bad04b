/*
 * Turns a library result code into a page event for one observer: OnResult maps the code through
 * EventOf and, unless that gives 0, notifies the observer added in the constructor.
 */
#include "pages/message_dialog_callback_object.h"

#include "common/notification.h"
#include "core/gui_page.h"

namespace pages {

TgoMessageDialogCallbackObject::TgoMessageDialogCallbackObject(common::ObserverInterface* observer)
    : common::TgoObservable("TgoMessageDialogCallbackObject"), observer_(observer) {
    AddObserver(observer_);
}

TgoMessageDialogCallbackObject::~TgoMessageDialogCallbackObject() {
    // Uses the stored pointer, so the observer must outlive this object.
    RemoveObserver(observer_);
}

uint32_t TgoMessageDialogCallbackObject::EventOf(int32_t resultCode) {
    switch (resultCode) {
        case 2:
        case 4:
        case 8:
            return core::kEventEntered;
        case 3:
        case 5:
        case 7:
            return core::kEventCanceled;
        default:
            return 0;
    }
}

void TgoMessageDialogCallbackObject::OnResult(uint32_t word, int32_t resultCode) {
    const uint32_t code = EventOf(resultCode);
    // Result code 6, for instance, maps to 0 and is dropped here.
    if (code == 0) {
        return;
    }
    const common::Notification event(code, static_cast<int32_t>(word), -1);
    Notify(event);
}

}  // namespace pages
