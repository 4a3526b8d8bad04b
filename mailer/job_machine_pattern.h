// The pattern every mailer job machine follows, fixed once here.
//
// A job is four kinds of class: the job (over TgoMailerJob), its actions
// object (over TgoMailerJobActions: one operation per state with an entry
// action, and SetStatus, which stores the job's result), its context (over
// common::SmContextOf, start state Idle) and one class per state over the
// machine's abstract state class, whose every transition calls Default.
// State objects are module globals built by StartMailerGlobals; each is named
// "<machine>::<state>" and numbered in the order its machine lists them.
//
// A transition is one of three shapes (common/state_machine.h):
//   plain        Exit; target current; target Entry         SmExternal
//   with status  Exit; current -> previous; SetStatus(s);   SmExternalWithStatus
//                target current; target Entry
//   into itself  Exit; Entry again (Account_Busy issues the start anew)
// Statuses: Connection_CacheOnly 1, Connection_Server 0, Request_Ng -1,
// Reply_Ng -2, End or Stop in CancelRequest -3.
//
// TgoMailerSessionJob holds what the session jobs share: the event mapping,
// the start-session, stop-session, CancelRequest and End actions, the request
// rule and the reply rules with the bounded busy retry.
#pragma once

#include <cstdint>
#include <utility>

#include "common/module_global.h"
#include "common/notification.h"
#include "common/state_machine.h"
#include "mailer/mailer_job.h"
#include "platform/oru/oru.h"

namespace mailer {

// External transition that sets the job's status between Exit and Entry.
template <class Context, class State>
void SmExternalWithStatus(Context& context, State& target, int32_t status) {
    common::SmExternal(context, target, [&] { context.GetOwner().SetStatus(status); });
}

// Builds each state object that is not built yet, in order; 0 or the first
// failure.
template <class... States>
int32_t BuildStateObjects(common::ModuleGlobal<States>&... states) {
    int32_t rc = kOruOk;
    auto build = [&rc](auto& state) {
        if (rc == kOruOk && !state.IsBuilt()) {
            rc = state.Build();
        }
    };
    (build(states), ...);
    return rc;
}

// True when every state object is built (the job machines need them).
template <class... States>
bool StateObjectsBuilt(const common::ModuleGlobal<States>&... states) {
    return (states.IsBuilt() && ...);
}

// The base of every job's actions class: the job it acts for, set when the
// job starts, and SetStatus.
class TgoMailerJobActions : public common::FrameworkObject {
  public:
    virtual ~TgoMailerJobActions() = default;

    void SetOwner(TgoMailerJob* owner) noexcept { owner_ = owner; }
    TgoMailerJob* GetOwner() const noexcept { return owner_; }
    // Stores the job's result (what Run returns).
    virtual void SetStatus(int32_t status) {
        if (owner_ != nullptr) {
            owner_->SetResult(status);
        }
    }

  private:
    TgoMailerJob* owner_ = nullptr;
};

// A job that holds its actions object and its machine's context (built over
// the actions, in its start state); the job becomes the actions' owner when
// it starts.
template <class Base, class Actions, class Context>
class TgoMachineJob : public Base {
  public:
    template <class... Args>
    explicit TgoMachineJob(Args&&... args)
        : Base(std::forward<Args>(args)...), context_(actions_) {}

  protected:
    void OnStart() override {
        actions_.SetOwner(this);
        Base::OnStart();
    }

