// The dialog's table of event codes: which notification fires which
// transition of the GUI machine with which arguments, how each mailer result
// is judged, and the dialog error codes of the mail service's results.
#include "core/notification_dispatch.h"

#include "common/notification.h"
#include "core/gui_page.h"
#include "core/message_record.h"
#include "core/page_registry.h"

namespace core {

namespace {

using mailer::TgoMailerJobResult;

// Error kinds of the error transitions.
constexpr int32_t kErrorKindSendFailed = 7;
// Kinds 10, 11 and 15 answer page events and travel with the fixed kDialogErrorCode; 12 and 14
// answer mail service results and travel with a code from kErrorCodes.
constexpr int32_t kErrorKindInvalidFile = 10;
constexpr int32_t kErrorKindTooManyDestinations = 11;
constexpr int32_t kErrorKindRefused = 12;
constexpr int32_t kErrorKindDamaged = 14;
constexpr int32_t kErrorKindInvalidOnlineId = 15;
// Mail service results with a path of their own.
constexpr int32_t kMailRefused = -15;
// Reported as kErrorKindDamaged, except when initialization itself fails: OnInitializeFinished
// then uses kErrorKindMailService for every nonzero error code.
constexpr int32_t kMailDamaged = -30;

// The cast is unchecked, so Dispatch must be given a Notification or a type derived from it.
const common::Notification& AsNotification(const common::Value& event) {
    return static_cast<const common::Notification&>(event);
}

// The payload of a notification of payload kind PayloadKindOf<T>; an empty
// value when the notification carries another kind.
template <class T>
T PayloadOf(const common::Value& event) {
    // The payload kind is what tells the type, so it has to match before the cast below. A
    // mismatch gives a default value: a Back event without a MessageItem passes id 0.
    if (AsNotification(event).GetPayloadKind() != common::PayloadKindOf<T>::value) {
        return T();
    }
    return *static_cast<const common::PayloadNotification<T>&>(event).GetPayloadPointer();
}

// Mailer events carry the job result either alone or as the first half of a result and message
// pair. With another payload the handlers judge a default result.
TgoMailerJobResult JobResultOf(const common::Value& event) {
    const int32_t kind = AsNotification(event).GetPayloadKind();
    if (kind == common::kPayloadJobResultAndMessageParam) {
        return *static_cast<const mailer::JobResultMessageNotification&>(event).GetFirstPointer();
    }
    return PayloadOf<TgoMailerJobResult>(event);
}

// Reads the second half of the pair; a notification that carries the result alone gives an empty
// message.
MessageParam JobMessageOf(const common::Value& event) {
    if (AsNotification(event).GetPayloadKind() != common::kPayloadJobResultAndMessageParam) {
        return MessageParam();
    }
    return *static_cast<const mailer::JobResultMessageNotification&>(event).GetSecondPointer();
}

// The code is unsigned because values such as 0x80102CE2 do not fit in int32_t and the braces of
// the table would reject the narrowing; ToDialogError casts them back.
struct ErrorCodeRow {
    int32_t mailResult;
    uint32_t code;
};

// Mail service results from -60 to 1 and their dialog error codes; 1 and
// -48 share one, and so do -1 and -60.
constexpr ErrorCodeRow kErrorCodes[] = {
    {1, 0x80102CE2},   {-1, 0x80102CE3},  {-2, 0x80102CE4},  {-3, 0x80102CE5},  {-4, 0x80102CE6},
    {-5, 0x80102CE7},  {-6, 0x80102CE8},  {-7, 0x80102CE9},  {-8, 0x80102CEA},  {-13, 0x80102CEF},
    {-15, 0x80102CF1}, {-16, 0x80102CF2}, {-17, 0x80102CF3}, {-18, 0x80102CF4}, {-19, 0x80102CF5},
    {-20, 0x80102CF6}, {-21, 0x80102CF7}, {-30, 0x80102CF9}, {-40, 0x80102CFB}, {-41, 0x80102CFC},
    {-42, 0x80102CFD}, {-43, 0x80102CFE}, {-45, 0x80102CFF}, {-46, 0x80102CE0}, {-47, 0x80102CE1},
    {-48, 0x80102CE2}, {-60, 0x80102CE3},
};

common::Result Code(int32_t code) {
    return common::Result(code);
}

}  // namespace

// Keeps bare pointers, so the three objects must stay alive until another Attach replaces them.
// The wait queue is set separately and is not touched here.
void TgoNotificationDispatcher::Attach(TgoGuiStateMachineContext* context,
                                       TgoGuiStateMachineInterface* owner,
                                       const DialogParam* parameters) {
    context_ = context;
    owner_ = owner;
    parameters_ = parameters;
}

// Walks the table from the top and returns the first match: -13 gives 0x80102CEF, while -9 has no
// row and gives 0. Listed codes come out as negative numbers after the cast.
int32_t TgoNotificationDispatcher::ToDialogError(int32_t mailResult) {
    for (const ErrorCodeRow& row : kErrorCodes) {
        if (row.mailResult == mailResult) {
            return static_cast<int32_t>(row.code);
        }
    }
    return 0;
}

// The range of the code picks the handler, and the exact code is matched inside it. Check events
// are passed on without the notification, since their handler needs the code alone.
void TgoNotificationDispatcher::Dispatch(const common::Value& event) {
    const uint32_t code = AsNotification(event).GetCode();
    if (code == kEventAbort) {
        if (context_ != nullptr) {
            context_->Abort();
        }
    } else if (code >= 0x2003 && code <= 0x2031) {
        DispatchPageEvent(event, code);
    } else if (code >= 0x3005 && code <= 0x300E) {
        DispatchCheckEvent(code);
    } else if (code >= 0x4001 && code <= 0x4007) {
        DispatchMailerEvent(event, code);
    }
}

void TgoNotificationDispatcher::DispatchPageEvent(const common::Value& event, uint32_t code) {
    // The message dialog's answers reach the pages even with no dialog open.
    if (code == kEventCanceled || code == kEventEntered) {
        if (context_ != nullptr) {
            if (code == kEventCanceled) {
                context_->Canceled();
            } else {
                context_->Entered();
            }
        }
        // Comes after the transition, so OnActivated runs once the machine has been given the
        // answer. The call also sets the active flag of the page registry.
        NotifyPagesActivated();
        return;
    }
    // The remaining page events all end in a transition, so without a context there is nothing to
    // do.
    if (context_ == nullptr) {
        return;
    }
    TgoGuiStateMachineContext& c = *context_;
    switch (code) {
        case kEventSendCanceled:
            c.SendCanceled();
            break;
        case kEventSubmit:
            c.Submit(PayloadOf<MessageParam>(event));
            break;
        case kEventListCancel:
            c.ListCancel();
            break;
        // The message gets the key and sender of the record and nothing else; id and size go as
        // arguments of their own. Without a MessageItem payload the id and size are 0 and the
        // message has an empty key.
        case kEventConfirm: {
            const MessageItem item = PayloadOf<MessageItem>(event);
            MessageParam message;
            message.SetKey(item.GetRecord().GetKey());
            message.SetSender(item.GetRecord().GetSender());
            c.Confirm(item.GetId(), item.GetRecord().GetSize(), message);
            break;
        }
        // Both codes carry a MessageParam and fire the same transition, so the machine cannot tell
        // them apart.
        case kEventAccept:
        case kEventAcceptMessage:
            c.Accept(PayloadOf<MessageParam>(event));
            break;
        case kEventBack:
            c.Back(PayloadOf<MessageItem>(event).GetId());
            break;
        case kEventConfirmClose:
            c.ConfirmClose();
            break;
        case kEventInvalidFileTapped:
            c.InvalidFileTapped(kErrorKindInvalidFile, Code(kDialogErrorCode));
            break;
        case kEventInputFromFriendList:
            c.InputFromFriendList(PayloadOf<MessageParam>(event));
            break;
        case kEventInputFromLogList:
            c.InputFromLogList(PayloadOf<MessageParam>(event));
            break;
        case kEventOpenGui:
            c.OpenGui();
            break;
        case kEventMsgTo:
            c.MsgTo(PayloadOf<MessageParam>(event));
            break;
        case kEventMsgToOk:
            c.MsgToOk(PayloadOf<MessageParam>(event));
            break;
        case kEventMsgToCancel:
            // The owner holds the message being edited, so without one neither the cleanup nor the
            // transition happens.
            if (owner_ != nullptr) {
                // Destinations that did not resolve go with the editor.
                MessageParam message = owner_->GetMessageParam();
                // This is a copy of the message's list; the erasing below reaches the owner only
                // through SetDestinations and SetMessageParam. Both must run before MsgToCancel so
                // that the transition finds the reduced list.
                common::DestinationList list = message.GetDestinations();
                common::Vector<common::Destination>& v = list.GetVector();
                for (common::Destination* it = v.begin(); it != v.end();) {
                    // Erase hands back the position to go on from, so the iterator steps forward
                    // only when nothing was removed. With plain, marked, marked, plain, both
                    // erasures happen at index 1 and the two plain entries remain. The loop reads
                    // end() again each round because erasing moves it.
                    it = it->GetKind() == common::kDestinationMarked ? v.Erase(it) : it + 1;
                }
                message.SetDestinations(list);
                owner_->SetMessageParam(message);
                c.MsgToCancel();
            }
            break;
        case kEventDelete:
            c.Delete();
            break;
        case kEventCancel:
            c.Cancel();
            break;
        case kEventAddDestination:
            c.AddDestination(PayloadOf<common::Destination>(event));
            break;
        case kEventDeleteDestination:
            c.DeleteDestination();
            break;
        case kEventMaxDestinationError:
            c.MaxDestinationError(kErrorKindTooManyDestinations, Code(kDialogErrorCode));
            break;
        // Shares the transition of the destination limit; only the error kind, 15 instead of 11,
        // tells the two apart.
        case kEventInvalidOnlineId:
            c.MaxDestinationError(kErrorKindInvalidOnlineId, Code(kDialogErrorCode));
            break;
        case kEventRequestStart:
            // Reads the attached parameters at the moment of the event; with none attached the
            // machine starts from a default DialogParam.
            c.RequestStart(parameters_ != nullptr ? *parameters_ : DialogParam{});
            break;
        case kEventGetDataStart:
            c.GetDataStart();
            break;
        default:
            break;
    }
}

// These events carry no error details here: a failed send uses fixed values, and a failed
// destination check takes its details from the owner.
void TgoNotificationDispatcher::DispatchCheckEvent(uint32_t code) {
    if (context_ == nullptr) {
        return;
    }
    TgoGuiStateMachineContext& c = *context_;
    switch (code) {
        case kEventDestinationCheckFailed:
            OnDestinationCheckFailed();
            break;
        case kEventAllDestinationSendPossible:
            c.AllDestinationSendPossible();
            break;
        case kEventSendFailed:
            // The event brings no mail service result, so the fixed kDialogErrorCode is used.
            // OnSendMessageFinished reports the same kind with a code from the table.
            c.SendFailed(kErrorKindSendFailed, Code(kDialogErrorCode));
            break;
        case kEventGameLoadPossible:
            c.GameLoadPossible();
            break;
        case kEventSendWaitSucceeded:
            c.SendWaitSucceeded();
            break;
        case kEventGetDataSucceeded:
            c.GetDataSucceeded();
            break;
        default:
            break;
    }
}

void TgoNotificationDispatcher::DispatchMailerEvent(const common::Value& event, uint32_t code) {
    // Read once for all the cases, before the code is known; a TerminateFinished event does not
    // use it.
    const TgoMailerJobResult r = JobResultOf(event);
    switch (code) {
        case mailer::kInitializeFinished:
            OnInitializeFinished(r);
            break;
        case mailer::kTerminateFinished: {
            // What teardown waits for; the wait queue never makes the UI wait.
            const common::Notification& n = AsNotification(event);
            // The copy takes the code, both arguments and the payload kind, but not the payload
            // itself. No context or owner is needed, so the event still reaches the queue after
            // they are detached.
            common::Notification copy(n.GetCode(), n.GetArg1(), n.GetArg2());
            copy.SetPayloadKind(n.GetPayloadKind());
            if (waitQueue_ != nullptr) {
                (void)waitQueue_->Push(copy, 0, 1);
            }
            break;
        }
        case mailer::kSyncMessageFinished:
            OnSyncMessageFinished(r);
            break;
        case mailer::kMessagesInfoUpdated:
            OnMessagesInfoUpdated(r);
            break;
        case mailer::kGetMessageFinished:
            // This is the one mailer event whose message is used too; it tells the confirm page
            // which message the result belongs to.
            OnGetMessageFinished(r, JobMessageOf(event));
            break;
        case mailer::kGetMessageDetailFinished:
            OnGetMessageDetailFinished(r);
            break;
        case mailer::kSendMessageFinished:
            OnSendMessageFinished(r);
            break;
        default:
            break;
    }
}

// Uses owner_ and context_ unchecked, so callers must test both first. On false nothing has been
// done and the caller shows the failure on its own pages; on true it must not report it again.
bool TgoNotificationDispatcher::HandleSharedMailError(int32_t code) {
    if (code == kMailRefused) {
        // The transition for a refusal takes no arguments, so kind 12 and code 0x80102CF1 are
        // stored in the owner before it fires.
        owner_->SetErrorKind(kErrorKindRefused);
        owner_->SetErrorCode(ToDialogError(kMailRefused));
        context_->GetWubMailRequestFailed();
        return true;
    }
    if (code == kMailDamaged) {
        // Unlike the refusal, this transition takes its details as arguments: kind 14 and code
        // 0x80102CF9.
        context_->ErrorOccurred(kErrorKindDamaged, Code(ToDialogError(kMailDamaged)));
        return true;
    }
    return false;
}

void TgoNotificationDispatcher::OnInitializeFinished(const TgoMailerJobResult& r) {
    if (context_ == nullptr) {
        return;
    }
    // A failed start is an error only when it brings an error code; a nonzero result with error
    // code 0 counts as a cancel. Refusal has no path of its own here: -15 gives
    // kErrorKindMailService with 0x80102CF1.
    if (r.GetResult() != 0 && r.GetErrorCode() != 0) {
        context_->ErrorOccurred(kErrorKindMailService, Code(ToDialogError(r.GetErrorCode())));
    } else if (r.GetResult() != 0) {
        context_->GetDataCanceled();
    } else {
        // The start can succeed and still report -30. The error is raised first, and the pages are
        // told they are shown in either case.
        if (r.GetErrorCode() == kMailDamaged) {
            context_->ErrorOccurred(kErrorKindDamaged, Code(ToDialogError(kMailDamaged)));
        }
        NotifyPagesShown();
    }
}

// Judges the end of a sync. A cancelled job takes the same path as a finished one, so the pages
// are updated with what there is; other negative results are failures.
void TgoNotificationDispatcher::OnSyncMessageFinished(const TgoMailerJobResult& r) {
    if (owner_ == nullptr || context_ == nullptr) {
        return;
    }
    // A sync concerns no single message, but the confirm page's update takes one, so it gets an
    // empty one.
    const MessageParam empty;
    if (r.GetResult() < 0 && r.GetResult() != mailer::kJobResultCancelled) {
        // Stage 3 is sent to the pages only when the shared handler did not already turn the code
        // into an error transition.
        if (!HandleSharedMailError(r.GetErrorCode())) {
            owner_->UpdateListGui(3);
            owner_->UpdateInvitationConfirmGui(3, empty);
        }
        return;
    }
    // All three updates are sent whatever the dialog mode; this handler does not look at the
    // parameters.
    owner_->UpdateListGui(1);
    owner_->UpdateInvitationConfirmGui(1, empty);
    owner_->UpdateGetDataGui(1);
}

void TgoNotificationDispatcher::OnMessagesInfoUpdated(const TgoMailerJobResult& r) {
    if (owner_ == nullptr || context_ == nullptr) {
        return;
    }
    // The mode gates this event, so other modes ignore even its failures. Without parameters the
    // mode is taken as 0.
    const int32_t mode = parameters_ != nullptr ? parameters_->GetMode() : 0;
    if (mode != kModeList && mode != kModeConfirm) {
        return;
    }
    if (r.GetResult() < 0 && r.GetResult() != mailer::kJobResultCancelled) {
        if (!HandleSharedMailError(r.GetErrorCode())) {
            owner_->UpdateListGui(3);
        }
        return;
    }
    // The list gets 2 here and 1 after a sync, which lets it tell the two events apart; 3 stands
    // for failure in both handlers.
    owner_->UpdateListGui(2);
}

// Follows the pattern of the sync handler, but hands the message on in success and failure alike.
// A failure updates the confirm page only, a success or cancel the data page as well.
void TgoNotificationDispatcher::OnGetMessageFinished(const TgoMailerJobResult& r, const MessageParam& m) {
    if (owner_ == nullptr || context_ == nullptr) {
        return;
    }
    if (r.GetResult() < 0 && r.GetResult() != mailer::kJobResultCancelled) {
        if (!HandleSharedMailError(r.GetErrorCode())) {
            owner_->UpdateInvitationConfirmGui(3, m);
        }
        return;
    }
    owner_->UpdateInvitationConfirmGui(2, m);
    owner_->UpdateGetDataGui(2);
}

// Here only 0 is success, and a cancel has a transition of its own. A failure with error -4 gives
// kErrorKindMailService and 0x80102CE6, while -30 gives kErrorKindDamaged.
void TgoNotificationDispatcher::OnGetMessageDetailFinished(const TgoMailerJobResult& r) {
    if (context_ == nullptr) {
        return;
    }
    if (r.GetResult() == 0) {
        context_->GetDataSucceeded();
    } else if (r.GetResult() == mailer::kJobResultCancelled) {
        context_->GetDataCanceled();
    } else if (r.GetErrorCode() == kMailDamaged) {
        context_->ErrorOccurred(kErrorKindDamaged, Code(ToDialogError(kMailDamaged)));
    } else {
        context_->ErrorOccurred(kErrorKindMailService, Code(ToDialogError(r.GetErrorCode())));
    }
}

// Each outcome ends in a send transition, so even refusal and damage go through SendFailed and not
// through HandleSharedMailError. The error kind is what separates them.
void TgoNotificationDispatcher::OnSendMessageFinished(const TgoMailerJobResult& r) {
    if (context_ == nullptr) {
        return;
    }
    if (r.GetResult() == 0) {
        context_->SendSucceeded();
    } else if (r.GetResult() == mailer::kJobResultCancelled) {
        context_->SendMessageCanceled();
        // After a cancelled send the pages are activated again, as after an answer to the message
        // dialog; the other outcomes leave that out.
        NotifyPagesActivated();
    } else if (r.GetErrorCode() == kMailRefused) {
        context_->SendFailed(kErrorKindRefused, Code(ToDialogError(kMailRefused)));
    } else if (r.GetErrorCode() == kMailDamaged) {
        context_->SendFailed(kErrorKindDamaged, Code(ToDialogError(kMailDamaged)));
    } else {
        // Other failures keep kind 7 and differ by code alone: error -2 gives 0x80102CE4.
        context_->SendFailed(kErrorKindSendFailed, Code(ToDialogError(r.GetErrorCode())));
    }
}

// The event has no details, so the owner's error kind and code must be set before it is
// dispatched.
void TgoNotificationDispatcher::OnDestinationCheckFailed() {
    if (owner_ == nullptr || context_ == nullptr) {
        return;
    }
    context_->DestinationCheckFailed(owner_->GetErrorKind(), Code(owner_->GetErrorCode()));
}

}  // namespace core
