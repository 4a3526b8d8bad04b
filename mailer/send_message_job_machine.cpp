#include "mailer/send_message_job_machine.h"

#include "mailer/job_machine_pattern.h"
#include "mailer/job_send_message.h"
#include "mailer/state_objects.h"

namespace mailer {

namespace {

using State = TgoMailerJobSendMessageState;
using Context = TgoMailerJobSendMessageContext;
namespace Sm = TgoMailerJobSendMessageSm;

class IdleState : public State {
  public:
    IdleState() : State("TgoMailerJobSendMessageSm::Idle", 0) {}
    void Start(Context& c) override { common::SmExternal(c, Sm::CreateMessage()); }
    void Cancel(Context& c) override { common::SmExternal(c, Sm::CancelRequest()); }
};

class CreateMessageState : public State {
  public:
    CreateMessageState() : State("TgoMailerJobSendMessageSm::CreateMessage", 1) {}
    void Entry(Context& c) override { c.GetOwner().CreateMessage(); }
    void ReplyOk(Context& c) override { common::SmExternal(c, Sm::SendMessage()); }
    void ReplyNg(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultReplyNg); }
};

class SendMessageState : public State {
  public:
    SendMessageState() : State("TgoMailerJobSendMessageSm::SendMessage", 2) {}
    void Entry(Context& c) override { c.GetOwner().SendMessage(); }
    void SendXmppInvite(Context& c) override { common::SmExternal(c, Sm::SendInvite()); }
    void End(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultOk); }
    void Cancel(Context& c) override { common::SmExternal(c, Sm::CancelRequest()); }
    void ReplyNg(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultReplyNg); }
    void RequestNg(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultRequestNg); }
};

class CancelRequestState : public State {
  public:
    CancelRequestState() : State("TgoMailerJobSendMessageSm::CancelRequest", 3) {}
    void Entry(Context& c) override { c.GetOwner().CancelRequest(); }
    void End(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultCancelled); }
};

class SendInviteState : public State {
  public:
    SendInviteState() : State("TgoMailerJobSendMessageSm::SendInvite", 4) {}
    void Entry(Context& c) override { c.GetOwner().SendInvite(); }
    void End(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultOk); }
    void Cancel(Context& c) override { common::SmExternal(c, Sm::CancelRequest()); }
    void ReplyNg(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultReplyNg); }
    void RequestNg(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultRequestNg); }
};

class EndState : public State {
  public:
    EndState() : State("TgoMailerJobSendMessageSm::End", 5) {}
    void Entry(Context& c) override { c.GetOwner().End(); }
};

TgoStateObjects<IdleState, CreateMessageState, SendMessageState, CancelRequestState,
                SendInviteState, EndState>
    gStates;

}  // namespace

namespace TgoMailerJobSendMessageSm {
State& Idle() {
    return gStates.Get<IdleState>();
}
State& CreateMessage() {
    return gStates.Get<CreateMessageState>();
}
State& SendMessage() {
    return gStates.Get<SendMessageState>();
}
State& CancelRequest() {
    return gStates.Get<CancelRequestState>();
}
State& SendInvite() {
    return gStates.Get<SendInviteState>();
}
State& End() {
    return gStates.Get<EndState>();
}
}  // namespace TgoMailerJobSendMessageSm

TgoMailerJobSendMessageContext::TgoMailerJobSendMessageContext(
    TgoMailerJobSendMessageActions& owner)
    : SmContextOf(owner, Sm::Idle()) {}

bool TgoMailerJobSendMessageContext::IsInCancelRequest() const {
    return &GetState() == &Sm::CancelRequest();
}

int32_t StartSendMessageMachineGlobals() {
    return gStates.Build();
}

bool SendMessageMachineGlobalsBuilt() {
    return gStates.Built();
}

}  // namespace mailer
