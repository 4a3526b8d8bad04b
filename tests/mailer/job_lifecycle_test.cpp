// The Initialize and Terminate jobs, and the shared pattern of the session
// jobs (through the probe machine), each run by the proxy over the fake.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/shared_ref.h"
#include "mailer/mailer_events.h"
#include "mailer/mailer_job_table.h"
#include "mailer_fixture.h"

namespace mailer_test {
namespace {

using Calls = std::vector<std::string>;
using mailer::kInitializeFinished;
using mailer::kSyncMessageFinished;
using mailer::kTerminateFinished;

FakeAnswer Result(int32_t result) {
    FakeAnswer answer;
    answer.result = result;
    return answer;
}

// A start-session answer opening session 7.
FakeAnswer Session(int32_t result) {
    // The handle has to be given here because a scripted answer replaces the fake's default one.
    // The session tests then expect 7 as the argument of the select, test and stop calls.
    FakeAnswer answer;
    answer.result = result;
    answer.data1 = 7;
    return answer;
}

// The call itself is turned down, so no reply follows. The jobs report this as result -1 with
// error code 0, unlike a reply with a failing code, which gives -2 and that code.
FakeAnswer Refused() {
    FakeAnswer answer;
    answer.refuse = true;
    return answer;
}

FakeAnswer Delayed(uint32_t ms) {
    FakeAnswer answer;
    answer.delayMs = ms;
    return answer;
}

// The call stays open until something cancels it, which gives a test a fixed point at which the
// job is known to be waiting.
FakeAnswer Silent() {
    FakeAnswer answer;
    answer.silent = true;
    return answer;
}

// The job run outside a proxy, and the callback that hands it its replies.
std::atomic<mailer::TgoMailerJob*> gDirectJob{nullptr};

// The callback receives nothing but the event, so it finds the job through gDirectJob. With no job
// set the event is dropped, and the pointer is atomic because replies may arrive on another thread
// than the test's.
void DirectReply(const mailer::MailApiEvent* event) {
    mailer::TgoMailerJob* job = gDirectJob.load();
    if (job != nullptr) {
        (void)job->OnReply(mailer::TgoMailerReplyRecord(*event));
    }
}

// Runs one job made by maker on a queue of its own, outside any proxy;
// before it runs, the job is asked to cancel as the proxy does for a job
// that has not started (RequestCancel answers 0x80102C82, so the job is
// marked cancel-pending).
SeenEvent RunCancelledBeforeStart(mailer::MailerJobMaker maker, int32_t type) {
    mailer::MailerJobEnvironment environment;
    environment.api = &FakeMailApi::Operations();
    environment.settings = TestSettings();
    environment.callback = &DirectReply;
    // Replies normally go to the proxy's callback, which knows nothing of this job. The default is
    // put back at the end, or later tests in the same process would lose their replies.
    FakeMailApi::Instance().SetDefaultCallback(&DirectReply);
    mailer::MailerJobArguments arguments;
    mailer::TgoMailerJob* job = maker(type, environment, arguments);
    gDirectJob = job;
    // The recorder is declared outside the queue's block, so it outlives the run that reports to
    // it.
    EventRecorder recorder;
    job->AddObserver(&recorder);
    // With no queue yet the request cannot be delivered and answers kJobNoEventQueue. The pending
    // mark set next is what the job finds when it starts.
    EXPECT_EQ(job->RequestCancel().GetCode(), mailer::kJobNoEventQueue);
    job->SetCancelPending();
    {
        OruJobQueue queue("CancelledQueue", nullptr);
        OruSharedRef<OruJob> reference = common::MakeSharedRef<OruJob>(job);
        EXPECT_EQ(queue.Enqueue(&reference), kOruOk);
        // The wait must end before the block does, because the queue and this reference to the job
        // go away there.
        EXPECT_EQ(queue.WaitAll(10000000), kOruOk);
    }
    gDirectJob = nullptr;
    FakeMailApi::Instance().SetDefaultCallback(&mailer::TgoMailerProxy::OnMailApiReply);
    // This is the job's own finish event. The proxy's events, such as kInitializeFinished, do not
    // occur here since no proxy takes part.
    return recorder.Last(mailer::kJobFinished);
}

// ---------------------------------------------------------------------------
// Initialize
// ---------------------------------------------------------------------------

class InitializeTest : public MailerTest {};

TEST_F(InitializeTest, Outcomes) {
    struct Case {
        const char* what;
        bool refuseStart;
        int32_t startResult;
        int32_t stringModeResult;
        Calls calls;
        int32_t result;
        uint32_t errorOpcode;
        int32_t errorCode;
    };
    // A start that fails reports opcode 0, the same value as no error, so the rows differ by
    // result and code: 0 with 0 for success, -1 with 0 for a refused call, -2 with -20 for a
    // failed reply. The string mode is requested only after a good start, and its failure reports
    // (5, -8).
    const Case cases[] = {
        {"started", false, 0, 0, {"Start", "SetStringMode"}, 0, 0, 0},
        {"start refused", true, 0, 0, {"Start"}, -1, 0, 0},
        {"initialisation failed", false, -20, 0, {"Start"}, -2, 0, -20},
        {"string mode refused", false, 0, -8, {"Start", "SetStringMode"}, -2, 5, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake().Reset();
        Fake().Script(mailer::kOpcodeStart, c.refuseStart ? Refused() : Result(c.startResult));
        Fake().SetStringModeResult(c.stringModeResult);
        mailer::TgoMailerProxy& proxy = MakeProxy();
        ASSERT_TRUE(proxy.Initialize(false).IsOk());
        ASSERT_TRUE(recorder_.WaitFor(kInitializeFinished));
        const SeenEvent finished = recorder_.Last(kInitializeFinished);
        EXPECT_EQ(finished.jobType, mailer::kJobTypeInitialize);
        EXPECT_EQ(finished.result, c.result);
        EXPECT_EQ(finished.errorOpcode, c.errorOpcode);
        EXPECT_EQ(finished.errorCode, c.errorCode);
        EXPECT_EQ(finished.payloadKind, common::kPayloadJobResult);
        EXPECT_EQ(Fake().CallNames(), c.calls);
        EXPECT_TRUE(proxy.IsInitialized()) << "whatever the result";
        const std::vector<FakeCall> calls = Fake().Calls();
        EXPECT_EQ(calls[0].argument, 2) << "the service parameter of an unmarked process";
        // A refused or failed start ends the job after one call, so the second entry exists in two
        // of the four cases only.
        if (calls.size() > 1) {
            EXPECT_EQ(calls[1].argument, 1) << "UTF-8";
        }
        // Each case needs a proxy that was not initialized before, so this one is removed before
        // the fake is reset for the next round.
        DestroyProxy();
    }
}

TEST_F(InitializeTest, ACancelInFlightEndsWithMinusThreeAndItsLateReplyIsDropped) {
    Fake().Script(mailer::kOpcodeStart, Silent());
    mailer::TgoMailerProxy& proxy = MakeProxy();
    ASSERT_TRUE(proxy.Initialize(false).IsOk());
    // Waiting for the call makes sure the job is inside its start request; a cancel sent earlier
    // could meet a job that has not begun.
    ASSERT_TRUE(Fake().WaitForCalls("Start", 1));
    // The head job runs once its start is posted.
    EXPECT_TRUE(proxy.CancelJob().IsOk());
    ASSERT_TRUE(recorder_.WaitFor(kInitializeFinished));
    EXPECT_EQ(recorder_.Last(kInitializeFinished).result, -3);
    // The cancel made the fake answer the start with 5; the map was cleared
    // first, so that reply changed nothing.
    EXPECT_TRUE(Fake().WaitIdle());
    EXPECT_EQ(Fake().CallNames(), (Calls{"Start", "CancelReceive", "CancelSearch"}));
    // A late reply that was still accepted could finish the job a second time, so the count is
    // checked after the fake has gone idle.
    EXPECT_EQ(recorder_.Count(kInitializeFinished), 1u);
}

TEST_F(InitializeTest, ASecondReplyOfTheStartIsDropped) {
    // A row event before the final one: two replies with one request id.
    FakeAnswer twice;
    twice.rows.push_back(FakeRow{});
    Fake().Script(mailer::kOpcodeStart, twice);
    mailer::TgoMailerProxy& proxy = MakeProxy();
    ASSERT_TRUE(proxy.Initialize(false).IsOk());
    ASSERT_TRUE(recorder_.WaitFor(kInitializeFinished));
    EXPECT_EQ(recorder_.Last(kInitializeFinished).result, 0);
    EXPECT_TRUE(Fake().WaitIdle());
    // One SetStringMode proves the drop: had the second reply been taken for an answer as well,
    // the step after the start could have run twice.
    EXPECT_EQ(Fake().CallNames(), (Calls{"Start", "SetStringMode"}));
}

// These two jobs run in spite of a pending cancel and end with 0, whereas a session job in the
// same state ends with -3 and makes no call.
TEST_F(InitializeTest, InitializeAndTerminateStartEvenWhenCancelledBeforehand) {
    const mailer::MailerJobTable& table = mailer::DefaultMailerJobTable();
    const SeenEvent initialized =
        RunCancelledBeforeStart(table.makers[mailer::kJobTypeInitialize], 0);
    EXPECT_EQ(initialized.result, 0);
    const SeenEvent terminated =
        RunCancelledBeforeStart(table.makers[mailer::kJobTypeTerminate], 8);
    EXPECT_EQ(terminated.result, 0);
    // The fake is not reset between the two runs, so its log joins them: the first two calls
    // belong to Initialize and the last four to Terminate.
    EXPECT_EQ(Fake().CallNames(), (Calls{"Start", "SetStringMode", "CancelReceive", "CancelSearch",
                                         "CancelSend", "Stop"}));
}

// ---------------------------------------------------------------------------
// Terminate
// ---------------------------------------------------------------------------

TEST_F(InitializeTest, TerminateCancelsEverythingThenStops) {
    mailer::TgoMailerProxy& proxy = MakeProxy();
    ASSERT_TRUE(proxy.Initialize(false).IsOk());
    ASSERT_TRUE(recorder_.WaitFor(kInitializeFinished));
    ASSERT_TRUE(proxy.IsInitialized());
    ASSERT_TRUE(proxy.Terminate().IsOk());
    ASSERT_TRUE(recorder_.WaitFor(kTerminateFinished));
    const SeenEvent finished = recorder_.Last(kTerminateFinished);
    EXPECT_EQ(finished.jobType, mailer::kJobTypeTerminate);
    EXPECT_EQ(finished.result, 0);
    EXPECT_EQ(finished.errorOpcode, 0u);
    EXPECT_FALSE(proxy.IsInitialized());
    EXPECT_EQ(Fake().CallNames(), (Calls{"Start", "SetStringMode", "CancelReceive", "CancelSearch",
                                         "CancelSend", "Stop"}));

    // Without a started mail API, the same calls and 0.
    Fake().Reset();
    ASSERT_TRUE(proxy.Terminate().IsOk());
    // The recorder still holds the first Terminate's event, so the wait asks for a second one;
    // waiting for one would return at once with the old result.
    ASSERT_TRUE(recorder_.WaitFor(kTerminateFinished, 2));
    EXPECT_EQ(recorder_.Last(kTerminateFinished).result, 0);
    EXPECT_EQ(Fake().CallNames(), (Calls{"CancelReceive", "CancelSearch", "CancelSend", "Stop"}));
}

// ---------------------------------------------------------------------------
// The session pattern, through the probe machine (as job type 1)
// ---------------------------------------------------------------------------

class SessionPatternTest : public MailerTest {
  protected:
    void SetUp() override {
        MailerTest::SetUp();
        // TestFolder answers 1 for success here, and 0 makes the job fail with (15, 0). A default
        // serves every call that has no script left, while a script serves one call.
        Fake().SetDefault(mailer::kOpcodeTestFolder, Result(1));
    }
    // The probe machine takes the place of job type 1 in the table, so SyncMessage starts it. That
    // lets the shared session steps be tested without the work of a real synchronisation.
    mailer::TgoMailerProxy& Probe(uint32_t busyDelayMs = 20) {
        mailer::MailerSettings settings = TestSettings();
        settings.busyDelayMs = busyDelayMs;
        return MakeProxy(ProbeJobTable(), settings);
    }
    SeenEvent RunProbe() {
        EXPECT_TRUE(Proxy().SyncMessage(50).IsOk());
        EXPECT_TRUE(recorder_.WaitFor(kSyncMessageFinished));
        EXPECT_TRUE(Fake().WaitIdle());
        return recorder_.Last(kSyncMessageFinished);
    }
};

TEST_F(SessionPatternTest, RequestsRepliesAndTheBusyRetry) {
    const Calls online{"StartSession", "SelectFolder", "TestFolder", "StopSession"};
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, FakeAnswer>> scripts;
        int32_t testFolder;
        Calls calls;
        int32_t result;
        uint32_t errorOpcode;
        int32_t errorCode;
    };
    // The opcodes are 7 for StartSession, 14 for SelectFolder, 15 for TestFolder and 8 for
    // StopSession. The first error pair is kept, so a stop failing with -20 after a select failing
    // with -4 still reports (14, -4). A busy pair is weaker: it stays if nothing else fails, but a
    // later failure replaces it. Five busy answers use up the attempts and end the job with -2,
    // with no session to stop.
    const Case cases[] = {
        {"online", {}, 1, online, 0, 0, 0},
        {"cache only", {{7, Session(1)}}, 1, online, 1, 0, 0},
        {"busy twice, then a session: the busy pair is still reported",
         {{7, Result(-13)}, {7, Result(-13)}},
         1,
         {"StartSession", "StartSession", "StartSession", "SelectFolder", "TestFolder",
          "StopSession"},
         0,
         7,
         -13},
        {"busy five times: the limit",
         {{7, Result(-13)}, {7, Result(-13)}, {7, Result(-13)}, {7, Result(-13)}, {7, Result(-13)}},
         1,
         {"StartSession", "StartSession", "StartSession", "StartSession", "StartSession"},
         -2,
         7,
         -13},
        {"busy, then a later failure replaces the busy pair",
         {{7, Result(-13)}, {14, Result(-3)}},
         1,
         {"StartSession", "StartSession", "SelectFolder", "StopSession"},
         -2,
         14,
         -3},
        {"the start refused", {{7, Refused()}}, 1, {"StartSession"}, -1, 7, 0},
        {"the start fails", {{7, Result(-20)}}, 1, {"StartSession"}, -2, 7, -20},
        {"a posted request refused",
         {{14, Refused()}},
         1,
         {"StartSession", "SelectFolder", "StopSession"},
         -1,
         14,
         0},
        {"a synchronous call fails", {}, 0, online, -2, 15, 0},
        {"the stop fails after a failure: the first pair stays",
         {{14, Result(-4)}, {8, Result(-20)}},
         1,
         {"StartSession", "SelectFolder", "StopSession"},
         -2,
         14,
         -4},
        {"the stop fails", {{8, Result(-20)}}, 1, online, -2, 8, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake().Reset();
        // The reset comes first and the default after it, because the value differs by case: 0 in
        // the row where the synchronous call fails, 1 in the others.
        Fake().SetDefault(mailer::kOpcodeTestFolder, Result(c.testFolder));
        for (const auto& [opcode, answer] : c.scripts) {
            Fake().Script(opcode, answer);
        }
        Probe();
        ASSERT_TRUE(Proxy().SyncMessage(50).IsOk());
        ASSERT_TRUE(recorder_.WaitFor(kSyncMessageFinished));
        // The finish event can come before the fake has delivered all it has queued, so the log is
        // compared only once the fake is idle.
        EXPECT_TRUE(Fake().WaitIdle());
        const SeenEvent finished = recorder_.Last(kSyncMessageFinished);
        EXPECT_EQ(Fake().CallNames(), c.calls);
        EXPECT_EQ(finished.result, c.result);
        EXPECT_EQ(finished.errorOpcode, c.errorOpcode);
        EXPECT_EQ(finished.errorCode, c.errorCode);
        // Every request after the session's start names the session handle.
        for (const FakeCall& call : Fake().Calls()) {
            // Opcode 7 is left out of the handle check because the session does not exist until it
            // is answered; its argument is the mode instead.
            if (call.opcode == 8 || call.opcode == 14 || call.opcode == 15) {
                EXPECT_EQ(call.argument, 7) << call.name;
            }
            if (call.opcode == 7) {
                EXPECT_EQ(call.argument, -1) << "the session mode";
            }
        }
        DestroyProxy();
    }
}

TEST_F(SessionPatternTest, CancelsAtEachStep) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, FakeAnswer>> scripts;
        const char* cancelAfter;  // cancel once this call was made
        Calls calls;
        int32_t result;
    };
    // A cancel with a session open still has to close it, so StopSession follows the two cancel
    // calls. If that stop fails, its failure outranks the cancel and -3 becomes -2. Once the job
    // is already closing the session, a cancel changes neither the calls nor the result of 0.
    const Case cases[] = {
        {"before the session opened: no session to stop",
         {{7, Silent()}},
         "StartSession",
         {"StartSession", "CancelReceive", "CancelSearch"},
         -3},
        {"with a request in flight and a session: the session is stopped",
         {{14, Silent()}},
         "SelectFolder",
         {"StartSession", "SelectFolder", "CancelReceive", "CancelSearch", "StopSession"},
         -3},
        {"and the stop fails",
         {{14, Silent()}, {8, Result(-20)}},
         "SelectFolder",
         {"StartSession", "SelectFolder", "CancelReceive", "CancelSearch", "StopSession"},
         -2},
        {"while the session closes: ignored",
         {{8, Delayed(200)}},
         "StopSession",
         {"StartSession", "SelectFolder", "TestFolder", "StopSession"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake().Reset();
        Fake().SetDefault(mailer::kOpcodeTestFolder, Result(1));
        for (const auto& [opcode, answer] : c.scripts) {
            Fake().Script(opcode, answer);
        }
        Probe();
        ASSERT_TRUE(Proxy().SyncMessage(50).IsOk());
        // The cancel is tied to a call that was seen, not to a time, so it lands in the intended
        // step. For the last case the 200 ms delay keeps StopSession open long enough for the
        // cancel to arrive during it.
        ASSERT_TRUE(Fake().WaitForCalls(c.cancelAfter, 1));
        EXPECT_TRUE(Proxy().CancelJob().IsOk());
        ASSERT_TRUE(recorder_.WaitFor(kSyncMessageFinished));
        EXPECT_TRUE(Fake().WaitIdle());
        EXPECT_EQ(Fake().CallNames(), c.calls);
        EXPECT_EQ(recorder_.Last(kSyncMessageFinished).result, c.result);
        DestroyProxy();
    }
}

TEST_F(SessionPatternTest, ACancelEndsTheBusyDelayAtOnce) {
    // The first request is answered busy and the second is left open, so the job can only end
    // through the cancel: neither a session nor a further busy answer will come.
    Fake().Script(mailer::kOpcodeStartSession, Result(-13));
    Fake().Script(mailer::kOpcodeStartSession, Silent());
    Probe(600000);
    ASSERT_TRUE(Proxy().SyncMessage(50).IsOk());
    ASSERT_TRUE(Fake().WaitForCalls("StartSession", 2)) << "asked again at once";
    const auto cancelled = std::chrono::steady_clock::now();
    EXPECT_TRUE(Proxy().CancelJob().IsOk());
    ASSERT_TRUE(recorder_.WaitFor(kSyncMessageFinished));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(60))
        << "far below the ten-minute delay";
    const SeenEvent finished = recorder_.Last(kSyncMessageFinished);
    // The cancel decides the result, but the busy answer seen before it stays in the error pair,
    // so -3 comes together with (7, -13).
    EXPECT_EQ(finished.result, -3);
    EXPECT_EQ(finished.errorOpcode, 7u);
    EXPECT_EQ(finished.errorCode, -13);
}

TEST_F(SessionPatternTest, ACancelBeforeTheJobStartsCallsNothing) {
    const SeenEvent finished = RunCancelledBeforeStart(ProbeJobTable().makers[1], 1);
    EXPECT_EQ(finished.result, -3);
    // An empty log also shows that no StopSession is sent for a session that was never opened.
    EXPECT_TRUE(Fake().CallNames().empty());
}

TEST_F(SessionPatternTest, TerminateCutsASynchronousCall) {
    // TestFolder is a synchronous call, so with a silent answer the job's thread stays inside it
    // and cannot handle a cancel by itself. Terminate has to cancel at the mail API to make the
    // call return.
    Fake().SetDefault(mailer::kOpcodeTestFolder, Silent());
    Probe();
    ASSERT_TRUE(Proxy().SyncMessage(50).IsOk());
    ASSERT_TRUE(Fake().WaitForCalls("TestFolder", 1));
    ASSERT_TRUE(Proxy().Terminate().IsOk());
    ASSERT_TRUE(recorder_.WaitFor(kTerminateFinished));
    // The probe's event needs no wait of its own: the Terminate job is queued behind the probe, so
    // its finish implies that the probe has finished too.
    EXPECT_EQ(recorder_.Last(kSyncMessageFinished).result, -3);
    EXPECT_EQ(recorder_.Last(kTerminateFinished).result, 0);
    const Calls calls = Fake().CallNames();
    // The cut (CancelReceive, CancelSearch from Terminate), the job's own
    // CancelRequest, its StopSession, then the Terminate job.
    ASSERT_GE(calls.size(), 8u);
    // Only the two ends of the log are compared: the first five calls up to the cut, and the last
    // four of the Terminate job. The size check above keeps both iterator ranges inside the
    // vector.
    EXPECT_EQ(
        Calls(calls.begin(), calls.begin() + 5),
        (Calls{"StartSession", "SelectFolder", "TestFolder", "CancelReceive", "CancelSearch"}));
    EXPECT_EQ(Calls(calls.end() - 4, calls.end()),
              (Calls{"CancelReceive", "CancelSearch", "CancelSend", "Stop"}));
}

}  // namespace
}  // namespace mailer_test
