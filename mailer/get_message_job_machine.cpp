#include "mailer/get_message_job_machine.h"

#include "mailer/job_get_message.h"
#include "mailer/state_objects.h"

namespace mailer {

namespace {

namespace Sm = TgoMailerJobGetMessageSm;
using Actions = TgoMailerJobGetMessageActions;
using Context = TgoMailerJobGetMessageContext;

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

class GetMessageState : public TgoPostingStateOf<Machine, &Actions::GetMessage, &Sm::GetDetail> {
  public:
    GetMessageState() : TgoPostingStateOf("TgoMailerJobGetMessageSm::GetMessage", 3) {}
};

class StopSessionState : public TgoClosingStateOf<Machine> {
  public:
    StopSessionState() : TgoClosingStateOf("TgoMailerJobGetMessageSm::StopSession", 4) {}
};

class CancelRequestState : public TgoCancelRequestStateOf<Machine> {
  public:
    CancelRequestState() : TgoCancelRequestStateOf("TgoMailerJobGetMessageSm::CancelRequest", 5) {}
};

class GetDetailState : public Machine::State {
  public:
    GetDetailState() : Machine::State("TgoMailerJobGetMessageSm::GetDetail", 6) {}
    void Entry(Context& c) override { c.GetOwner().GetDetail(); }
    void SetFlag(Context& c, int32_t value) override {
        common::SmExternal(c, value == 1 ? Sm::MailSetFlag() : Sm::StopSession());
    }
    void ReplyNg(Context& c) override {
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

TgoStateObjects<IdleState, StartSessionState, SelectFolderState, GetMessageState, StopSessionState,
                CancelRequestState, GetDetailState, MailSetFlagState, EndState>
    gStates;

}  // namespace

namespace TgoMailerJobGetMessageSm {
TgoMailerJobGetMessageState& Idle() {
    return gStates.Get<IdleState>();
}
TgoMailerJobGetMessageState& StartSession() {
    return gStates.Get<StartSessionState>();
}
TgoMailerJobGetMessageState& SelectFolder() {
    return gStates.Get<SelectFolderState>();
}
TgoMailerJobGetMessageState& GetMessage() {
    return gStates.Get<GetMessageState>();
}
TgoMailerJobGetMessageState& StopSession() {
    return gStates.Get<StopSessionState>();
}
TgoMailerJobGetMessageState& CancelRequest() {
    return gStates.Get<CancelRequestState>();
}
TgoMailerJobGetMessageState& GetDetail() {
    return gStates.Get<GetDetailState>();
}
TgoMailerJobGetMessageState& MailSetFlag() {
    return gStates.Get<MailSetFlagState>();
}
TgoMailerJobGetMessageState& End() {
    return gStates.Get<EndState>();
}
}  // namespace TgoMailerJobGetMessageSm

TgoMailerJobGetMessageContext::TgoMailerJobGetMessageContext(TgoMailerJobGetMessageActions& owner)
    : TgoSessionContext(owner, Sm::Idle(), Sm::CancelRequest()) {}

int32_t StartGetMessageMachineGlobals() {
    return gStates.Build();
}

bool GetMessageMachineGlobalsBuilt() {
    return gStates.Built();
}

}  // namespace mailer
