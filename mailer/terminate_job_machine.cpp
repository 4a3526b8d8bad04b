/*
 * Drives the Terminate job along a single path: Start enters Terminate, whose entry action runs on
 * the owner, and End then moves to the final state with kJobResultOk. There are no failure or
 * cancel triggers, so the owner must raise End even if its work goes wrong, or the job never
 * finishes.
 */
#include "mailer/terminate_job_machine.h"

#include "mailer/job_machine_pattern.h"
#include "mailer/job_terminate.h"

namespace mailer {

namespace {

using State = TgoMailerJobTerminateState;
using Context = TgoMailerJobTerminateContext;
namespace Sm = TgoMailerJobTerminateSm;

// End is ignored before Start, so the job cannot finish without passing through Terminate.
class IdleState : public State {
  public:
    IdleState() : State("TgoMailerJobTerminateSm::Idle", 0) {}
    void Start(Context& c) override { common::SmExternal(c, Sm::Terminate()); }
};

class TerminateState : public State {
  public:
    TerminateState() : State("TgoMailerJobTerminateSm::Terminate", 1) {}
    void Entry(Context& c) override { c.GetOwner().Terminate(); }
    void End(Context& c) override { SmExternalWithStatus(c, Sm::End(), kJobResultOk); }
};

// Overrides no trigger, so a late Start or End does not run the owner's End again.
class EndState : public State {
  public:
    EndState() : State("TgoMailerJobTerminateSm::End", 2) {}
    void Entry(Context& c) override { c.GetOwner().End(); }
};

common::ModuleGlobal<IdleState> gIdle;
common::ModuleGlobal<TerminateState> gTerminate;
common::ModuleGlobal<EndState> gEnd;

}  // namespace

namespace TgoMailerJobTerminateSm {
State& Idle() {
    return gIdle.Get();
}
State& Terminate() {
    return gTerminate.Get();
}
State& End() {
    return gEnd.Get();
}
}  // namespace TgoMailerJobTerminateSm

TgoMailerJobTerminateContext::TgoMailerJobTerminateContext(TgoMailerJobTerminateActions& owner)
    : SmContextOf(owner, Sm::Idle()) {}

int32_t StartTerminateMachineGlobals() {
    return BuildStateObjects(gIdle, gTerminate, gEnd);
}

bool TerminateMachineGlobalsBuilt() {
    return StateObjectsBuilt(gIdle, gTerminate, gEnd);
}

}  // namespace mailer
