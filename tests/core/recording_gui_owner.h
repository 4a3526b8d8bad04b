// A GUI owner that records every action and store the machine makes, as
// "Name(args)", with "@Transition" appended when the call runs inside a
// transition other than the one the test raised (a pop's follow-up). The
// guards read the stored destination count, status and mode. Queries are
// not recorded.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/gui_state_machine.h"
#include "core/gui_state_machine_interface.h"

namespace core {

// A test presets the public fields, drives the machine and compares calls with the expected list.
// Most setters for stored values both keep the value and log it, so a guard that runs later in the
// same transition sees what an earlier action wrote.
class RecordingGuiOwner : public TgoGuiStateMachineInterface {
  public:
    std::vector<std::string> calls;
    // Borrowed, not owned. While this or raised is null, entries carry no transition tag.
    const TgoGuiStateMachineContext* context = nullptr;
    const char* raised = nullptr;

    // Writing these fields directly prepares a guard's input without adding an entry to calls,
    // which the matching setters, SetMode excepted, would do.
    uint32_t count = 0;
    int32_t status = 0;
    int32_t mode = 0;
    int32_t errorKind = 0;
    int32_t errorCode = 0;
    OruString errorText;
    int32_t selection = 0;
    int32_t selectionKind = 0;
    int32_t sendOption = 0;
    MessageParam message;
    MessageParam listMessage;
    // Holds one destination only, so each AddPendingDestination replaces the one before.
    common::Destination pending;
    DialogParam dataRequest{};

    // A message is identified by its key alone. An empty key becomes "-", so sending such a
    // message logs "SendMessage(-)" and the missing key stays visible in the expected text.
    static std::string Tag(const MessageParam& m) {
        return m.GetKey().Get().IsEmpty() ? "-" : m.GetKey().Get().GetText();
    }

    // With raised "A", a call made while the machine reports transition "B" is logged as
    // "CloseSendGui()@B", and one made during "A" stays "CloseSendGui()". With no transition
    // running there is no tag either.
    void Log(const std::string& call) {
        std::string entry = call;
        const char* now = context != nullptr ? context->GetTransition() : nullptr;
        // Converting to std::string compares the text. Comparing the two pointers could tell equal
        // names apart when they come from different literals.
        if (now != nullptr && raised != nullptr && std::string(now) != raised) {
            entry += std::string("@") + now;
        }
        calls.push_back(entry);
    }
    // The 64-bit parameter holds both int32_t and uint32_t values unchanged, so negative commands
    // keep their sign and a large destination count does not turn negative.
    static std::string N(int64_t v) { return std::to_string(v); }

