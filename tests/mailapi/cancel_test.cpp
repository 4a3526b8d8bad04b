/*
 * Checks what a cancel call does to the worker it is aimed at, judged by the service's call log
 * and the event the application gets. A test puts a request on a worker or leaves the workers
 * idle, makes the cancel call from its own thread, then reads the event result, the cancel byte or
 * the logged request bytes. Receive and send are ended through the service, while search is ended
 * by a byte that its handler polls. A cancel counts only while the worker is busy, so the tests
 * sleep or poll before making it.
 */
#include "tests/mailapi/mail_api_fixture.h"

#include "mailapi/cancel_flags.h"
#include "mailapi/dispatcher.h"
#include "mailapi/event_delivery.h"
#include "mailapi/library_state.h"
#include "mailapi/service_records.h"
#include "mailapi/worker.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace mailapi {
namespace {

constexpr uint32_t kTestOp = 2;

class CancelTest : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        ASSERT_EQ(StartLibrary(), MAILAPI_OK);
        // The start itself calls the service. Its calls are dropped here so that a test can expect
        // an empty log or just its own cancel.
        Ctl({"calls", "--clear"});
    }

    // The request bytes of the logged calls of a method ("0x300"), in hex.
    std::vector<std::string> InputsOf(const std::string& method) {
        std::istringstream lines(Ctl({"calls", "--input"}));
        std::vector<std::string> out;
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            // A call without input ends the line early and leaves hex empty, so it still gives one
            // entry.
            std::string service, name, device, size, result, hex;
            fields >> service >> name >> device >> size >> result >> hex;
            if (name == method) {
                out.push_back(hex);
            }
        }
        return out;
    }

    // Gives the words as they lie in a request, low byte first: 77 is 0x4d and becomes "4d000000",
    // 555 is 0x22b and becomes "2b020000".
    static std::string WordsHex(std::initializer_list<uint32_t> words) {
        std::string out;
        char text[9];
        for (uint32_t word : words) {
            for (int k = 0; k < 4; ++k) {
                std::snprintf(text, sizeof text, "%02x", (word >> (8 * k)) & 0xFF);
                out += text;
            }
        }
        return out;
    }

    // The service logs a call when it answers it, so the tests give the
    // worker's call time to reach it.
    static void WaitInFlight() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
};

// The running Receive call is ended by method 0x300 naming its first word,
// and the handler reports 5.
TEST_F(CancelTest, CancelReceiveEndsTheRunningCallWithFive) {
    // The held-back answer must come later than the 3000 given to WaitFor. Otherwise the call
    // could end by itself and the event would prove nothing about the cancel.
    Ctl({"delay", "0x02", "10000", "--count", "1"});
    WorkerCall call;
    uint8_t record[kSessionRecordSize];
    WriteSessionRecord(record, 77, 1);
    call.input.assign(record, record + sizeof record);
    const uint32_t id = PostWorkerCall(kWorkerReceive, kTestOp, call);
    WaitInFlight();
    EXPECT_EQ(QelWubMailApi_CancelReceive(), MAILAPI_OK);
    MailApiEvent event{};
    ASSERT_TRUE(EventLog::WaitFor(id, &event, 3000));
    EXPECT_EQ(event.result, MAILAPI_RESULT_CANCELLED);
    EXPECT_LT(WorkerCall::LastMilliseconds(), 3000.0);
    EXPECT_EQ(InputsOf("0x300"),
              (std::vector<std::string>{
                  WordsHex({77, static_cast<uint32_t>(Threadmgr_GetProcessId())})}));
    // The byte must be down again once the event is out, or it would still be set for the worker's
    // next request.
    EXPECT_FALSE(GetCancelByte(kWorkerReceive));
}

std::atomic<bool> g_inGetNew{false};

// Delivers no event, so the test learns from the flag that the handler runs. The cancel then has
// to fall within the 300 ms of sleep.
int32_t SlowGetNew(MailApiRequest&) {
    g_inGetNew = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
}

