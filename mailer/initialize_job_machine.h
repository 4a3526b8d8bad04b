// TgoMailerJobInitializeSm: the machine of the Initialize job.
//
//   Id  State                 Entry action
//   0   Idle                  none
//   1   Initialize            Initialize (starts the mail API)
//   2   CancelRequest         CancelRequest
//   3   SetParameterCharset   SetParameterCharset (string mode UTF-8)
//   4   End                   End
//
//   Idle                Start                  -> Initialize
//   Initialize          Cancel                 -> CancelRequest
//   Initialize          Reply_Ok               -> SetParameterCharset
//   Initialize          Reply_Ng     [-2]      -> End
//   Initialize          Request_Ng   [-1]      -> End
//   CancelRequest       End          [-3]      -> End
//   SetParameterCharset End          [0]       -> End
//   SetParameterCharset Reply_Ng     [-2]      -> End
// Every other trigger leaves the state as it is.
#pragma once

#include <cstdint>

#include "common/state_machine.h"

namespace mailer {

class TgoMailerJobInitializeActions;
class TgoMailerJobInitializeContext;

// The abstract state: Entry, Exit and every transition do nothing but
// Default, which ignores the trigger.
class TgoMailerJobInitializeState : public common::SmState {
  public:
    using SmState::SmState;

    virtual void Entry(TgoMailerJobInitializeContext& context) { (void)context; }
    virtual void Exit(TgoMailerJobInitializeContext& context) { (void)context; }
    // Triggers in alphabetical order of their names.
    virtual void Cancel(TgoMailerJobInitializeContext& context) { Default(context); }
    virtual void End(TgoMailerJobInitializeContext& context) { Default(context); }
    virtual void ReplyNg(TgoMailerJobInitializeContext& context) { Default(context); }
    virtual void ReplyOk(TgoMailerJobInitializeContext& context) { Default(context); }
    virtual void RequestNg(TgoMailerJobInitializeContext& context) { Default(context); }
    virtual void Start(TgoMailerJobInitializeContext& context) { Default(context); }
    virtual void Default(TgoMailerJobInitializeContext& context) { (void)context; }
};

class TgoMailerJobInitializeContext
    : public common::SmContextOf<TgoMailerJobInitializeContext, TgoMailerJobInitializeState,
                                 TgoMailerJobInitializeActions> {
  public:
    // In Idle.
    explicit TgoMailerJobInitializeContext(TgoMailerJobInitializeActions& owner);

    void Cancel() {
        Raise("Cancel", [&](TgoMailerJobInitializeState& s) { s.Cancel(*this); });
    }
    void End() {
        Raise("End", [&](TgoMailerJobInitializeState& s) { s.End(*this); });
    }
    void ReplyNg() {
        Raise("Reply_Ng", [&](TgoMailerJobInitializeState& s) { s.ReplyNg(*this); });
    }
    void ReplyOk() {
        Raise("Reply_Ok", [&](TgoMailerJobInitializeState& s) { s.ReplyOk(*this); });
    }
    void RequestNg() {
        Raise("Request_Ng", [&](TgoMailerJobInitializeState& s) { s.RequestNg(*this); });
    }
    void Start() {
        Raise("Start", [&](TgoMailerJobInitializeState& s) { s.Start(*this); });
    }
};

// The state objects (module globals).
namespace TgoMailerJobInitializeSm {
TgoMailerJobInitializeState& Idle();
TgoMailerJobInitializeState& Initialize();
TgoMailerJobInitializeState& CancelRequest();
TgoMailerJobInitializeState& SetParameterCharset();
TgoMailerJobInitializeState& End();
}  // namespace TgoMailerJobInitializeSm

// Builds the state objects; 0 or the first failure.
[[nodiscard]] int32_t StartInitializeMachineGlobals();
bool InitializeMachineGlobalsBuilt();

}  // namespace mailer
