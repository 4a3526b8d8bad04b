// TgoMailerJobGetNewInviteSm: the machine of the GetNewInvite job.
//
//   Id  State                Entry action
//   0   Idle                 none
//   1   SearchInvite         SearchInvite (opcode 78; then waits, bounded)
//   2   StartSession         StartSession (opcode 7)
//   3   SelectFolder         SelectFolder (opcode 14)
//   4   StopSession          StopSession (opcode 8)
//   5   CancelRequest        CancelRequest
//   6   GetNewMessagesByUid  GetNewMessagesByUid (opcode 18)
//   7   GetNewInvite         GetNewInvite (builds the record: 23)
//   8   End                  End
//
//   Idle                 Start -> SearchInvite; Cancel -> CancelRequest
//   SearchInvite         SearchInviteCompleted -> StartSession;
//                        Reply_Ng [-2] -> End; Cancel -> CancelRequest
//   StartSession         the pattern's; both connections -> SelectFolder
//   SelectFolder         posting: Reply_Ok -> GetNewMessagesByUid
//   GetNewMessagesByUid  posting: Reply_Ok -> GetNewInvite
//   GetNewInvite         working: Reply_Ok -> StopSession
//   StopSession, CancelRequest, End   the pattern's
// (mailer/session_machine.h gives the pattern's transitions.)
#pragma once

#include <cstdint>

#include "mailer/session_machine.h"

namespace mailer {

class TgoMailerJobGetNewInviteActions;
class TgoMailerJobGetNewInviteContext;

class TgoMailerJobGetNewInviteState : public TgoSessionState<TgoMailerJobGetNewInviteContext> {
  public:
    using TgoSessionState::TgoSessionState;
    virtual void SearchInviteCompleted(TgoMailerJobGetNewInviteContext& context) {
        Default(context);
    }
};

class TgoMailerJobGetNewInviteContext
    : public TgoSessionContext<TgoMailerJobGetNewInviteContext, TgoMailerJobGetNewInviteState,
                               TgoMailerJobGetNewInviteActions> {
  public:
    // In Idle.
    explicit TgoMailerJobGetNewInviteContext(TgoMailerJobGetNewInviteActions& owner);

    void SearchInviteCompleted() {
        Fire("SearchInviteCompleted", &TgoMailerJobGetNewInviteState::SearchInviteCompleted);
    }
};

// The state objects (module globals).
namespace TgoMailerJobGetNewInviteSm {
TgoMailerJobGetNewInviteState& Idle();
TgoMailerJobGetNewInviteState& SearchInvite();
TgoMailerJobGetNewInviteState& StartSession();
TgoMailerJobGetNewInviteState& SelectFolder();
TgoMailerJobGetNewInviteState& StopSession();
TgoMailerJobGetNewInviteState& CancelRequest();
TgoMailerJobGetNewInviteState& GetNewMessagesByUid();
TgoMailerJobGetNewInviteState& GetNewInvite();
TgoMailerJobGetNewInviteState& End();
}  // namespace TgoMailerJobGetNewInviteSm

// Builds the state objects; 0 or the first failure.
[[nodiscard]] int32_t StartGetNewInviteMachineGlobals();
bool GetNewInviteMachineGlobalsBuilt();

}  // namespace mailer
