/*
 * Drives the GUI state machine one transition at a time and compares the state it ends in and the
 * owner calls it made with a table. Each row gives the transitions that lead to its starting state
 * and then the one under test, written as short text steps that Raise turns into calls on the
 * context. The owner is a recording one, so the states' actions come back as a list of strings in
 * call order. The state stack and the current state are rendered as one line and compared as text.
 * The global states have to be started before a context is used, so both tests do that first.
 */
#include "core/gui_state_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "recording_gui_owner.h"

namespace core {
namespace {

void StartStatesOnce() {
    // The states are global and are started once per process. The local static keeps the first
    // return code, and later calls only check it again, so each test can call this whatever order
    // the tests run in.
    static const int32_t rc = StartGuiStateMachineGlobals();
    ASSERT_EQ(rc, 0);
}

// Only the key is set, because the key is what the rows show of a message: Message("m1") handed to
// the owner appears as "SetMessageParam(m1)". A message without a key appears as "-", as in
// "OpenInvitationConfirmGui(0,0,-)".
MessageParam Message(const std::string& key) {
    MessageParam m;
    m.SetKey(common::StringKey(OruString(key.c_str())));
    return m;
}

// Raises one transition written as "Name arg ...": numbers are decimal or
// 0x hex, a message is its key, a destination its online id, "null" a null
// key or request.
void Raise(TgoGuiStateMachineContext& c, const std::string& step) {
    // The step is split at white space: the first word is the transition, the rest are its
    // arguments. An argument therefore cannot contain a space.
    std::istringstream in(step);
    std::string name;
    in >> name;
    std::vector<std::string> a;
    for (std::string w; in >> w;) {
        a.push_back(w);
    }
    // Base 0 accepts decimal and 0x hex alike, and would also read a leading zero as octal. Result
    // codes such as 0x80102CE3 are above the int32_t range, so they are parsed in 64 bits and then
    // narrowed to the negative value with the same bits. at() throws when an argument is missing,
    // so a row with too few words fails instead of reading past the end.
    auto num = [&](size_t i) { return static_cast<int32_t>(std::strtoll(a.at(i).c_str(), nullptr, 0)); };
    // For transitions that take a kind and a result: "SendFailed 7 0x80102CE3" passes 7 as the
    // kind and wraps the second word in a Result.
    auto res = [&](size_t i) { return common::Result(num(i)); };
    // The chain needs one branch for each transition a row may name. A name that matches none is
    // reported as a failure at the end. This matters because some rows expect a transition to be
    // ignored, with no calls and an unchanged state, and a mistyped name would otherwise look just
    // like that.
    if (name == "Abort") c.Abort();
    else if (name == "Accept") c.Accept(Message(a.at(0)));
    else if (name == "AddDestination") c.AddDestination(common::Destination(OruString(a.at(0).c_str()), OruString()));
    else if (name == "AllDestinationSendPossible") c.AllDestinationSendPossible();
    else if (name == "Back") c.Back(num(0));
    else if (name == "Cancel") c.Cancel();
    else if (name == "Canceled") c.Canceled();
    else if (name == "Confirm") c.Confirm(num(0), num(1), Message(a.at(2)));
    else if (name == "ConfirmClose") c.ConfirmClose();
    else if (name == "Delete") c.Delete();
    else if (name == "DeleteDestination") c.DeleteDestination();
    else if (name == "DestinationCheckFailed") c.DestinationCheckFailed(num(0), res(1));
    else if (name == "Entered") c.Entered();
    else if (name == "ErrorOccurred") c.ErrorOccurred(num(0), res(1));
    else if (name == "GameLoadPossible") c.GameLoadPossible();
    else if (name == "GetDataCanceled") c.GetDataCanceled();
    else if (name == "GetDataStart") c.GetDataStart();
    else if (name == "GetDataSucceeded") c.GetDataSucceeded();
    else if (name == "GetWubMailRequestFailed") c.GetWubMailRequestFailed();
    else if (name == "InputFromFriendList") c.InputFromFriendList(Message(a.at(0)));
    else if (name == "InputFromLogList") c.InputFromLogList(Message(a.at(0)));
    else if (name == "InvalidDestination") c.InvalidDestination();
    else if (name == "InvalidFileTapped") c.InvalidFileTapped(num(0), res(1));
    else if (name == "ListCancel") c.ListCancel();
    else if (name == "MaxDestinationError") c.MaxDestinationError(num(0), res(1));
    else if (name == "MsgTo") c.MsgTo(Message(a.at(0)));
    else if (name == "MsgToCancel") c.MsgToCancel();
    else if (name == "MsgToOk") c.MsgToOk(Message(a.at(0)));
    else if (name == "OpenGui") c.OpenGui();
    else if (name == "RequestStart") {
        // Everything but the mode word stays zero. The mode is what the rows show of the request,
        // so "RequestStart 4" is expected to give "SetDataRequest(4)".
        DialogParam p{};
        p.SetWord(DialogParam::kModeOffset, static_cast<uint32_t>(num(0)));
        c.RequestStart(p);
    } else if (name == "Resume") c.Resume();
    else if (name == "SendCanceled") c.SendCanceled();
    else if (name == "SendFailed") c.SendFailed(num(0), res(1));
    else if (name == "SendMessageCanceled") c.SendMessageCanceled();
    else if (name == "SendSucceeded") c.SendSucceeded();
    else if (name == "SendWaitSucceeded") c.SendWaitSucceeded();
    else if (name == "Submit") c.Submit(Message(a.at(0)));
    else if (name == "Unload") c.Unload();
    else if (name == "WakeUp_Data") c.WakeUp_Data(nullptr);
    else if (name == "WakeUp_List") c.WakeUp_List(a.at(0) == "null" ? nullptr : a.at(0).c_str());
    else if (name == "WakeUp_Send") c.WakeUp_Send(static_cast<uint32_t>(num(0)), num(1), num(2));
    else ADD_FAILURE() << "unknown step " << step;
}

std::string ShortName(const common::SmState* s) {
    // The stack top is null while nothing has been pushed, so a new context reads "depth=0 top=-
    // current=Idle". A dialog that ended by popping its states reads "depth=0 top=-
    // current=Unload".
    if (s == nullptr) {
        return "-";
    }
    const std::string full = s->GetName();
    // Drops everything up to and including the first "::", so "TgoGuiStateMachineSm::Idle" becomes
    // "Idle". The name has to contain "::": without it npos + 2 wraps round to 1, and only the
    // first character would be cut.
    return full.substr(full.find("::") + 2);
}

// The stack's depth and top, then the current state.
std::string Where(const TgoGuiStateMachineContext& c) {
 // The top is the state to go back to, not the current one. After a submit on the fixed send page
 // the line is "depth=2 top=FixedDestination current=SendCheck". Pages that replace one another
 // stay at depth 1 with Idle below them, while checks, message dialogs and the sending states sit
 // at depth 2 above their page. Going back to the page gives depth 1 again, and ending the dialog
 // pops down to 0.
 std::string out = "depth=" + std::to_string(c.GetStateStackDepth()) + " top=" + ShortName(c.PeekStackTop()) +
          " current=" + ShortName(c.GetCurrentState());
    return out;
}

// One row is one transition from one starting state. The pairs in the descriptions, such as "(1,
// 3)", are the finish status and the result code, in the order in which the owner is given them.
struct Row {
    const char* what;
    // Matters for Back on the confirm page. In mode 2, "Back 3" closes the page, stores selection
    // 3 and reopens the list with it. In mode 3 the same step ends the dialog with (1, 3), as
    // there is no list to go back to.
    int32_t mode;                    // the owner's mode for the guards
    // The calls these steps make are thrown away before the step under test. An empty list starts
    // the row in Idle with nothing on the stack.
    std::vector<std::string> setup;  // transitions raised first
    // Written in Raise's notation. Its first word is also given to the owner as the raised
    // transition, against which the suffixes in the call list are set.
    std::string step;                // the transition under test
    // Has to match the text built by Where character for character. For a transition the state
    // ignores, this is the starting state again.
    std::string where;               // depth, stack top and current state after it
    // Compared in full and in order. A call made inside a further transition that the step set off
    // ends in that transition's name. Canceling a check gives "CloseMessageDialog()",
    // "CancelDestinationCheck()" and then "UpdateSendGui(1)@Resume", because going back to the
    // page raises Resume there. Calls under the raised name have no suffix, so the step Unload
    // gives a plain "RequestFinish()" while the step Cancel gives "RequestFinish()@Unload".
    std::vector<std::string> calls;  // owner calls the step made
};

// Paths to the states the rows start from.
const std::vector<std::string> kFixed = {"WakeUp_Send 3 5 0", "OpenGui"};
// The words after WakeUp_Send are the destination count, the send option and the status, from
// which OpenGui picks the page. A count of 3, as in kFixed, opens the page with given
// destinations. A count of 0 with status 0 or 1 opens the one for typed destinations.
const std::vector<std::string> kInput = {"WakeUp_Send 0 0 0", "OpenGui"};
// Status 2 without destinations skips the send page and starts in the editor, as status 3 does.
// From here the rows show what UpdateMsgToGui is given for each event: 0 for Cancel, 2 for Delete,
// 3 for DeleteDestination, 4 for Resume and 5 for InvalidDestination.
const std::vector<std::string> kMsgToInput = {"WakeUp_Send 0 0 2", "OpenGui"};

// The path is taken by value, so the shared starting paths are not changed. Then(kFixed, {"Submit
// m1"}) gives "WakeUp_Send 3 5 0", "OpenGui", "Submit m1", which ends in SendCheck.
std::vector<std::string> Then(std::vector<std::string> path, std::vector<std::string> more) {
    path.insert(path.end(), more.begin(), more.end());
    return path;
}

// A full send runs Submit, AllDestinationSendPossible, SendWaitSucceeded and SendSucceeded, and
// each state closes its message dialog before the next one opens its own. Canceled while waiting
// or sending leads to SendCanceling, which does not go back until an answer arrives. The send may
// still have succeeded or failed there, and the wait's own event counts as canceled. A typed
// destination's check opens no dialog, so its success has none to close. In the error rows the
// kind and the code are stored before the dialog that shows them opens.
const std::vector<Row>& Rows() {
    // Ends are told apart by finish status and result code: sent (0, 0), error (0, 1), game launch
    // (0, 2), data fetched (0, 4) and not fetched (0, 5). Leaving by the user gives (1, 3), or (1,
    // 1) on the page for typed destinations. Abort sets status 2 without a result code and leaves
    // the stack as it was, so a page below a pushed dialog is not closed. While sending, Abort
    // only calls AbortSend and the state stays.
    static const std::vector<Row> rows = {
        // Idle and the send dispatch.
        {"wake-up send pushes the dispatch", 1, {}, "WakeUp_Send 3 5 0", "depth=1 top=Idle current=SendDispatch",
         {"SetDestinationCount(3)", "SetSendOption(5)", "SetStatus(0)", "PostOpenGui()"}},
        {"given destinations open the fixed send page", 1, {"WakeUp_Send 3 5 0"}, "OpenGui",
         "depth=1 top=Idle current=FixedDestination", {"OpenSendGui(1)"}},
        {"status 2 goes straight to the editor", 1, {"WakeUp_Send 0 0 2"}, "OpenGui",
         "depth=1 top=Idle current=MsgToInputDestination", {"OpenMsgToGui(0)"}},
        {"status 3 goes straight to the editor", 1, {"WakeUp_Send 0 0 3"}, "OpenGui",
         "depth=1 top=Idle current=MsgToInputDestination", {"OpenMsgToGui(0)"}},
        {"no destinations open the typed send page", 1, {"WakeUp_Send 0 0 1"}, "OpenGui",
         "depth=1 top=Idle current=InputDestination", {"OpenSendGui(0)"}},
        {"wake-up list with a key confirms", 3, {}, "WakeUp_List key", "depth=1 top=Idle current=InvitationConfirm",
         {"OpenInvitationConfirmGui(0,0,-)"}},
        {"wake-up list without a key lists", 2, {}, "WakeUp_List null", "depth=1 top=Idle current=InvitationList",
         {"OpenListGui(0)"}},
        {"wake-up data opens the get-data page", 4, {}, "WakeUp_Data", "depth=1 top=Idle current=InvitationGetData",
         {"OpenGetDataGui()"}},
        {"Idle's Unload finishes", 1, {}, "Unload", "depth=0 top=- current=Unload", {"RequestFinish()"}},
        {"a transition Idle does not list is ignored", 1, {}, "Submit m", "depth=0 top=- current=Idle", {}},

        // The send page with given destinations.
        {"submit checks the destinations", 1, kFixed, "Submit m1", "depth=2 top=FixedDestination current=SendCheck",
         {"SetMessageParam(m1)", "OpenMessageDialog(1,0,\"\")", "StartSendDestinationCheck(m1)"}},
        {"msg-to opens the fixed editor", 1, kFixed, "MsgTo m1", "depth=1 top=Idle current=MsgToFixedDestination",
         {"CloseSendGui()", "SetMessageParam(m1)", "OpenMsgToGui(1)"}},
        {"send canceled asks whether to cancel", 1, kFixed, "SendCanceled", "depth=2 top=FixedDestination current=SendCancel",
         {"OpenMessageDialog(3,0,\"\")"}},
        {"cancel of given destinations ends with (1, 3)", 1, kFixed, "Cancel", "depth=0 top=- current=Unload",
         {"CloseSendGui()", "SetFinishStatus(1)", "SetResultCode(3)", "RequestFinish()@Unload"}},
        {"fixed send page Unload pops", 1, kFixed, "Unload", "depth=0 top=- current=Unload",
         {"CloseSendGui()", "RequestFinish()"}},
        {"mailer error on the send page", 1, kFixed, "ErrorOccurred 9 0x80102CE3",
         "depth=2 top=FixedDestination current=SendErrorEnd",
         {"SetErrorKind(9)", "SetErrorCode(0x80102CE3)", "OpenMessageDialog(9,0x80102CE3,\"\")"}},
        {"invalid destination refreshes the fixed page", 1, kFixed, "InvalidDestination",
         "depth=1 top=Idle current=FixedDestination", {"UpdateSendGui(1)"}},
        {"resume refreshes the fixed page", 1, kFixed, "Resume", "depth=1 top=Idle current=FixedDestination",
         {"UpdateSendGui(1)"}},
        {"send succeeded on the send page is ignored", 1, kFixed, "SendSucceeded",
         "depth=1 top=Idle current=FixedDestination", {}},

        // The send page with typed destinations.
        {"cancel of typed destinations ends with (1, 1)", 1, kInput, "Cancel", "depth=0 top=- current=Unload",
         {"CloseSendGui()", "SetFinishStatus(1)", "SetResultCode(1)", "RequestFinish()@Unload"}},
        {"typed msg-to opens the typed editor", 1, kInput, "MsgTo m2", "depth=1 top=Idle current=MsgToInputDestination",
         {"CloseSendGui()", "SetMessageParam(m2)", "OpenMsgToGui(0)"}},
        {"typed submit checks", 1, kInput, "Submit m2", "depth=2 top=InputDestination current=SendCheck",
         {"SetMessageParam(m2)", "OpenMessageDialog(1,0,\"\")", "StartSendDestinationCheck(m2)"}},
        {"resume refreshes the typed page", 1, kInput, "Resume", "depth=1 top=Idle current=InputDestination",
         {"UpdateSendGui(0)"}},

        // The destination editors.
        {"fixed editor ok returns to the fixed page", 1, Then(kFixed, {"MsgTo m1"}), "MsgToOk m3",
         "depth=1 top=Idle current=FixedDestination", {"CloseMsgToGui()", "SetMessageParam(m3)", "OpenSendGui(1)"}},
        {"fixed editor ignores cancel", 1, Then(kFixed, {"MsgTo m1"}), "MsgToCancel",
         "depth=1 top=Idle current=MsgToFixedDestination", {}},
        {"fixed editor mailer error", 1, Then(kFixed, {"MsgTo m1"}), "ErrorOccurred 9 0",
         "depth=2 top=MsgToFixedDestination current=SendErrorEnd",
         {"SetErrorKind(9)", "SetErrorCode(0x0)", "OpenMessageDialog(9,0,\"\")"}},
        {"typed editor ok", 1, kMsgToInput, "MsgToOk m4", "depth=1 top=Idle current=InputDestination",
         {"CloseMsgToGui()", "SetMessageParam(m4)", "OpenSendGui(0)"}},
        {"typed editor cancel", 1, kMsgToInput, "MsgToCancel", "depth=1 top=Idle current=InputDestination",
         {"CloseMsgToGui()", "OpenSendGui(0)"}},
        {"typed destination is checked", 1, kMsgToInput, "AddDestination bob",
         "depth=2 top=MsgToInputDestination current=DestinationCheck",
         {"AddPendingDestination(bob)", "StartInputDestinationCheck(bob)"}},
        {"friend list", 1, kMsgToInput, "InputFromFriendList m5", "depth=1 top=Idle current=FriendList",
         {"CloseMsgToGui()", "SetMessageParam(m5)", "OpenFriendList()"}},
        {"log list", 1, kMsgToInput, "InputFromLogList m5", "depth=1 top=Idle current=LogList",
         {"CloseMsgToGui()", "SetMessageParam(m5)", "OpenLogList()"}},
        {"editor cancel updates 0", 1, kMsgToInput, "Cancel", "depth=1 top=Idle current=MsgToInputDestination",
         {"UpdateMsgToGui(0)"}},
        {"editor delete updates 2", 1, kMsgToInput, "Delete", "depth=1 top=Idle current=MsgToInputDestination",
         {"UpdateMsgToGui(2)"}},
        {"editor delete destination updates 3", 1, kMsgToInput, "DeleteDestination",
         "depth=1 top=Idle current=MsgToInputDestination", {"UpdateMsgToGui(3)"}},
        {"editor resume updates 4", 1, kMsgToInput, "Resume", "depth=1 top=Idle current=MsgToInputDestination",
         {"UpdateMsgToGui(4)"}},
        {"editor invalid destination updates 5", 1, kMsgToInput, "InvalidDestination",
         "depth=1 top=Idle current=MsgToInputDestination", {"UpdateMsgToGui(5)"}},
        {"seventeenth destination", 1, kMsgToInput, "MaxDestinationError 11 0x80102C00",
         "depth=2 top=MsgToInputDestination current=MaxDestinationError",
         {"SetErrorKind(11)", "SetErrorCode(0x80102C00)", "OpenMessageDialog(11,0x80102C00,\"\")"}},
        {"editor mailer error", 1, kMsgToInput, "ErrorOccurred 14 0x80102CF9",
         "depth=2 top=MsgToInputDestination current=SendErrorEnd",
         {"SetErrorKind(14)", "SetErrorCode(0x80102CF9)", "OpenMessageDialog(14,0x80102CF9,\"\")"}},
        {"max destination dialog entered refuses the id", 1, Then(kMsgToInput, {"MaxDestinationError 15 0x80102C00"}),
         "Entered", "depth=1 top=Idle current=MsgToInputDestination",
         {"CloseMessageDialog()", "UpdateMsgToGui(5)@InvalidDestination"}},
        {"friend list handles only Abort", 1, Then(kMsgToInput, {"InputFromFriendList m5"}), "Cancel",
         "depth=1 top=Idle current=FriendList", {}},

        // The checks.
        {"all destinations fine: wait", 1, Then(kFixed, {"Submit m1"}), "AllDestinationSendPossible",
         "depth=2 top=FixedDestination current=SendWaiting",
         {"CloseMessageDialog()", "OpenMessageDialog(1,0,\"\")", "PostSendWaitSucceeded()"}},
        {"check failed shows the ids", 1, Then(kFixed, {"Submit m1"}), "DestinationCheckFailed 8 0",
         "depth=2 top=FixedDestination current=DestinationFailed",
         {"CloseMessageDialog()", "SetErrorKind(8)", "SetErrorCode(0x0)", "OpenMessageDialog(8,0,\"\")"}},
        {"canceled during the check cancels it and resumes", 1, Then(kFixed, {"Submit m1"}), "Canceled",
         "depth=1 top=Idle current=FixedDestination",
         {"CloseMessageDialog()", "CancelDestinationCheck()", "UpdateSendGui(1)@Resume"}},
        {"submit during the check is ignored", 1, Then(kFixed, {"Submit m1"}), "Submit m9",
         "depth=2 top=FixedDestination current=SendCheck", {}},
        {"failed dialog entered: invalid destination", 1, Then(kFixed, {"Submit m1", "DestinationCheckFailed 9 0x8055070C"}),
         "Entered", "depth=1 top=Idle current=FixedDestination",
         {"CloseMessageDialog()", "UpdateSendGui(1)@InvalidDestination"}},
        {"typed check fine resumes the editor", 1, Then(kMsgToInput, {"AddDestination bob"}), "AllDestinationSendPossible",
         "depth=1 top=Idle current=MsgToInputDestination", {"UpdateMsgToGui(4)@Resume"}},
        {"typed check failed", 1, Then(kMsgToInput, {"AddDestination bob"}), "DestinationCheckFailed 8 0",
         "depth=2 top=MsgToInputDestination current=DestinationFailed",
         {"SetErrorKind(8)", "SetErrorCode(0x0)", "OpenMessageDialog(8,0,\"\")"}},
        {"typed failed dialog entered refuses", 1, Then(kMsgToInput, {"AddDestination bob", "DestinationCheckFailed 8 0"}),
         "Entered", "depth=1 top=Idle current=MsgToInputDestination",
         {"CloseMessageDialog()", "UpdateMsgToGui(5)@InvalidDestination"}},

        // Waiting and sending.
        {"wait over: send", 1, Then(kFixed, {"Submit m1", "AllDestinationSendPossible"}), "SendWaitSucceeded",
         "depth=2 top=FixedDestination current=Sending",
         {"CloseMessageDialog()", "OpenMessageDialog(2,0,\"\")", "SendMessage(m1)"}},
        {"canceled while waiting", 1, Then(kFixed, {"Submit m1", "AllDestinationSendPossible"}), "Canceled",
         "depth=2 top=FixedDestination current=SendCanceling", {"CloseMessageDialog()", "CancelRequest()"}},
        {"the wait's own event after a cancel resumes", 1,
         Then(kFixed, {"Submit m1", "AllDestinationSendPossible", "Canceled"}), "SendWaitSucceeded",
         "depth=1 top=Idle current=FixedDestination", {"UpdateSendGui(1)@Resume"}},
        {"sent", 1, Then(kFixed, {"Submit m1", "AllDestinationSendPossible", "SendWaitSucceeded"}), "SendSucceeded",
         "depth=0 top=- current=Unload",
         {"CloseMessageDialog()", "SetFinishStatus(0)", "SetResultCode(0)", "CloseSendGui()@Unload",
          "RequestFinish()@Unload"}},
        {"send failed", 1, Then(kFixed, {"Submit m1", "AllDestinationSendPossible", "SendWaitSucceeded"}),
         "SendFailed 7 0x80102CE3", "depth=2 top=FixedDestination current=SendErrorExit",
         {"CloseMessageDialog()", "SetErrorKind(7)", "SetErrorCode(0x80102CE3)", "OpenMessageDialog(7,0x80102CE3,\"\")"}},
        {"send canceled by the mailer resumes", 1, Then(kFixed, {"Submit m1", "AllDestinationSendPossible", "SendWaitSucceeded"}),
         "SendMessageCanceled", "depth=1 top=Idle current=FixedDestination",
         {"CloseMessageDialog()", "UpdateSendGui(1)@Resume"}},
        {"abort while sending only cancels the job", 1, Then(kFixed, {"Submit m1", "AllDestinationSendPossible", "SendWaitSucceeded"}),
         "Abort", "depth=2 top=FixedDestination current=Sending", {"AbortSend()"}},
        {"canceled while sending", 1, Then(kFixed, {"Submit m1", "AllDestinationSendPossible", "SendWaitSucceeded"}),
         "Canceled", "depth=2 top=FixedDestination current=SendCanceling", {"CloseMessageDialog()", "CancelRequest()"}},
        {"canceling: the send still succeeded", 1,
         Then(kFixed, {"Submit m1", "AllDestinationSendPossible", "SendWaitSucceeded", "Canceled"}), "SendSucceeded",
         "depth=0 top=- current=Unload",
         {"SetFinishStatus(0)", "SetResultCode(0)", "CloseSendGui()@Unload", "RequestFinish()@Unload"}},
        {"canceling: failed", 1, Then(kFixed, {"Submit m1", "AllDestinationSendPossible", "SendWaitSucceeded", "Canceled"}),
         "SendFailed 12 0x80102CF1", "depth=2 top=FixedDestination current=SendErrorExit",
         {"SetErrorKind(12)", "SetErrorCode(0x80102CF1)", "OpenMessageDialog(12,0x80102CF1,\"\")"}},
        {"canceling: canceled", 1, Then(kFixed, {"Submit m1", "AllDestinationSendPossible", "SendWaitSucceeded", "Canceled"}),
         "SendMessageCanceled", "depth=1 top=Idle current=FixedDestination", {"UpdateSendGui(1)@Resume"}},
        {"send error exit entered ends with (0, 1)", 1,
         Then(kFixed, {"Submit m1", "AllDestinationSendPossible", "SendWaitSucceeded", "SendFailed 7 0"}), "Entered",
         "depth=0 top=- current=Unload",
         {"CloseMessageDialog()", "SetFinishStatus(0)", "SetResultCode(1)", "CloseSendGui()@Unload",
          "RequestFinish()@Unload"}},
        {"send error end entered ends with (0, 1)", 1, Then(kFixed, {"ErrorOccurred 9 0"}), "Entered",
         "depth=0 top=- current=Unload",
         {"CloseMessageDialog()", "SetFinishStatus(0)", "SetResultCode(1)", "CloseSendGui()@Unload",
          "RequestFinish()@Unload"}},
        {"cancel question entered cancels the page", 1, Then(kFixed, {"SendCanceled"}), "Entered",
         "depth=0 top=- current=Unload",
         {"CloseMessageDialog()", "CloseSendGui()@Cancel", "SetFinishStatus(1)@Cancel", "SetResultCode(3)@Cancel",
          "RequestFinish()@Unload"}},
        {"cancel question on typed page entered", 1, Then(kInput, {"SendCanceled"}), "Entered",
         "depth=0 top=- current=Unload",
         {"CloseMessageDialog()", "CloseSendGui()@Cancel", "SetFinishStatus(1)@Cancel", "SetResultCode(1)@Cancel",
          "RequestFinish()@Unload"}},
        {"cancel question canceled resumes", 1, Then(kFixed, {"SendCanceled"}), "Canceled",
         "depth=1 top=Idle current=FixedDestination", {"CloseMessageDialog()", "UpdateSendGui(1)@Resume"}},

        // List and confirm.
        {"confirm from the list", 2, {"WakeUp_List null"}, "Confirm 4 7 k4", "depth=1 top=Idle current=InvitationConfirm",
         {"CloseListGui()", "CancelRequest()", "SetListSelection(4)", "SetListSelectionKind(7)", "SetListParam(k4)",
          "OpenInvitationConfirmGui(4,7,k4)"}},
        {"list cancel ends with (1, 3)", 2, {"WakeUp_List null"}, "ListCancel", "depth=0 top=- current=Unload",
         {"CloseListGui()", "SetFinishStatus(1)", "SetResultCode(3)", "RequestFinish()@Unload"}},
        {"list resume refreshes with 2", 2, {"WakeUp_List null"}, "Resume", "depth=1 top=Idle current=InvitationList",
         {"UpdateListGui(2)"}},
        {"list error", 2, {"WakeUp_List null"}, "ErrorOccurred 14 0x80102CF9",
         "depth=2 top=InvitationList current=ListErrorEnd",
         {"SetErrorKind(14)", "SetErrorCode(0x80102CF9)", "OpenMessageDialog(14,0x80102CF9,\"\")"}},
        {"list request failed", 2, {"WakeUp_List null"}, "GetWubMailRequestFailed",
         "depth=2 top=InvitationList current=LIstErrorExit", {"OpenMessageDialog(0,0,\"\")"}},
        {"list request failed dialog entered resumes the list", 2, {"WakeUp_List null", "GetWubMailRequestFailed"},
         "Entered", "depth=1 top=Idle current=InvitationList", {"CloseMessageDialog()", "UpdateListGui(2)@Resume"}},
        {"list error end entered ends with (0, 1)", 2, {"WakeUp_List null", "ErrorOccurred 9 0"}, "Entered",
         "depth=0 top=- current=Unload",
         {"CloseMessageDialog()", "SetFinishStatus(0)", "SetResultCode(1)", "CloseListGui()@Unload",
          "RequestFinish()@Unload"}},
        {"accept checks the launch", 3, {"WakeUp_List key"}, "Accept k5", "depth=2 top=InvitationConfirm current=GameLoadCheck",
         {"SetListParam(k5)", "PrepareGameLaunch(k5)"}},
        {"launch possible ends with (0, 2)", 3, {"WakeUp_List key", "Accept k5"}, "GameLoadPossible",
         "depth=0 top=- current=Unload",
         {"SetFinishStatus(0)", "SetResultCode(2)", "CloseInvitationConfirmGui()@Unload", "RequestFinish()@Unload"}},
        {"back in mode 2 reopens the list", 2, {"WakeUp_List null", "Confirm 4 7 k4"}, "Back 3",
         "depth=1 top=Idle current=InvitationList",
         {"CloseInvitationConfirmGui()", "SetListSelection(3)", "OpenListGui(3)"}},
        {"back in mode 3 ends with (1, 3)", 3, {"WakeUp_List key"}, "Back 3", "depth=0 top=- current=Unload",
         {"CloseInvitationConfirmGui()", "SetFinishStatus(1)", "SetResultCode(3)", "RequestFinish()@Unload"}},
        {"confirm close ends with (1, 3)", 3, {"WakeUp_List key"}, "ConfirmClose", "depth=0 top=- current=Unload",
         {"CloseInvitationConfirmGui()", "SetFinishStatus(1)", "SetResultCode(3)", "RequestFinish()@Unload"}},
        {"confirm ignores cancel", 3, {"WakeUp_List key"}, "Cancel", "depth=1 top=Idle current=InvitationConfirm", {}},
        {"confirm ignores resume", 3, {"WakeUp_List key"}, "Resume", "depth=1 top=Idle current=InvitationConfirm", {}},
        {"invalid file", 3, {"WakeUp_List key"}, "InvalidFileTapped 10 0x80102C00",
         "depth=2 top=InvitationConfirm current=InvalidFile",
         {"SetErrorKind(10)", "SetErrorCode(0x80102C00)", "OpenMessageDialog(10,0x80102C00,\"\")"}},
        {"invalid file entered returns unchanged", 3, {"WakeUp_List key", "InvalidFileTapped 10 0x80102C00"}, "Entered",
         "depth=1 top=Idle current=InvitationConfirm", {"CloseMessageDialog()"}},
        {"confirm error", 3, {"WakeUp_List key"}, "ErrorOccurred 9 0", "depth=2 top=InvitationConfirm current=ListErrorEnd",
         {"SetErrorKind(9)", "SetErrorCode(0x0)", "OpenMessageDialog(9,0,\"\")"}},
        {"confirm request failed", 3, {"WakeUp_List key"}, "GetWubMailRequestFailed",
         "depth=2 top=InvitationConfirm current=LIstErrorExit", {"OpenMessageDialog(0,0,\"\")"}},

        // Get data.
        {"request start fetches", 4, {"WakeUp_Data"}, "RequestStart 4", "depth=2 top=InvitationGetData current=GetMessageData",
         {"SetDataRequest(4)", "OpenMessageDialog(1,0,\"\")"}},
        {"get-data page Unload pops", 4, {"WakeUp_Data"}, "Unload", "depth=0 top=- current=Unload",
         {"CloseGetDataGui()", "RequestFinish()"}},
        {"get data start asks the mailer", 4, {"WakeUp_Data", "RequestStart 4"}, "GetDataStart",
         "depth=2 top=InvitationGetData current=GetMessageData", {"RequestMessageData()"}},
        {"data fetched ends with (0, 4)", 4, {"WakeUp_Data", "RequestStart 4"}, "GetDataSucceeded",
         "depth=0 top=- current=Unload",
         {"CloseMessageDialog()", "SetFinishStatus(0)", "SetResultCode(4)", "CloseGetDataGui()@Unload",
          "RequestFinish()@Unload"}},
        {"fetch error", 4, {"WakeUp_Data", "RequestStart 4"}, "ErrorOccurred 9 0x80102CE3",
         "depth=2 top=InvitationGetData current=GetDataErrorExit",
         {"CloseMessageDialog()", "SetErrorKind(9)", "SetErrorCode(0x80102CE3)", "OpenMessageDialog(9,0x80102CE3,\"\")"}},
        {"canceled during the fetch", 4, {"WakeUp_Data", "RequestStart 4"}, "Canceled",
         "depth=2 top=InvitationGetData current=GetDataCancel", {"CloseMessageDialog()", "CancelRequest()"}},
        {"cancel answered: not fetched (0, 5)", 4, {"WakeUp_Data", "RequestStart 4", "Canceled"}, "GetDataCanceled",
         "depth=0 top=- current=Unload",
         {"SetFinishStatus(0)", "SetResultCode(5)", "CloseGetDataGui()@Unload", "RequestFinish()@Unload"}},
        {"cancel came too late: fetched (0, 4)", 4, {"WakeUp_Data", "RequestStart 4", "Canceled"}, "GetDataSucceeded",
         "depth=0 top=- current=Unload",
         {"SetFinishStatus(0)", "SetResultCode(4)", "CloseGetDataGui()@Unload", "RequestFinish()@Unload"}},
        {"canceled before the page's start: not fetched", 4, {"WakeUp_Data", "RequestStart 4", "Canceled"}, "GetDataStart",
         "depth=0 top=- current=Unload",
         {"SetFinishStatus(0)", "SetResultCode(5)", "CloseGetDataGui()@Unload", "RequestFinish()@Unload"}},
        {"cancel answered with an error", 4, {"WakeUp_Data", "RequestStart 4", "Canceled"}, "ErrorOccurred 9 0",
         "depth=2 top=InvitationGetData current=GetDataErrorExit",
         {"SetErrorKind(9)", "SetErrorCode(0x0)", "OpenMessageDialog(9,0,\"\")"}},
        {"fetch error entered ends with (0, 5)", 4, {"WakeUp_Data", "RequestStart 4", "ErrorOccurred 9 0"}, "Entered",
         "depth=0 top=- current=Unload",
         {"CloseMessageDialog()", "SetFinishStatus(0)", "SetResultCode(5)", "CloseGetDataGui()@Unload",
          "RequestFinish()@Unload"}},

        // The default Abort.
        {"abort on a page ends as aborted, stack kept", 1, kFixed, "Abort", "depth=1 top=Idle current=Unload",
         {"CloseSendGui()", "SetFinishStatus(2)", "RequestFinish()"}},
        {"abort in a pushed dialog leaves the page open", 1, Then(kFixed, {"Submit m1"}), "Abort",
         "depth=2 top=FixedDestination current=Unload", {"CloseMessageDialog()", "SetFinishStatus(2)", "RequestFinish()"}},
        {"abort in Idle", 1, {}, "Abort", "depth=0 top=- current=Unload", {"SetFinishStatus(2)", "RequestFinish()"}},
        {"abort in Unload runs RequestFinish again", 1, {"Unload"}, "Abort", "depth=0 top=- current=Unload",
         {"SetFinishStatus(2)", "RequestFinish()"}},
        {"Unload handles nothing else", 1, {"Unload"}, "Unload", "depth=0 top=- current=Unload", {}},
    };
    // A reference to the local static, which is built on the first call and lives to the end of
    // the program, so the caller can loop over it without a copy.
    return rows;
}

TEST(GuiStateMachineTest, TransitionTable) {
    StartStatesOnce();
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.what);
        // A new owner and a new context for each row, so no row depends on the ones before it and
        // rows can be added or moved freely.
        RecordingGuiOwner owner;
        owner.mode = row.mode;
        TgoGuiStateMachineContext context(owner);
        // Set before the first step, because the setup steps already make the states call the
        // owner.
        owner.context = &context;
        for (const std::string& step : row.setup) {
            Raise(context, step);
        }
        // Only the calls of the step under test are compared. Without this, a row starting from
        // kFixed would also list "SetDestinationCount(3)" and the other wake-up calls.
        owner.calls.clear();
        // Takes the transition's name without its arguments: "Submit m1" gives "Submit".
        std::istringstream in(row.step);
        std::string name;
        in >> name;
        // A pointer into name, so name has to stay alive and unchanged while the step runs. It is
        // set after the setup, since only the calls of the last step are compared with their
        // suffixes.
        owner.raised = name.c_str();
        Raise(context, row.step);
        EXPECT_EQ(Where(context), row.where);
        EXPECT_EQ(owner.calls, row.calls);
        // The step and the transitions it set off are all over by now, so the context must not be
        // left marked as being inside one.
        EXPECT_EQ(context.GetTransition(), nullptr);
    }
}

