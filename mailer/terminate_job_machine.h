// TgoMailerJobTerminateSm: the machine of the Terminate job.
//
//   Id  State       Entry action
//   0   Idle        none
//   1   Terminate   Terminate (cancels everything, stops the mail API)
//   2   End         End
//
//   Idle       Start       -> Terminate
//   Terminate  End   [0]   -> End
// Every other trigger leaves the state as it is; the job cannot be cancelled.
#pragma once

#include <cstdint>

#include "common/state_machine.h"

namespace mailer {

class TgoMailerJobTerminateActions;
class TgoMailerJobTerminateContext;

class TgoMailerJobTerminateState : public common::SmState {
  public:
    using SmState::SmState;

    virtual void Entry(TgoMailerJobTerminateContext& context) { (void)context; }
    virtual void Exit(TgoMailerJobTerminateContext& context) { (void)context; }
    // Triggers in alphabetical order of their names.
    virtual void End(TgoMailerJobTerminateContext& context) { Default(context); }
    virtual void Start(TgoMailerJobTerminateContext& context) { Default(context); }
    virtual void Default(TgoMailerJobTerminateContext& context) { (void)context; }
};

class TgoMailerJobTerminateContext
    : public common::SmContextOf<TgoMailerJobTerminateContext, TgoMailerJobTerminateState,
                                 TgoMailerJobTerminateActions> {
  public:
    // In Idle.
    explicit TgoMailerJobTerminateContext(TgoMailerJobTerminateActions& owner);

    void End() {
        Raise("End", [&](TgoMailerJobTerminateState& s) { s.End(*this); });
    }
    void Start() {
        Raise("Start", [&](TgoMailerJobTerminateState& s) { s.Start(*this); });
    }
};

namespace TgoMailerJobTerminateSm {
TgoMailerJobTerminateState& Idle();
TgoMailerJobTerminateState& Terminate();
TgoMailerJobTerminateState& End();
}  // namespace TgoMailerJobTerminateSm

// Builds the state objects; 0 or the first failure.
[[nodiscard]] int32_t StartTerminateMachineGlobals();
bool TerminateMachineGlobalsBuilt();

}  // namespace mailer
