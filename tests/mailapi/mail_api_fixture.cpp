/*
 * Runs the mail library against a resident service process and lets tests wait on what comes back.
 * The callback copies events into one process-wide list under a mutex and wakes waiting tests,
 * which pick out their own by request id. Set-up makes the account, starts the service and then
 * the globals; tear-down stops the library before the service. A worker call goes through one
 * shared slot: posting fills it, a test handler copies it on the worker, and result and duration
 * come back in atomics.
 */
#include "tests/mailapi/mail_api_fixture.h"

#include "mailapi/bounds.h"
#include "mailapi/dispatcher.h"
#include "mailapi/mail_api_globals.h"

#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"

#include "mailapi/event_delivery.h"
#include "mailapi/request.h"
#include "mailapi/service_request.h"
#include "mailapi/worker.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <sstream>

namespace mailapi {

namespace {

std::mutex g_lock;
std::condition_variable g_arrived;
std::vector<MailApiEvent> g_events;
// Read by the delivering thread without g_lock, hence atomic.
std::atomic<void (*)(const MailApiEvent*)> g_hook{nullptr};

}  // namespace

void EventLog::Callback(const MailApiEvent* event) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_events.push_back(*event);
        g_arrived.notify_all();
    }
    // The log's lock is released by now, so a hook may call EventLog itself; std::mutex cannot be
    // locked twice by one thread. The pointer is loaded once, so a SetHook(nullptr) in between
    // cannot turn the call into a null call.
    if (auto hook = g_hook.load()) {
        hook(event);
    }
}

void EventLog::SetHook(void (*hook)(const MailApiEvent* event)) {
    g_hook.store(hook);
}

void EventLog::Clear() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_events.clear();
}

std::vector<MailApiEvent> EventLog::Events() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_events;
}

std::vector<MailApiEvent> EventLog::Of(uint32_t requestId) {
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<MailApiEvent> out;
    for (const MailApiEvent& event : g_events) {
        if (event.requestId == requestId) {
            out.push_back(event);
        }
    }
    return out;
}

bool EventLog::WaitFor(uint32_t requestId, MailApiEvent* event, int timeoutMs) {
    // The list may hold more than one event by now; the front is the earliest. On a timeout *event
    // stays untouched.
    std::vector<MailApiEvent> found = WaitForCount(requestId, 1, timeoutMs);
    if (found.empty()) {
        return false;
    }
    *event = found.front();
    return true;
}

std::vector<MailApiEvent> EventLog::WaitForCount(uint32_t requestId, size_t count,
                                                 int timeoutMs) {
    std::unique_lock<std::mutex> hold(g_lock);
    // Expects g_lock to be held, as it is in the wait's predicate and at the return. Calling Of
    // here would lock the mutex a second time.
    auto collect = [&] {
        std::vector<MailApiEvent> out;
        for (const MailApiEvent& event : g_events) {
            if (event.requestId == requestId) {
                out.push_back(event);
            }
        }
        return out;
    };
    // The predicate is tested before sleeping, so events that came before the call count too.
    // After a timeout the result is shorter than count, and it can also be longer.
    g_arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                       [&] { return collect().size() >= count; });
    return collect();
}

void ServiceFixture::SetUp() {
    // A failed assertion in here makes gtest skip the test's body, but TearDown still runs.
    ASSERT_TRUE(qeltest::ResidentProcess::MakeAccount(service_.root(), "mail0", "alice"));
    ASSERT_TRUE(service_.Start()) << service_.error();
    ASSERT_EQ(StartMailApiGlobals(), 0);
    // The log outlives the fixture, so an earlier test's events would still be in it.
    EventLog::Clear();
}

void ServiceFixture::TearDown() {
    // Goes first, so that events delivered during the stop no longer reach the test's hook.
    EventLog::SetHook(nullptr);
    QelWubMailApi_Stop();
    // The handlers outlive the fixture as well, so each opcode is reset rather than only those the
    // test set.
    for (uint32_t op = 0; op < kMailApiOpcodeCount; ++op) {
        SetRequestHandlerForTesting(op, nullptr);
    }
    ResetMailApiBounds();
    Oru_RunExitHandlers();
    (void)service_.Stop();
}

