/*
 * Drives the send, invitation and data dialogs as a stack of states: an event on the context runs
 * the current state's handler, which moves, pushes or pops and tells the owner which page to open
 * or request to start. The states are shared objects that keep nothing about a running dialog;
 * what one state hands the next is stored in the owner by the transition's action. Idle lies at
 * the bottom, a page above it, and checks, waits and error dialogs above the page. Finishing
 * stores a status and code, then pops with Unload down to Idle, which moves to Unload to request
 * the finish.
 */
#include "core/gui_state_machine.h"

#include "common/module_global.h"

namespace core {

namespace {

using common::Result;
using common::SmExternal;
using common::SmInternal;
using common::SmPop;
using common::SmPush;
using Context = TgoGuiStateMachineContext;
using State = TgoGuiStateMachineState;
using Sm = TgoGuiStateMachineSm;

TgoGuiStateMachineInterface& Owner(Context& c) {
    return c.GetOwner();
}

// error(k, r): the pair that an error state shows.
void StoreError(Context& c, int32_t kind, const Result& r) {
    // Call this from the action of the transition into the error state, since that state's Entry
    // reads the pair to open its dialog. Only the result's code is kept; the text is asked of the
    // owner later.
    Owner(c).SetErrorKind(kind);
    Owner(c).SetErrorCode(r.GetCode());
}

// finish(s, c): the finish status and result code the dialog ends with.
void StoreFinish(Context& c, int32_t status, int32_t code) {
    // The pairs stored through here are (0, 0) sent, (0, 1) ended after an error, (0, 2) game load
    // possible, (0, 4) data fetched, (0, 5) data not fetched, and (1, 1) or (1, 3) for leaving a
    // page. Abort sets status 2 by itself and does not touch the result code.
    Owner(c).SetFinishStatus(status);
    Owner(c).SetResultCode(code);
}

// finish(s, c), then pop and raise Unload on the restored state: how every
// finishing row ends.
void PopAndFinish(Context& c, int32_t status, int32_t code) {
    // From Sending over FixedDestination the pop restores the page, whose own Unload pops once
    // more to Idle. From the page itself the pop restores Idle at once. The pair is written first,
    // so it is in place when Idle's Unload leads to the finish request.
    SmPop(
        c, [&] { StoreFinish(c, status, code); }, [&] { c.Unload(); });
}

// The message dialog of an error state, with or without the error text.
void OpenErrorDialog(Context& c, bool withText) {
    // The owner's text is asked for only when the state shows it; otherwise the dialog has just
    // the stored kind and code to go by.
    TgoGuiStateMachineInterface& o = Owner(c);
    o.OpenMessageDialog(o.GetErrorKind(), o.GetErrorCode(), withText ? o.GetErrorText() : OruString());
}

// The message dialog of kinds 1 (wait), 2 (progress) and 3 (cancel question).
void OpenPlainDialog(Context& c, int32_t kind) {
    Owner(c).OpenMessageDialog(kind, 0, OruString());
}

}  // namespace

// Every state but Sending: Abort ends the dialog as aborted.
class TgoGuiStateMachineSm_Default : public State {
  public:
    using State::State;
    // Goes straight to Unload from whatever depth the stack has, without popping the pages
    // beneath, so neither their Unload nor Idle's is involved.
    void Abort(Context& c) override {
        SmExternal(c, Sm::Unload(), [&] { Owner(c).SetFinishStatus(2); });
    }
};

namespace {

using Base = TgoGuiStateMachineSm_Default;

// A state whose Exit closes the message dialog.
class DialogState : public Base {
  public:
    using Base::Base;
    // Message dialogs share one page id, so the old one has to be closed before the next state
    // opens its own. SendCheck to SendWaiting is such a case: both show kind 1, yet the dialog is
    // closed and opened anew.
    void Exit(Context& c) override { Owner(c).CloseMessageDialog(); }
};

// An error state showing the stored kind, code and (optionally) text.
class ErrorState : public DialogState {
  public:
    ErrorState(const char* name, int32_t id, bool withText) : DialogState(name, id), withText_(withText) {}
    void Entry(Context& c) override { OpenErrorDialog(c, withText_); }

