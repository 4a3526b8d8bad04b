/*
 * Carries one dialog from Open through WakeUp and Finish to Teardown, splitting the work between
 * the host's thread and the UI thread. Work on the GUI objects goes through RunOnUiThread, which
 * posts a static function and waits for a bounded time. Notifications take another path: Repost
 * defers them, and Deliver later passes them to the dispatcher. The controller is a module global
 * that serves one dialog after another, so Open resets the per-dialog state and Teardown clears
 * the pointers that IsOpen tests.
 */
#include "core/dialog_controller.h"

#include <cstring>

#include "common/module_global.h"
#include "common/notification.h"
#include "core/dialog_factories.h"
#include "core/host_address.h"
#include "core/image_queue_gate.h"
#include "core/page_registry.h"
#include "platform/appmgr/appmgr.h"

namespace core {

namespace {

common::ModuleGlobal<common::TgoBlockingQueue<1>> g_waitQueue;
common::ModuleGlobal<TgoDialogController> g_controller;

constexpr uint32_t kLaunchFlags = 0x120000;
constexpr uint32_t kMaxSendRecords = 16;

// A call posted to the UI thread: the controller and what to run on it.
struct UiCall : common::FrameworkObject {
    TgoDialogController* self;
    void (*call)(TgoDialogController*);
};

// Runs on the queue's side and owns the record from the moment the post succeeds. The poster
// deletes it only when the post fails.
void RunUiCall(void* argument) {
    UiCall* c = static_cast<UiCall*>(argument);
    c->call(c->self);
    delete c;
}

// The communication-id record of a text of the form "<id>_<nn>": an id of 1
// to 9 characters, an underscore, two decimal digits, nothing after. Any
// other text leaves the record zero.
mailer::CommunicationIdRecord MakeCommunicationIdRecord(const OruString& text) {
    mailer::CommunicationIdRecord record{};
    const char* t = text.GetText();
    const int32_t n = text.GetLength();
    const int32_t idLength = n - 3;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The length tests come first, so a short text is refused before it is indexed: "" gives
    // idLength -3. For "AB_07" the length is 5 and idLength 2, t[2] is the underscore, and the
    // last two characters are the digits.
    if (idLength < 1 || idLength > 9 || t[idLength] != '_' || !digit(t[n - 2]) || !digit(t[n - 1])) {
        return record;
    }
    // Copies no terminator; the bytes after the id stay zero from the initialisation above.
    std::memcpy(record.text, t, static_cast<size_t>(idLength));
    // "07" gives 0 * 10 + 7 = 7, and "42" gives 42.
    record.number = static_cast<uint8_t>((t[n - 2] - '0') * 10 + (t[n - 1] - '0'));
    return record;
}

// Destination records the send request names, at most 16; 0 without one.
uint32_t SendRequestCount(const DialogParam& parameters) {
    const uint8_t* request = static_cast<const uint8_t*>(WidenHostAddress(parameters.GetSendRequest()));
    if (request == nullptr) {
        return 0;
    }
    const uint32_t count = SendRequestView{request}.GetCount();
    return count < kMaxSendRecords ? count : kMaxSendRecords;
}

}  // namespace

TgoDialogController& GetDialogController() {
    return g_controller.Get();
}

common::TgoBlockingQueue<1>& GetMailerWaitQueue() {
    return g_waitQueue.Get();
}

int32_t StartDialogControllerGlobals() {
    const int32_t rc = g_waitQueue.Build("QelTgoMailerProxyWaiteQueue", 16);
    // Stops here because the controller's constructor hands the queue to its dispatcher and so
    // needs it built.
    if (rc != 0) {
        return rc;
    }
    return g_controller.Build();
}

TgoDialogController::TgoDialogController() {
    // The wait queue is built before the controller (StartDialogControllerGlobals).
    dispatcher_.SetWaitQueue(&GetMailerWaitQueue());
}

TgoDialogController::~TgoDialogController() = default;

void TgoDialogController::Repost(const common::Value& event) {
    (void)common::Observer::PostDeferred(static_cast<DialogDeliveryFace*>(this), event);
}

void TgoDialogController::Deliver(const common::Value& event) {
    Dispatch(event);
}

void TgoDialogController::PostNotification(common::Result& result, const common::Value& notification) {
    // The target must be the delivery face, whose OnNotify dispatches. The OnNotify of the notify
    // face would only post the event again.
    result = common::Observer::PostDeferred(static_cast<DialogDeliveryFace*>(this), notification);
}

void TgoDialogController::PostAbort(common::Result& result) {
    PostNotification(result, common::Notification(kEventAbort, -1, -1));
}

// The call is not dropped when it cannot be posted: without a record or a queue slot it runs
// directly on the calling thread. Functions passed here receive the controller as their only
// argument, so results travel through its members.
void TgoDialogController::RunOnUiThread(void (*call)(TgoDialogController*)) {
    if (OruUiThread_IsCurrent()) {
        call(this);
        return;
    }
    UiCall* record = new UiCall;
    if (record == nullptr) {
        call(this);
        return;
    }
    record->self = this;
    record->call = call;
    if (OruCallQueue::MainQueue()->Post(&RunUiCall, record, "TgoDialogController") != kOruOk) {
        delete record;
        call(this);
        return;
    }
    // With no UI thread running, the flush runs the call here. A call that
    // outlasts the bound still runs later; it owns its record.
    (void)OruCallQueue::MainQueue()->Flush(settings_.uiCallWaitUs);
}

void TgoDialogController::Open(common::Result& result, const DialogParam& parameters,
                               const MessageParam& message, uint32_t colour, int32_t status) {
    result.SetCode(0);
    parameters_ = parameters;
    // The lowest byte is red and each byte is scaled to 0..1. For 0xFF804020, red is 0x20 / 255,
    // about 0.13, green 0x40 / 255, about 0.25, blue 0x80 / 255, about 0.50, and alpha 1.0.
    colour_ = BgColor{static_cast<float>(colour & 0xFF) / 255.0f,
                      static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                      static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                      static_cast<float>((colour >> 24) & 0xFF) / 255.0f};
    status_ = status;
    // Cleared for each dialog, so that this one can ask the host to finish once and does not issue
    // a launch left from an earlier one.
    finishRequested_ = false;
    launchText_.Clear();
    commId_ = MakeCommunicationIdRecord(message.GetCommunicationId());

    OruString distPath;
    if (Oru_PrepareDistPath(OruString("/dist"), &distPath) == kOruOk) {
        (void)Oru_ApplyDistPath(distPath);
    }

    // A data fetch without the caller's request has nothing to fetch into.
    if (parameters.GetMode() == kModeGetData && parameters.GetDataRequest() == 0) {
        // The result code is still 0 on this return; IsOpen() is what tells that no dialog was
        // made.
        return;
    }
    const MailerProxyFactory& factory = GetMailerProxyFactory();
    if (factory.create == nullptr) {
        return;
    }
    mailer::TgoMailerProxyInterface* proxy = nullptr;
    // Passes the members, not the arguments, so the pointers stay valid after Open returns.
    factory.create(result, mailer::kMailerProxyTypeDefault, parameters_.bytes, &commId_, &proxy);
    if (proxy == nullptr) {
        return;
    }
    proxy_ = proxy;
    result = proxy_->Open();

    // The owner and the proxy both notify this one face. Undo, Teardown and ReleaseGuiOnUiThread
    // cast to the same base so that they remove the pointer that was registered.
    common::ObserverInterface* face = static_cast<DialogNotifyFace*>(this);
    owner_ = new TgoGuiStateMachine(face, proxy_, message);
    if (owner_ == nullptr) {
        Undo();
        return;
    }
    owner_->AddObserver(face);
    context_ = new TgoGuiStateMachineContext(*owner_);
    if (context_ == nullptr) {
        Undo();
        return;
    }
    dispatcher_.Attach(context_, owner_, &parameters_);
    // Observed only now: a mailer event that comes at once must find the
    // owner and the context made.
    proxy_->AddObserver(face);
    (void)GetMailerWaitQueue().Open();
    (void)OpenDialogImageQueue();
}

// Both calls in Open come before a context exists and before the proxy is observed, so neither
// needs undoing here. The owner goes first because it was constructed with the proxy.
void TgoDialogController::Undo() {
    common::ObserverInterface* face = static_cast<DialogNotifyFace*>(this);
    if (owner_ != nullptr) {
        owner_->RemoveObserver(face);
        delete owner_;
        owner_ = nullptr;
    }
    if (proxy_ != nullptr) {
        (void)proxy_->Close();
        // A separate result keeps the outcome of the proxy's Open in the caller's result.
        common::Result destroyed;
        if (GetMailerProxyFactory().destroy != nullptr) {
            GetMailerProxyFactory().destroy(destroyed, proxy_);
        }
        proxy_ = nullptr;
    }
}

void TgoDialogController::WakeUp(common::Result& result) {
    result.SetCode(0);
    // The mode's transition is requested before Initialize starts the mailer's work. IsOpen() then
    // guards proxy_, which is null when Open stopped early.
    RunOnUiThread(&TgoDialogController::WakeUpOnUiThread);
    if (IsOpen()) {
        (void)proxy_->Initialize(false);
    }
}

void TgoDialogController::WakeUpOnUiThread(TgoDialogController* self) {
    common::Result ignored;
    NotifyPagesWakeUp(ignored);
    if (!self->IsOpen()) {
        // Nothing will ever end this dialog but the host: ask for it once.
        if (!self->finishRequested_) {
            self->finishRequested_ = true;
            RequestPlugin(kPluginRequestFinish);
        }
        return;
    }
    TgoGuiStateMachine& owner = *self->owner_;
    TgoGuiStateMachineContext& context = *self->context_;
    const DialogParam& p = self->parameters_;
    // Mode and colour are set before the switch, so the transition it raises finds them in the
    // owner.
    owner.SetMode(p.GetMode());
    owner.SetBgColor(self->colour_);
    switch (p.GetMode()) {
        case kModeSend:
            context.WakeUp_Send(SendRequestCount(p), p.GetSendOption(), self->status_);
            break;
        case kModeList:
            owner.SetListSelection(-1);
            context.WakeUp_List(nullptr);
            break;
        // Shares the list transition with kModeList, but starts from selection 0 instead of -1 and
        // passes the caller's key text instead of null.
        case kModeConfirm:
            owner.SetListSelection(0);
            owner.SetListSelectionKind(0);
            context.WakeUp_List(static_cast<const char*>(WidenHostAddress(p.GetListKey())));
            break;
        case kModeGetData:
            context.WakeUp_Data(WidenHostAddress(p.GetDataRequest()));
            break;
        default:
            break;
    }
}

// Deletes neither the owner nor the proxy, so ReadOutcome can still be called before Teardown.
void TgoDialogController::Finish(common::Result& result) {
    result.SetCode(0);
    RunOnUiThread(&TgoDialogController::FinishOnUiThread);
}

void TgoDialogController::FinishOnUiThread(TgoDialogController*) {
    common::Result ignored;
    ResetPageRegistry(ignored);
}

// The UI thread fills a member, not a local, so a call that runs after the bounded wait still
// writes into living storage.
TgoDialogController::Outcome TgoDialogController::ReadOutcome() {
    RunOnUiThread(&TgoDialogController::ReadOutcomeOnUiThread);
    return outcome_;
}

void TgoDialogController::ReadOutcomeOnUiThread(TgoDialogController* self) {
    Outcome& o = self->outcome_;
    // Starts from defaults, so nothing of an earlier read remains when there is no owner.
    o = Outcome();
    if (self->owner_ == nullptr) {
        o.result.SetResultCode(-1);
        o.result.SetFinishCode(kFinishNotOpened);
        return;
    }
    o.result = self->owner_->GetResult();
    o.status = self->owner_->GetStatus();
    o.message = self->owner_->GetMessageParam();
    o.identities = self->owner_->GetHxIdTable();
}

void TgoDialogController::Teardown(common::Result& result) {
    result.SetCode(0);
    // No image job (nor a destination check's completion) runs after this.
    CloseDialogImageQueue();
    if (proxy_ != nullptr) {
        // Terminate cancels the running job; a data job then no longer
        // writes into the owner, which still lives.
        result = proxy_->Terminate();
        (void)GetMailerWaitQueue().WaitNotEmpty(settings_.terminateWaitUs);
        // Done after the wait, since the awaited TerminateFinished reaches the queue through this
        // observer and the dispatcher.
        proxy_->RemoveObserver(static_cast<DialogNotifyFace*>(this));
        result = proxy_->Close();
    }
    // Every delivery posted so far is dispatched while the owner lives.
    if (!OruUiThread_IsCurrent()) {
        (void)common::Observer::CancelDeferred(settings_.uiCallWaitUs);
    }
    // The GUI goes before the proxy is destroyed, because the owner was constructed with the proxy
    // pointer.
    RunOnUiThread(&TgoDialogController::ReleaseGuiOnUiThread);
    if (proxy_ != nullptr) {
        if (GetMailerProxyFactory().destroy != nullptr) {
            GetMailerProxyFactory().destroy(result, proxy_);
        }
        proxy_ = nullptr;
    }
    (void)GetMailerWaitQueue().Close();
    // The launch waits until the GUI and the proxy are gone. Clearing the text keeps a second
    // Teardown from launching again.
    if (!launchText_.IsEmpty()) {
        (void)AppMgr_LaunchAppByUri(kLaunchFlags, launchText_.GetText());
        launchText_.Clear();
    }
    (void)Oru_EndDialogSession();
}

void TgoDialogController::ReleaseGuiOnUiThread(TgoDialogController* self) {
    // Detached first, so a delivery that comes later cannot reach the context or owner deleted
    // below.
    self->dispatcher_.Attach(nullptr, nullptr, &self->parameters_);
    if (self->owner_ != nullptr) {
        self->owner_->CloseAllPages();
    }
    // The context was built on a reference to the owner, so it is deleted first.
    delete self->context_;
    self->context_ = nullptr;
    if (self->owner_ != nullptr) {
        // Taken over before the owner is deleted; Teardown uses it for the launch.
        self->launchText_ = self->owner_->GetLaunchUri();
        self->owner_->RemoveObserver(static_cast<DialogNotifyFace*>(self));
        delete self->owner_;
        self->owner_ = nullptr;
    }
}

}  // namespace core