int32_t ServiceFixture::StartLibrary(int32_t serviceParameter) {
    const uint32_t id =
        QelWubMailApi_Start(&EventLog::Callback, Threadmgr_GetProcessId(), serviceParameter);
    // Id 0 means there is no event to wait for. ASSERT macros need a void function, so both
    // failures are recorded by hand and return numbers of their own.
    if (id == 0) {
        ADD_FAILURE() << "QelWubMailApi_Start posted nothing";
        return -1000;
    }
    MailApiEvent event{};
    if (!EventLog::WaitFor(id, &event)) {
        ADD_FAILURE() << "no opcode-0 event";
        return -1001;
    }
    EXPECT_EQ(event.opcode, MAILAPI_OP_START);
    return event.result;
}

std::string ServiceFixture::Ctl(const std::vector<std::string>& args) {
    std::string out;
    const int rc = service_.Ctl(args, &out);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

std::vector<std::string> ServiceFixture::Calls() {
    std::istringstream lines(Ctl({"calls"}));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(lines, line)) {
        // Keeps the call lines and drops blank ones and the closing "ok".
        if (!line.empty() && line != "ok") {
            out.push_back(line);
        }
    }
    return out;
}

std::vector<std::string> ServiceFixture::CallMethods() {
    std::vector<std::string> out;
    for (const std::string& line : Calls()) {
        std::istringstream fields(line);
        std::string service;
        std::string method;
        // The method is the second field; one entry is pushed per line, so indexes match those of
        // Calls().
        fields >> service >> method;
        out.push_back(method);
    }
    return out;
}

std::string ServiceFixture::WaitForConnections(const std::string& expected) {
    std::string last;
    // 60 rounds of 50 ms make the 3 s, plus the time the ctl runs take.
    for (int k = 0; k < 60; ++k) {
        std::istringstream lines(Ctl({"status"}));
        std::string line;
        while (std::getline(lines, line)) {
            // rfind from position 0 is a prefix test. The substr skips the word and the blank
            // after it: "connections 1 1" leaves "1 1".
            if (line.rfind("connections", 0) == 0) {
                last = line.substr(std::string("connections").size() + 1);
            }
        }
        if (last == expected) {
            return last;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
}

uint32_t ServiceFixture::PostTestRequest(uint32_t worker, uint32_t opcode, uintptr_t word) {
    auto* request = new MailApiRequest(opcode);
    request->args[0] = word;
    return PostRequest(worker, request);
}

namespace {

std::mutex g_callLock;
WorkerCall g_call;
std::atomic<int32_t> g_callResult{0};
std::atomic<double> g_callMs{0};
std::atomic<bool> g_callRan{false};

int32_t WorkerCallHandler(MailApiRequest& request) {
    WorkerCall call;
    {
        // Copied out so that the lock is not held during the service call, and so that the input
        // stays alive if another call is posted meanwhile.
        std::lock_guard<std::mutex> hold(g_callLock);
        call = g_call;
    }
    std::vector<uint8_t> output(call.outputSize);
    const int64_t start = NowNs();
    const int32_t result =
        ServiceRequest(call.method, call.input.empty() ? nullptr : call.input.data(),
                       static_cast<uint32_t>(call.input.size()),
                       output.empty() ? nullptr : output.data(),
                       static_cast<uint32_t>(output.size()), request.workerIndex, &request.event);
    g_callMs = MillisecondsSince(start);
    g_callResult = result;
    // Set after the duration and the result, so a test that sees Ran() true can read both. The
    // event goes out later still, for tests that wait on it instead.
    g_callRan = true;
    request.event.result = result;
    request.event.data0 = 0;
    DeliverEvent(&request.event);
    return result;
}

}  // namespace

int32_t WorkerCall::LastResult() {
    return g_callResult.load();
}

double WorkerCall::LastMilliseconds() {
    return g_callMs.load();
}

bool WorkerCall::Ran() {
    return g_callRan.load();
}

uint32_t PostWorkerCall(uint32_t worker, uint32_t opcode, const WorkerCall& call) {
    {
        std::lock_guard<std::mutex> hold(g_callLock);
        g_call = call;
    }
    // Cleared before the post: afterwards the worker could already have set it. The slot and the
    // handler must be in place by then too.
    g_callRan = false;
    SetRequestHandlerForTesting(opcode, &WorkerCallHandler);
    return ServiceFixture::PostTestRequest(worker, opcode);
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double MillisecondsSince(int64_t startNs) {
    // 2,500,000 ns give 2.5.
    return static_cast<double>(NowNs() - startNs) / 1e6;
}

}  // namespace mailapi