  private:
    // Set in the constructor and only read afterwards, which lets one shared object serve one
    // dialog run after another.
    bool withText_;
};

// Bottom of the stack. The wake-ups push their first state rather than move to it, so that the pop
// which ends a dialog comes back here and finds the Unload handler.
class Idle : public Base {
  public:
    Idle() : Base("TgoGuiStateMachineSm::Idle", 0) {}
    void WakeUp_Send(Context& c, uint32_t count, int32_t option, int32_t status) override {
        // Stored before SendDispatch reads them: count and status choose the first page, and the
        // option goes into the send arguments built by MakeSendArgument.
        SmPush(c, Sm::SendDispatch(), [&] {
            Owner(c).SetDestinationCount(count);
            Owner(c).SetSendOption(option);
            Owner(c).SetStatus(status);
        });
    }
    void WakeUp_List(Context& c, const char* key) override {
        // A key skips the list and opens the confirm page directly. The key is only tested for
        // null here; the page is opened with the message and selection the owner holds at that
        // time.
        if (key != nullptr) {
            SmPush(c, Sm::InvitationConfirm());
        } else {
            SmPush(c, Sm::InvitationList());
        }
    }
    void WakeUp_Data(Context& c, const void*) override { SmPush(c, Sm::InvitationGetData()); }
    void Unload(Context& c) override { SmExternal(c, Sm::Unload()); }
};

class SendDispatch : public Base {
  public:
    SendDispatch() : Base("TgoGuiStateMachineSm::SendDispatch", 1) {}
    // Entry only asks the owner for an OpenGui event; the page is chosen when that event arrives.
    // The chosen state then replaces this one, so it sits directly above Idle.
    void Entry(Context& c) override { Owner(c).PostOpenGui(); }
    void OpenGui(Context& c) override {
        // A count other than 0 wins over the status. Count 2 with status 3 opens FixedDestination;
        // count 0 with status 3 opens the editor first, whose MsgToOk or MsgToCancel leads on to
        // InputDestination; count 0 with status 1 goes to InputDestination directly.
        if (Owner(c).GetDestinationCount() != 0) {
            SmExternal(c, Sm::FixedDestination());
        } else if (Owner(c).GetStatus() == 2 || Owner(c).GetStatus() == 3) {
            SmExternal(c, Sm::MsgToInputDestination());
        } else {
            SmExternal(c, Sm::InputDestination());
        }
    }
};

// Shared by two checks, and the state beneath decides what InvalidDestination means. After
// SendCheck that is the send page, which refreshes itself; after DestinationCheck it is the
// editor, which is updated with command 5 and refuses the destination.
class DestinationFailed : public ErrorState {
  public:
    DestinationFailed() : ErrorState("TgoGuiStateMachineSm::DestinationFailed", 2, true) {}
    void Entered(Context& c) override {
        SmPop(c, [&] { c.InvalidDestination(); });
    }
};

class SendWaiting : public DialogState {
  public:
    SendWaiting() : DialogState("TgoGuiStateMachineSm::SendWaiting", 3) {}
    void Entry(Context& c) override {
        OpenPlainDialog(c, 1);
        // The step to Sending waits for this event instead of being taken in Entry, which leaves
        // room for a Canceled to come first. The event may then arrive in SendCanceling, which
        // handles it too.
        Owner(c).PostSendWaitSucceeded();
    }
    void SendWaitSucceeded(Context& c) override { SmExternal(c, Sm::Sending()); }
    void Canceled(Context& c) override { SmExternal(c, Sm::SendCanceling()); }
};

// SendErrorExit and SendErrorEnd: Entered ends the dialog with (0, 1).
class SendErrorState : public ErrorState {
  public:
    using ErrorState::ErrorState;
    void Entered(Context& c) override { PopAndFinish(c, 0, 1); }
};

// Follows a send that the mailer reported as failed, and shows the error text. SendErrorEnd ends
// with the same pair but shows no text.
class SendErrorExit : public SendErrorState {
  public:
    SendErrorExit() : SendErrorState("TgoGuiStateMachineSm::SendErrorExit", 4, true) {}
};

// The destination editor over caller-given destinations.
class MsgToFixedDestination : public Base {
  public:
    MsgToFixedDestination() : Base("TgoGuiStateMachineSm::MsgToFixedDestination", 5) {}
    void Entry(Context& c) override { Owner(c).OpenMsgToGui(1); }
    void Exit(Context& c) override { Owner(c).CloseMsgToGui(); }
    void MsgToOk(Context& c, const MessageParam& m) override {
        // The edited message is stored before the send page opens again, because that page gets
        // its message from the owner.
        SmExternal(c, Sm::FixedDestination(), [&] { Owner(c).SetMessageParam(m); });
    }
    void ErrorOccurred(Context& c, int32_t kind, const Result& r) override {
        SmPush(c, Sm::SendErrorEnd(), [&] { StoreError(c, kind, r); });
    }
};

// The destination editor over destinations typed in.
class MsgToInputDestination : public Base {
  public:
    MsgToInputDestination() : Base("TgoGuiStateMachineSm::MsgToInputDestination", 6) {}
    void Entry(Context& c) override { Owner(c).OpenMsgToGui(0); }
    void Exit(Context& c) override { Owner(c).CloseMsgToGui(); }
    void MsgToOk(Context& c, const MessageParam& m) override {
        SmExternal(c, Sm::InputDestination(), [&] { Owner(c).SetMessageParam(m); });
    }
    void MsgToCancel(Context& c) override { SmExternal(c, Sm::InputDestination()); }
    void AddDestination(Context& c, const common::Destination& d) override {
        // The typed destination is kept as pending for two readers: DestinationCheck passes it to
        // the check, and UpdateMsgToGui returns it to the editor with the verdict. The editor
        // stays beneath the check, so it is still there to receive it.
        SmPush(c, Sm::DestinationCheck(), [&] { Owner(c).AddPendingDestination(d); });
    }
    void InputFromFriendList(Context& c, const MessageParam& m) override {
        // This move closes the editor and deletes its page, so the message edited so far is saved
        // with the owner first. InputFromLogList does the same.
        SmExternal(c, Sm::FriendList(), [&] { Owner(c).SetMessageParam(m); });
    }
    void InputFromLogList(Context& c, const MessageParam& m) override {
        SmExternal(c, Sm::LogList(), [&] { Owner(c).SetMessageParam(m); });
    }
    void Cancel(Context& c) override { Update(c, 0); }
    void Delete(Context& c) override { Update(c, 2); }
    void DeleteDestination(Context& c) override { Update(c, 3); }
    // Raised by DestinationCheck when its pop restores the editor after a passed check: command 4
    // accepts the pending destination. InvalidDestination below is the refusal, command 5, and
    // comes from DestinationFailed or MaxDestinationError.
    void Resume(Context& c) override { Update(c, 4); }
    void InvalidDestination(Context& c) override { Update(c, 5); }
    void MaxDestinationError(Context& c, int32_t kind, const Result& r) override {
        SmPush(c, Sm::MaxDestinationError(), [&] { StoreError(c, kind, r); });
    }
    void ErrorOccurred(Context& c, int32_t kind, const Result& r) override {
        SmPush(c, Sm::SendErrorEnd(), [&] { StoreError(c, kind, r); });
    }

