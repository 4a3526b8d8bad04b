/*
 * Checks how ServiceRequest turns the service's codes into the library's, and which calls it
 * answers without sending them. Setup starts the library, opens a session and then clears the call
 * log, so that the log holds nothing but the test's own calls. A test plants an answer with Ctl,
 * makes the call with the shared session id, and compares the returned code and, where it matters,
 * the list of methods that reached the service. Most planted answers are limited to one use, so
 * that they do not leak into the next call.
 */
#include "tests/mailapi/mail_api_fixture.h"

#include "mailapi/cancel_flags.h"
#include "mailapi/service_records.h"
#include "mailapi/service_request.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mailapi {
namespace {

// Keeps one open session for the test, whose id goes into the records that Request and the tests
// write.
class ServiceRequestTest : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        ASSERT_EQ(StartLibrary(), MAILAPI_OK);
        sessionId_ = OpenSession();
        ASSERT_NE(sessionId_, 0u);
        Ctl({"calls", "--clear"});
    }

    // Method 0x01: a session of the account; its id.
    uint32_t OpenSession() {
        uint8_t record[kConnectRecordSize];
        WriteConnectRecord(record, 1, "ur0:temp/attach/x", Threadmgr_GetProcessId());
        uint8_t answer[kConnectAnswerSize] = {};
        uint32_t length = 0;
        // The length that was really fetched goes on to the reader, which takes no more than that
        // from the buffer. A failure gives 0, which SetUp refuses as a session id.
        if (ServiceRequest(kMethodConnect, record, sizeof record, answer, sizeof answer,
                           kNoWorker, nullptr, &length) != MAILAPI_OK) {
            return 0;
        }
        ConnectAnswer connect;
        ReadConnectAnswer(ServiceAnswer{answer, length}, &connect);
        return connect.sessionId;
    }

    // The method with {sequence, session id} and a 24-byte answer.
    int32_t Request(uint32_t method) {
        uint8_t record[kSessionRecordSize];
        WriteSessionRecord(record, 2, sessionId_);
        // Used for each method alike, and long enough for the send's reply code in bytes 16 to 19,
        // which the mapping of 0x200 needs.
        uint8_t answer[kSendAnswerSize] = {};
        return ServiceRequest(method, record, sizeof record, answer, sizeof answer, kNoWorker,
                              nullptr);
    }

    uint32_t sessionId_ = 0;
};

struct MapCase {
    uint32_t method;
    std::vector<std::string> ctl;  // after "answer METHOD" (or a whole command)
    int32_t expected;
};

// Writes no leading zeros, so 0x02 becomes "0x2", the same form in which the service's log names
// it.
std::string Hex(uint32_t method) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", method);
    return text;
}

// Every range of the map and every code it names, answered by the service
// through `ctl answer`.
TEST_F(ServiceRequestTest, ServiceResultsMapByTheMethodsRange) {
    // The range decides what a code means. 0x80686203 gives -20 for 0x02 but -1 for 0x200, and 1
    // stays 1 for 0x02, becomes 0 for 0x1016 and -1 for 0x00. A -1 needs a second value: the
    // detail for 0x02, where 1 gives -46 and the others tried -47, and the reply code for 0x200.
    // The companion 0x204 ignores a reply code.
    const MapCase cases[] = {
        // Mail methods 0x01 to 0xFF.
        {0x02, {"0"}, 0},
        {0x02, {"2"}, 0},
        {0x02, {"3"}, 0},
        {0x02, {"4"}, 0},
        {0x02, {"6"}, 0},
        {0x02, {"1"}, 1},
        {0x02, {"-33"}, -30},
        {0x02, {"-15"}, -18},
        {0x02, {"-14"}, -48},
        {0x02, {"-11"}, -47},
        {0x02, {"-10"}, -47},
        {0x02, {"-9"}, -47},
        {0x02, {"-7"}, -1},
        {0x02, {"-1", "--detail", "1"}, -46},
        {0x02, {"-1", "--detail", "0"}, -47},
        {0x02, {"-1", "--detail", "7"}, -47},
        {0x02, {"0x80686201"}, -13},
        {0x02, {"0x80686202"}, -19},
        {0x02, {"0x80686203"}, -20},
        {0x02, {"0x80686205"}, -21},
        {0x02, {"0x80686208"}, -15},
        {0x02, {"5"}, -1},
        {0x02, {"-2"}, -1},
        // The send and its companions, 0x100 to 0x300.
        {0x200, {"0"}, 0},
        {0x200, {"-2"}, -15},
        {0x200, {"-3"}, 5},
        {0x200, {"-4"}, -30},
        {0x200, {"-1", "--reply", "421"}, -40},
        {0x200, {"-1", "--reply", "450"}, -41},
        {0x200, {"-1", "--reply", "453"}, -43},
        {0x200, {"-1", "--reply", "454"}, -41},
        {0x200, {"-1", "--reply", "500"}, -42},
        {0x200, {"-1", "--reply", "505"}, -43},
        {0x200, {"-1", "--reply", "555"}, -42},
        {0x200, {"-1", "--reply", "0"}, -45},
        {0x200, {"0x80686203"}, -1},
        {0x200, {"-99"}, -1},
        {0x204, {"-1", "--reply", "421"}, -1},
        {0x201, {"0x80686201"}, -1},
        // Group commands 0x1001 to 0x1016.
        {0x1016, {"1"}, 0},
        {0x1016, {"-1"}, -30},
        {0x1016, {"0"}, 0},
        {0x1016, {"0x80686201"}, -13},
        {0x1016, {"2"}, -1},
        // Everything else.
        {0x00, {"0x80686203"}, -20},
        {0x00, {"1"}, -1},
        {0x301, {"0x80686203"}, -20},
        {0x2000, {"0"}, 0},
        {0x2000, {"0x80686203"}, -20},
        {0x2000, {"0x80686208"}, -15},
        {0x2000, {"3"}, -1},
    };
    for (const MapCase& c : cases) {
        std::vector<std::string> args = {"answer", Hex(c.method)};
        args.insert(args.end(), c.ctl.begin(), c.ctl.end());
        // The first row with a detail becomes "answer 0x2 -1 --detail 1 --count 1". With one use
        // each, an answer is gone before the next row plants its own for the same method.
        args.insert(args.end(), {"--count", "1"});
        Ctl(args);
        EXPECT_EQ(Request(c.method), c.expected) << Hex(c.method) << " " << c.ctl.front();
    }
}

