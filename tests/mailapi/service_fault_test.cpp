/*
 * Runs the library against a service or proxy that is slow, dead, restarted or keeps a send
 * pending, and checks result codes together with elapsed times. Setup starts the library and then
 * clears the service's call log. A test plants its fault with Ctl or Kill, makes a call through
 * ServiceRequest or on the Receive worker, and reads the result, the clock and often the logged
 * methods. Faults that must hit a running call are timed by sleeps shorter than the planted delay,
 * so delays, sleeps and limits have to be changed together.
 */
#include "tests/mailapi/mail_api_fixture.h"

#include "mailapi/bounds.h"
#include "mailapi/cancel_flags.h"
#include "mailapi/service_client.h"
#include "mailapi/service_records.h"
#include "mailapi/service_request.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

namespace mailapi {
namespace {

// Opcode under which the two Stop tests post their call to the Receive worker. They read the
// outcome from WorkerCall, not from an event.
constexpr uint32_t kTestOp = 2;

// Adds to the service fixture a started library and two raw calls that skip the message builder,
// so that a test sees the result of ServiceRequest itself.
class ServiceFaultTest : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        ASSERT_EQ(StartLibrary(), MAILAPI_OK);
        // Cleared last, so that calls made while the library started do not show up in the method
        // lists the tests compare.
        Ctl({"calls", "--clear"});
    }

    // Runs on the calling thread and belongs to no worker, so no worker's cancel byte applies to
    // it. Its method is the 0x02 that the tests delay.
    static int32_t KeepAlive() {
        uint8_t record[kSessionRecordSize];
        WriteSessionRecord(record, 1, 1);
        uint8_t answer[4] = {};
        return ServiceRequest(kMethodKeepAlive, record, sizeof record, answer, sizeof answer,
                              kNoWorker, nullptr);
    }

    // Sends a record that is zero except for the request id at offset 4. It names no files, so the
    // service refuses it once it takes it up; the tests look at how the call is carried, not at a
    // delivery.
    static int32_t Send(uint32_t requestId) {
        std::vector<uint8_t> record(1600, 0);
        PutWord(record.data(), 4, requestId);
        uint8_t answer[kSendAnswerSize] = {};
        return ServiceRequest(kMethodSend, record.data(), 1600, answer, sizeof answer,
                              kWorkerSend, nullptr);
    }