    Actions actions_;
    Context context_;
};

// The triggers that the pattern fires on a session machine, and where the
// machine stands. A session job's context implements them.
class TgoSessionMachine {
  public:
    virtual ~TgoSessionMachine() = default;
    virtual void Start() = 0;
    virtual void Cancel() = 0;
    virtual void AccountBusy() = 0;          // "Account_Busy"
    virtual void ConnectionCacheOnly() = 0;  // "Connection_CacheOnly"
    virtual void ConnectionServer() = 0;     // "Connection_Server"
    virtual void End() = 0;
    virtual void ReplyNg() = 0;    // "Reply_Ng"
    virtual void ReplyOk() = 0;    // "Reply_Ok"
    virtual void RequestNg() = 0;  // "Request_Ng"
    virtual void Stop() = 0;
    // JobSetFlagOn (1) and JobSetFlagOff (0); ignored by machines without a
    // flag trigger.
    virtual void SetFlag(int32_t value) { (void)value; }
    // Whether the current state is the machine's CancelRequest state.
    virtual bool IsInCancelRequest() const = 0;
};

// Opcodes of a session job's start and stop: {7, 8} for the Receive
// worker's session, {11, 12} for the Search worker's (GetMessagesInfo).
struct SessionOpcodes {
    uint32_t start;
    uint32_t stop;
};
inline constexpr SessionOpcodes kReceiveSession{kOpcodeStartSession, kOpcodeStopSession};
inline constexpr SessionOpcodes kSearchSession{kOpcodeStartSessionForSearch,
                                               kOpcodeStopSessionForSearch};

class TgoMailerSessionJob : public TgoMailerJob {
  public:
    TgoMailerSessionJob(int32_t jobType, const char* name, uint32_t flag,
                        const MailerJobEnvironment& environment, SessionOpcodes opcodes);
    ~TgoMailerSessionJob() override;

    // The handle of the open session; 0 before the start-session reply.
    int32_t GetSessionHandle() const noexcept { return sessionHandle_; }
    // Busy answers of the start-session request since the last other answer.
    uint32_t GetBusyAnswers() const noexcept { return busyAnswers_; }

    // The shared entry actions.
    // StartSession: the start-session request (mode -1, no session storage).
    void EnterStartSession();
    // StopSession: the stop-session request with the session handle.
    void EnterStopSession();
    // CancelRequest: unless the job was cancelled before it started, aborts
    // the mail API's receive and search work; clears the request map (late
    // replies are then dropped) and posts JobEnd without a session, else
    // JobStop.
    void EnterCancelRequest();
    // End: posts JobDone.
    void EnterEnd();

  protected:
    // The job's machine.
    virtual TgoSessionMachine& Machine() = 0;
    // The job's own branch of a reply with a result of 0 or more whose opcode
    // is neither the start nor the stop opcode; it erases the request id
    // before it fires a trigger. Nothing by default.
    virtual void OnReplyBranch(uint32_t opcode, const TgoMailerReplyRecord& reply) {
        (void)opcode;
        (void)reply;
    }
    // JobMessagesInfoReply: the list job's row handler; ignored by default.
    virtual void OnMessagesInfoRow(const MessagesInfoReplyNotification& row) { (void)row; }
    // Any event the mapping does not name; ignored by default.
    virtual void OnOtherEvent(const common::Notification& event) { (void)event; }

    // The event mapping: JobStart is "Cancel" when the job is cancel-pending,
    // else "Start"; JobReply the reply rules; JobMessagesInfoReply the row
    // handler; JobCancel "Cancel"; JobRequestNg, JobReplyOk, JobReplyNg,
    // JobEnd, JobStop their triggers; JobSetFlagOn/Off the flag trigger.
    void HandleEvent(const common::Notification& event) override;

    // The reply rules.
    void HandleReply(const TgoMailerReplyRecord& reply);
    // Records (opcode, result) as the error pair unless one is recorded
    // already; a pair recorded for a busy account is replaced.
    void RecordFailure(uint32_t opcode, int32_t result);
    // Records a failed synchronous call and posts JobReplyNg.
    void FailSynchronous(uint32_t opcode, int32_t result);

  private:
    // Result -13 on the start-session request: the request again at once,
    // then the busy delay before the next event; Reply_Ng at the busy limit.
    void HandleBusy(uint32_t requestId, uint32_t opcode);

    SessionOpcodes opcodes_;
    int32_t sessionHandle_ = 0;
    uint32_t busyAnswers_ = 0;
    bool busyPairRecorded_ = false;
};

}  // namespace mailer
