/*
 * Assembles the GetNewInvite job's state machine, which puts a search and a bounded wait in front
 * of the usual session. When the search completes, the job opens a session, selects the folder,
 * fetches new messages by UID, builds the invitation record and closes the session. The session
 * steps come from the shared pattern, configured by Machine, while SearchInvite is written by hand
 * because it has a trigger and an exit action of its own. The state objects are module globals and
 * have to be built before a context is created.
 */
#include "mailer/get_new_invite_job_machine.h"

#include "common/module_global.h"
#include "mailer/job_get_new_invite.h"

namespace mailer {

namespace {

namespace Sm = TgoMailerJobGetNewInviteSm;
using Actions = TgoMailerJobGetNewInviteActions;
using Context = TgoMailerJobGetNewInviteContext;

// Supplies the pattern's templates with this machine's states and its open and close actions.
struct Machine {
    using State = TgoMailerJobGetNewInviteState;
    using Context = TgoMailerJobGetNewInviteContext;
    using Actions = TgoMailerJobGetNewInviteActions;
    // Unlike Opening, this is the search: Start does not open the session yet. Returning
    // StartSession here would skip the search and its wait.
    static State& Started() { return Sm::SearchInvite(); }
    static State& Opening() { return Sm::StartSession(); }
    // Both kinds of connection continue with the folder, so a cache-only session takes the same
    // steps as one on the server.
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
    IdleState() : TgoIdleStateOf("TgoMailerJobGetNewInviteSm::Idle", 0) {}
};

// Runs before a session exists, which is why its failure goes directly to End and not through
// StopSession.
class SearchInviteState : public Machine::State {
  public:
    SearchInviteState() : Machine::State("TgoMailerJobGetNewInviteSm::SearchInvite", 1) {}
    void Entry(Context& c) override { c.GetOwner().SearchInvite(); }
    // The wait is ended on exit and not in the individual triggers, so completion, failure and
    // cancelling share the same cleanup.
    void Exit(Context& c) override { c.GetOwner().EndSearchWait(); }
    void SearchInviteCompleted(Context& c) override {
        common::SmExternal(c, Sm::StartSession());
    }
    // Ends the job with -2. No session has been opened at this point, so there is none to stop.
    void ReplyNg(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultReplyNg); }
    void Cancel(Context& c) override { common::SmExternal(c, Sm::CancelRequest()); }
};

class StartSessionState : public TgoOpeningStateOf<Machine> {
  public:
    StartSessionState() : TgoOpeningStateOf("TgoMailerJobGetNewInviteSm::StartSession", 2) {}
};

// The last template argument is the state that follows Reply_Ok. The normal run is 0, 1, 2, 3, 6,
// 7, 4, 8, so the Ids cannot be read as an order of steps.
class SelectFolderState
    : public TgoPostingStateOf<Machine, &Actions::SelectFolder, &Sm::GetNewMessagesByUid> {
  public:
    SelectFolderState() : TgoPostingStateOf("TgoMailerJobGetNewInviteSm::SelectFolder", 3) {}
};

class StopSessionState : public TgoClosingStateOf<Machine> {
  public:
    StopSessionState() : TgoClosingStateOf("TgoMailerJobGetNewInviteSm::StopSession", 4) {}
};

class CancelRequestState : public TgoCancelRequestStateOf<Machine> {
  public:
    CancelRequestState()
        : TgoCancelRequestStateOf("TgoMailerJobGetNewInviteSm::CancelRequest", 5) {}
};

class GetNewMessagesByUidState
    : public TgoPostingStateOf<Machine, &Actions::GetNewMessagesByUid, &Sm::GetNewInvite> {
  public:
    GetNewMessagesByUidState()
        : TgoPostingStateOf("TgoMailerJobGetNewInviteSm::GetNewMessagesByUid", 6) {}
};

// A working state, not a posting one: its entry builds the record from what the earlier steps
// fetched. It still has to leave through StopSession, because the session opened in state 2 is
// open.
class GetNewInviteState
    : public TgoWorkingStateOf<Machine, &Actions::GetNewInvite, &Sm::StopSession> {
  public:
    GetNewInviteState() : TgoWorkingStateOf("TgoMailerJobGetNewInviteSm::GetNewInvite", 7) {}
};

class EndState : public TgoEndStateOf<Machine> {
  public:
    EndState() : TgoEndStateOf("TgoMailerJobGetNewInviteSm::End", 8) {}
};

common::ModuleGlobal<IdleState> gIdle;
common::ModuleGlobal<SearchInviteState> gSearchInvite;
common::ModuleGlobal<StartSessionState> gStartSession;
common::ModuleGlobal<SelectFolderState> gSelectFolder;
common::ModuleGlobal<StopSessionState> gStopSession;
common::ModuleGlobal<CancelRequestState> gCancelRequest;
common::ModuleGlobal<GetNewMessagesByUidState> gGetNewMessagesByUid;
common::ModuleGlobal<GetNewInviteState> gGetNewInvite;
common::ModuleGlobal<EndState> gEnd;

}  // namespace

namespace TgoMailerJobGetNewInviteSm {
TgoMailerJobGetNewInviteState& Idle() { return gIdle.Get(); }
TgoMailerJobGetNewInviteState& SearchInvite() { return gSearchInvite.Get(); }
TgoMailerJobGetNewInviteState& StartSession() { return gStartSession.Get(); }
TgoMailerJobGetNewInviteState& SelectFolder() { return gSelectFolder.Get(); }
TgoMailerJobGetNewInviteState& StopSession() { return gStopSession.Get(); }
TgoMailerJobGetNewInviteState& CancelRequest() { return gCancelRequest.Get(); }
TgoMailerJobGetNewInviteState& GetNewMessagesByUid() { return gGetNewMessagesByUid.Get(); }
TgoMailerJobGetNewInviteState& GetNewInvite() { return gGetNewInvite.Get(); }
TgoMailerJobGetNewInviteState& End() { return gEnd.Get(); }
}  // namespace TgoMailerJobGetNewInviteSm

// Starts in Idle and also gives the base the CancelRequest state. Both accessors read module
// globals, so those must exist by now.
TgoMailerJobGetNewInviteContext::TgoMailerJobGetNewInviteContext(
    TgoMailerJobGetNewInviteActions& owner)
    : TgoSessionContext(owner, Sm::Idle(), Sm::CancelRequest()) {}

// The list holds all nine states in Id order, and the check below names the same nine. Keep the
// two in step when a state is added.
int32_t StartGetNewInviteMachineGlobals() {
    return BuildStateObjects(gIdle, gSearchInvite, gStartSession, gSelectFolder, gStopSession,
                             gCancelRequest, gGetNewMessagesByUid, gGetNewInvite, gEnd);
}

bool GetNewInviteMachineGlobalsBuilt() {
    return StateObjectsBuilt(gIdle, gSearchInvite, gStartSession, gSelectFolder, gStopSession,
                             gCancelRequest, gGetNewMessagesByUid, gGetNewInvite, gEnd);
}

}  // namespace mailer
