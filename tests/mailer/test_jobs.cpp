#include "test_jobs.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>

#include "common/state_machine.h"
#include "fake_mail_api.h"
#include "mailer/mail_api_operations.h"
#include "mailer/mailer_events.h"

namespace mailer_test {

namespace {

// Guards gLog and is the mutex gLogChanged waits with. gScriptLock guards gScript alone.
std::mutex gLogLock;
std::condition_variable gLogChanged;
std::vector<std::string> gLog;
TestJobScript gScript;
std::mutex gScriptLock;

// Returns a copy made under the lock, so a job keeps the script as it stood when the job was made,
// whatever a test changes later.
TestJobScript CopyScript() {
    std::lock_guard<std::mutex> hold(gScriptLock);
    return gScript;
}

// Wakes every waiter, because several threads may be waiting for different lines and each has to
// check the log for its own.
void Log(const std::string& line) {
    std::lock_guard<std::mutex> hold(gLogLock);
    gLog.push_back(line);
    gLogChanged.notify_all();
}

// A job whose behaviour the script sets; see TestJobScript.
class ScriptedJob : public mailer::TgoMailerJob {
  public:
    // Arguments and script are both copied here, on the thread that makes the job. A test must
    // therefore set the script before the job is made, not merely before it starts.
    ScriptedJob(int32_t type, const mailer::MailerJobEnvironment& environment,
                const mailer::MailerJobArguments& arguments)
        : TgoMailerJob(type, mailer::MailerJobName(type), 0, environment),
          arguments_(arguments),
          script_(CopyScript()) {}

  protected:
    // The log line is written before the job acts on the event, so a test woken by "start 5" can't
    // take it that the job has gone further than that.
    void HandleEvent(const common::Notification& event) override {
        const int32_t type = GetJobType();
        switch (event.GetCode()) {
            case mailer::kJobStart:
                Log("start " + std::to_string(type));
                // A cancel can be asked for before the start event is handled. The job then ends
                // as cancelled without calling Begin, so it logs no "page" line and adds no items.
                if (IsCancelPending()) {
                    EndWith(mailer::kJobResultCancelled);
                } else {
                    Begin();
                }
                break;
            case mailer::kJobCancel:
                Log("cancel " + std::to_string(type));
                EndWith(mailer::kJobResultCancelled);
                break;
            case mailer::kJobSearchInviteCompleted:
                Log("completed " + std::to_string(type));
                // For the other types the event is only logged and doesn't end the job.
                if (type == mailer::kJobTypeGetNewInvite) {
                    // The deadline goes first; if it passed after this, the invitation would be
                    // delivered and the job ended a second time.
                    DisarmDeadline();
                    DeliverInvitation();
                }
                break;
            case mailer::kJobDeadlinePassed:
                Log("deadline " + std::to_string(type));
                DeliverInvitation();
                break;
            default:
                break;
        }
    }

  private:
    void EndWith(int32_t result) {
        // The result is set before kJobDone is posted, so whoever handles that event finds it in
        // place.
        SetResult(result);
        PostSelf(mailer::kJobDone);
    }

