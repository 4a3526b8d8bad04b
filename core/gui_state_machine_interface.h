// TgoGuiStateMachineInterface: the operations of the GUI owner, the object
// whose methods are the GUI state machine's guards and actions. The machine
// reaches the owner only through this interface; TgoGuiStateMachine
// implements it, and tests put a recording owner in its place.
#pragma once

#include <cstdint>

#include "common/destination.h"
#include "common/result.h"
#include "core/dialog_records.h"
#include "core/message_param.h"
#include "platform/oru/oru.h"

namespace core {

// The background colour as the pages take it: each work-area byte / 255.
struct BgColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    bool operator==(const BgColor&) const = default;
};

class TgoGuiStateMachineInterface {
  public:
    virtual ~TgoGuiStateMachineInterface() = default;

    // Asks the host to finish the dialog (status 1, framework request 1).
    virtual void RequestFinish() = 0;
    virtual DialogResult GetResult() const = 0;
    virtual void SetResultRecord(const ResultMessageRecord& record) = 0;
    virtual void SetResultCode(int32_t code) = 0;
    virtual void SetFinishStatus(int32_t status) = 0;

    // Pages: open with a command or selection, update with a command, close.
    virtual void OpenSendGui(int32_t command) = 0;
    virtual void CloseSendGui() = 0;
    virtual void UpdateSendGui(int32_t command) = 0;
    virtual void OpenListGui(int32_t selection) = 0;
    virtual void CloseListGui() = 0;
    virtual void UpdateListGui(int32_t command) = 0;
    virtual void OpenInvitationConfirmGui(int32_t selection, int32_t selectionKind,
                                          const MessageParam& message) = 0;
    virtual void CloseInvitationConfirmGui() = 0;
    virtual void UpdateInvitationConfirmGui(int32_t command, const MessageParam& message) = 0;
    virtual void OpenMsgToGui(int32_t command) = 0;
    virtual void CloseMsgToGui() = 0;
    virtual void UpdateMsgToGui(int32_t command) = 0;
    virtual void OpenMessageDialog(int32_t kind, int32_t code, const OruString& text) = 0;
    virtual void CloseMessageDialog() = 0;
    virtual void OpenLogList() = 0;
    virtual void CloseLogList() = 0;
    virtual void OpenFriendList() = 0;
    virtual void CloseFriendList() = 0;
    virtual void OpenGetDataGui() = 0;
    virtual void CloseGetDataGui() = 0;
    virtual void UpdateGetDataGui(int32_t command) = 0;

    virtual uint32_t GetDestinationCount() const = 0;
    virtual const MessageParam& GetListParam() const = 0;
    virtual void SetListParam(const MessageParam& message) = 0;
    virtual int32_t GetListSelection() const = 0;
    virtual void SetListSelection(int32_t selection) = 0;
    virtual int32_t GetListSelectionKind() const = 0;
    virtual void SetListSelectionKind(int32_t kind) = 0;
    virtual int32_t GetErrorKind() const = 0;
    virtual void SetErrorKind(int32_t kind) = 0;
    virtual int32_t GetErrorCode() const = 0;
    virtual void SetErrorCode(int32_t code) = 0;
    virtual OruString GetErrorText() const = 0;
    virtual void SetErrorText(const OruString& text) = 0;

    // Destination checks (run on the image job queue) and their cancel.
    virtual void StartSendDestinationCheck(const MessageParam& message) = 0;
    virtual void StartInputDestinationCheck(const common::Destination& destination) = 0;
    // Cancels the check in progress; its completion then changes and
    // notifies nothing.
    virtual void CancelDestinationCheck() = 0;

    virtual const MessageParam& GetMessageParam() const = 0;
    virtual void SetMessageParam(const MessageParam& message) = 0;
    virtual void SendMessage(const MessageParam& message) = 0;
    virtual void AbortSend() = 0;
    virtual void CancelRequest() = 0;
    virtual void PrepareGameLaunch(const MessageParam& message) = 0;
    virtual void SetStatus(int32_t status) = 0;
    virtual int32_t GetStatus() const = 0;
    virtual void SetMode(int32_t mode) = 0;
    virtual int32_t GetMode() const = 0;
    virtual void SetBgColor(const BgColor& colour) = 0;
    virtual BgColor GetBgColor() const = 0;
    // Notifies OpenGui (0x2018).
    virtual void PostOpenGui() = 0;
    virtual void SetDestinationCount(uint32_t count) = 0;
    virtual void SetSendOption(int32_t option) = 0;
    virtual int32_t GetSendOption() const = 0;
    virtual void AddPendingDestination(const common::Destination& destination) = 0;
    virtual common::Destination GetPendingDestination() const = 0;
    virtual void RequestMessageData() = 0;
    virtual void SetDataRequest(const DialogParam& parameters) = 0;
    virtual DialogParam GetDataRequest() const = 0;
    // Notifies SendWaitSucceeded (0x300D).
    virtual void PostSendWaitSucceeded() = 0;
};

}  // namespace core
