// TgoMailerJobGetMessageSm: the machine of the GetMessage job.
//
//   Id  State          Entry action
//   0   Idle           none
//   1   StartSession   StartSession (opcode 7)
//   2   SelectFolder   SelectFolder (opcode 14)
//   3   GetMessage     GetMessage (opcode 30)
//   4   StopSession    StopSession (opcode 8)
//   5   CancelRequest  CancelRequest
//   6   GetDetail      GetDetail (builds the message: 23, 51)
//   7   MailSetFlag    MailSetFlag (opcode 68, SEEN)
//   8   End            End
//
//   Idle           Start -> StartSession; Cancel -> CancelRequest
//   StartSession   the pattern's; both connections -> SelectFolder
//   SelectFolder   posting: Reply_Ok -> GetMessage
//   GetMessage     posting: Reply_Ok -> GetDetail
//   GetDetail      SetFlag with 1 -> MailSetFlag; SetFlag with 0 ->
//                  StopSession; Reply_Ng [-2] -> StopSession
//   MailSetFlag    posting: Reply_Ok -> StopSession
//   StopSession, CancelRequest, End   the pattern's
// (mailer/session_machine.h gives the pattern's transitions.)
#pragma once

#include <cstdint>

#include "mailer/session_machine.h"

namespace mailer {

class TgoMailerJobGetMessageActions;
class TgoMailerJobGetMessageContext;

class TgoMailerJobGetMessageState : public TgoSessionState<TgoMailerJobGetMessageContext> {
  public:
    using TgoSessionState::TgoSessionState;
    // "SetFlag" with the flag value (1: the message is to be marked).
    virtual void SetFlag(TgoMailerJobGetMessageContext& context, int32_t value) {
        (void)value;
        Default(context);
    }
};

class TgoMailerJobGetMessageContext
    : public TgoSessionContext<TgoMailerJobGetMessageContext, TgoMailerJobGetMessageState,
                               TgoMailerJobGetMessageActions> {
  public:
    // In Idle.
    explicit TgoMailerJobGetMessageContext(TgoMailerJobGetMessageActions& owner);

    void SetFlag(int32_t value) override {
        Raise("SetFlag", [&](TgoMailerJobGetMessageState& s) { s.SetFlag(*this, value); });
    }
};

// The state objects (module globals).
namespace TgoMailerJobGetMessageSm {
TgoMailerJobGetMessageState& Idle();
TgoMailerJobGetMessageState& StartSession();
TgoMailerJobGetMessageState& SelectFolder();
TgoMailerJobGetMessageState& GetMessage();
TgoMailerJobGetMessageState& StopSession();
TgoMailerJobGetMessageState& CancelRequest();
TgoMailerJobGetMessageState& GetDetail();
TgoMailerJobGetMessageState& MailSetFlag();
TgoMailerJobGetMessageState& End();
}  // namespace TgoMailerJobGetMessageSm

// Builds the state objects; 0 or the first failure.
[[nodiscard]] int32_t StartGetMessageMachineGlobals();
bool GetMessageMachineGlobalsBuilt();

}  // namespace mailer
