// The page face the GUI owner drives: TgoGuiBase, the argument objects handed
// to a page's Open and Update, and the page ids the owner keys its pages by.
//
// A page is an observable whose observers (the dialog controller) receive
// the user's actions as notifications {code, -1, -1}, some with a payload. The
// owner builds an argument for each Open and Update and destroys it after the
// call, so a page copies what it keeps. Open, Close and Update fill the
// result they are given; the owner does not look at it.
#pragma once

#include <cstdint>

#include "common/destination.h"
#include "common/framework_object.h"
#include "common/observable.h"
#include "common/result.h"
#include "core/gui_state_machine_interface.h"
#include "core/message_param.h"
#include "platform/oru/oru.h"

namespace core {

// Page ids: the hash of each page kind's static page id.
inline constexpr uint32_t kSendPageId = 0x4B62DE31u;
inline constexpr uint32_t kListPageId = 0x30642470u;
inline constexpr uint32_t kInvitationConfirmPageId = 0x8733AFAEu;
inline constexpr uint32_t kMsgToPageId = 0xE3FABBCAu;
inline constexpr uint32_t kMessageDialogPageId = 0x9DC48037u;
inline constexpr uint32_t kGetDataPageId = 0xC922E3B3u;

// Page events (notification codes the pages raise).
inline constexpr uint32_t kEventSendCanceled = 0x2003;
inline constexpr uint32_t kEventSubmit = 0x2004;
inline constexpr uint32_t kEventListCancel = 0x2005;
inline constexpr uint32_t kEventConfirm = 0x2006;
inline constexpr uint32_t kEventAccept = 0x2007;
inline constexpr uint32_t kEventBack = 0x200A;
inline constexpr uint32_t kEventAcceptMessage = 0x200B;
inline constexpr uint32_t kEventConfirmClose = 0x200C;
inline constexpr uint32_t kEventInvalidFileTapped = 0x200D;
inline constexpr uint32_t kEventCanceled = 0x200E;
inline constexpr uint32_t kEventEntered = 0x200F;
inline constexpr uint32_t kEventInputFromFriendList = 0x2011;
inline constexpr uint32_t kEventInputFromLogList = 0x2012;
inline constexpr uint32_t kEventOpenGui = 0x2018;
inline constexpr uint32_t kEventMsgTo = 0x2019;
inline constexpr uint32_t kEventMsgToOk = 0x201A;
inline constexpr uint32_t kEventMsgToCancel = 0x201B;
inline constexpr uint32_t kEventDelete = 0x201C;
inline constexpr uint32_t kEventCancel = 0x201D;
inline constexpr uint32_t kEventAddDestination = 0x201E;
inline constexpr uint32_t kEventDeleteDestination = 0x201F;
inline constexpr uint32_t kEventMaxDestinationError = 0x2020;
inline constexpr uint32_t kEventInvalidOnlineId = 0x2021;
inline constexpr uint32_t kEventRequestStart = 0x2030;
inline constexpr uint32_t kEventGetDataStart = 0x2031;
// Raised by the destination check and the owner.
inline constexpr uint32_t kEventDestinationCheckFailed = 0x3005;
inline constexpr uint32_t kEventAllDestinationSendPossible = 0x3006;
inline constexpr uint32_t kEventSendFailed = 0x3009;
inline constexpr uint32_t kEventGameLoadPossible = 0x300C;
inline constexpr uint32_t kEventSendWaitSucceeded = 0x300D;
inline constexpr uint32_t kEventGetDataSucceeded = 0x300E;
// Raised only by the controller's PostAbort.
inline constexpr uint32_t kEventAbort = 0x1001;

// Error kinds the owner stores for the message dialog (the dispatcher passes
// the others with the error transitions).
inline constexpr int32_t kErrorKindFailedIds = 8;
inline constexpr int32_t kErrorKindMailService = 9;
// The code of errors the dialog finds itself.
inline constexpr int32_t kDialogErrorCode = static_cast<int32_t>(0x80102C00u);

// Base of the argument objects: no fields.
class PageArgument : public common::FrameworkObject {
  public:
    virtual ~PageArgument() = default;
};

// The send page's and the destination editor's argument. Commands of the
// send page: 1 destinations given by the caller, 0 typed in. Commands of the
// editor's update: 0 Cancel, 2 Delete, 3 DeleteDestination, 4 the typed
// destination accepted, 5 refused (the destination is the one checked).
class SendPageArgument : public PageArgument {
  public:
    int32_t command = 0;
    common::Destination destination;
    MessageParam message;
    int32_t sendOption = 0;
    BgColor colour;
};

class MsgToPageArgument : public SendPageArgument {};

// The list page's argument: open with command 0 at a selection (-1 none);
// update commands 1 after a synchronisation, 2 after success (or a return
// from an error dialog), 3 after a failure.
class ListPageArgument : public PageArgument {
  public:
    int32_t command = 0;
    int32_t selection = 0;
    BgColor colour;
};

// The invitation confirm page's argument; update commands as the list's.
class InvitationConfirmPageArgument : public PageArgument {
  public:
    MessageParam message;
    int32_t command = 0;
    int32_t selection = 0;
    int32_t selectionKind = 0;
    BgColor colour;
};

class GetDataPageArgument : public PageArgument {
  public:
    int32_t command = 0;
    BgColor colour;
};

// The system message dialog's argument: kinds 1 wait, 2 progress, 3 cancel
// question, 7 to 15 the error kinds; the code and text it shows.
class MessageDialogArgument : public PageArgument {
  public:
    int32_t kind = 0;
    int32_t code = 0;
    OruString text;
    int32_t value = 0;
};

// The page base. Its observable's mutex bears the page's class name.
class TgoGuiBase : public common::TgoObservable {
  public:
    explicit TgoGuiBase(const char* mutexName) : common::TgoObservable(mutexName) {}
    ~TgoGuiBase() override = default;

    // Shows the page with the argument's data (copied).
    virtual void Open(common::Result& result, const PageArgument& argument) = 0;
    // Takes the page down.
    virtual void Close(common::Result& result) = 0;
    // Refreshes an open page by the argument's command (copied).
    virtual void Update(common::Result& result, const PageArgument& argument) = 0;
};

}  // namespace core
