/*
 * Runs the Initialize job: start the mail API, set its string mode, then end with a result. There
 * is no session to open or close, so the states derive directly from the job's abstract state and
 * spell out their own transitions. A trigger that a state does not override falls to Default and
 * is ignored. A successful run is Start, Reply_Ok, End, passing Ids 0, 1, 3, 4 with result 0.
 */
#include "mailer/initialize_job_machine.h"

#include "mailer/job_initialize.h"
#include "mailer/job_machine_pattern.h"

namespace mailer {

namespace {

using State = TgoMailerJobInitializeState;
using Context = TgoMailerJobInitializeContext;
namespace Sm = TgoMailerJobInitializeSm;

class IdleState : public State {
  public:
    IdleState() : State("TgoMailerJobInitializeSm::Idle", 0) {}
    void Start(Context& c) override { common::SmExternal(c, Sm::Initialize()); }
};

// The one state here that accepts Cancel. A failed reply ends with -2 and a request that could not
// be made with -1, both without setting the charset.
class InitializeState : public State {
  public:
    InitializeState() : State("TgoMailerJobInitializeSm::Initialize", 1) {}
    void Entry(Context& c) override { c.GetOwner().Initialize(); }
    void Cancel(Context& c) override { common::SmExternal(c, Sm::CancelRequest()); }
    void ReplyOk(Context& c) override { common::SmExternal(c, Sm::SetParameterCharset()); }
    void ReplyNg(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultReplyNg); }
    void RequestNg(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultRequestNg); }
};

// Waits for End and then reports -3. A Reply_Ok or Reply_Ng that still arrives from the cancelled
// start is ignored, so it cannot change the result.
class CancelRequestState : public State {
  public:
    CancelRequestState() : State("TgoMailerJobInitializeSm::CancelRequest", 2) {}
    void Entry(Context& c) override { c.GetOwner().CancelRequest(); }
    void End(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultCancelled); }
};

// Success is signalled by End, not Reply_Ok, which would be ignored here. Cancel is ignored too,
// so a job that got this far finishes with 0 or -2.
class SetParameterCharsetState : public State {
  public:
    SetParameterCharsetState() : State("TgoMailerJobInitializeSm::SetParameterCharset", 3) {}
    void Entry(Context& c) override { c.GetOwner().SetParameterCharset(); }
    void End(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultOk); }
    void ReplyNg(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultReplyNg); }
};

// Final state: it overrides no trigger, so nothing leads out of it again.
class EndState : public State {
  public:
    EndState() : State("TgoMailerJobInitializeSm::End", 4) {}
    void Entry(Context& c) override { c.GetOwner().End(); }
};

common::ModuleGlobal<IdleState> gIdle;
common::ModuleGlobal<InitializeState> gInitialize;
common::ModuleGlobal<CancelRequestState> gCancelRequest;
common::ModuleGlobal<SetParameterCharsetState> gSetParameterCharset;
common::ModuleGlobal<EndState> gEnd;

}  // namespace

namespace TgoMailerJobInitializeSm {
State& Idle() {
    return gIdle.Get();
}
State& Initialize() {
    return gInitialize.Get();
}
State& CancelRequest() {
    return gCancelRequest.Get();
}
State& SetParameterCharset() {
    return gSetParameterCharset.Get();
}
State& End() {
    return gEnd.Get();
}
}  // namespace TgoMailerJobInitializeSm

// Sm::Idle() reads a module global, so StartInitializeMachineGlobals has to have succeeded first.
TgoMailerJobInitializeContext::TgoMailerJobInitializeContext(TgoMailerJobInitializeActions& owner)
    : SmContextOf(owner, Sm::Idle()) {}

int32_t StartInitializeMachineGlobals() {
    return BuildStateObjects(gIdle, gInitialize, gCancelRequest, gSetParameterCharset, gEnd);
}

bool InitializeMachineGlobalsBuilt() {
    return StateObjectsBuilt(gIdle, gInitialize, gCancelRequest, gSetParameterCharset, gEnd);
}

}  // namespace mailer
