// TgoMailerJobSendMessageSm: the machine of the SendMessage job.
//
//   Id  State          Entry action
//   0   Idle           none
//   1   CreateMessage  CreateMessage (fills the builder: 56-66)
//   2   SendMessage    SendMessage (opcode 67)
//   3   CancelRequest  CancelRequest
//   4   SendInvite     SendInvite (opcode 79, one notice at a time)
//   5   End            End
//
//   Idle           Start -> CreateMessage; Cancel -> CancelRequest
//   CreateMessage  Reply_Ok -> SendMessage; Reply_Ng [-2] -> End
//   SendMessage    Send_Xmpp_Invite -> SendInvite; End [0] -> End;
//                  Cancel -> CancelRequest; Reply_Ng [-2] -> End;
//                  Request_Ng [-1] -> End
//   SendInvite     End [0] -> End; Cancel -> CancelRequest;
//                  Reply_Ng [-2] -> End; Request_Ng [-1] -> End
//   CancelRequest  End [-3] -> End
//   End            none
// Every other trigger leaves the state as it is (a cancel while the builder
// is filled is ignored: that runs to its end within one event).
#pragma once

#include <cstdint>

#include "common/state_machine.h"

namespace mailer {

class TgoMailerJobSendMessageActions;
class TgoMailerJobSendMessageContext;

// The abstract state: Entry, Exit and every transition do nothing but
// Default, which ignores the trigger.
class TgoMailerJobSendMessageState : public common::SmState {
  public:
    using SmState::SmState;

    virtual void Entry(TgoMailerJobSendMessageContext& context) { (void)context; }
    virtual void Exit(TgoMailerJobSendMessageContext& context) { (void)context; }
    // Triggers in alphabetical order of their names.
    virtual void Cancel(TgoMailerJobSendMessageContext& context) { Default(context); }
    virtual void End(TgoMailerJobSendMessageContext& context) { Default(context); }
    virtual void ReplyNg(TgoMailerJobSendMessageContext& context) { Default(context); }
    virtual void ReplyOk(TgoMailerJobSendMessageContext& context) { Default(context); }
    virtual void RequestNg(TgoMailerJobSendMessageContext& context) { Default(context); }
    virtual void SendXmppInvite(TgoMailerJobSendMessageContext& context) { Default(context); }
    virtual void Start(TgoMailerJobSendMessageContext& context) { Default(context); }
    virtual void Default(TgoMailerJobSendMessageContext& context) { (void)context; }
};

class TgoMailerJobSendMessageContext
    : public common::SmContextOf<TgoMailerJobSendMessageContext, TgoMailerJobSendMessageState,
                                 TgoMailerJobSendMessageActions> {
  public:
    // In Idle.
    explicit TgoMailerJobSendMessageContext(TgoMailerJobSendMessageActions& owner);

    void Cancel() { Fire("Cancel", &TgoMailerJobSendMessageState::Cancel); }
    void End() { Fire("End", &TgoMailerJobSendMessageState::End); }
    void ReplyNg() { Fire("Reply_Ng", &TgoMailerJobSendMessageState::ReplyNg); }
    void ReplyOk() { Fire("Reply_Ok", &TgoMailerJobSendMessageState::ReplyOk); }
    void RequestNg() { Fire("Request_Ng", &TgoMailerJobSendMessageState::RequestNg); }
    void SendXmppInvite() {
        Fire("Send_Xmpp_Invite", &TgoMailerJobSendMessageState::SendXmppInvite);
    }
    void Start() { Fire("Start", &TgoMailerJobSendMessageState::Start); }
    bool IsInCancelRequest() const;

  private:
    void Fire(const char* name,
              void (TgoMailerJobSendMessageState::*trigger)(TgoMailerJobSendMessageContext&)) {
        Raise(name, [&](TgoMailerJobSendMessageState& state) { (state.*trigger)(*this); });
    }
};

// The state objects (module globals).
namespace TgoMailerJobSendMessageSm {
TgoMailerJobSendMessageState& Idle();
TgoMailerJobSendMessageState& CreateMessage();
TgoMailerJobSendMessageState& SendMessage();
TgoMailerJobSendMessageState& CancelRequest();
TgoMailerJobSendMessageState& SendInvite();
TgoMailerJobSendMessageState& End();
}  // namespace TgoMailerJobSendMessageSm

// Builds the state objects; 0 or the first failure.
[[nodiscard]] int32_t StartSendMessageMachineGlobals();
bool SendMessageMachineGlobalsBuilt();

}  // namespace mailer
