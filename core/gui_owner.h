// TgoGuiStateMachine: the GUI owner. It keeps the dialog's working data and
// implements every guard and action of the GUI state machine: it opens,
// updates and closes the pages (made through the page factory) and the
// message dialog, calls the mailer proxy, runs the destination checks,
// prepares the game launch and notifies the dialog controller, its one
// observer, which re-posts each notification to the UI thread.
//
// Threads: everything runs on the UI thread except the destination check's
// completion (the image job queue's worker), which writes the error fields,
// the identity table and the working message under the check lock before it
// notifies, and the mailer's data job, which writes the preview and data
// lengths. The machine reads those only after the notification that follows
// the write has come back through the UI thread's call queue.
#pragma once

#include <cstdint>

#include "common/destination.h"
#include "common/observable.h"
#include "common/result.h"
#include "common/vector.h"
#include "core/dialog_records.h"
#include "core/gui_page.h"
#include "core/gui_state_machine_interface.h"
#include "core/hx_check_job.h"
#include "core/message_param.h"
#include "mailer/mailer_proxy_interface.h"
#include "platform/oru/oru.h"

namespace core {

// The check's "no such user" answer, judged by the destinations' kinds.
inline constexpr int32_t kCheckNoSuchUser = static_cast<int32_t>(0x8055081Bu);

// Framework plug-in requests (OruPlugin::UnknownCC31A095).
inline constexpr int32_t kPluginRequestFinish = 1;
inline constexpr int32_t kPluginRequestFriendList = 2;
inline constexpr int32_t kPluginRequestLogList = 3;

// Asks the dialog's framework plug-in for request `code`; nothing when the
// plug-in is not loaded.
void RequestPlugin(int32_t code);

class TgoGuiStateMachine : public TgoGuiStateMachineInterface, public common::TgoObservable {
  public:
    // The page observer is added to every page opened (the controller); the
    // mailer is handed to the pages that take it. Result code -1, finish
    // status 0, list selection 0, everything else empty.
    TgoGuiStateMachine(common::ObserverInterface* pageObserver,
                       mailer::TgoMailerProxyInterface* mailer, const MessageParam& message);
    // Frees the owner's data; pages still open are neither closed nor
    // deleted (CloseAllPages does that). A check still running is cancelled.
    ~TgoGuiStateMachine() override;

    TgoGuiStateMachine(const TgoGuiStateMachine&) = delete;
    TgoGuiStateMachine& operator=(const TgoGuiStateMachine&) = delete;

    void RequestFinish() override;
    // The record of the dialog's outcome: message record, result code,
    // finish status, the working message's destination count, the preview
    // and data lengths. Words 0-11 and the reserved ones are zero.
    DialogResult GetResult() const override;
    void SetResultRecord(const ResultMessageRecord& record) override;
    void SetResultCode(int32_t code) override { resultCode_ = code; }
    void SetFinishStatus(int32_t status) override { finishStatus_ = status; }

    void OpenSendGui(int32_t command) override;
    void CloseSendGui() override { ClosePage(kSendPageId); }
    void UpdateSendGui(int32_t command) override;
    void OpenListGui(int32_t selection) override;
    void CloseListGui() override { ClosePage(kListPageId); }
    void UpdateListGui(int32_t command) override;
    void OpenInvitationConfirmGui(int32_t selection, int32_t selectionKind,
                                  const MessageParam& message) override;
    void CloseInvitationConfirmGui() override { ClosePage(kInvitationConfirmPageId); }
    void UpdateInvitationConfirmGui(int32_t command, const MessageParam& message) override;
    void OpenMsgToGui(int32_t command) override;
    void CloseMsgToGui() override { ClosePage(kMsgToPageId); }
    void UpdateMsgToGui(int32_t command) override;
    void OpenMessageDialog(int32_t kind, int32_t code, const OruString& text) override;
    void CloseMessageDialog() override { ClosePage(kMessageDialogPageId); }
    void OpenLogList() override;
    void CloseLogList() override {}
    void OpenFriendList() override;
    void CloseFriendList() override {}
    void OpenGetDataGui() override;
    void CloseGetDataGui() override { ClosePage(kGetDataPageId); }
    void UpdateGetDataGui(int32_t command) override;

    uint32_t GetDestinationCount() const override { return destinationCount_; }
    const MessageParam& GetListParam() const override { return listMessage_; }
    void SetListParam(const MessageParam& message) override { listMessage_ = message; }
    int32_t GetListSelection() const override { return listSelection_; }
    void SetListSelection(int32_t selection) override { listSelection_ = selection; }
    int32_t GetListSelectionKind() const override { return selectionKind_; }
    void SetListSelectionKind(int32_t kind) override { selectionKind_ = kind; }
    int32_t GetErrorKind() const override { return errorKind_; }
    void SetErrorKind(int32_t kind) override { errorKind_ = kind; }
    int32_t GetErrorCode() const override { return errorCode_; }
    void SetErrorCode(int32_t code) override { errorCode_ = code; }
    OruString GetErrorText() const override { return errorText_; }
    void SetErrorText(const OruString& text) override { errorText_ = text; }