    // Takes one of three ways: list types fill one page and end, the invitation type delivers now
    // or waits for an event, and the rest end at once unless the script blocks them.
    void Begin() {
        const int32_t type = GetJobType();
        // Relies on the list types having consecutive numbers between these two constants.
        if (type >= mailer::kJobTypeGetMessagesInfo &&
            type <= mailer::kJobTypeGetPreviousMessagesInfo) {
            Log("page " + std::to_string(type) + " " + std::to_string(arguments_.count) + " " +
                std::to_string(arguments_.offset));
            // Ids start at 1 and the offset is the number of items skipped. With count 20, offset
            // 20 and 30 available, last is min(40, 30) = 30 and the page holds ids 21 to 30. An
            // offset of 30 or more gives an empty page, which still ends with listResult.
            const int32_t last = std::min(arguments_.offset + arguments_.count, script_.available);
            for (int32_t id = arguments_.offset + 1; id <= last; ++id) {
                const std::string key = "uid" + std::to_string(id);
                core::MessageRecord record;
                record.SetKey(common::StringKey(OruString(key.c_str())));
                arguments_.resultList->GetVector().PushBack(
                    core::MessageItem(id, record.GetKey(), record));
            }
            EndWith(script_.listResult);
            return;
        }
        if (type == mailer::kJobTypeGetNewInvite) {
            if (!script_.waitForCompletion) {
                DeliverInvitation();
            } else if (script_.inviteDeadlineMs != 0) {
                ArmDeadline(script_.inviteDeadlineMs, mailer::kJobDeadlinePassed);
            }
            return;
        }
        // The counts are stored before the job ends, so they are there once its end is seen. A
        // caller that passes syncMessageCount has to pass syncUnreadCount as well.
        if (type == mailer::kJobTypeSyncMessage && arguments_.syncMessageCount != nullptr) {
            arguments_.syncMessageCount->store(script_.syncCount);
            arguments_.syncUnreadCount->store(script_.syncUnread);
        }
        // When the script blocks, Begin returns with no end posted, and the kJobCancel branch of
        // HandleEvent finishes the job.
        if (!script_.blockUntilCancel) {
            EndWith(mailer::kJobResultOk);
        }
    }

    // An invalid invitation or a null target leaves the caller's record as it was. The job ends
    // with inviteResult in either case, so a test can pair a failing result with a delivered
    // record.
    void DeliverInvitation() {
        if (script_.invitation.IsValid() && arguments_.jobInvitation != nullptr) {
            *arguments_.jobInvitation = script_.invitation;
        }
        EndWith(script_.inviteResult);
    }

