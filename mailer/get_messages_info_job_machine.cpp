/*
 * Assembles the GetMessagesInfo job's state machine from the shared session pattern: open a search
 * session, request the messages' information, close the session, end. Machine tells the pattern's
 * templates which states and actions to use, and the small state classes add a name and an Id. The
 * state objects are module globals that add no data of their own; the context passed to a trigger
 * leads to the job concerned. StartGetMessagesInfoMachineGlobals has to succeed before a context
 * is created, because the constructor fetches two of these objects.
 */
#include "mailer/get_messages_info_job_machine.h"

#include "common/module_global.h"
#include "mailer/job_get_messages_info.h"

namespace mailer {

namespace {

namespace Sm = TgoMailerJobGetMessagesInfoSm;
using Actions = TgoMailerJobGetMessagesInfoActions;

// The template argument of the pattern's states. It reaches states through accessors declared in
// the header, so it can be written before the globals behind them are defined.
struct Machine {
    using State = TgoMailerJobGetMessagesInfoState;
    using Context = TgoMailerJobGetMessagesInfoContext;
    using Actions = TgoMailerJobGetMessagesInfoActions;
    // Start leads straight to opening the session, so Started and Opening name the same state
    // here.
    static State& Started() { return Sm::StartSessionForSearch(); }
    static State& Opening() { return Sm::StartSessionForSearch(); }
    static State& OnCacheOnly() { return Sm::GetMessagesInfo(); }
    static State& OnServer() { return Sm::GetMessagesInfo(); }
    static State& Closing() { return Sm::StopSessionForSearch(); }
    static State& CancelRequest() { return Sm::CancelRequest(); }
    static State& End() { return Sm::End(); }
    // Open and close have to stay a pair: a session begun as a search session is ended by the
    // search variant of the stop action.
    static constexpr void (Actions::*kOpen)() = &Actions::StartSessionForSearch;
    static constexpr void (Actions::*kClose)() = &Actions::StopSessionForSearch;
};

class IdleState : public TgoIdleStateOf<Machine> {
  public:
    IdleState() : TgoIdleStateOf("TgoMailerJobGetMessagesInfoSm::Idle", 0) {}
};

class StartSessionForSearchState : public TgoOpeningStateOf<Machine> {
  public:
    StartSessionForSearchState()
        : TgoOpeningStateOf("TgoMailerJobGetMessagesInfoSm::StartSessionForSearch", 1) {}
};

class CancelRequestState : public TgoCancelRequestStateOf<Machine> {
  public:
    CancelRequestState()
        : TgoCancelRequestStateOf("TgoMailerJobGetMessagesInfoSm::CancelRequest", 2) {}
};

class StopSessionForSearchState : public TgoClosingStateOf<Machine> {
  public:
    StopSessionForSearchState()
        : TgoClosingStateOf("TgoMailerJobGetMessagesInfoSm::StopSessionForSearch", 3) {}
};

// Reply_Ok moves on to the last template argument, the closing state. A normal run therefore
// visits Ids 0, 1, 4, 3, 5; the Ids do not give the running order.
class GetMessagesInfoState
    : public TgoPostingStateOf<Machine, &Actions::GetMessagesInfo, &Sm::StopSessionForSearch> {
  public:
    GetMessagesInfoState()
        : TgoPostingStateOf("TgoMailerJobGetMessagesInfoSm::GetMessagesInfo", 4) {}
};

class EndState : public TgoEndStateOf<Machine> {
  public:
    EndState() : TgoEndStateOf("TgoMailerJobGetMessagesInfoSm::End", 5) {}
};

common::ModuleGlobal<IdleState> gIdle;
common::ModuleGlobal<StartSessionForSearchState> gStartSessionForSearch;
common::ModuleGlobal<CancelRequestState> gCancelRequest;
common::ModuleGlobal<StopSessionForSearchState> gStopSessionForSearch;
common::ModuleGlobal<GetMessagesInfoState> gGetMessagesInfo;
common::ModuleGlobal<EndState> gEnd;

}  // namespace

namespace TgoMailerJobGetMessagesInfoSm {
TgoMailerJobGetMessagesInfoState& Idle() { return gIdle.Get(); }
TgoMailerJobGetMessagesInfoState& StartSessionForSearch() { return gStartSessionForSearch.Get(); }
TgoMailerJobGetMessagesInfoState& CancelRequest() { return gCancelRequest.Get(); }
TgoMailerJobGetMessagesInfoState& StopSessionForSearch() { return gStopSessionForSearch.Get(); }
TgoMailerJobGetMessagesInfoState& GetMessagesInfo() { return gGetMessagesInfo.Get(); }
TgoMailerJobGetMessagesInfoState& End() { return gEnd.Get(); }
}  // namespace TgoMailerJobGetMessagesInfoSm

TgoMailerJobGetMessagesInfoContext::TgoMailerJobGetMessagesInfoContext(
    TgoMailerJobGetMessagesInfoActions& owner)
    : TgoSessionContext(owner, Sm::Idle(), Sm::CancelRequest()) {}

// A new state has to be added to this list and to the one below, or its accessor would refer to an
// object that was not built.
int32_t StartGetMessagesInfoMachineGlobals() {
    return BuildStateObjects(gIdle, gStartSessionForSearch, gCancelRequest,
                             gStopSessionForSearch, gGetMessagesInfo, gEnd);
}

bool GetMessagesInfoMachineGlobalsBuilt() {
    return StateObjectsBuilt(gIdle, gStartSessionForSearch, gCancelRequest,
                             gStopSessionForSearch, gGetMessagesInfo, gEnd);
}

}  // namespace mailer