TEST(GuiStateMachineTest, StatesHaveTheirNamesAndIds) {
    StartStatesOnce();
    // The position in this list is the state's id, so the order matters. "LIstErrorExit" is
    // spelled as the state spells it, and since the names are compared exactly, here and in the
    // rows, a change to it has to be made in all of these places.
    const char* names[] = {"Idle", "SendDispatch", "DestinationFailed", "SendWaiting", "SendErrorExit",
                           "MsgToFixedDestination", "MsgToInputDestination", "LogList", "FriendList",
                           "InvitationConfirm", "GameLoadCheck", "Unload", "FixedDestination", "SendCancel",
                           "SendCheck", "SendCanceling", "Sending", "SendErrorEnd", "InputDestination",
                           "MaxDestinationError", "DestinationCheck", "InvitationList", "LIstErrorExit",
                           "InvalidFile", "ListErrorEnd", "InvitationGetData", "GetMessageData",
                           "GetDataErrorExit", "GetDataCancel"};
    // The list has to hold at least kStateCount names. A new state needs its name at the position
    // of its id, or names[id] would read past the end of the array.
    for (int32_t id = 0; id < TgoGuiStateMachineSm::kStateCount; ++id) {
        const TgoGuiStateMachineState* s = TgoGuiStateMachineSm::ById(id);
        // Stops the test before the pointer is used below.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetId(), id);
        // The full name with its class prefix; ShortName relies on this form when it cuts the name
        // at "::".
        EXPECT_EQ(std::string(s->GetName()), std::string("TgoGuiStateMachineSm::") + names[id]);
    }
    // The 29 names take the ids 0 to 28, so 29 is the first id out of range and has to give null.
    // This number moves up when a state is added.
    EXPECT_EQ(TgoGuiStateMachineSm::ById(29), nullptr);
}

}  // namespace
}  // namespace core