    mailer::MailerJobArguments arguments_;
    TestJobScript script_;
};

// Has the signature the job table expects of a maker. Nothing here keeps the new job, so the
// caller takes it over.
mailer::TgoMailerJob* MakeScripted(int32_t type, const mailer::MailerJobEnvironment& environment,
                                   const mailer::MailerJobArguments& arguments) {
    return new ScriptedJob(type, environment, arguments);
}

// ---------------------------------------------------------------------------
// The probe session machine
// ---------------------------------------------------------------------------

class ProbeActions;
class ProbeContext;

// Events fall through to Default, which does nothing, so a state overrides just the events it
// reacts to and ignores the rest. Entry and Exit don't pass through Default.
class ProbeState : public common::SmState {
  public:
    using SmState::SmState;
    virtual void Entry(ProbeContext& c) { (void)c; }
    virtual void Exit(ProbeContext& c) { (void)c; }
    virtual void AccountBusy(ProbeContext& c) { Default(c); }
    virtual void Cancel(ProbeContext& c) { Default(c); }
    virtual void ConnectionCacheOnly(ProbeContext& c) { Default(c); }
    virtual void ConnectionServer(ProbeContext& c) { Default(c); }
    virtual void End(ProbeContext& c) { Default(c); }
    virtual void ReplyNg(ProbeContext& c) { Default(c); }
    virtual void ReplyOk(ProbeContext& c) { Default(c); }
    virtual void RequestNg(ProbeContext& c) { Default(c); }
    virtual void Start(ProbeContext& c) { Default(c); }
    virtual void Stop(ProbeContext& c) { Default(c); }
    virtual void Default(ProbeContext& c) { (void)c; }
};

class ProbeJob;

// The bodies stand after ProbeJob, since Job() casts to that class and needs its full definition.
class ProbeActions : public mailer::TgoMailerJobActions {
  public:
    void StartSession();
    void SelectFolder();
    void TestFolder();
    void StopSession();
    void CancelRequest();
    void End();
    ProbeJob& Job() const;
};

// Joins the state machine to the session interface the base job talks to. Each override passes
// Raise the event's name and a lambda that calls the matching method on the state it is given.
class ProbeContext : public common::SmContextOf<ProbeContext, ProbeState, ProbeActions>,
                     public mailer::TgoSessionMachine {
  public:
    explicit ProbeContext(ProbeActions& owner);
    void AccountBusy() override {
        Raise("Account_Busy", [&](ProbeState& s) { s.AccountBusy(*this); });
    }
    void Cancel() override {
        Raise("Cancel", [&](ProbeState& s) { s.Cancel(*this); });
    }
    void ConnectionCacheOnly() override {
        Raise("Connection_CacheOnly", [&](ProbeState& s) { s.ConnectionCacheOnly(*this); });
    }
    void ConnectionServer() override {
        Raise("Connection_Server", [&](ProbeState& s) { s.ConnectionServer(*this); });
    }
    void End() override {
        Raise("End", [&](ProbeState& s) { s.End(*this); });
    }
    void ReplyNg() override {
        Raise("Reply_Ng", [&](ProbeState& s) { s.ReplyNg(*this); });
    }
    void ReplyOk() override {
        Raise("Reply_Ok", [&](ProbeState& s) { s.ReplyOk(*this); });
    }
    void RequestNg() override {
        Raise("Request_Ng", [&](ProbeState& s) { s.RequestNg(*this); });
    }
    void Start() override {
        Raise("Start", [&](ProbeState& s) { s.Start(*this); });
    }
    void Stop() override {
        Raise("Stop", [&](ProbeState& s) { s.Stop(*this); });
    }
    bool IsInCancelRequest() const override;
};

namespace Probe {
// Declared ahead of the state structs because their transitions refer to one another in both
// directions. The namespace also keeps these functions apart from the event methods: inside a
// state, a plain End would name the event.
ProbeState& Idle();
ProbeState& StartSession();
ProbeState& CancelRequest();
ProbeState& StopSession();
ProbeState& SelectFolder();
ProbeState& TestFolder();
ProbeState& End();
}  // namespace Probe

// For transitions that carry a job result; those without one use common::SmExternal directly.
template <class C, class S>
void WithStatus(C& c, S& target, int32_t status) {
    mailer::SmExternalWithStatus(c, target, status);
}

struct IdleState : ProbeState {
    IdleState() : ProbeState("ProbeSm::Idle", 0) {}
    void Start(ProbeContext& c) override { common::SmExternal(c, Probe::StartSession()); }
    // A cancel before the start takes the same road through CancelRequest as a later one, not a
    // short cut to End.
    void Cancel(ProbeContext& c) override { common::SmExternal(c, Probe::CancelRequest()); }
};
struct StartSessionState : ProbeState {
    StartSessionState() : ProbeState("ProbeSm::StartSession", 1) {}
    void Entry(ProbeContext& c) override { c.GetOwner().StartSession(); }
    // An external transition from the state to itself, so that Entry asks for the session again.
    void AccountBusy(ProbeContext& c) override { common::SmExternal(c, Probe::StartSession()); }
    void Cancel(ProbeContext& c) override { common::SmExternal(c, Probe::CancelRequest()); }
    // A cache-only connection goes on to the folder just as a server connection does; the two
    // differ only in the status passed along.
    void ConnectionCacheOnly(ProbeContext& c) override {
        WithStatus(c, Probe::SelectFolder(), mailer::kJobResultCacheOnly);
    }
    void ConnectionServer(ProbeContext& c) override {
        WithStatus(c, Probe::SelectFolder(), mailer::kJobResultOk);
    }
    // A failure here goes straight to End, as there is no started session to stop. From
    // SelectFolder on, failures go through StopSession.
    void ReplyNg(ProbeContext& c) override {
        WithStatus(c, Probe::End(), mailer::kJobResultReplyNg);
    }
    void RequestNg(ProbeContext& c) override {
        WithStatus(c, Probe::End(), mailer::kJobResultRequestNg);
    }
};
// Entry leaves the choice to the event that follows: End finishes directly, Stop closes the
// session first, and both carry the cancelled result. A second Cancel is ignored in this state.
struct CancelRequestState : ProbeState {
    CancelRequestState() : ProbeState("ProbeSm::CancelRequest", 2) {}
    void Entry(ProbeContext& c) override { c.GetOwner().CancelRequest(); }
    void End(ProbeContext& c) override { WithStatus(c, Probe::End(), mailer::kJobResultCancelled); }
    void Stop(ProbeContext& c) override {
        WithStatus(c, Probe::StopSession(), mailer::kJobResultCancelled);
    }
};
struct StopSessionState : ProbeState {
    StopSessionState() : ProbeState("ProbeSm::StopSession", 3) {}
    void Entry(ProbeContext& c) override { c.GetOwner().StopSession(); }
    // Passes no status, so this transition doesn't replace the one given on the way in, such as
    // cancelled. A failing stop does pass its own.
    void End(ProbeContext& c) override { common::SmExternal(c, Probe::End()); }
    void ReplyNg(ProbeContext& c) override {
        WithStatus(c, Probe::End(), mailer::kJobResultReplyNg);
    }
    void RequestNg(ProbeContext& c) override {
        WithStatus(c, Probe::End(), mailer::kJobResultRequestNg);
    }
};
struct SelectFolderState : ProbeState {
    SelectFolderState() : ProbeState("ProbeSm::SelectFolder", 4) {}
    void Entry(ProbeContext& c) override { c.GetOwner().SelectFolder(); }
    void Cancel(ProbeContext& c) override { common::SmExternal(c, Probe::CancelRequest()); }
    // Goes on without a status, so a cache-only status from StartSession isn't replaced at this
    // step.
    void ReplyOk(ProbeContext& c) override { common::SmExternal(c, Probe::TestFolder()); }
    void ReplyNg(ProbeContext& c) override {
        WithStatus(c, Probe::StopSession(), mailer::kJobResultReplyNg);
    }
    void RequestNg(ProbeContext& c) override {
        WithStatus(c, Probe::StopSession(), mailer::kJobResultRequestNg);
    }
};
struct TestFolderState : ProbeState {
    TestFolderState() : ProbeState("ProbeSm::TestFolder", 5) {}
    void Entry(ProbeContext& c) override { c.GetOwner().TestFolder(); }
    void Cancel(ProbeContext& c) override { common::SmExternal(c, Probe::CancelRequest()); }
    void ReplyOk(ProbeContext& c) override { common::SmExternal(c, Probe::StopSession()); }
    // A failed test still stops the session, as success does, but takes the failure along as the
    // status.
    void ReplyNg(ProbeContext& c) override {
        WithStatus(c, Probe::StopSession(), mailer::kJobResultReplyNg);
    }
};
// Overrides Entry alone, so no event leads out of this state.
struct EndState : ProbeState {
    EndState() : ProbeState("ProbeSm::End", 6) {}
    void Entry(ProbeContext& c) override { c.GetOwner().End(); }
};

namespace Probe {
// Each state is a single object, made on first use and shared by all probe contexts. States must
// therefore hold no data of one job, and two states can be told apart by address.
ProbeState& Idle() {
    static IdleState s;
    return s;
}
ProbeState& StartSession() {
    static StartSessionState s;
    return s;
}
ProbeState& CancelRequest() {
    static CancelRequestState s;
    return s;
}
ProbeState& StopSession() {
    static StopSessionState s;
    return s;
}
ProbeState& SelectFolder() {
    static SelectFolderState s;
    return s;
}
ProbeState& TestFolder() {
    static TestFolderState s;
    return s;
}
ProbeState& End() {
    static EndState s;
    return s;
}
}  // namespace Probe

ProbeContext::ProbeContext(ProbeActions& owner) : SmContextOf(owner, Probe::Idle()) {}

bool ProbeContext::IsInCancelRequest() const {
    // Comparing addresses is enough because Probe::CancelRequest() returns the same object on each
    // call.
    return &GetState() == &Probe::CancelRequest();
}

class ProbeJob
    : public mailer::TgoMachineJob<mailer::TgoMailerSessionJob, ProbeActions, ProbeContext> {
  public:
    ProbeJob(int32_t type, const mailer::MailerJobEnvironment& environment)
        : TgoMachineJob(type, mailer::MailerJobName(type), 0, environment,
                        mailer::kReceiveSession) {}

    const char* StateName() const { return context_.GetState().GetName(); }

    // The lambda captures the local session handle by reference, so the request has to be made
    // before this method returns. A good reply comes back through OnReplyBranch.
    void SelectFolder() {
        const int32_t session = GetSessionHandle();
        (void)IssueRequest(mailer::kOpcodeSelectFolder,
                           [&] { return Api().SelectFolder(session, "INBOX"); });
    }
    void TestFolder() {
        const int32_t session = GetSessionHandle();
        const int32_t result = CallSynchronous([&] { return Api().TestFolder(session, "INBOX"); });
        // A result of 1 means success. This code runs inside the Entry of TestFolderState, so
        // success is posted as an event and reaches the machine after the transition, not in the
        // middle of it.
        if (result == 1) {
            PostSelf(mailer::kJobReplyOk);
        } else {
            FailSynchronous(mailer::kOpcodeTestFolder, result);
        }
    }

  protected:
    mailer::TgoSessionMachine& Machine() override { return context_; }
    void OnReplyBranch(uint32_t opcode, const mailer::TgoMailerReplyRecord& reply) override {
        if (opcode == mailer::kOpcodeSelectFolder) {
            // The request is erased before ReplyOk is raised, because raising it moves the machine
            // on to TestFolder and its next call.
            EraseRequest(reply.GetRequestId());
            context_.ReplyOk();
        }
    }
};

ProbeJob& ProbeActions::Job() const {
    // The cast is unchecked and holds only while these actions belong to a ProbeJob.
    return *static_cast<ProbeJob*>(GetOwner());
}
void ProbeActions::StartSession() {
    Job().EnterStartSession();
}
void ProbeActions::SelectFolder() {
    Job().SelectFolder();
}
void ProbeActions::TestFolder() {
    Job().TestFolder();
}
void ProbeActions::StopSession() {
    Job().EnterStopSession();
}
void ProbeActions::CancelRequest() {
    Job().EnterCancelRequest();
}
void ProbeActions::End() {
    Job().EnterEnd();
}

// Drops the job arguments, so a probe job writes no counts and fills no list.
mailer::TgoMailerJob* MakeProbe(int32_t type, const mailer::MailerJobEnvironment& environment,
                                const mailer::MailerJobArguments&) {
    return new ProbeJob(type, environment);
}

// See RowListJobTable.
class RowListJob : public mailer::TgoMailerJob {
  public:
    RowListJob(int32_t type, const mailer::MailerJobEnvironment& environment,
               const mailer::MailerJobArguments& arguments)
        : TgoMailerJob(type, mailer::MailerJobName(type), 0, environment),
          results_(arguments.resultList),
          count_(arguments.count) {}