    // Waits until a keep-alive answers 0 again (at most timeoutMs).
    bool WaitUntilCallsWork(int timeoutMs) {
        const int64_t start = NowNs();
        // The limit is tested between attempts only. A keep-alive that finds the service gone can
        // itself last more than a second, so the wait may run past timeoutMs.
        while (MillisecondsSince(start) < timeoutMs) {
            if (KeepAlive() == MAILAPI_OK) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

// Stop ends the call that waits on the service and then joins the workers.
TEST_F(ServiceFaultTest, StopEndsACallInFlightAtOnce) {
    // With an answer 30 seconds away, nothing but Stop can end the call within the limits below.
    Ctl({"delay", "0x02", "30000"});
    WorkerCall call;
    call.input.assign(8, 0);
    ASSERT_NE(PostWorkerCall(kWorkerReceive, kTestOp, call), 0u);
    // Gives the worker time to enter the call; a Stop that came sooner might meet a call that is
    // not yet waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int64_t start = NowNs();
    QelWubMailApi_Stop();
    EXPECT_LT(MillisecondsSince(start), 200.0);
    // No further wait is needed, as Stop has joined the worker by the time it returns.
    ASSERT_TRUE(WorkerCall::Ran());
    EXPECT_EQ(WorkerCall::LastResult(), MAILAPI_ERROR_NOT_CONNECTED);
}

// After the service died a call pauses a second before it answers -20; Stop
// cuts that pause short.
TEST_F(ServiceFaultTest, StopEndsThePeerGonePause) {
    service_.Kill();
    WorkerCall call;
    call.input.assign(8, 0);
    ASSERT_NE(PostWorkerCall(kWorkerReceive, kTestOp, call), 0u);
    // Puts Stop about 200 ms into the one-second pause, with some 800 ms of it left to cut.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int64_t start = NowNs();
    QelWubMailApi_Stop();
    EXPECT_LT(MillisecondsSince(start), 200.0);
    ASSERT_TRUE(WorkerCall::Ran());
    EXPECT_EQ(WorkerCall::LastResult(), MAILAPI_ERROR_NOT_CONNECTED);
    // An uncut pause would take the call past 1000 ms; one ended by Stop lasts little more than
    // the 200 ms slept above.
    EXPECT_LT(WorkerCall::LastMilliseconds(), 700.0);
}

TEST_F(ServiceFaultTest, AfterACrashCallsFailWithinTheirBoundsAndANewServiceIsFound) {
    MailApiBounds bounds;
    bounds.proxyWaitUs = 500'000;
    SetMailApiBounds(bounds);
    Ctl({"crash"});
    // Waits up to a second, 100 times 10 ms, for the process to be gone, so that the calls below
    // meet a dead service and not a dying one.
    for (int k = 0; k < 100 && service_.Running(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int k = 0; k < 3; ++k) {
        const int64_t start = NowNs();
        EXPECT_EQ(KeepAlive(), MAILAPI_ERROR_NOT_CONNECTED);
        // The pause of a second and the 500 ms set above for the proxy stay under this limit even
        // when both are spent in full.
        EXPECT_LT(MillisecondsSince(start), 2000.0);
    }
    // The resident calls fail at once.
    uint8_t word[kWordRecordSize];
    WriteWordRecord(word, 0);
    uint8_t answer[4];
    EXPECT_EQ(ServiceRequest(kMethodFetchInterval, word, sizeof word, answer, sizeof answer,
                             kNoWorker, nullptr),
              MAILAPI_ERROR_GENERAL);
    // The library is not restarted: the same instance has to find the new service, and the
    // resident call that failed above has to succeed.
    ASSERT_TRUE(service_.Start()) << service_.error();
    EXPECT_TRUE(WaitUntilCallsWork(10000));
    EXPECT_EQ(ServiceRequest(kMethodFetchInterval, word, sizeof word, answer, sizeof answer,
                             kNoWorker, nullptr),
              MAILAPI_OK);
    const int64_t start = NowNs();
    QelWubMailApi_Stop();
    EXPECT_LT(MillisecondsSince(start), 200.0);
}

TEST_F(ServiceFaultTest, AProxyRestartMidCallGivesMinus20AfterASecondThenCallsWork) {
    Ctl({"delay", "0x02", "3000", "--count", "1"});
    // The async policy forces a thread of its own. A deferred call would not begin until get(),
    // after the restart it is meant to be caught by.
    auto call = std::async(std::launch::async, [] {
        const int64_t start = NowNs();
        const int32_t result = KeepAlive();
        return std::make_pair(result, MillisecondsSince(start));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Ctl({"restart", "proxy", "200"});
    const auto [result, ms] = call.get();
    EXPECT_EQ(result, MAILAPI_ERROR_NOT_CONNECTED);
    // The 200 ms before the restart and the pause of a second give roughly 1200 ms. The upper
    // limit lies below the planted delay of 3000 ms, so the call cannot have waited for the
    // delayed answer.
    EXPECT_GE(ms, 1000.0);
    EXPECT_LT(ms, 2500.0);
    EXPECT_TRUE(WaitUntilCallsWork(5000));
    EXPECT_EQ(ProxyConnectionState(), 1u);
}

// A send that loses the proxy is pending: it is taken up again with 0x203
// once the proxy is back.
TEST_F(ServiceFaultTest, ASendCutByAProxyRestartResumesWith0x203) {
    Ctl({"delay", "0x200", "3000", "--count", "1"});
    auto send = std::async(std::launch::async, [] { return Send(31); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The send's own result is dropped on purpose. Waiting for it matters, because the method list
    // is complete only after the call has ended.
    Ctl({"restart", "proxy", "200"});
    (void)send.get();
    const std::vector<std::string> methods = CallMethods();
    ASSERT_FALSE(methods.empty());
    bool resumed = false;
    for (const std::string& method : methods) {
        resumed = resumed || method == "0x203";
    }
    EXPECT_TRUE(resumed);
}

TEST_F(ServiceFaultTest, APendingSendIsWaitedForAgainAndReleasedAfterAnError) {
    Ctl({"pending", "3"});
    // The service refuses the empty send once it takes it up.
    EXPECT_NE(Send(32), MAILAPI_OK);
    // Traced: 0x200 finds the send pending, three 0x203 wait for it again, and after the last one
    // brings the refusal 0x204 releases it.
    EXPECT_EQ(CallMethods(),
              (std::vector<std::string>{"0x200", "0x203", "0x203", "0x203", "0x204"}));
}

TEST_F(ServiceFaultTest, APendingSendGivesUpAfterItsBound) {
    MailApiBounds bounds;
    bounds.pendingSendUs = 500'000;
    SetMailApiBounds(bounds);
    // So many pending answers that the count cannot run out during the test; the bound of 500 ms
    // is what ends the send.
    Ctl({"pending", "1000000"});
    const int64_t start = NowNs();
    EXPECT_EQ(Send(33), MAILAPI_ERROR_GENERAL);
    const double ms = MillisecondsSince(start);
    EXPECT_GE(ms, 450.0);
    EXPECT_LT(ms, 3000.0);
    const std::vector<std::string> methods = CallMethods();
    ASSERT_FALSE(methods.empty());
    // Giving up has to release the send too, just as an error does.
    EXPECT_EQ(methods.back(), "0x204");
}

TEST_F(ServiceFaultTest, ACallEndsAtItsBound) {
    MailApiBounds bounds;
    bounds.callUs = 400'000;
    SetMailApiBounds(bounds);
    Ctl({"delay", "0x02", "1500", "--count", "1"});
    const int64_t start = NowNs();
    EXPECT_EQ(KeepAlive(), MAILAPI_ERROR_GENERAL);
    const double ms = MillisecondsSince(start);
    EXPECT_GE(ms, 350.0);
    // Below the planted 1500 ms, which shows that the bound of 400 ms ended the call and not the
    // service's answer.
    EXPECT_LT(ms, 1400.0);
    // The abandoned call's answer is collected; later calls are not upset.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(KeepAlive(), MAILAPI_OK);
    EXPECT_EQ(KeepAlive(), MAILAPI_OK);
}

// While 0x0D waits, its progress is asked for with 0x301; a fetch that
// reported no percentage ends with one progress event of 100.
TEST_F(ServiceFaultTest, ADelayedFetchPollsItsProgressAndEndsWithOneHundred) {
    Ctl({"inject", "mail0", "--subject", "hi"});
    // The stored message's UID, from the account's database.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((service_.root() + "/mail0/messages.db").c_str(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // The cast makes MAX compare numbers; as text, "9" would rank above "10".
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT MAX(CAST(UID AS INT)) FROM Mail", -1, &statement,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const uint32_t uid = static_cast<uint32_t>(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // MAX over an empty table still returns one row, holding NULL, which reads as 0. The check for
    // a row above therefore does not prove that a message was stored, and this one does.
    ASSERT_NE(uid, 0u);
    uint8_t connect[kConnectRecordSize];
    WriteConnectRecord(connect, 1, "ur0:temp/attach/x", Threadmgr_GetProcessId());
    uint8_t connectAnswer[kConnectAnswerSize] = {};
    uint32_t length = 0;
    ASSERT_EQ(ServiceRequest(kMethodConnect, connect, sizeof connect, connectAnswer,
                             sizeof connectAnswer, kNoWorker, nullptr, &length),
              MAILAPI_OK);
    ConnectAnswer session;
    ReadConnectAnswer(ServiceAnswer{connectAnswer, length}, &session);
    // A second clearing, after the session was opened, leaves just the fetch and its polls in the
    // log.
    Ctl({"calls", "--clear"});
    Ctl({"delay", "0x0d", "900", "--count", "1"});
    uint8_t fetch[kFetchRecordSize];
    WriteFetchRecord(fetch, 9, session.sessionId, uid, 0);
    MailApiEvent progress{};
    // An id that no other request here uses, so the log can be searched for this call's events
    // alone.
    progress.requestId = 4242;
    progress.opcode = 46;
    uint8_t answer[4];
    EXPECT_EQ(ServiceRequest(kMethodFetchMessage, fetch, sizeof fetch, answer, sizeof answer,
                             kWorkerReceive, &progress),
              MAILAPI_OK);
    const std::vector<MailApiEvent> events = EventLog::Of(4242);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, MAILAPI_RESULT_SEND_PROGRESS);
    EXPECT_EQ(events[0].data0, 100);
    int polls = 0;
    for (const std::string& method : CallMethods()) {
        polls += method == "0x301" ? 1 : 0;
    }
    // Three polls within the delay of 900 ms mean that progress is asked for about every 300 ms or
    // more often.
    EXPECT_GE(polls, 3);
}

}  // namespace
}  // namespace mailapi
