// TgoMessageDialogCallbackObject: the listener the message dialog hands to
// the common GUI dialog library. The library reports the user's answer as a
// result code; the object turns it into Entered (0x200f) or Canceled
// (0x200e) and notifies its observer, the message dialog's observer face:
//
//   result code 2, 4, 8   Entered  {0x200f, the library's word, -1}
//   result code 3, 5, 7   Canceled {0x200e, the library's word, -1}
//   any other             nothing
//
// Ownership: from a successful create the library owns the object and
// deletes it when the dialog closes; after a failed create its creator
// deletes it. The object keeps no state between answers and does not know
// the dialog's handle. OnResult may come on any thread; the notification
// holds the object's mutex "TgoMessageDialogCallbackObject" while the
// observer runs.
#pragma once

#include <cstdint>

#include "common/observable.h"
#include "platform/commongui/commongui.h"

namespace pages {

class TgoMessageDialogCallbackObject : public DialogResultListener,
                                       public DialogSecondListener,
                                       public common::TgoObservable {
  public:
    // Adds `observer` (not owned) to the object's observers.
    explicit TgoMessageDialogCallbackObject(common::ObserverInterface* observer);
    // Removes the observer again.
    ~TgoMessageDialogCallbackObject() override;

    void OnResult(uint32_t word, int32_t resultCode) override;
    // The listener's further operation; nothing.
    virtual void OnDialogClosed() {}
    // The second listener's operation; nothing.
    void OnDialogEvent(uint32_t word) override { (void)word; }

    // The event a result code posts (0 for none).
    static uint32_t EventOf(int32_t resultCode);

  private:
    common::ObserverInterface* observer_;
};

}  // namespace pages