  protected:
    void HandleEvent(const common::Notification& event) override {
        switch (event.GetCode()) {
            case mailer::kJobStart:
                // Makes room for the whole page before the first row arrives; rows are then
                // appended one reply at a time.
                results_->GetVector().Reserve(count_);
                // If the request can't be issued there will be no reply to end the job, so it ends
                // here.
                if (!IssueRequest(mailer::kOpcodeGetMessagesInfo, [] {
                        return FakeMailApi::Instance().Post("GetMessagesInfo",
                                                            mailer::kOpcodeGetMessagesInfo, 7);
                    })) {
                    EndWith(mailer::kJobResultRequestNg);
                }
                break;
            case mailer::kJobMessagesInfoReply: {
                const auto& row = static_cast<const mailer::MessagesInfoReplyNotification&>(event);
                const mailer::TgoMailerReplyRecord& reply = *row.GetFirstPointer();
                // A zero in Data0 marks the final event; otherwise it is the item's id. The second
                // pointer is read for rows only.
                if (reply.GetData0() == 0) {
                    // One request brings many replies, so it stays registered through the rows and
                    // is erased only at the final event.
                    EraseRequest(reply.GetRequestId());
                    EndWith(mailer::kJobResultOk);
                } else {
                    const core::MessageRecord& record = *row.GetSecondPointer();
                    results_->GetVector().PushBack(
                        core::MessageItem(reply.GetData0(), record.GetKey(), record));
                }
                break;
            }
            case mailer::kJobCancel:
                // The request may still be waiting for rows, so it is dropped before the job ends.
                ClearRequests();
                EndWith(mailer::kJobResultCancelled);
                break;
            default:
                break;
        }
    }