  private:
    static void Update(Context& c, int32_t command) {
        // An internal transition runs its action without leaving the state, so the editor stays
        // open with its contents and only receives the command.
        SmInternal(c, [&] { Owner(c).UpdateMsgToGui(command); });
    }
};

class LogList : public Base {
  public:
    LogList() : Base("TgoGuiStateMachineSm::LogList", 7) {}
    void Entry(Context& c) override { Owner(c).OpenLogList(); }
    void Exit(Context& c) override { Owner(c).CloseLogList(); }
};

class FriendList : public Base {
  public:
    FriendList() : Base("TgoGuiStateMachineSm::FriendList", 8) {}
    void Entry(Context& c) override { Owner(c).OpenFriendList(); }
    void Exit(Context& c) override { Owner(c).CloseFriendList(); }
};

// Page states that end the dialog by popping to Idle's Unload.
class PageState : public Base {
  public:
    using Base::Base;
    // Second half of PopAndFinish for states pushed over a page: their pop raises Unload here, and
    // this pop hands it on to Idle. The finish pair is already stored, so nothing is written at
    // this step.
    void Unload(Context& c) override {
        SmPop(c, [&] { c.Unload(); });
    }

};

class InvitationConfirm : public PageState {
  public:
    InvitationConfirm() : PageState("TgoGuiStateMachineSm::InvitationConfirm", 9) {}
    void Entry(Context& c) override {
        TgoGuiStateMachineInterface& o = Owner(c);
        const MessageParam message = o.GetListParam();
        // Selection, kind and message come from the owner: normally InvitationList's Confirm has
        // just stored them, but a wake-up with a key comes here without passing the list.
        o.OpenInvitationConfirmGui(o.GetListSelection(), o.GetListSelectionKind(), message);
    }
    void Exit(Context& c) override { Owner(c).CloseInvitationConfirmGui(); }
    void Accept(Context& c, const MessageParam& m) override {
        // The accepted message replaces the stored one before the push, because GameLoadCheck's
        // Entry reads it back to prepare the launch.
        SmPush(c, Sm::GameLoadCheck(), [&] { Owner(c).SetListParam(m); });
    }
    void Back(Context& c, int32_t position) override {
        // Outside mode 3 Back returns to the list, which opens at the position given here because
        // its Entry reads the stored selection. In mode 3 there is no way back to the list, and
        // the dialog ends with (1, 3), just as ConfirmClose does.
        if (Owner(c).GetMode() != 3) {
            SmExternal(c, Sm::InvitationList(), [&] { Owner(c).SetListSelection(position); });
        } else if (Owner(c).GetMode() == 3) {
            PopAndFinish(c, 1, 3);
        } else {
            Default(c);
        }
    }
    void ConfirmClose(Context& c) override { PopAndFinish(c, 1, 3); }
    // Handled without an action: nothing changes (LIstErrorExit and
    // InvalidFile pop back here with Resume).
    void Cancel(Context&) override {}
    void Resume(Context&) override {}
    void InvalidFileTapped(Context& c, int32_t kind, const Result& r) override {
        SmPush(c, Sm::InvalidFile(), [&] { StoreError(c, kind, r); });
    }
    void ErrorOccurred(Context& c, int32_t kind, const Result& r) override {
        SmPush(c, Sm::ListErrorEnd(), [&] { StoreError(c, kind, r); });
    }
    // No kind or code comes with this event, so nothing is stored; LIstErrorExit shows the pair
    // the owner already holds.
    void GetWubMailRequestFailed(Context& c) override { SmPush(c, Sm::LIstErrorExit()); }
};

class GameLoadCheck : public Base {
  public:
    GameLoadCheck() : Base("TgoGuiStateMachineSm::GameLoadCheck", 10) {}
    void Entry(Context& c) override { Owner(c).PrepareGameLaunch(Owner(c).GetListParam()); }
    // The pop lands on InvitationConfirm, whose Unload goes on to Idle, so the dialog ends with
    // (0, 2) and the confirm page does not wait for further input.
    void GameLoadPossible(Context& c) override { PopAndFinish(c, 0, 2); }
};

class UnloadState : public Base {
  public:
    UnloadState() : Base("TgoGuiStateMachineSm::Unload", 11) {}
    // Both ways out meet here: Idle's Unload after a finish pair was stored, and Abort after
    // status 2 was set. The status therefore has to be written before this Entry runs.
    void Entry(Context& c) override { Owner(c).RequestFinish(); }
};

// The send page: FixedDestination (command 1, caller-given destinations) and
// InputDestination (command 0, typed in) differ in the command and in the
// result code of a cancel.
class SendPageState : public PageState {
  public:
    SendPageState(const char* name, int32_t id, int32_t command, int32_t cancelCode)
        : PageState(name, id), command_(command), cancelCode_(cancelCode) {}
    void Entry(Context& c) override { Owner(c).OpenSendGui(command_); }
    void Exit(Context& c) override { Owner(c).CloseSendGui(); }
    void Submit(Context& c, const MessageParam& m) override {
        // SendCheck reads the message from the owner in its Entry, so the submitted one is stored
        // first. The push keeps the send page beneath, ready for a Resume if the send is cancelled
        // or for InvalidDestination if the check fails.
        SmPush(c, Sm::SendCheck(), [&] { Owner(c).SetMessageParam(m); });
    }
    void MsgTo(Context& c, const MessageParam& m) override {
        // The command also picks the matching editor, so that MsgToOk returns to the same kind of
        // send page: FixedDestination goes to MsgToFixedDestination and back, InputDestination to
        // MsgToInputDestination and back.
        SmExternal(c, command_ == 1 ? Sm::MsgToFixedDestination() : Sm::MsgToInputDestination(),
                   [&] { Owner(c).SetMessageParam(m); });
    }
    // Asks before leaving. SendCancel pops back with Cancel if the user confirms, which ends the
    // dialog in the handler below, or with Resume if not.
    void SendCanceled(Context& c) override { SmPush(c, Sm::SendCancel()); }
    void Cancel(Context& c) override { PopAndFinish(c, 1, cancelCode_); }
    void ErrorOccurred(Context& c, int32_t kind, const Result& r) override {
        SmPush(c, Sm::SendErrorEnd(), [&] { StoreError(c, kind, r); });
    }
    void InvalidDestination(Context& c) override { Refresh(c); }
    void Resume(Context& c) override { Refresh(c); }

