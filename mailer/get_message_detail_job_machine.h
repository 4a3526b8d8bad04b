// TgoMailerJobGetMessageDetailSm: the machine of the GetMessageDetail job,
// the GetMessage machine with the detail state GetMessageDetail and the
// trigger "SetUsedFlag".
//
//   Id  State             Entry action
//   0   Idle              none
//   1   StartSession      StartSession (opcode 7)
//   2   SelectFolder      SelectFolder (opcode 14)
//   3   GetMessage        GetMessage (opcode 30)
//   4   CancelRequest     CancelRequest
//   5   StopSession       StopSession (opcode 8)
//   6   GetMessageDetail  GetMessageDetail (copies preview and data: 23, 40, 41, 47)
//   7   MailSetFlag       MailSetFlag (opcode 68, ATTACHMENT_USED)
//   8   End               End
//
//   Idle              Start -> StartSession; Cancel -> CancelRequest
//   StartSession      the pattern's; both connections -> SelectFolder
//   SelectFolder      posting: Reply_Ok -> GetMessage
//   GetMessage        posting: Reply_Ok -> GetMessageDetail
//   GetMessageDetail  SetUsedFlag with 1 -> MailSetFlag; SetUsedFlag with 0 ->
//                     StopSession; Reply_Ng [-2] -> StopSession
//   MailSetFlag       posting: Reply_Ok -> StopSession
//   StopSession, CancelRequest, End   the pattern's
// (mailer/session_machine.h gives the pattern's transitions.)
#pragma once

#include <cstdint>

#include "mailer/session_machine.h"

namespace mailer {

class TgoMailerJobGetMessageDetailActions;
class TgoMailerJobGetMessageDetailContext;

class TgoMailerJobGetMessageDetailState
    : public TgoSessionState<TgoMailerJobGetMessageDetailContext> {
  public:
    using TgoSessionState::TgoSessionState;
    // "SetUsedFlag" with the flag value (1: the data is to be marked used).
    virtual void SetUsedFlag(TgoMailerJobGetMessageDetailContext& context, int32_t value) {
        (void)value;
        Default(context);
    }
};

class TgoMailerJobGetMessageDetailContext
    : public TgoSessionContext<TgoMailerJobGetMessageDetailContext,
                               TgoMailerJobGetMessageDetailState,
                               TgoMailerJobGetMessageDetailActions> {
  public:
    // In Idle.
    explicit TgoMailerJobGetMessageDetailContext(TgoMailerJobGetMessageDetailActions& owner);

    // JobSetFlagOn and JobSetFlagOff.
    void SetFlag(int32_t value) override {
        Raise("SetUsedFlag",
              [&](TgoMailerJobGetMessageDetailState& s) { s.SetUsedFlag(*this, value); });
    }
};

// The state objects (module globals).
namespace TgoMailerJobGetMessageDetailSm {
TgoMailerJobGetMessageDetailState& Idle();
TgoMailerJobGetMessageDetailState& StartSession();
TgoMailerJobGetMessageDetailState& SelectFolder();
TgoMailerJobGetMessageDetailState& GetMessage();
TgoMailerJobGetMessageDetailState& CancelRequest();
TgoMailerJobGetMessageDetailState& StopSession();
TgoMailerJobGetMessageDetailState& GetMessageDetail();
TgoMailerJobGetMessageDetailState& MailSetFlag();
TgoMailerJobGetMessageDetailState& End();
}  // namespace TgoMailerJobGetMessageDetailSm

// Builds the state objects; 0 or the first failure.
[[nodiscard]] int32_t StartGetMessageDetailMachineGlobals();
bool GetMessageDetailMachineGlobalsBuilt();

}  // namespace mailer
