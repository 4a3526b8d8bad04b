// What the mail API's tests against mailresidentd share: an account store
// "mail0", the service on the test's root, the library's globals, and a
// callback that keeps every event for the test to wait on.
#pragma once

#include "mailapi/mail_api.h"

#include "tests/support/resident_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mailapi {

// Every event delivered since the last Clear, in order.
class EventLog {
  public:
    static void Callback(const MailApiEvent* event);
    static void Clear();
    static std::vector<MailApiEvent> Events();
    // The first event of the request, waited for up to timeoutMs; false when
    // none came.
    static bool WaitFor(uint32_t requestId, MailApiEvent* event, int timeoutMs = 15000);
    // Waits until `count` events of the request have come.
    static std::vector<MailApiEvent> WaitForCount(uint32_t requestId, size_t count,
                                                  int timeoutMs = 15000);
    static std::vector<MailApiEvent> Of(uint32_t requestId);
    // Called (outside the log's lock) after each event is kept; null: none.
    static void SetHook(void (*hook)(const MailApiEvent* event));
};

class ServiceFixture : public testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    // Starts the library and waits for its opcode-0 event; its result.
    int32_t StartLibrary(int32_t serviceParameter = 2);
    // `ctl ARGS...` must succeed; its output.
    std::string Ctl(const std::vector<std::string>& args);
    // The service's `calls` lines, each "SERVICE 0xMETHOD DEVICE INSIZE 0xRESULT".
    std::vector<std::string> Calls();
    // The methods of Calls(), in order ("0x0", "0x8c", ...).
    std::vector<std::string> CallMethods();
    // The "connections PROXY RESIDENT" line of `ctl status`, waited for (up
    // to 3 s) until it reads `expected`; what it read last.
    std::string WaitForConnections(const std::string& expected);
    // Posts a request of an opcode without an operation to a worker; its id.
    static uint32_t PostTestRequest(uint32_t worker, uint32_t opcode, uintptr_t word = 0);

    qeltest::ResidentProcess service_;
};

// A service request run by a worker through a test handler: the handler
// makes the call with the worker's cancel byte and then delivers an event
// {id, opcode, result} and records how long the call took.
struct WorkerCall {
    uint32_t method = 0x02;
    std::vector<uint8_t> input;
    uint32_t outputSize = 4;
    // Results of the last run.
    static int32_t LastResult();
    static double LastMilliseconds();
    static bool Ran();
};
// Posts the call to the worker under `opcode` (an opcode without an
// operation); the request id.
uint32_t PostWorkerCall(uint32_t worker, uint32_t opcode, const WorkerCall& call);

// Milliseconds since an earlier time point of steady_clock, as a double.
double MillisecondsSince(int64_t startNs);
int64_t NowNs();

}  // namespace mailapi
