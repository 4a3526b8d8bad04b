/*
 * Defines the state objects of the job that loads a message and its details, and the transitions
 * between them. A normal run opens a session, selects the folder, loads the message, fetches the
 * details and then waits for the used-flag trigger, which leads through MailSetFlag or straight to
 * closing the session. Most states take their behaviour from shared templates, and only the detail
 * state has its own transitions. The objects are module globals shared by all contexts, so what
 * belongs to one job is reached through the context.
 */
#include "mailer/get_message_detail_job_machine.h"

#include "common/module_global.h"
#include "mailer/job_get_message_detail.h"

namespace mailer {

namespace {

namespace Sm = TgoMailerJobGetMessageDetailSm;
using Actions = TgoMailerJobGetMessageDetailActions;
using Context = TgoMailerJobGetMessageDetailContext;

// Tells the shared state templates which state plays each role in this machine. Both connection
// outcomes, cache only and server, lead to SelectFolder, so the steps are the same either way. The
// two member pointers name the actions that open and close the session.
struct Machine {
    using State = TgoMailerJobGetMessageDetailState;
    using Context = TgoMailerJobGetMessageDetailContext;
    using Actions = TgoMailerJobGetMessageDetailActions;
    static State& Started() { return Sm::StartSession(); }
    static State& Opening() { return Sm::StartSession(); }
    static State& OnCacheOnly() { return Sm::SelectFolder(); }
    static State& OnServer() { return Sm::SelectFolder(); }
    static State& Closing() { return Sm::StopSession(); }
    static State& CancelRequest() { return Sm::CancelRequest(); }
    static State& End() { return Sm::End(); }
    static constexpr void (Actions::*kOpen)() = &Actions::StartSession;
    static constexpr void (Actions::*kClose)() = &Actions::StopSession;
};

class IdleState : public TgoIdleStateOf<Machine> {
  public:
    IdleState() : TgoIdleStateOf("TgoMailerJobGetMessageDetailSm::Idle", 0) {}
};

class StartSessionState : public TgoOpeningStateOf<Machine> {
  public:
    StartSessionState()
        : TgoOpeningStateOf("TgoMailerJobGetMessageDetailSm::StartSession", 1) {}
};

// A posting state is described by its entry action and the state that Reply_Ok leads to. The
// target is given as an accessor function, not an object, so it is looked up when the transition
// happens and the classes can be defined ahead of the globals.
class SelectFolderState
    : public TgoPostingStateOf<Machine, &Actions::SelectFolder, &Sm::GetMessage> {
  public:
    SelectFolderState()
        : TgoPostingStateOf("TgoMailerJobGetMessageDetailSm::SelectFolder", 2) {}
};

class GetMessageState
    : public TgoPostingStateOf<Machine, &Actions::GetMessage, &Sm::GetMessageDetail> {
  public:
    GetMessageState() : TgoPostingStateOf("TgoMailerJobGetMessageDetailSm::GetMessage", 3) {}
};

class CancelRequestState : public TgoCancelRequestStateOf<Machine> {
  public:
    CancelRequestState()
        : TgoCancelRequestStateOf("TgoMailerJobGetMessageDetailSm::CancelRequest", 4) {}
};

class StopSessionState : public TgoClosingStateOf<Machine> {
  public:
    StopSessionState() : TgoClosingStateOf("TgoMailerJobGetMessageDetailSm::StopSession", 5) {}
};

// Built on the plain state class because SetUsedFlag, not Reply_Ok, moves it on.
class GetMessageDetailState : public Machine::State {
  public:
    GetMessageDetailState()
        : Machine::State("TgoMailerJobGetMessageDetailSm::GetMessageDetail", 6) {}
    void Entry(Context& c) override { c.GetOwner().GetMessageDetail(); }
    void SetUsedFlag(Context& c, int32_t value) override {
        // Only the value 1 marks the message; 0 and any other value go straight to closing the
        // session.
        common::SmExternal(c, value == 1 ? Sm::MailSetFlag() : Sm::StopSession());
    }
    void ReplyNg(Context& c) override {
        // A failed detail step still closes the session, with the failure status set on the way.
        SmExternalWithStatus(c, Sm::StopSession(), kJobResultReplyNg);
    }
};

// Closing the session follows the flag change, so both answers to SetUsedFlag meet again in
// StopSession.
class MailSetFlagState
    : public TgoPostingStateOf<Machine, &Actions::MailSetFlag, &Sm::StopSession> {
  public:
    MailSetFlagState() : TgoPostingStateOf("TgoMailerJobGetMessageDetailSm::MailSetFlag", 7) {}
};

class EndState : public TgoEndStateOf<Machine> {
  public:
    EndState() : TgoEndStateOf("TgoMailerJobGetMessageDetailSm::End", 8) {}
};

common::ModuleGlobal<IdleState> gIdle;
common::ModuleGlobal<StartSessionState> gStartSession;
common::ModuleGlobal<SelectFolderState> gSelectFolder;
common::ModuleGlobal<GetMessageState> gGetMessage;
common::ModuleGlobal<CancelRequestState> gCancelRequest;
common::ModuleGlobal<StopSessionState> gStopSession;
common::ModuleGlobal<GetMessageDetailState> gGetMessageDetail;
common::ModuleGlobal<MailSetFlagState> gMailSetFlag;
common::ModuleGlobal<EndState> gEnd;

}  // namespace

namespace TgoMailerJobGetMessageDetailSm {
TgoMailerJobGetMessageDetailState& Idle() { return gIdle.Get(); }
TgoMailerJobGetMessageDetailState& StartSession() { return gStartSession.Get(); }
TgoMailerJobGetMessageDetailState& SelectFolder() { return gSelectFolder.Get(); }
TgoMailerJobGetMessageDetailState& GetMessage() { return gGetMessage.Get(); }
TgoMailerJobGetMessageDetailState& CancelRequest() { return gCancelRequest.Get(); }
TgoMailerJobGetMessageDetailState& StopSession() { return gStopSession.Get(); }
TgoMailerJobGetMessageDetailState& GetMessageDetail() { return gGetMessageDetail.Get(); }
TgoMailerJobGetMessageDetailState& MailSetFlag() { return gMailSetFlag.Get(); }
TgoMailerJobGetMessageDetailState& End() { return gEnd.Get(); }
}  // namespace TgoMailerJobGetMessageDetailSm

// The context takes references to the Idle and CancelRequest objects, so
// StartGetMessageDetailMachineGlobals has to succeed before a context is made.
TgoMailerJobGetMessageDetailContext::TgoMailerJobGetMessageDetailContext(
    TgoMailerJobGetMessageDetailActions& owner)
    : TgoSessionContext(owner, Sm::Idle(), Sm::CancelRequest()) {}

int32_t StartGetMessageDetailMachineGlobals() {
    // A new state must be added to this list and to the one in
    // GetMessageDetailMachineGlobalsBuilt, or it is not built or not checked.
    return BuildStateObjects(gIdle, gStartSession, gSelectFolder, gGetMessage, gCancelRequest,
                             gStopSession, gGetMessageDetail, gMailSetFlag, gEnd);
}

bool GetMessageDetailMachineGlobalsBuilt() {
    return StateObjectsBuilt(gIdle, gStartSession, gSelectFolder, gGetMessage, gCancelRequest,
                             gStopSession, gGetMessageDetail, gMailSetFlag, gEnd);
}

}  // namespace mailer
