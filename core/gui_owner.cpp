/*
 * Collects the dialog's outcome in member fields and passes requests on to the framework plug-in,
 * the mailer and the observers. Opening the friend or log list sets a status and asks the plug-in,
 * sending goes through the mailer, and events leave through NotifyCode. RequestMessageData turns
 * the stored request's addresses into pointers for the mailer, and GetResult packs the lengths
 * that come back with the record and codes.
 */
#include "core/gui_owner.h"

#include <cstring>

#include "common/notification.h"
#include "core/dialog_factories.h"
#include "core/dialog_plugin.h"
#include "core/host_address.h"

namespace core {

void RequestPlugin(int32_t code) {
    OruPlugin* plugin = FindDialogPlugin();
    if (plugin != nullptr) {
        (void)plugin->UnknownCC31A095(code);
    }
}

// The message is copied twice: the working message and the list's message start equal and then
// change separately.
TgoGuiStateMachine::TgoGuiStateMachine(common::ObserverInterface* pageObserver,
                                       mailer::TgoMailerProxyInterface* mailer,
                                       const MessageParam& message)
    : pageObserver_(pageObserver),
      mailer_(mailer),
      message_(message),
      listMessage_(message),
      checkLock_("TgoGuiStateMachine_Check", 0) {}

TgoGuiStateMachine::~TgoGuiStateMachine() {
    // The check's completion is given this owner's address, so the check is cancelled before the
    // members go.
    CancelDestinationCheck();
}

void TgoGuiStateMachine::RequestFinish() {
    // Set before the plug-in is asked, and kept even when no plug-in is loaded.
    SetStatus(1);
    RequestPlugin(kPluginRequestFinish);
}

DialogResult TgoGuiStateMachine::GetResult() const {
    DialogResult result{};
    result.SetRecord(record_);
    result.SetResultCode(resultCode_);
    result.SetWord(DialogResult::kFinishCodeOffset, static_cast<uint32_t>(finishStatus_));
    // Counted from the working message, not taken from destinationCount_, which is set separately.
    result.SetWord(DialogResult::kDestinationCountOffset,
                   static_cast<uint32_t>(message_.GetDestinations().Count()));
    result.SetWord(DialogResult::kPreviewLengthOffset, previewLength_);
    result.SetWord(DialogResult::kDataLengthOffset, dataLength_);
    return result;
}

void TgoGuiStateMachine::SetResultRecord(const ResultMessageRecord& record) {
    record_ = record;
}

void TgoGuiStateMachine::OpenLogList() {
    SetStatus(3);
    RequestPlugin(kPluginRequestLogList);
}

void TgoGuiStateMachine::OpenFriendList() {
    SetStatus(2);
    RequestPlugin(kPluginRequestFriendList);
}

void TgoGuiStateMachine::SendMessage(const MessageParam& message) {
    if (mailer_ != nullptr) {
        (void)mailer_->SendMessage(message);
    }
}

void TgoGuiStateMachine::AbortSend() {
    if (mailer_ != nullptr) {
        (void)mailer_->CancelJob();
    }
}

void TgoGuiStateMachine::CancelRequest() {
    AbortSend();
}

void TgoGuiStateMachine::NotifyCode(uint32_t code) {
    Notify(common::Notification(code, -1, -1));
}

void TgoGuiStateMachine::PostOpenGui() {
    NotifyCode(kEventOpenGui);
}

void TgoGuiStateMachine::PostSendWaitSucceeded() {
    NotifyCode(kEventSendWaitSucceeded);
}

// The mailer gets the addresses of previewLength_ and dataLength_, so this owner must outlive the
// job that writes them. Without a mailer or a request address nothing is asked and both lengths
// stay as they were.
void TgoGuiStateMachine::RequestMessageData() {
    if (mailer_ == nullptr) {
        return;
    }
    const DialogParam parameters = GetDataRequest();
    const uint8_t* request = static_cast<const uint8_t*>(WidenHostAddress(parameters.GetDataRequest()));
    if (request == nullptr) {
        return;
    }
    const DataRequestView view{request};
    // Either of the two low bits is enough: options 1, 2 and 3 give 1, option 4 gives 0.
    const uint8_t markUsed = (parameters.GetSendOption() & 0x3) != 0 ? 1 : 0;
    // The key field holds at most 72 bytes; a key filling it has no NUL.
    const char* key = reinterpret_cast<const char*>(view.GetKeyBytes());
    const OruString keyText(key, static_cast<int32_t>(strnlen(key, DataRequestView::kKeyBytes)));
    // A buffer the caller did not give has no room, whatever its capacity word says.
    char* preview = static_cast<char*>(WidenHostAddress(view.GetPreview()));
    uint8_t* data = static_cast<uint8_t*>(WidenHostAddress(view.GetData()));
    const uint32_t previewCapacity = preview != nullptr ? view.GetPreviewCapacity() : 0;
    const uint32_t dataCapacity = data != nullptr ? view.GetDataCapacity() : 0;
    (void)mailer_->GetMessageDetail(keyText, preview, previewCapacity, &previewLength_, data,
                                    dataCapacity, &dataLength_, markUsed);
}

}  // namespace core