    void RequestFinish() override { Log("RequestFinish()"); }
    DialogResult GetResult() const override { return DialogResult{}; }
    // The record's contents are not logged, so the list shows only that a record was set and when.
    void SetResultRecord(const ResultMessageRecord&) override { Log("SetResultRecord()"); }
    void SetResultCode(int32_t code) override { Log("SetResultCode(" + N(code) + ")"); }
    void SetFinishStatus(int32_t s) override { Log("SetFinishStatus(" + N(s) + ")"); }
    // The open, close and update calls show nothing and report nothing back. Whatever a real
    // window would trigger next, the test has to raise itself.
    void OpenSendGui(int32_t cmd) override { Log("OpenSendGui(" + N(cmd) + ")"); }
    void CloseSendGui() override { Log("CloseSendGui()"); }
    void UpdateSendGui(int32_t cmd) override { Log("UpdateSendGui(" + N(cmd) + ")"); }
    void OpenListGui(int32_t sel) override { Log("OpenListGui(" + N(sel) + ")"); }
    void CloseListGui() override { Log("CloseListGui()"); }
    void UpdateListGui(int32_t cmd) override { Log("UpdateListGui(" + N(cmd) + ")"); }
    // Selection 1, kind 2 and a message without a key give "OpenInvitationConfirmGui(1,2,-)".
    void OpenInvitationConfirmGui(int32_t sel, int32_t kind, const MessageParam& m) override {
        Log("OpenInvitationConfirmGui(" + N(sel) + "," + N(kind) + "," + Tag(m) + ")");
    }
    void CloseInvitationConfirmGui() override { Log("CloseInvitationConfirmGui()"); }
    void UpdateInvitationConfirmGui(int32_t cmd, const MessageParam& m) override {
        Log("UpdateInvitationConfirmGui(" + N(cmd) + "," + Tag(m) + ")");
    }
    void OpenMsgToGui(int32_t cmd) override { Log("OpenMsgToGui(" + N(cmd) + ")"); }
    void CloseMsgToGui() override { Log("CloseMsgToGui()"); }
    void UpdateMsgToGui(int32_t cmd) override { Log("UpdateMsgToGui(" + N(cmd) + ")"); }
    void OpenMessageDialog(int32_t kind, int32_t code, const OruString& text) override {
        // The buffer needs at most 11 bytes: "0x", eight digits and the terminator. The cast to
        // unsigned prints a negative code as its bit pattern, so -1 becomes 0xFFFFFFFF.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(code));
        // A zero code is written as plain 0 here, while SetErrorCode writes 0x0. The quotes keep
        // an empty text visible: kind 1 with no code and no text gives OpenMessageDialog(1,0,"").
        Log("OpenMessageDialog(" + N(kind) + "," + (code == 0 ? "0" : hex) + ",\"" +
            text.GetText() + "\")");
    }
    void CloseMessageDialog() override { Log("CloseMessageDialog()"); }
    void OpenLogList() override { Log("OpenLogList()"); }
    void CloseLogList() override { Log("CloseLogList()"); }
    void OpenFriendList() override { Log("OpenFriendList()"); }
    void CloseFriendList() override { Log("CloseFriendList()"); }
    void OpenGetDataGui() override { Log("OpenGetDataGui()"); }
    void CloseGetDataGui() override { Log("CloseGetDataGui()"); }
    void UpdateGetDataGui(int32_t cmd) override { Log("UpdateGetDataGui(" + N(cmd) + ")"); }
    uint32_t GetDestinationCount() const override { return count; }
    // Returns a reference to the stored message, so a caller that keeps it sees the change after
    // the next SetListParam.
    const MessageParam& GetListParam() const override { return listMessage; }
    void SetListParam(const MessageParam& m) override {
        listMessage = m;
        Log("SetListParam(" + Tag(m) + ")");
    }
    int32_t GetListSelection() const override { return selection; }
    void SetListSelection(int32_t s) override {
        selection = s;
        Log("SetListSelection(" + N(s) + ")");
    }
    int32_t GetListSelectionKind() const override { return selectionKind; }
    void SetListSelectionKind(int32_t k) override {
        selectionKind = k;
        Log("SetListSelectionKind(" + N(k) + ")");
    }
    int32_t GetErrorKind() const override { return errorKind; }
    void SetErrorKind(int32_t k) override {
        errorKind = k;
        Log("SetErrorKind(" + N(k) + ")");
    }
    int32_t GetErrorCode() const override { return errorCode; }
    // Zero has no special form here and is logged as "SetErrorCode(0x0)".
    void SetErrorCode(int32_t code) override {
        errorCode = code;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(code));
        Log(std::string("SetErrorCode(") + hex + ")");
    }
    OruString GetErrorText() const override { return errorText; }
    void SetErrorText(const OruString& t) override {
        errorText = t;
        Log(std::string("SetErrorText(") + t.GetText() + ")");
    }
    // No check runs and no outcome comes back, so the test decides whether the destination counts
    // as accepted or refused.
    void StartSendDestinationCheck(const MessageParam& m) override {
        Log("StartSendDestinationCheck(" + Tag(m) + ")");
    }
    void StartInputDestinationCheck(const common::Destination& d) override {
        Log(std::string("StartInputDestinationCheck(") + d.GetOnlineId().GetText() + ")");
    }
    void CancelDestinationCheck() override { Log("CancelDestinationCheck()"); }
    const MessageParam& GetMessageParam() const override { return message; }
    void SetMessageParam(const MessageParam& m) override {
        message = m;
        Log("SetMessageParam(" + Tag(m) + ")");
    }
    void SendMessage(const MessageParam& m) override { Log("SendMessage(" + Tag(m) + ")"); }
    void AbortSend() override { Log("AbortSend()"); }
    void CancelRequest() override { Log("CancelRequest()"); }
    void PrepareGameLaunch(const MessageParam& m) override {
        Log("PrepareGameLaunch(" + Tag(m) + ")");
    }
    void SetStatus(int32_t s) override {
        status = s;
        Log("SetStatus(" + N(s) + ")");
    }
    int32_t GetStatus() const override { return status; }
    // Stored without an entry, so a mode change never shows up in calls. A test that cares about
    // it has to read mode.
    void SetMode(int32_t m) override { mode = m; }
    int32_t GetMode() const override { return mode; }
    // The colour is dropped, and the getter returns a default one whatever was set.
    void SetBgColor(const BgColor&) override {}
    BgColor GetBgColor() const override { return BgColor{}; }
    void PostOpenGui() override { Log("PostOpenGui()"); }
    // This is the only method that changes count. AddPendingDestination leaves it alone, so guards
    // see a new count only once the machine stores it.
    void SetDestinationCount(uint32_t c) override {
        count = c;
        Log("SetDestinationCount(" + N(c) + ")");
    }
    void SetSendOption(int32_t o) override {
        sendOption = o;
        Log("SetSendOption(" + N(o) + ")");
    }
    int32_t GetSendOption() const override { return sendOption; }
    void AddPendingDestination(const common::Destination& d) override {
        pending = d;
        Log(std::string("AddPendingDestination(") + d.GetOnlineId().GetText() + ")");
    }
    common::Destination GetPendingDestination() const override { return pending; }
    void RequestMessageData() override { Log("RequestMessageData()"); }
    // Only the request's mode reaches the log. Its other values have to be checked through
    // dataRequest.
    void SetDataRequest(const DialogParam& p) override {
        dataRequest = p;
        Log("SetDataRequest(" + N(p.GetMode()) + ")");
    }
    DialogParam GetDataRequest() const override { return dataRequest; }
    void PostSendWaitSucceeded() override { Log("PostSendWaitSucceeded()"); }
};

}  // namespace core