  private:
    void EndWith(int32_t result) {
        SetResult(result);
        PostSelf(mailer::kJobDone);
    }

    // Points at the caller's list, which has to outlive the job.
    mailer::MessageItemList* results_;
    int32_t count_;
};

mailer::TgoMailerJob* MakeRowList(int32_t type, const mailer::MailerJobEnvironment& environment,
                                  const mailer::MailerJobArguments& arguments) {
    return new RowListJob(type, environment, arguments);
}

}  // namespace

// Hands out the script without locking. Once jobs may be made on other threads, use UpdateScript.
TestJobScript& Script() {
    return gScript;
}

// Public so that the UpdateScript template in the header can lock it. The mutex isn't recursive: a
// change passed to UpdateScript must not call UpdateScript again or make a scripted job.
std::mutex& ScriptLock() {
    return gScriptLock;
}

// The two locks are taken one after the other, not nested. A job that is still running keeps its
// old script and can log after the clear, so let jobs end first.
void ResetScript() {
    UpdateScript([](TestJobScript& script) { script = TestJobScript(); });
    std::lock_guard<std::mutex> hold(gLogLock);
    gLog.clear();
}

std::vector<std::string> JobLog() {
    std::lock_guard<std::mutex> hold(gLogLock);
    return gLog;
}

// Counts exact matches in the whole log since the last reset, so lines written before the call
// count too: with "start 9" already there once, a count of 2 waits for one more. Gives up after
// five seconds and returns false.
bool WaitForJobLog(const std::string& line, size_t count) {
    std::unique_lock<std::mutex> hold(gLogLock);
    return gLogChanged.wait_for(hold, std::chrono::seconds(5), [&] {
        size_t seen = 0;
        for (const std::string& entry : gLog) {
            seen += entry == line ? 1 : 0;
        }
        return seen >= count;
    });
}

mailer::MailerJobTable ScriptedJobTable() {
    mailer::MailerJobTable table = mailer::DefaultMailerJobTable();
    // Type 8 isn't in the list and keeps its default maker.
    for (int32_t type : {1, 2, 3, 4, 5, 6, 7, 9}) {
        table.makers[type] = &MakeScripted;
    }
    return table;
}

mailer::MailerJobTable RowListJobTable() {
    mailer::MailerJobTable table = ScriptedJobTable();
    // Must follow ScriptedJobTable, which has already put the scripted maker in this slot.
    table.makers[mailer::kJobTypeGetMessagesInfo] = &MakeRowList;
    return table;
}

mailer::MailerJobTable ProbeJobTable() {
    mailer::MailerJobTable table = ScriptedJobTable();
    // Type 1 no longer reads the script here, so syncCount, syncUnread and blockUntilCancel don't
    // affect it.
    table.makers[mailer::kJobTypeSyncMessage] = &MakeProbe;
    return table;
}

// The two kind codes are fixed; tests vary only the key and the communication id.
core::MessageRecord MakeInvitation(const char* key, const char* communicationId) {
    core::MessageRecord record;
    record.SetKey(common::StringKey(OruString(key)));
    record.SetCommunicationId(OruString(communicationId));
    record.SetKind(7);
    record.SetMessageKindCode(4);
    return record;
}

// The cast is unchecked, so pass only a job made through ProbeJobTable as type 1. The name is the
// machine's own, such as "ProbeSm::Idle".
const char* ProbeStateName(const mailer::TgoMailerJob& job) {
    return static_cast<const ProbeJob&>(job).StateName();
}

}  // namespace mailer_test
