// TgoMailerJobGetMessagesInfoSm: the machine of the GetMessagesInfo job.
//
//   Id  State                  Entry action
//   0   Idle                   none
//   1   StartSessionForSearch  StartSessionForSearch (opcode 11)
//   2   CancelRequest          CancelRequest
//   3   StopSessionForSearch   StopSessionForSearch (opcode 12)
//   4   GetMessagesInfo        GetMessagesInfo (opcode 19)
//   5   End                    End
//
//   Idle                   Start -> StartSessionForSearch; Cancel -> CancelRequest
//   StartSessionForSearch  the pattern's; both connections -> GetMessagesInfo
//   GetMessagesInfo        posting: Reply_Ok -> StopSessionForSearch
//   StopSessionForSearch, CancelRequest, End   the pattern's
// (mailer/session_machine.h gives the pattern's transitions.)
#pragma once

#include <cstdint>

#include "mailer/session_machine.h"

namespace mailer {

class TgoMailerJobGetMessagesInfoActions;
class TgoMailerJobGetMessagesInfoContext;

class TgoMailerJobGetMessagesInfoState
    : public TgoSessionState<TgoMailerJobGetMessagesInfoContext> {
  public:
    using TgoSessionState::TgoSessionState;
};

class TgoMailerJobGetMessagesInfoContext
    : public TgoSessionContext<TgoMailerJobGetMessagesInfoContext,
                               TgoMailerJobGetMessagesInfoState,
                               TgoMailerJobGetMessagesInfoActions> {
  public:
    // In Idle.
    explicit TgoMailerJobGetMessagesInfoContext(TgoMailerJobGetMessagesInfoActions& owner);
};

// The state objects (module globals).
namespace TgoMailerJobGetMessagesInfoSm {
TgoMailerJobGetMessagesInfoState& Idle();
TgoMailerJobGetMessagesInfoState& StartSessionForSearch();
TgoMailerJobGetMessagesInfoState& CancelRequest();
TgoMailerJobGetMessagesInfoState& StopSessionForSearch();
TgoMailerJobGetMessagesInfoState& GetMessagesInfo();
TgoMailerJobGetMessagesInfoState& End();
}  // namespace TgoMailerJobGetMessagesInfoSm

// Builds the state objects; 0 or the first failure.
[[nodiscard]] int32_t StartGetMessagesInfoMachineGlobals();
bool GetMessagesInfoMachineGlobalsBuilt();

}  // namespace mailer
