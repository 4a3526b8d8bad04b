// TgoDialogController: the one object that ties a running dialog together.
// The exported functions open it, wake it, ask it for the result and tear it
// down, on the host's calling thread. It owns the mailer proxy, the GUI
// owner and the GUI machine's context, and observes the proxy, the owner and
// every page: each notification is cloned and re-posted to the framework's
// main (UI) thread, where Dispatch turns it into a transition.
//
// Threads. Open, the proxy's Open, Initialize, Terminate and Close, and the
// waits of teardown run on the host's thread. Everything that touches the
// GUI owner, the context, the pages or the page registry runs on the UI
// thread: WakeUp, Finish and Teardown post that part to the main call queue
// and wait for it (bounded; on the UI thread itself, or with no UI thread
// running, it runs at once). The host's thread is never the one that runs the
// main call queue.
//
// A dialog that could not be opened (no proxy, owner or context, mode 4
// without a get-data request, or a body the exports refused) is "not open":
// its first wake-up asks the host to finish, and the exports write nothing
// more.
#pragma once

#include <cstdint>

#include "common/blocking_queue.h"
#include "common/observable.h"
#include "common/result.h"
#include "core/dialog_records.h"
#include "core/gui_owner.h"
#include "core/gui_state_machine.h"
#include "core/message_param.h"
#include "core/notification_dispatch.h"
#include "mailer/mailer_proxy_interface.h"
#include "platform/oru/oru.h"

namespace core {

// The face the producers (proxy, owner, pages) notify; its OnNotify re-posts.
class DialogNotifyFace : public common::ObserverInterface {
  public:
    void OnNotify(const common::Value& event) final { Repost(event); }
    virtual void Repost(const common::Value& event) = 0;
};

// The target of the deferred deliveries; its OnNotify runs on the UI thread.
class DialogDeliveryFace : public common::Observer {
  public:
    void OnNotify(const common::Value& event) final { Deliver(event); }
    virtual void Deliver(const common::Value& event) = 0;
};

// Settings of the controller.
struct DialogControllerSettings {
    // How long teardown waits for the mailer's TerminateFinished.
    uint32_t terminateWaitUs = 1000000;
    // How long a call posted to the UI thread is waited for.
    uint32_t uiCallWaitUs = 10000000;
};

class TgoDialogController : public DialogNotifyFace, public DialogDeliveryFace {
  public:
    TgoDialogController();
    ~TgoDialogController() override;

    TgoDialogController(const TgoDialogController&) = delete;
    TgoDialogController& operator=(const TgoDialogController&) = delete;

    // Copies the parameters, colour (bytes R, G, B, A, R lowest) and status,
    // makes the proxy (through the mailer factory), opens and observes it,
    // makes the GUI owner and the context in Idle, opens the wait queue and
    // the image job queue. The result is the proxy's. Whatever step fails,
    // what was made is undone and the dialog stays not open.
    void Open(common::Result& result, const DialogParam& parameters, const MessageParam& message,
              uint32_t colour, int32_t status);
    // Broadcasts the wake-up to the pages and raises the mode's wake-up
    // transition (on the UI thread), then asks the proxy to Initialize.
    void WakeUp(common::Result& result);
    // Resets the page registry (on the UI thread). Result 0.
    void Finish(common::Result& result);
    // Closes the image job queue; Terminate, waits for TerminateFinished
    // (bounded), stops observing and closes the proxy; lets every delivery
    // still waiting run; closes and deletes the pages still open, the context
    // and the owner (on the UI thread); destroys the proxy; closes the wait
    // queue; issues the launch the GUI prepared, once.
    void Teardown(common::Result& result);

    bool IsOpen() const { return owner_ != nullptr && context_ != nullptr && proxy_ != nullptr; }

    // What finish and shut down write, read on the UI thread. Without an
    // owner: result code -1, finish code 0x80102C00, status 0, empty
    // message, zero table.
    struct Outcome {
        DialogResult result{};
        int32_t status = 0;
        MessageParam message;
        HxIdTable identities{};
    };
    Outcome ReadOutcome();

    // The getters of the owner; the owner must exist.
    DialogResult GetResult() const { return owner_->GetResult(); }
    const MessageParam& GetMessageParam() const { return owner_->GetMessageParam(); }
    int32_t GetStatus() const { return owner_->GetStatus(); }
    const HxIdTable& GetHxIdTable() const { return owner_->GetHxIdTable(); }

    // Re-posts any notification, or Abort (0x1001, -1, -1).
    void PostNotification(common::Result& result, const common::Value& notification);
    void PostAbort(common::Result& result);

    // Turns one notification into its transition; UI thread only.
    void Dispatch(const common::Value& event) { dispatcher_.Dispatch(event); }
    // The dialog error code of a mail service result; 0 when it has none.
    static int32_t ToDialogError(int32_t mailResult) {
        return TgoNotificationDispatcher::ToDialogError(mailResult);
    }

    void SetSettings(const DialogControllerSettings& settings) { settings_ = settings; }
    // For tests: the context, the owner and the proxy (null when not open).
    TgoGuiStateMachineContext* GetContext() const { return context_; }
    TgoGuiStateMachine* GetOwner() const { return owner_; }
    mailer::TgoMailerProxyInterface* GetProxy() const { return proxy_; }
    const mailer::CommunicationIdRecord& GetCommunicationIdRecord() const { return commId_; }
    const BgColor& GetColour() const { return colour_; }

  private:
    void Repost(const common::Value& event) override;
    void Deliver(const common::Value& event) override;

    // Runs call(this) on the UI thread and waits for it, bounded.
    void RunOnUiThread(void (*call)(TgoDialogController*));
    static void WakeUpOnUiThread(TgoDialogController* self);
    static void FinishOnUiThread(TgoDialogController* self);
    static void ReleaseGuiOnUiThread(TgoDialogController* self);
    static void ReadOutcomeOnUiThread(TgoDialogController* self);
    void Undo();

    TgoGuiStateMachine* owner_ = nullptr;
    TgoGuiStateMachineContext* context_ = nullptr;
    mailer::TgoMailerProxyInterface* proxy_ = nullptr;
    DialogParam parameters_{};
    BgColor colour_;
    int32_t status_ = 0;
    mailer::CommunicationIdRecord commId_{};
    DialogControllerSettings settings_;
    bool finishRequested_ = false;
    OruString launchText_;
    Outcome outcome_;
    TgoNotificationDispatcher dispatcher_;
};

// The module's controller and its wait queue "QelTgoMailerProxyWaiteQueue"
// (one level, capacity 16; the only thing pushed is TerminateFinished).
TgoDialogController& GetDialogController();
common::TgoBlockingQueue<1>& GetMailerWaitQueue();

// Builds the wait queue and the controller, each with its destruction
// registered for module stop. 0 or the first failure.
[[nodiscard]] int32_t StartDialogControllerGlobals();

}  // namespace core
