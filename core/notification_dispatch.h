// The dialog's table of event codes: which notification fires which
// transition of the GUI machine with which arguments, how each mailer result
// is judged, and the dialog error codes of the mail service's results. The
// dialog controller holds one dispatcher and attaches its context, owner and
// parameters while a dialog is open; Dispatch runs on the UI thread only.
#pragma once

#include <cstdint>

#include "common/blocking_queue.h"
#include "common/value.h"
#include "core/dialog_records.h"
#include "core/gui_state_machine.h"
#include "core/gui_state_machine_interface.h"
#include "mailer/mailer_proxy_interface.h"

namespace core {

class TgoNotificationDispatcher {
  public:
    // What the dispatcher acts on; null pointers skip the work that needs
    // them. The parameters are the controller's copy (RequestStart hands
    // them on, the list modes gate MessagesInfoUpdated).
    void Attach(TgoGuiStateMachineContext* context, TgoGuiStateMachineInterface* owner,
                const DialogParam* parameters);
    // Where TerminateFinished (0x4002) is pushed.
    void SetWaitQueue(common::TgoBlockingQueue<1>* queue) { waitQueue_ = queue; }

    // Reads the code and acts on 0x1001 and the ranges 0x2003-0x2031,
    // 0x3005-0x300E and 0x4001-0x4007; every other code is ignored.
    void Dispatch(const common::Value& event);

    // The dialog error code of a mail service result from -60 to 1; 0 for
    // a number the table does not list (0 included).
    static int32_t ToDialogError(int32_t mailResult);

  private:
    void DispatchPageEvent(const common::Value& event, uint32_t code);
    void DispatchCheckEvent(uint32_t code);
    void DispatchMailerEvent(const common::Value& event, uint32_t code);
    // Refusal (-15) and error -30, shared by the list handlers; true when
    // the code was one of them.
    bool HandleSharedMailError(int32_t code);

    void OnInitializeFinished(const mailer::TgoMailerJobResult& r);
    void OnSyncMessageFinished(const mailer::TgoMailerJobResult& r);
    void OnMessagesInfoUpdated(const mailer::TgoMailerJobResult& r);
    void OnGetMessageFinished(const mailer::TgoMailerJobResult& r, const MessageParam& m);
    void OnGetMessageDetailFinished(const mailer::TgoMailerJobResult& r);
    void OnSendMessageFinished(const mailer::TgoMailerJobResult& r);
    void OnDestinationCheckFailed();

    TgoGuiStateMachineContext* context_ = nullptr;
    TgoGuiStateMachineInterface* owner_ = nullptr;
    const DialogParam* parameters_ = nullptr;
    common::TgoBlockingQueue<1>* waitQueue_ = nullptr;
};

}  // namespace core