TEST_F(CancelTest, CancelReceiveDuringGetNewDoesNothing) {
    SetRequestHandlerForTesting(MAILAPI_OP_GET_NEW_MESSAGES_BY_UID, &SlowGetNew);
    ASSERT_NE(PostTestRequest(kWorkerReceive, MAILAPI_OP_GET_NEW_MESSAGES_BY_UID), 0u);
    for (int k = 0; k < 200 && !g_inGetNew.load(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(IsWorkerBusy(kWorkerReceive));
    EXPECT_EQ(QelWubMailApi_CancelReceive(), MAILAPI_OK);
    EXPECT_FALSE(GetCancelByte(kWorkerReceive));
    EXPECT_TRUE(InputsOf("0x300").empty());
}

TEST_F(CancelTest, CancelsOfIdleWorkersSendNothing) {
    // A recorded send alone must not make CancelSend call the service; the send worker has to be
    // busy as well.
    RecordSend(9, 0);
    EXPECT_EQ(QelWubMailApi_CancelReceive(), MAILAPI_OK);
    EXPECT_EQ(QelWubMailApi_CancelSend(), MAILAPI_OK);
    EXPECT_EQ(QelWubMailApi_CancelSearch(), MAILAPI_OK);
    EXPECT_TRUE(CallMethods().empty());
    for (uint32_t worker : {kWorkerReceive, kWorkerSend, kWorkerSearch}) {
        EXPECT_FALSE(GetCancelByte(worker));
    }
}

// The running send is withdrawn with method 0x201 naming its request id; the
// withdrawn send answers -3, which is 5.
TEST_F(CancelTest, CancelSendWithdrawsTheRunningSend) {
    Ctl({"delay", "0x200", "10000", "--count", "1"});
    WorkerCall call;
    call.method = 0x200;
    call.input.assign(1600, 0);
    // This id has to match the one given to RecordSend below, because the cancel is expected to
    // name it.
    PutWord(call.input.data(), 4, 555);
    call.outputSize = kSendAnswerSize;
    const uint32_t id = PostWorkerCall(kWorkerSend, kTestOp, call);
    // The cancel reaches the service only for the builder of a send.
    MailApiBuilderHandle builder = 0;
    ASSERT_EQ(QelWubMailApi_CreateMessage(&builder, nullptr), MAILAPI_OK);
    RecordSend(555, builder);
    WaitInFlight();
    EXPECT_EQ(QelWubMailApi_CancelSend(), MAILAPI_OK);
    MailApiEvent event{};
    ASSERT_TRUE(EventLog::WaitFor(id, &event, 3000));
    EXPECT_EQ(event.result, MAILAPI_RESULT_CANCELLED);
    // The four words fill 16 of the 104 bytes. The other 88 are zero, which makes 176 hex digits.
    const std::string expected =
        WordsHex({0, 1, 555, static_cast<uint32_t>(Threadmgr_GetProcessId())}) +
        std::string(2 * (104 - 16), '0');
    EXPECT_EQ(InputsOf("0x201"), (std::vector<std::string>{expected}));
}

int32_t WaitForSearchCancel(MailApiRequest& request) {
    // Polls for about 3 s, less than the 5000 the test waits, so a cancel that never arrives shows
    // up as MAILAPI_OK and not as a missing event.
    for (int k = 0; k < 600 && !GetCancelByte(kWorkerSearch); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    request.event.result = TakeCancelByte(kWorkerSearch) ? MAILAPI_RESULT_CANCELLED : MAILAPI_OK;
    DeliverEvent(&request.event);
    return 0;
}

TEST_F(CancelTest, CancelSearchSetsTheSearchWorkersByteOnly) {
    SetRequestHandlerForTesting(kTestOp, &WaitForSearchCancel);
    const uint32_t id = PostTestRequest(kWorkerSearch, kTestOp);
    // A cancel aimed at an idle worker leaves its byte unset, so the worker must be busy before
    // the call.
    for (int k = 0; k < 200 && !IsWorkerBusy(kWorkerSearch); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(QelWubMailApi_CancelSearch(), MAILAPI_OK);
    MailApiEvent event{};
    ASSERT_TRUE(EventLog::WaitFor(id, &event, 5000));
    EXPECT_EQ(event.result, MAILAPI_RESULT_CANCELLED);
    EXPECT_TRUE(CallMethods().empty());
}

}  // namespace
}  // namespace mailapi