TEST_F(ServiceRequestTest, AFailingDetailQueryGivesMinusOne) {
    // The -1 of 0x02 makes the library ask for the detail with 0xfe, which fails here too.
    Ctl({"answer", "0x02", "-1", "--count", "1"});
    // Forever: a failed detail query is not asked about again.
    Ctl({"answer", "0xfe", "-1"});
    EXPECT_EQ(Request(0x02), -1);
    const std::vector<std::string> methods = CallMethods();
    // One 0xfe and no more: if its own -1 were handled like that of 0x02, each failed query would
    // lead to another. The caller gets a plain -1, neither -46 nor -47.
    EXPECT_EQ(methods, (std::vector<std::string>{"0x2", "0xfe"}));
}

TEST_F(ServiceRequestTest, AShortSendAnswerHasReplyCodeZero) {
    Ctl({"answer", "0x200", "-1", "--reply", "451", "--count", "1"});
    // Sixteen bytes stop just before the reply code, so the planted 451 is not seen. It reads as 0
    // and gives -45, as the table above has it for a reply of 0.
    Ctl({"short", "0x200", "16", "--count", "1"});
    EXPECT_EQ(Request(0x200), -45);
}

TEST_F(ServiceRequestTest, ABusyAccountGivesMinus13) {
    Ctl({"busy", "1", "0x02"});
    EXPECT_EQ(Request(0x02), MAILAPI_ERROR_ACCOUNT_BUSY);
    // The account was busy for one call; the second goes through, so the refusal leaves nothing
    // behind in the library.
    EXPECT_EQ(Request(0x02), MAILAPI_OK);
}

TEST_F(ServiceRequestTest, TheRangeOfTheResidentServicesCommandsIsRefusedUnsent) {
    // Both ends of the range and a value inside it.
    for (uint32_t method : {0x2100u, 0x2150u, 0x21FFu}) {
        EXPECT_EQ(Request(method), MAILAPI_ERROR_GENERAL) << Hex(method);
    }
    EXPECT_EQ(Request(0x2200), MAILAPI_ERROR_SERVICE_19);  // unknown, but sent
    // The log is read after all four calls, and 0x2200 being alone in it is the proof that the
    // other three were not sent.
    EXPECT_EQ(CallMethods(), (std::vector<std::string>{"0x2200"}));
}

// A cancel that comes before the call: the call is not made.
TEST_F(ServiceRequestTest, ACancelByteBeforeTheCallAnswersFiveUnsent) {
    for (uint32_t worker : {kWorkerReceive, kWorkerSend, kWorkerSearch}) {
        SetCancelByte(worker);
        uint8_t record[kSessionRecordSize];
        WriteSessionRecord(record, 3, sessionId_);
        EXPECT_EQ(ServiceRequest(0x02, record, sizeof record, nullptr, 0, worker, nullptr),
                  MAILAPI_RESULT_CANCELLED);
        // The cancelled call uses the byte up. Left set, it would cancel the worker's next call as
        // well.
        EXPECT_FALSE(GetCancelByte(worker));
    }
    EXPECT_TRUE(CallMethods().empty());
}

// The Receive worker's records are remembered by their first word, read only
// when the record has one.
TEST_F(ServiceRequestTest, TheReceiveWorkersFirstWordIsRemembered) {
    uint8_t record[kSessionRecordSize];
    WriteSessionRecord(record, 0x1234, sessionId_);
    EXPECT_EQ(ServiceRequest(0x02, record, sizeof record, nullptr, 0, kWorkerReceive, nullptr),
              MAILAPI_OK);
    EXPECT_EQ(LastReceiveRequestWord(), 0x1234u);
    // There is no record here, so there is no first word to read; the word remembered from the
    // call before has to stay.
    EXPECT_EQ(ServiceRequest(0x00, nullptr, 0, nullptr, 0, kWorkerReceive, nullptr), MAILAPI_OK);
    EXPECT_EQ(LastReceiveRequestWord(), 0x1234u);
    EXPECT_EQ(ServiceRequest(0x02, record, 8, nullptr, 0, kWorkerSearch, nullptr), MAILAPI_OK);
    EXPECT_EQ(LastReceiveRequestWord(), 0x1234u);
}

}  // namespace
}  // namespace mailapi
