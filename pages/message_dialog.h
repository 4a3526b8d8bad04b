// TgoMessageDialog: one of the system's common GUI dialogs (platform
// commongui) over the dialog's pages, opened by the GUI owner with a message
// kind, an error code and a text; a progress dialog's value is updated while
// a message is sent. The user's answer comes back from the library through a
// TgoMessageDialogCallbackObject and is passed on, unchanged, to the
// dialog's own observers (the dialog controller): Entered 0x200f, Canceled
// 0x200e. It registers no framework page and has no widgets of its own.
//
// Kinds (string ids are texts of the plug-in "hx_message_dialog_impl_plugin"):
//   0-3      a kind dialog (descriptor none, A, A, B) with the kind's text
//   4-7, 9, 10, 12, 13
//            a record dialog with the error code and the kind's string id
//   8        a record dialog: the kind's text, a line break, the argument's text
//   11       a record dialog: the kind's text with %1 replaced by 16
//   14       a record dialog with the kind's text
//   15       a record dialog: the headline, an empty line and three rule
//            lines, each begun by the mark text
// A kind outside 0-15 shows nothing.
//
// Open, Close and Update report 0 in every case. Without the plug-in, Open
// shows nothing and Close closes nothing. Update and Close do nothing without
// an open dialog; Close forgets the handle. A dialog still open when the
// object is destroyed is closed then. The callback object is the library's
// from a successful create (it deletes it at close); after a failed create
// the dialog deletes it. UI thread only.
#pragma once

#include <cstdint>

#include "common/observable.h"
#include "core/gui_page.h"
#include "platform/commongui/commongui.h"
#include "platform/oru/oru.h"

namespace pages {

class TgoMessageDialog : public core::TgoGuiBase {
  public:
    TgoMessageDialog();
    // Closes a dialog still open.
    ~TgoMessageDialog() override;

    // Copies kind, code, text and value; with the plug-in, shows the kind's
    // dialog.
    void Open(common::Result& result, const core::PageArgument& argument) override;
    // With the plug-in and an open dialog: closes it.
    void Close(common::Result& result) override;
    // Copies the argument; kind 2 sets the progress (the library's widget 18)
    // to the value.
    void Update(common::Result& result, const core::PageArgument& argument) override;
    // What the callback object delivers: passed on to the dialog's observers.
    void OnNotify(const common::Value& event);
    // Closes the dialog without looking up the plug-in.
    void Destroy();

    // The handle of the library's dialog (0: none).
    int32_t GetHandle() const { return handle_; }
    // The observer face the callback object notifies.
    common::ObserverInterface* GetObserverFace() { return &face_; }

    // The dialog text of `kind` as shown (plug-in texts; empty without the
    // plug-in, for the error-code kinds and outside 0-15).
    static OruWString BuildDialogText(int32_t kind, const OruString& text);

  private:
    class ObserverFace : public common::ObserverInterface {
      public:
        explicit ObserverFace(TgoMessageDialog* dialog) : dialog_(dialog) {}
        void OnNotify(const common::Value& event) override { dialog_->OnNotify(event); }

      private:
        TgoMessageDialog* dialog_;
    };

    void SetUp();

    ObserverFace face_;
    core::MessageDialogArgument argument_;
    OruPlugin* plugin_ = nullptr;
    int32_t handle_ = 0;
};

// The page factory's entry.
core::TgoGuiBase* CreateMessageDialog();

}  // namespace pages