    // Cancels the image jobs, then checks every destination of the message.
    void StartSendDestinationCheck(const MessageParam& message) override;
    // Checks one typed destination; its success changes neither the working
    // message nor the identity table (the editor adds the destination).
    void StartInputDestinationCheck(const common::Destination& destination) override;
    void CancelDestinationCheck() override;

    const MessageParam& GetMessageParam() const override { return message_; }
    void SetMessageParam(const MessageParam& message) override { message_ = message; }
    void SendMessage(const MessageParam& message) override;
    void AbortSend() override;
    void CancelRequest() override;
    // Builds the launch text and the result's message record of an accepted
    // invitation (kind 7) or data message (kind 5), then notifies
    // GameLoadPossible; other kinds only notify.
    void PrepareGameLaunch(const MessageParam& message) override;
    void SetStatus(int32_t status) override { status_ = status; }
    int32_t GetStatus() const override { return status_; }
    void SetMode(int32_t mode) override { mode_ = mode; }
    int32_t GetMode() const override { return mode_; }
    void SetBgColor(const BgColor& colour) override { colour_ = colour; }
    BgColor GetBgColor() const override { return colour_; }
    void PostOpenGui() override;
    void SetDestinationCount(uint32_t count) override { destinationCount_ = count; }
    void SetSendOption(int32_t option) override { sendOption_ = option; }
    int32_t GetSendOption() const override { return sendOption_; }
    void AddPendingDestination(const common::Destination& destination) override {
        pending_ = destination;
    }
    common::Destination GetPendingDestination() const override { return pending_; }
    // Asks the mailer for the data of the message the stored data request
    // names, into the caller's preview and data buffers.
    void RequestMessageData() override;
    void SetDataRequest(const DialogParam& parameters) override { dataRequest_ = parameters; }
    DialogParam GetDataRequest() const override { return dataRequest_; }
    void PostSendWaitSucceeded() override;

    // The identities resolved by the last successful send check.
    const HxIdTable& GetHxIdTable() const { return identities_; }
    const OruString& GetLaunchUri() const { return launchText_; }
    // Closes and deletes every page still open (teardown).
    void CloseAllPages();
    // Pages open now, for tests.
    int32_t GetOpenPageCount() const { return pages_.Count(); }
    TgoGuiBase* FindPage(uint32_t pageId) const;

    // The check job's finish call-back, on the image job queue's worker.
    static void OnDestinationCheckDone(int32_t finishArgument,
                                       const OruSharedRef<TgoHxCheckJobInterface>& job,
                                       void* owner);

  private:
    struct PageEntry {
        uint32_t id;
        TgoGuiBase* page;
    };

    void NotifyCode(uint32_t code);
    // The six steps of every open: argument built by the caller, page made,
    // observer added, Open, recorded under its id.
    void OpenPage(uint32_t id, TgoGuiBase* page, const PageArgument& argument);
    void UpdatePage(uint32_t id, const PageArgument& argument);
    void ClosePage(uint32_t id);
    SendPageArgument MakeSendArgument(int32_t command) const;
    void StartCheck(const common::DestinationList& list, bool sendCheck);
    void CompleteCheck(TgoHxCheckJobInterface& job);

    common::ObserverInterface* pageObserver_;
    common::Vector<PageEntry> pages_;
    mailer::TgoMailerProxyInterface* mailer_;
    MessageParam message_;
    int32_t errorKind_ = 0;
    int32_t errorCode_ = 0;
    OruString errorText_;
    MessageParam listMessage_;
    int32_t listSelection_ = 0;
    int32_t selectionKind_ = 0;
    ResultMessageRecord record_{};
    int32_t resultCode_ = -1;
    int32_t finishStatus_ = 0;
    int32_t status_ = 0;
    int32_t mode_ = 0;
    BgColor colour_;
    uint32_t destinationCount_ = 0;
    int32_t sendOption_ = 0;
    common::Destination pending_;
    DialogParam dataRequest_{};
    uint32_t previewLength_ = 0;
    uint32_t dataLength_ = 0;
    HxIdTable identities_{};
    OruString launchText_;

    // The check in progress and whether it checks the message (a send) or
    // one typed destination. Taken by the completion for its whole work and
    // by a cancel, so that after a cancel the completion changes nothing.
    OruMutex checkLock_;
    OruSharedRef<TgoHxCheckJobInterface> activeCheck_;
    bool activeIsSend_ = false;
};

}  // namespace core
