// TgoMailerJobSyncMessageSm: the machine of the SyncMessage job.
//
//   Id  State                 Entry action
//   0   Idle                  none
//   1   StartSession          StartSession (opcode 7)
//   2   CancelRequest         CancelRequest
//   3   StopSession           StopSession (opcode 8)
//   4   SyncFolders           SyncFolders (15, else 16)
//   5   SelectFolder          SelectFolder (opcode 14)
//   6   GetNewMessagesByUid   GetNewMessagesByUid (opcode 18)
//   7   GetMessagesInfoCount  GetMessagesInfoCount (opcode 21 twice)
//   8   SelectCacheFolder     SelectFolder (opcode 14)
//   9   End                   End
//
//   Idle                  Start -> StartSession; Cancel -> CancelRequest
//   StartSession          the pattern's; Connection_CacheOnly [1] ->
//                         SelectCacheFolder; Connection_Server [0] -> SyncFolders
//   SyncFolders           posting: Reply_Ok -> SelectFolder
//   SelectFolder          posting: Reply_Ok -> GetNewMessagesByUid
//   GetNewMessagesByUid   posting: Reply_Ok -> GetMessagesInfoCount
//   SelectCacheFolder     posting: Reply_Ok -> GetMessagesInfoCount
//   GetMessagesInfoCount  working: Reply_Ok -> StopSession
//   StopSession, CancelRequest, End   the pattern's
// (mailer/session_machine.h gives the pattern's transitions.)
#pragma once

#include <cstdint>

#include "mailer/session_machine.h"

namespace mailer {

class TgoMailerJobSyncMessageActions;
class TgoMailerJobSyncMessageContext;

class TgoMailerJobSyncMessageState : public TgoSessionState<TgoMailerJobSyncMessageContext> {
  public:
    using TgoSessionState::TgoSessionState;
};

class TgoMailerJobSyncMessageContext
    : public TgoSessionContext<TgoMailerJobSyncMessageContext, TgoMailerJobSyncMessageState,
                               TgoMailerJobSyncMessageActions> {
  public:
    // In Idle.
    explicit TgoMailerJobSyncMessageContext(TgoMailerJobSyncMessageActions& owner);
};

// The state objects (module globals).
namespace TgoMailerJobSyncMessageSm {
TgoMailerJobSyncMessageState& Idle();
TgoMailerJobSyncMessageState& StartSession();
TgoMailerJobSyncMessageState& CancelRequest();
TgoMailerJobSyncMessageState& StopSession();
TgoMailerJobSyncMessageState& SyncFolders();
TgoMailerJobSyncMessageState& SelectFolder();
TgoMailerJobSyncMessageState& GetNewMessagesByUid();
TgoMailerJobSyncMessageState& GetMessagesInfoCount();
TgoMailerJobSyncMessageState& SelectCacheFolder();
TgoMailerJobSyncMessageState& End();
}  // namespace TgoMailerJobSyncMessageSm

// Builds the state objects; 0 or the first failure.
[[nodiscard]] int32_t StartSyncMessageMachineGlobals();
bool SyncMessageMachineGlobalsBuilt();

}  // namespace mailer
