/*
 * Fits the SyncMessage job into the shared session templates: Machine names the common targets,
 * and each state class picks a template and, for the job's own steps, an entry action and a next
 * state. With a server connection the path is StartSession, SyncFolders, SelectFolder,
 * GetNewMessagesByUid, GetMessagesInfoCount, StopSession, End; with the cache only,
 * SelectCacheFolder takes the place of the three server steps. A step that fails after the session
 * has opened goes to StopSession, not straight to End. The state objects must be built before a
 * context is constructed.
 */
#include "mailer/sync_message_job_machine.h"

#include "common/module_global.h"
#include "mailer/job_sync_message.h"

namespace mailer {

namespace {

namespace Sm = TgoMailerJobSyncMessageSm;
using Actions = TgoMailerJobSyncMessageActions;

// The targets are functions, not stored references, so each object is looked up when a transition
// fires, after the module's start has built it.
struct Machine {
    using State = TgoMailerJobSyncMessageState;
    using Context = TgoMailerJobSyncMessageContext;
    using Actions = TgoMailerJobSyncMessageActions;
    // Started and Opening name the same state: Start opens the session at once, and AccountBusy
    // enters StartSession again to repeat the request.
    static State& Started() { return Sm::StartSession(); }
    static State& Opening() { return Sm::StartSession(); }
    static State& OnCacheOnly() { return Sm::SelectCacheFolder(); }
    static State& OnServer() { return Sm::SyncFolders(); }
    static State& Closing() { return Sm::StopSession(); }
    static State& CancelRequest() { return Sm::CancelRequest(); }
    static State& End() { return Sm::End(); }
    // Taking these member addresses needs the complete actions class, which the machine's header
    // only declares.
    static constexpr void (Actions::*kOpen)() = &Actions::StartSession;
    static constexpr void (Actions::*kClose)() = &Actions::StopSession;
};

class IdleState : public TgoIdleStateOf<Machine> {
  public:
    IdleState() : TgoIdleStateOf("TgoMailerJobSyncMessageSm::Idle", 0) {}
};

class StartSessionState : public TgoOpeningStateOf<Machine> {
  public:
    StartSessionState() : TgoOpeningStateOf("TgoMailerJobSyncMessageSm::StartSession", 1) {}
};

// End finishes without closing a session, while Stop goes through StopSession first; both carry
// kJobResultCancelled.
class CancelRequestState : public TgoCancelRequestStateOf<Machine> {
  public:
    CancelRequestState()
        : TgoCancelRequestStateOf("TgoMailerJobSyncMessageSm::CancelRequest", 2) {}
};

// End passes no status from here, whereas ReplyNg and RequestNg pass their own. A job cancelled
// through Stop thus arrives with -3, and a failing close then passes -2 or -1.
class StopSessionState : public TgoClosingStateOf<Machine> {
  public:
    StopSessionState() : TgoClosingStateOf("TgoMailerJobSyncMessageSm::StopSession", 3) {}
};

class SyncFoldersState
    : public TgoPostingStateOf<Machine, &Actions::SyncFolders, &Sm::SelectFolder> {
  public:
    SyncFoldersState() : TgoPostingStateOf("TgoMailerJobSyncMessageSm::SyncFolders", 4) {}
};

class SelectFolderState
    : public TgoPostingStateOf<Machine, &Actions::SelectFolder, &Sm::GetNewMessagesByUid> {
  public:
    SelectFolderState() : TgoPostingStateOf("TgoMailerJobSyncMessageSm::SelectFolder", 5) {}
};

class GetNewMessagesByUidState
    : public TgoPostingStateOf<Machine, &Actions::GetNewMessagesByUid,
                               &Sm::GetMessagesInfoCount> {
  public:
    GetNewMessagesByUidState()
        : TgoPostingStateOf("TgoMailerJobSyncMessageSm::GetNewMessagesByUid", 6) {}
};

// Both replies lead to StopSession, but only ReplyNg passes a status (-2). Cancel and RequestNg
// have no override in the working template, so they are ignored here.
class GetMessagesInfoCountState
    : public TgoWorkingStateOf<Machine, &Actions::GetMessagesInfoCount, &Sm::StopSession> {
  public:
    GetMessagesInfoCountState()
        : TgoWorkingStateOf("TgoMailerJobSyncMessageSm::GetMessagesInfoCount", 7) {}
};

// Shares its entry action with SelectFolder but needs its own state, because ReplyOk must skip
// GetNewMessagesByUid when only the cache is available. It is entered with status 1, and its
// ReplyOk passes no other.
class SelectCacheFolderState
    : public TgoPostingStateOf<Machine, &Actions::SelectFolder, &Sm::GetMessagesInfoCount> {
  public:
    SelectCacheFolderState()
        : TgoPostingStateOf("TgoMailerJobSyncMessageSm::SelectCacheFolder", 8) {}
};

class EndState : public TgoEndStateOf<Machine> {
  public:
    EndState() : TgoEndStateOf("TgoMailerJobSyncMessageSm::End", 9) {}
};

common::ModuleGlobal<IdleState> gIdle;
common::ModuleGlobal<StartSessionState> gStartSession;
common::ModuleGlobal<CancelRequestState> gCancelRequest;
common::ModuleGlobal<StopSessionState> gStopSession;
common::ModuleGlobal<SyncFoldersState> gSyncFolders;
common::ModuleGlobal<SelectFolderState> gSelectFolder;
common::ModuleGlobal<GetNewMessagesByUidState> gGetNewMessagesByUid;
common::ModuleGlobal<GetMessagesInfoCountState> gGetMessagesInfoCount;
common::ModuleGlobal<SelectCacheFolderState> gSelectCacheFolder;
common::ModuleGlobal<EndState> gEnd;

}  // namespace

namespace TgoMailerJobSyncMessageSm {
TgoMailerJobSyncMessageState& Idle() { return gIdle.Get(); }
TgoMailerJobSyncMessageState& StartSession() { return gStartSession.Get(); }
TgoMailerJobSyncMessageState& CancelRequest() { return gCancelRequest.Get(); }
TgoMailerJobSyncMessageState& StopSession() { return gStopSession.Get(); }
TgoMailerJobSyncMessageState& SyncFolders() { return gSyncFolders.Get(); }
TgoMailerJobSyncMessageState& SelectFolder() { return gSelectFolder.Get(); }
TgoMailerJobSyncMessageState& GetNewMessagesByUid() { return gGetNewMessagesByUid.Get(); }
TgoMailerJobSyncMessageState& GetMessagesInfoCount() { return gGetMessagesInfoCount.Get(); }
TgoMailerJobSyncMessageState& SelectCacheFolder() { return gSelectCacheFolder.Get(); }
TgoMailerJobSyncMessageState& End() { return gEnd.Get(); }
}  // namespace TgoMailerJobSyncMessageSm

// The base keeps the address of CancelRequest for IsInCancelRequest, so that object must exist by
// now as well as Idle.
TgoMailerJobSyncMessageContext::TgoMailerJobSyncMessageContext(
    TgoMailerJobSyncMessageActions& owner)
    : TgoSessionContext(owner, Sm::Idle(), Sm::CancelRequest()) {}

// The order follows the state ids, 0 to 9. Keep this list and the one below the same when a state
// is added.
int32_t StartSyncMessageMachineGlobals() {
    return BuildStateObjects(gIdle, gStartSession, gCancelRequest, gStopSession, gSyncFolders,
                             gSelectFolder, gGetNewMessagesByUid, gGetMessagesInfoCount,
                             gSelectCacheFolder, gEnd);
}

bool SyncMessageMachineGlobalsBuilt() {
    return StateObjectsBuilt(gIdle, gStartSession, gCancelRequest, gStopSession, gSyncFolders,
                             gSelectFolder, gGetNewMessagesByUid, gGetMessagesInfoCount,
                             gSelectCacheFolder, gEnd);
}

}  // namespace mailer