  private:
    void Refresh(Context& c) const {
        // Sends the page the same command it was opened with, along with the owner's current
        // message, and leaves it open.
        SmInternal(c, [&] { Owner(c).UpdateSendGui(command_); });
    }

    // Goes into each open and update argument of the page: 1 for destinations given by the caller,
    // 0 for typed ones.
    int32_t command_;
    // The result code stored with status 1 on Cancel: 3 for FixedDestination, 1 for
    // InputDestination.
    int32_t cancelCode_;
};

class FixedDestination : public SendPageState {
  public:
    FixedDestination() : SendPageState("TgoGuiStateMachineSm::FixedDestination", 12, 1, 3) {}
};

class SendCancel : public DialogState {
  public:
    SendCancel() : DialogState("TgoGuiStateMachineSm::SendCancel", 13) {}
    void Entry(Context& c) override { OpenPlainDialog(c, 3); }
    // On this dialog Entered means yes, stop sending, and raises Cancel on the send page. Canceled
    // means no, and only refreshes the page.
    void Entered(Context& c) override {
        SmPop(c, [&] { c.Cancel(); });
    }
    void Canceled(Context& c) override {
        SmPop(c, [&] { c.Resume(); });
    }
};

class SendCheck : public DialogState {
  public:
    SendCheck() : DialogState("TgoGuiStateMachineSm::SendCheck", 14) {}
    void Entry(Context& c) override {
        OpenPlainDialog(c, 1);
        const MessageParam message = Owner(c).GetMessageParam();
        Owner(c).StartSendDestinationCheck(message);
    }
    // SendCheck, SendWaiting and Sending replace one another above the send page instead of
    // stacking up, so a single pop from any of them is enough to return to the page.
    void AllDestinationSendPossible(Context& c) override { SmExternal(c, Sm::SendWaiting()); }
    void DestinationCheckFailed(Context& c, int32_t kind, const Result& r) override {
        SmExternal(c, Sm::DestinationFailed(), [&] { StoreError(c, kind, r); });
    }
    // The check still running is cancelled, so that its completion cannot
    // change the message or notify after the send page is back.
    void Canceled(Context& c) override {
        SmPop(
            c, [&] { Owner(c).CancelDestinationCheck(); }, [&] { c.Resume(); });
    }
};

// The mailer's last word on a send, while sending and while cancelling it.
template <class B>
class SendAnswers : public B {
  public:
    using B::B;
    // Handled while cancelling too, since the message may already have gone out when the cancel
    // was requested. The dialog then ends as sent, (0, 0), although the user pressed cancel.
    void SendSucceeded(Context& c) override { PopAndFinish(c, 0, 0); }
    void SendFailed(Context& c, int32_t kind, const Result& r) override {
        SmExternal(c, Sm::SendErrorExit(), [&] { StoreError(c, kind, r); });
    }
    // The mailer confirms that the send was cancelled; only now is the page resumed, not at the
    // moment the user cancels.
    void SendMessageCanceled(Context& c) override {
        SmPop(c, [&] { c.Resume(); });
    }
};

// Shows no dialog of its own: the Exit of SendWaiting or Sending has closed theirs. It stays until
// an answer arrives.
class SendCanceling : public SendAnswers<Base> {
  public:
    SendCanceling() : SendAnswers("TgoGuiStateMachineSm::SendCanceling", 15) {}
    void Entry(Context& c) override { Owner(c).CancelRequest(); }
    // Canceled overtook the wait's own SendWaitSucceeded: no send was
    // started, so no mailer answer will come; back to the send page.
    void SendWaitSucceeded(Context& c) override {
        SmPop(c, [&] { c.Resume(); });
    }
};

class Sending : public SendAnswers<DialogState> {
  public:
    Sending() : SendAnswers("TgoGuiStateMachineSm::Sending", 16) {}
    void Entry(Context& c) override {
        OpenPlainDialog(c, 2);
        // The progress dialog is opened before the send starts. The message is the one stored at
        // Submit, including changes the destination check may have made to it.
        Owner(c).SendMessage(Owner(c).GetMessageParam());
    }
    void Abort(Context& c) override {
        // Differs from the default Abort by staying in the state: the owner is told to abort the
        // send, and the mailer's answer then decides how Sending is left.
        SmInternal(c, [&] { Owner(c).AbortSend(); });
    }
    void Canceled(Context& c) override { SmExternal(c, Sm::SendCanceling()); }
};

class SendErrorEnd : public SendErrorState {
  public:
    SendErrorEnd() : SendErrorState("TgoGuiStateMachineSm::SendErrorEnd", 17, false) {}
};

// Opens its page with command 0, and a cancel ends the dialog with (1, 1), where FixedDestination
// gives (1, 3).
class InputDestination : public SendPageState {
  public:
    InputDestination() : SendPageState("TgoGuiStateMachineSm::InputDestination", 18, 0, 1) {}
};

// Entered pops back to the editor, which refuses the typed destination.
class MaxDestinationErrorState : public ErrorState {
  public:
    MaxDestinationErrorState()
        : ErrorState("TgoGuiStateMachineSm::MaxDestinationError", 19, true) {}
    // The editor pushed this state, so the pop makes it handle InvalidDestination with command 5,
    // the same path as a destination that failed its check.
    void Entered(Context& c) override {
        SmPop(c, [&] { c.InvalidDestination(); });
    }
};

class DestinationCheck : public Base {
  public:
    DestinationCheck() : Base("TgoGuiStateMachineSm::DestinationCheck", 20) {}
    void Entry(Context& c) override {
        // Checks only the pending destination, not the whole message, and opens no dialog while it
        // runs. SendCheck is the one that checks the message on Submit.
        Owner(c).StartInputDestinationCheck(Owner(c).GetPendingDestination());
    }
    void AllDestinationSendPossible(Context& c) override {
        SmPop(c, [&] { c.Resume(); });
    }
    void DestinationCheckFailed(Context& c, int32_t kind, const Result& r) override {
        // Replaces the check with the error dialog at the same depth, so the dialog's pop still
        // lands on the editor.
        SmExternal(c, Sm::DestinationFailed(), [&] { StoreError(c, kind, r); });
    }
};

class InvitationList : public PageState {
  public:
    InvitationList() : PageState("TgoGuiStateMachineSm::InvitationList", 21) {}
    void Entry(Context& c) override { Owner(c).OpenListGui(Owner(c).GetListSelection()); }
    void Exit(Context& c) override { Owner(c).CloseListGui(); }
    void Confirm(Context& c, int32_t selection, int32_t kind, const MessageParam& m) override {
        SmExternal(c, Sm::InvitationConfirm(), [&] {
            // A request the list still has running is cancelled before the page changes. The
            // selection, its kind and the message are then stored for the confirm page's Entry;
            // the selection also serves the list if Back reopens it.
            Owner(c).CancelRequest();
            Owner(c).SetListSelection(selection);
            Owner(c).SetListSelectionKind(kind);
            Owner(c).SetListParam(m);
        });
    }
    void ListCancel(Context& c) override { PopAndFinish(c, 1, 3); }
    void Resume(Context& c) override {
        // Reached when LIstErrorExit is closed; command 2 refreshes the list in place without
        // opening it again.
        SmInternal(c, [&] { Owner(c).UpdateListGui(2); });
    }
    void ErrorOccurred(Context& c, int32_t kind, const Result& r) override {
        SmPush(c, Sm::ListErrorEnd(), [&] { StoreError(c, kind, r); });
    }
    void GetWubMailRequestFailed(Context& c) override { SmPush(c, Sm::LIstErrorExit()); }
};

// LIstErrorExit and InvalidFile: Entered pops back with Resume.
class ResumingErrorState : public ErrorState {
  public:
    using ErrorState::ErrorState;
    void Entered(Context& c) override {
        SmPop(c, [&] { c.Resume(); });
    }
};

// Pushed by the list and by the confirm page after a failed mail request. The Resume it raises
// refreshes the list, while the confirm page accepts it without doing anything.
class LIstErrorExit : public ResumingErrorState {
  public:
    LIstErrorExit() : ResumingErrorState("TgoGuiStateMachineSm::LIstErrorExit", 22, false) {}
};

class InvalidFile : public ResumingErrorState {
  public:
    InvalidFile() : ResumingErrorState("TgoGuiStateMachineSm::InvalidFile", 23, true) {}
};

// Unlike LIstErrorExit this error ends the dialog: Entered stores (0, 1), and the page beneath
// passes Unload on to Idle.
class ListErrorEnd : public ErrorState {
  public:
    ListErrorEnd() : ErrorState("TgoGuiStateMachineSm::ListErrorEnd", 24, false) {}
    void Entered(Context& c) override { PopAndFinish(c, 0, 1); }
};

class InvitationGetData : public PageState {
  public:
    InvitationGetData() : PageState("TgoGuiStateMachineSm::InvitationGetData", 25) {}
    void Entry(Context& c) override { Owner(c).OpenGetDataGui(); }
    void Exit(Context& c) override { Owner(c).CloseGetDataGui(); }
    void RequestStart(Context& c, DialogParam parameters) override {
        // The parameters are stored now, but the fetch is not started here: GetMessageData first
        // puts up the wait dialog and asks for the data when GetDataStart arrives.
        SmPush(c, Sm::GetMessageData(), [&] { Owner(c).SetDataRequest(parameters); });
    }
};

// The data fetch: GetMessageData shows the wait dialog, GetDataCancel waits
// for the mailer's answer to the cancel.
class GetDataEndingState : public Base {
  public:
    using Base::Base;
    // Shared by the fetch and its cancel, because the data may arrive after the cancel was
    // requested. The fetch then still counts as successful and ends with (0, 4).
    void GetDataSucceeded(Context& c) override { PopAndFinish(c, 0, 4); }
    void ErrorOccurred(Context& c, int32_t kind, const Result& r) override {
        SmExternal(c, Sm::GetDataErrorExit(), [&] { StoreError(c, kind, r); });
    }

};

class GetMessageData : public GetDataEndingState {
  public:
    GetMessageData() : GetDataEndingState("TgoGuiStateMachineSm::GetMessageData", 26) {}
    void Entry(Context& c) override { OpenPlainDialog(c, 1); }
    // Needed here because this state derives from GetDataEndingState and not from DialogState,
    // which would close the wait dialog for it.
    void Exit(Context& c) override { Owner(c).CloseMessageDialog(); }
    void GetDataStart(Context& c) override {
        SmInternal(c, [&] { Owner(c).RequestMessageData(); });
    }
    // Moving on closes the wait dialog; GetDataCancel then cancels the request in its Entry and
    // waits without a dialog.
    void Canceled(Context& c) override { SmExternal(c, Sm::GetDataCancel()); }
};

class GetDataErrorExit : public ErrorState {
  public:
    GetDataErrorExit() : ErrorState("TgoGuiStateMachineSm::GetDataErrorExit", 27, false) {}
    // A failed fetch ends with the same pair as a cancelled one, (0, 5); the difference is that
    // the user has seen the error dialog first.
    void Entered(Context& c) override { PopAndFinish(c, 0, 5); }
};

class GetDataCancel : public GetDataEndingState {
  public:
    GetDataCancel() : GetDataEndingState("TgoGuiStateMachineSm::GetDataCancel", 28) {}
    void Entry(Context& c) override { Owner(c).CancelRequest(); }
    void GetDataCanceled(Context& c) override { PopAndFinish(c, 0, 5); }
    // Canceled overtook the page's GetDataStart: no fetch was asked for, so
    // nothing will answer; the data is not fetched.
    void GetDataStart(Context& c) override { PopAndFinish(c, 0, 5); }
};

// One object per state, declared in id order and built by StartGuiStateMachineGlobals. They can be
// shared because what changes during a dialog is kept in the owner, not in the state.
common::ModuleGlobal<Idle> g_idle;
common::ModuleGlobal<SendDispatch> g_sendDispatch;
common::ModuleGlobal<DestinationFailed> g_destinationFailed;
common::ModuleGlobal<SendWaiting> g_sendWaiting;
common::ModuleGlobal<SendErrorExit> g_sendErrorExit;
common::ModuleGlobal<MsgToFixedDestination> g_msgToFixedDestination;
common::ModuleGlobal<MsgToInputDestination> g_msgToInputDestination;
common::ModuleGlobal<LogList> g_logList;
common::ModuleGlobal<FriendList> g_friendList;
common::ModuleGlobal<InvitationConfirm> g_invitationConfirm;
common::ModuleGlobal<GameLoadCheck> g_gameLoadCheck;
common::ModuleGlobal<UnloadState> g_unload;
common::ModuleGlobal<FixedDestination> g_fixedDestination;
common::ModuleGlobal<SendCancel> g_sendCancel;
common::ModuleGlobal<SendCheck> g_sendCheck;
common::ModuleGlobal<SendCanceling> g_sendCanceling;
common::ModuleGlobal<Sending> g_sending;
common::ModuleGlobal<SendErrorEnd> g_sendErrorEnd;
common::ModuleGlobal<InputDestination> g_inputDestination;
common::ModuleGlobal<MaxDestinationErrorState> g_maxDestinationError;
common::ModuleGlobal<DestinationCheck> g_destinationCheck;
common::ModuleGlobal<InvitationList> g_invitationList;
common::ModuleGlobal<LIstErrorExit> g_listErrorExit;
common::ModuleGlobal<InvalidFile> g_invalidFile;
common::ModuleGlobal<ListErrorEnd> g_listErrorEnd;
common::ModuleGlobal<InvitationGetData> g_invitationGetData;
common::ModuleGlobal<GetMessageData> g_getMessageData;
common::ModuleGlobal<GetDataErrorExit> g_getDataErrorExit;
common::ModuleGlobal<GetDataCancel> g_getDataCancel;

}  // namespace

// The getters are the only access to the state objects from outside the unnamed namespace. They
// return references to the same objects each time, so a state can be recognised by its address.
State& Sm::Idle() { return g_idle.Get(); }
State& Sm::SendDispatch() { return g_sendDispatch.Get(); }
State& Sm::DestinationFailed() { return g_destinationFailed.Get(); }
State& Sm::SendWaiting() { return g_sendWaiting.Get(); }
State& Sm::SendErrorExit() { return g_sendErrorExit.Get(); }
State& Sm::MsgToFixedDestination() { return g_msgToFixedDestination.Get(); }
State& Sm::MsgToInputDestination() { return g_msgToInputDestination.Get(); }
State& Sm::LogList() { return g_logList.Get(); }
State& Sm::FriendList() { return g_friendList.Get(); }
State& Sm::InvitationConfirm() { return g_invitationConfirm.Get(); }
State& Sm::GameLoadCheck() { return g_gameLoadCheck.Get(); }
State& Sm::Unload() { return g_unload.Get(); }
State& Sm::FixedDestination() { return g_fixedDestination.Get(); }
State& Sm::SendCancel() { return g_sendCancel.Get(); }
State& Sm::SendCheck() { return g_sendCheck.Get(); }
State& Sm::SendCanceling() { return g_sendCanceling.Get(); }
State& Sm::Sending() { return g_sending.Get(); }
State& Sm::SendErrorEnd() { return g_sendErrorEnd.Get(); }
State& Sm::InputDestination() { return g_inputDestination.Get(); }
State& Sm::MaxDestinationError() { return g_maxDestinationError.Get(); }
State& Sm::DestinationCheck() { return g_destinationCheck.Get(); }
State& Sm::InvitationList() { return g_invitationList.Get(); }
State& Sm::LIstErrorExit() { return g_listErrorExit.Get(); }
State& Sm::InvalidFile() { return g_invalidFile.Get(); }
State& Sm::ListErrorEnd() { return g_listErrorEnd.Get(); }
State& Sm::InvitationGetData() { return g_invitationGetData.Get(); }
State& Sm::GetMessageData() { return g_getMessageData.Get(); }
State& Sm::GetDataErrorExit() { return g_getDataErrorExit.Get(); }
State& Sm::GetDataCancel() { return g_getDataCancel.Get(); }

State* Sm::ById(int32_t id) {
    using Getter = State& (*)();
    // The position in this table has to equal the id given to the state's constructor: SendCheck
    // has id 14 and stands at index 14. A new state needs its object, its getter, its slot here
    // and its entry in the build list below.
    static constexpr Getter kStates[kStateCount] = {
        &Sm::Idle,           &Sm::SendDispatch,          &Sm::DestinationFailed,
        &Sm::SendWaiting,    &Sm::SendErrorExit,         &Sm::MsgToFixedDestination,
        &Sm::MsgToInputDestination, &Sm::LogList,        &Sm::FriendList,
        &Sm::InvitationConfirm, &Sm::GameLoadCheck,      &Sm::Unload,
        &Sm::FixedDestination, &Sm::SendCancel,          &Sm::SendCheck,
        &Sm::SendCanceling,  &Sm::Sending,               &Sm::SendErrorEnd,
        &Sm::InputDestination, &Sm::MaxDestinationError, &Sm::DestinationCheck,
        &Sm::InvitationList, &Sm::LIstErrorExit,         &Sm::InvalidFile,
        &Sm::ListErrorEnd,   &Sm::InvitationGetData,     &Sm::GetMessageData,
        &Sm::GetDataErrorExit, &Sm::GetDataCancel,
    };
    // The range is tested before the table is read, so a negative id or one from kStateCount
    // upwards gives null instead of a read outside the table.
    return id >= 0 && id < kStateCount ? &kStates[id]() : nullptr;
}

// Pairs each state's name with a function that builds its object, and returns what
// StartModuleGlobalList reports. Run it before a state is entered. The lambdas capture nothing, so
// they convert to plain function pointers and the table can be constexpr.
int32_t StartGuiStateMachineGlobals() {
    // In id order, as the states are declared.
    static constexpr common::ModuleGlobalEntry kStates[] = {
        {"Idle", [] { return g_idle.Build(); }},
        {"SendDispatch", [] { return g_sendDispatch.Build(); }},
        {"DestinationFailed", [] { return g_destinationFailed.Build(); }},
        {"SendWaiting", [] { return g_sendWaiting.Build(); }},
        {"SendErrorExit", [] { return g_sendErrorExit.Build(); }},
        {"MsgToFixedDestination", [] { return g_msgToFixedDestination.Build(); }},
        {"MsgToInputDestination", [] { return g_msgToInputDestination.Build(); }},
        {"LogList", [] { return g_logList.Build(); }},
        {"FriendList", [] { return g_friendList.Build(); }},
        {"InvitationConfirm", [] { return g_invitationConfirm.Build(); }},
        {"GameLoadCheck", [] { return g_gameLoadCheck.Build(); }},
        {"Unload", [] { return g_unload.Build(); }},
        {"FixedDestination", [] { return g_fixedDestination.Build(); }},
        {"SendCancel", [] { return g_sendCancel.Build(); }},
        {"SendCheck", [] { return g_sendCheck.Build(); }},
        {"SendCanceling", [] { return g_sendCanceling.Build(); }},
        {"Sending", [] { return g_sending.Build(); }},
        {"SendErrorEnd", [] { return g_sendErrorEnd.Build(); }},
        {"InputDestination", [] { return g_inputDestination.Build(); }},
        {"MaxDestinationError", [] { return g_maxDestinationError.Build(); }},
        {"DestinationCheck", [] { return g_destinationCheck.Build(); }},
        {"InvitationList", [] { return g_invitationList.Build(); }},
        {"LIstErrorExit", [] { return g_listErrorExit.Build(); }},
        {"InvalidFile", [] { return g_invalidFile.Build(); }},
        {"ListErrorEnd", [] { return g_listErrorEnd.Build(); }},
        {"InvitationGetData", [] { return g_invitationGetData.Build(); }},
        {"GetMessageData", [] { return g_getMessageData.Build(); }},
        {"GetDataErrorExit", [] { return g_getDataErrorExit.Build(); }},
        {"GetDataCancel", [] { return g_getDataCancel.Build(); }},
    };
    // The count is derived from the table itself, so an added entry is included without a second
    // number to maintain.
    return common::StartModuleGlobalList(kStates, static_cast<int32_t>(sizeof kStates / sizeof kStates[0]));
}

}  // namespace core
