/*
 * Defines the state objects and transitions of the job that loads one message. After the session
 * is open the machine selects the folder, loads the message and enters GetDetail, where it stays
 * until SetFlag says whether the message is to be flagged. Both choices end in StopSession.
 * Replies and cancels in the other states are handled by the shared templates, which learn this
 * machine's states from the Machine struct. The objects carry no job data of their own here;
 * actions run on the owner held by the context.
 */
#include "mailer/get_message_job_machine.h"

#include "common/module_global.h"
#include "mailer/job_get_message.h"

namespace mailer {

namespace {

namespace Sm = TgoMailerJobGetMessageSm;
using Actions = TgoMailerJobGetMessageActions;
using Context = TgoMailerJobGetMessageContext;

// Role table for the templates. Started and Opening name the same state, since this job begins
// directly with opening its session, and the cache-only and server outcomes both continue with
// SelectFolder. Changing an entry here redirects every template state that uses the role.
struct Machine {
    using State = TgoMailerJobGetMessageState;
    using Context = TgoMailerJobGetMessageContext;
    using Actions = TgoMailerJobGetMessageActions;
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
    IdleState() : TgoIdleStateOf("TgoMailerJobGetMessageSm::Idle", 0) {}
};

class StartSessionState : public TgoOpeningStateOf<Machine> {
  public:
    StartSessionState() : TgoOpeningStateOf("TgoMailerJobGetMessageSm::StartSession", 1) {}
};

class SelectFolderState
    : public TgoPostingStateOf<Machine, &Actions::SelectFolder, &Sm::GetMessage> {
  public:
    SelectFolderState() : TgoPostingStateOf("TgoMailerJobGetMessageSm::SelectFolder", 2) {}
};

// Two different functions share a name here: Actions::GetMessage issues the request on entry,
// while Sm::GetMessage returns this state object. Reply_Ok leads on to GetDetail.
class GetMessageState : public TgoPostingStateOf<Machine, &Actions::GetMessage, &Sm::GetDetail> {
  public:
    GetMessageState() : TgoPostingStateOf("TgoMailerJobGetMessageSm::GetMessage", 3) {}
};

// StopSession is 4 and CancelRequest 5 in this machine, the reverse of the detail job's machine,
// so a state id means something only together with its machine.
class StopSessionState : public TgoClosingStateOf<Machine> {
  public:
    StopSessionState() : TgoClosingStateOf("TgoMailerJobGetMessageSm::StopSession", 4) {}
};

class CancelRequestState : public TgoCancelRequestStateOf<Machine> {
  public:
    CancelRequestState()
        : TgoCancelRequestStateOf("TgoMailerJobGetMessageSm::CancelRequest", 5) {}
};

// The one state with transitions written out here: it leaves on SetFlag or on a failed reply.
class GetDetailState : public Machine::State {
  public:
    GetDetailState() : Machine::State("TgoMailerJobGetMessageSm::GetDetail", 6) {}
    void Entry(Context& c) override { c.GetOwner().GetDetail(); }
    void SetFlag(Context& c, int32_t value) override {
        // With 1 the run goes through MailSetFlag; with 0, or any value but 1, that request is
        // skipped.
        common::SmExternal(c, value == 1 ? Sm::MailSetFlag() : Sm::StopSession());
    }
    void ReplyNg(Context& c) override {
        // The status travels with the transition, so the job keeps its failure result while the
        // session is still closed in the normal way.
        SmExternalWithStatus(c, Sm::StopSession(), kJobResultReplyNg);
    }
};

class MailSetFlagState
    : public TgoPostingStateOf<Machine, &Actions::MailSetFlag, &Sm::StopSession> {
  public:
    MailSetFlagState() : TgoPostingStateOf("TgoMailerJobGetMessageSm::MailSetFlag", 7) {}
};

class EndState : public TgoEndStateOf<Machine> {
  public:
    EndState() : TgoEndStateOf("TgoMailerJobGetMessageSm::End", 8) {}
};

// One object per state, reached through the accessors below; transitions refer to these same
// objects for every job of this type.
common::ModuleGlobal<IdleState> gIdle;
common::ModuleGlobal<StartSessionState> gStartSession;
common::ModuleGlobal<SelectFolderState> gSelectFolder;
common::ModuleGlobal<GetMessageState> gGetMessage;
common::ModuleGlobal<StopSessionState> gStopSession;
common::ModuleGlobal<CancelRequestState> gCancelRequest;
common::ModuleGlobal<GetDetailState> gGetDetail;
common::ModuleGlobal<MailSetFlagState> gMailSetFlag;
common::ModuleGlobal<EndState> gEnd;

}  // namespace

namespace TgoMailerJobGetMessageSm {
TgoMailerJobGetMessageState& Idle() { return gIdle.Get(); }
TgoMailerJobGetMessageState& StartSession() { return gStartSession.Get(); }
TgoMailerJobGetMessageState& SelectFolder() { return gSelectFolder.Get(); }
TgoMailerJobGetMessageState& GetMessage() { return gGetMessage.Get(); }
TgoMailerJobGetMessageState& StopSession() { return gStopSession.Get(); }
TgoMailerJobGetMessageState& CancelRequest() { return gCancelRequest.Get(); }
TgoMailerJobGetMessageState& GetDetail() { return gGetDetail.Get(); }
TgoMailerJobGetMessageState& MailSetFlag() { return gMailSetFlag.Get(); }
TgoMailerJobGetMessageState& End() { return gEnd.Get(); }
}  // namespace TgoMailerJobGetMessageSm

// Starts in Idle and names CancelRequest as the machine's cancel state; both objects must have
// been built by then.
TgoMailerJobGetMessageContext::TgoMailerJobGetMessageContext(TgoMailerJobGetMessageActions& owner)
    : TgoSessionContext(owner, Sm::Idle(), Sm::CancelRequest()) {}

int32_t StartGetMessageMachineGlobals() {
    // The arguments follow the state ids, 0 to 8, and match the list in
    // GetMessageMachineGlobalsBuilt; keep the two lists in step when a state is added.
    return BuildStateObjects(gIdle, gStartSession, gSelectFolder, gGetMessage, gStopSession,
                             gCancelRequest, gGetDetail, gMailSetFlag, gEnd);
}

bool GetMessageMachineGlobalsBuilt() {
    return StateObjectsBuilt(gIdle, gStartSession, gSelectFolder, gGetMessage, gStopSession,
                             gCancelRequest, gGetDetail, gMailSetFlag, gEnd);
}

}  // namespace mailer
