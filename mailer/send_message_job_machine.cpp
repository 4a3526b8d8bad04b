/*
 * Supplies the concrete states behind the SendMessage job's context. The context passes each
 * trigger to its current state object, whose override picks the target state and, where the job
 * ends, the result code; a trigger with no override falls to Default and changes nothing. Entry
 * actions run on the context's owner, and the state classes add no fields, so one set of objects
 * can serve several contexts. The objects must be built before a context is constructed, because
 * its constructor already takes Idle.
 */
#include "mailer/send_message_job_machine.h"

#include "common/module_global.h"
#include "mailer/job_machine_pattern.h"
#include "mailer/job_send_message.h"

namespace mailer {

namespace {

using State = TgoMailerJobSendMessageState;
using Context = TgoMailerJobSendMessageContext;
namespace Sm = TgoMailerJobSendMessageSm;

// A cancel before the start still goes through CancelRequest, so the owner's CancelRequest action
// runs and the job ends with kJobResultCancelled.
class IdleState : public State {
  public:
    IdleState() : State("TgoMailerJobSendMessageSm::Idle", 0) {}
    void Start(Context& c) override { common::SmExternal(c, Sm::CreateMessage()); }
    void Cancel(Context& c) override { common::SmExternal(c, Sm::CancelRequest()); }
};

// RequestNg has no override here, so a failure to fill the message must be raised as ReplyNg, or
// the machine stays in this state.
class CreateMessageState : public State {
  public:
    CreateMessageState() : State("TgoMailerJobSendMessageSm::CreateMessage", 1) {}
    void Entry(Context& c) override { c.GetOwner().CreateMessage(); }
    void ReplyOk(Context& c) override { common::SmExternal(c, Sm::SendMessage()); }
    void ReplyNg(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultReplyNg); }
};

// ReplyOk is ignored here: after a successful send the owner must raise either SendXmppInvite, to
// go on to the invites, or End, to finish with kJobResultOk.
class SendMessageState : public State {
  public:
    SendMessageState() : State("TgoMailerJobSendMessageSm::SendMessage", 2) {}
    void Entry(Context& c) override { c.GetOwner().SendMessage(); }
    void SendXmppInvite(Context& c) override { common::SmExternal(c, Sm::SendInvite()); }
    void End(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultOk); }
    void Cancel(Context& c) override { common::SmExternal(c, Sm::CancelRequest()); }
    void ReplyNg(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultReplyNg); }
    void RequestNg(Context& c) override {
        SmExternalWithStatus(c, Sm::End(), kJobResultRequestNg);
    }
};

// Only End leaves this state. For example, Cancel during SendMessage followed by a late ReplyNg
// changes nothing, and the next End gives -3, not -2.
class CancelRequestState : public State {
  public:
    CancelRequestState() : State("TgoMailerJobSendMessageSm::CancelRequest", 3) {}
    void Entry(Context& c) override { c.GetOwner().CancelRequest(); }
    void End(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultCancelled); }
};

// A repeated SendXmppInvite is ignored and does not run Entry again, so further notices must be
// sent without a transition.
class SendInviteState : public State {
  public:
    SendInviteState() : State("TgoMailerJobSendMessageSm::SendInvite", 4) {}
    void Entry(Context& c) override { c.GetOwner().SendInvite(); }
    void End(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultOk); }
    void Cancel(Context& c) override { common::SmExternal(c, Sm::CancelRequest()); }
    void ReplyNg(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultReplyNg); }
    void RequestNg(Context& c) override {
        SmExternalWithStatus(c, Sm::End(), kJobResultRequestNg);
    }
};

class EndState : public State {
  public:
    EndState() : State("TgoMailerJobSendMessageSm::End", 5) {}
    void Entry(Context& c) override { c.GetOwner().End(); }
};

common::ModuleGlobal<IdleState> gIdle;
common::ModuleGlobal<CreateMessageState> gCreateMessage;
common::ModuleGlobal<SendMessageState> gSendMessage;
common::ModuleGlobal<CancelRequestState> gCancelRequest;
common::ModuleGlobal<SendInviteState> gSendInvite;
common::ModuleGlobal<EndState> gEnd;

}  // namespace

namespace TgoMailerJobSendMessageSm {
State& Idle() { return gIdle.Get(); }
State& CreateMessage() { return gCreateMessage.Get(); }
State& SendMessage() { return gSendMessage.Get(); }
State& CancelRequest() { return gCancelRequest.Get(); }
State& SendInvite() { return gSendInvite.Get(); }
State& End() { return gEnd.Get(); }
}  // namespace TgoMailerJobSendMessageSm

TgoMailerJobSendMessageContext::TgoMailerJobSendMessageContext(
    TgoMailerJobSendMessageActions& owner)
    : SmContextOf(owner, Sm::Idle()) {}

// Comparing addresses is enough because each state has exactly one object.
bool TgoMailerJobSendMessageContext::IsInCancelRequest() const {
    return &GetState() == &Sm::CancelRequest();
}

// A new state must be added to this list and to the one below, or its accessor would refer to an
// object that was never built.
int32_t StartSendMessageMachineGlobals() {
    return BuildStateObjects(gIdle, gCreateMessage, gSendMessage, gCancelRequest, gSendInvite,
                             gEnd);
}

bool SendMessageMachineGlobalsBuilt() {
    return StateObjectsBuilt(gIdle, gCreateMessage, gSendMessage, gCancelRequest, gSendInvite,
                             gEnd);
}

}  // namespace mailer
