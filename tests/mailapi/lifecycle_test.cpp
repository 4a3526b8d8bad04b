/*
 * Drives the library through starting, running and stopping against a live service, and checks
 * what each step leaves behind. A start returns a request id at once and reports its result later
 * in an event; the service log shows the hello before the directory call. Mounts, proxy state and
 * open connections are compared after a stop or a failed start. The thread that started the
 * library holds it, so a start on another thread waits for a stop or gives up after a bound. Test
 * handlers keep a worker busy or raise events where a stop has to meet running work.
 */
#include "tests/mailapi/mail_api_fixture.h"

#include "mailapi/attachment_directory.h"
#include "mailapi/bounds.h"
#include "mailapi/cancel_flags.h"
#include "mailapi/dispatcher.h"
#include "mailapi/event_delivery.h"
#include "mailapi/library_state.h"
#include "mailapi/mail_api_globals.h"
#include "mailapi/mail_api.h"
#include "mailapi/service_client.h"
#include "mailapi/service_records.h"
#include "mailapi/service_request.h"
#include "mailapi/session.h"
#include "mailapi/worker.h"

#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"
#include "platform/testing/appmgr_seam.h"
#include "platform/testing/hx_seam.h"
#include "platform/testing/work_directory_seam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace mailapi {
namespace {

using LifecycleTest = ServiceFixture;

constexpr uint32_t kTestOp = 2;  // an opcode without an operation

// Takes the fixture because the connection count comes from the service. That count is waited for,
// while the mounts and the proxy state must already be down on entry.
void ExpectNothingLeft(ServiceFixture& fixture) {
    EXPECT_EQ(qeltest::WorkDirectoryMountCount(), 0);
    EXPECT_EQ(qeltest::MountedStorageCount(), 0);
    EXPECT_EQ(ProxyConnectionState(), 0u);
    EXPECT_EQ(fixture.WaitForConnections("0 0"), "0 0");
}

TEST_F(LifecycleTest, StartGivesOneEventAndSaysHelloBeforeAskingForTheDirectory) {
    const uint32_t id =
        QelWubMailApi_Start(&EventLog::Callback, Threadmgr_GetProcessId(), 2);
    // An id of 0 means that nothing was started and no event will come; any failure after that
    // point arrives as the event's result.
    ASSERT_NE(id, 0u);
    MailApiEvent event{};
    ASSERT_TRUE(EventLog::WaitFor(id, &event));
    EXPECT_EQ(event.opcode, 0u);
    EXPECT_EQ(event.result, MAILAPI_OK);
    EXPECT_EQ(QelWubMailApi_GetStringMode(), MAILAPI_STRING_MODE_UTF16);
    // Both proxy calls wait for the proxy connection the notification brings.
    EXPECT_EQ(CallMethods(), (std::vector<std::string>{"0x0", "0x8c"}));
    EXPECT_EQ(ProxyConnectionState(), 1u);
    const std::string local = "wd0:/p" + std::to_string(Threadmgr_GetProcessId());
    EXPECT_EQ(std::string(LocalAttachmentDirectory()), local);
    EXPECT_TRUE(std::filesystem::is_directory(service_.root() + "/wd0/p" +
                                              std::to_string(Threadmgr_GetProcessId())));
    EXPECT_EQ(qeltest::WorkDirectoryMountCount(), 1);
    EXPECT_EQ(qeltest::MountedStorageCount(), 1);
    // Gives a wrongly repeated event time to show up before the events are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(EventLog::Of(id).size(), 1u);

    const int64_t start = NowNs();
    QelWubMailApi_Stop();
    EXPECT_LT(MillisecondsSince(start), 200.0);
    ExpectNothingLeft(*this);
    // After the stop the calls refuse again, just as they do before the first start.
    EXPECT_EQ(QelWubMailApi_GetStringMode(), MAILAPI_ERROR_GENERAL);
}

TEST_F(LifecycleTest, OperationsRefuseBeforeTheStart) {
    EXPECT_EQ(QelWubMailApi_CancelReceive(), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_CancelSend(), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_CancelSearch(), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_SetStringMode(1), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_GetStringMode(), MAILAPI_ERROR_GENERAL);
    // The session calls return a request id, so they refuse with 0 and not with an error code, and
    // no event follows.
    EXPECT_EQ(QelWubMailApi_StartSessionForSearch(-1, nullptr), 0u);
    EXPECT_EQ(QelWubMailApi_StopSessionForSearch(kSearchContextHandle), 0u);
    EXPECT_EQ(QelWubMailApi_GetSendingMessage(), 0);
    // A stop without a start must return as well and raise no event.
    QelWubMailApi_Stop();
    EXPECT_TRUE(EventLog::Events().empty());
}

TEST_F(LifecycleTest, StringModeChangesOnlyToAKnownMode) {
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    EXPECT_EQ(QelWubMailApi_SetStringMode(1), MAILAPI_OK);
    EXPECT_EQ(QelWubMailApi_SetStringMode(3), MAILAPI_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(QelWubMailApi_SetStringMode(-1), MAILAPI_ERROR_INVALID_ARGUMENT);
    // The two refused calls must leave the mode set before them in place.
    EXPECT_EQ(QelWubMailApi_GetStringMode(), 1);
}

TEST_F(LifecycleTest, SearchContextIsHandedOutAndGivenBack) {
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    const uint32_t start = QelWubMailApi_StartSessionForSearch(-1, nullptr);
    ASSERT_NE(start, 0u);
    MailApiEvent event{};
    ASSERT_TRUE(EventLog::WaitFor(start, &event));
    EXPECT_EQ(event.opcode, 11u);
    EXPECT_EQ(event.result, MAILAPI_OK);
    // The handle travels in the event's data1, and the stop has to be given that value.
    EXPECT_EQ(event.data1, kSearchContextHandle);
    EXPECT_NE(ValidSession(event.data1), nullptr);
    const uint32_t stop = QelWubMailApi_StopSessionForSearch(event.data1);
    ASSERT_TRUE(EventLog::WaitFor(stop, &event));
    EXPECT_EQ(event.opcode, 12u);
    EXPECT_EQ(event.result, MAILAPI_OK);
}

// A start that fails reports its result once and leaves nothing connected
// or mounted.
struct StartFailure {
    const char* name;
    // Each inner list is one control command to the service. The commands run before the start,
    // since the hello is already its first call.
    std::vector<std::vector<std::string>> ctl;
    // May be null. It gets the root folder of the service, for cases that need a file in place
    // before the start.
    void (*prepare)(const std::string& root);
    int32_t result;
};

class StartFailureTest : public ServiceFixture,
                         public testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailureTest, ReportsOnceAndLeavesNothing) {
    const StartFailure& c = GetParam();
    for (const auto& args : c.ctl) {
        Ctl(args);
    }
    if (c.prepare != nullptr) {
        c.prepare(service_.root());
    }
    const uint32_t id = QelWubMailApi_Start(&EventLog::Callback, Threadmgr_GetProcessId(), 2);
    // Even a start that is going to fail hands out an id, because the failure is found later and
    // reported through the event.
    ASSERT_NE(id, 0u);
    MailApiEvent event{};
    ASSERT_TRUE(EventLog::WaitFor(id, &event));
    EXPECT_EQ(event.result, c.result);
    ExpectNothingLeft(*this);
    EXPECT_EQ(QelWubMailApi_CancelSearch(), MAILAPI_ERROR_GENERAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(EventLog::Of(id).size(), 1u);
}

// An answer set without "--count" stays for every call, so in the first case the repeated hello
// fails as well. The damaged database is announced by a marker file, and the network case needs no
// service command at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartFailureTest,
    testing::Values(
        StartFailure{"HelloNotConnectedTwice", {{"answer", "0x00", "0x80686203"}}, nullptr, -1},
        StartFailure{"HelloFails", {{"answer", "0x00", "-1"}}, nullptr, -1},
        StartFailure{"DirectoryCallFails", {{"answer", "0x8c", "-1"}}, nullptr, -1},
        // A cut directory text is not the attachment folder.
        StartFailure{"DirectoryCut", {{"short", "0x8c", "12"}}, nullptr, -1},
        StartFailure{"DamagedDatabase",
                     {},
                     [](const std::string& root) {
                         std::filesystem::create_directories(root + "/wd0");
                         std::ofstream(root + "/wd0/messages.db.error").put('x');
                     },
                     MAILAPI_ERROR_CACHE_DATABASE},
        StartFailure{"NetworkNotReady",
                     {},
                     [](const std::string&) { qeltest::SetHxManagerState(0); },
                     MAILAPI_ERROR_SERVICE_48}),
    [](const testing::TestParamInfo<StartFailure>& info) { return info.param.name; });

TEST_F(LifecycleTest, HelloIsSentAgainOnceAfterNotConnected) {
    // Only the first hello gets this answer. The second one is answered normally, so the log shows
    // two hellos and then the directory call.
    Ctl({"answer", "0x00", "0x80686203", "--count", "1"});
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    EXPECT_EQ(CallMethods(), (std::vector<std::string>{"0x0", "0x0", "0x8c"}));
}

TEST_F(LifecycleTest, NoServiceFailsAtOnce) {
    (void)service_.Stop();
    const int64_t start = NowNs();
    EXPECT_EQ(StartLibrary(), MAILAPI_ERROR_GENERAL);
    // A missing service has to be noticed when connecting and must not be waited for.
    EXPECT_LT(MillisecondsSince(start), 3000.0);
    EXPECT_EQ(qeltest::WorkDirectoryMountCount(), 0);
    EXPECT_EQ(ProxyConnectionState(), 0u);
}

// Without the notification the proxy is never connected: the hello waits
// for the session lock within the proxy bound, twice, and the start fails.
TEST_F(LifecycleTest, ADroppedFirstNotificationFailsWithinTheProxyBound) {
    MailApiBounds bounds;
    // Two waits of 300 ms make 600 ms in all. The lower limit of 550 leaves room for timer slack
    // yet rules out a single wait.
    bounds.proxyWaitUs = 300'000;
    SetMailApiBounds(bounds);
    Ctl({"drop-notification", "1"});
    const int64_t start = NowNs();
    EXPECT_EQ(StartLibrary(), MAILAPI_ERROR_GENERAL);
    const double elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 550.0);
    EXPECT_LT(elapsed, 3000.0);
    // The hello never gets past the wait for the proxy, so the service logs nothing.
    EXPECT_TRUE(CallMethods().empty());
    ExpectNothingLeft(*this);
}

TEST_F(LifecycleTest, ASecondStartOnTheHoldingThreadAnswersWithoutStartingAgain) {
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    const int64_t start = NowNs();
    // The caller still gets its own event with MAILAPI_OK, but there is no second hello and no
    // second mount.
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    EXPECT_LT(MillisecondsSince(start), 1000.0);
    EXPECT_EQ(CallMethods(), (std::vector<std::string>{"0x0", "0x8c"}));
    EXPECT_EQ(qeltest::WorkDirectoryMountCount(), 1);
}

TEST_F(LifecycleTest, ASecondStartAfterAFailedOneStartsAgain) {
    Ctl({"answer", "0x00", "-1", "--count", "1"});
    ASSERT_EQ(StartLibrary(), MAILAPI_ERROR_GENERAL);
    // A failed start must not leave the library marked as running, or this call would be answered
    // without a new hello and the log would show just one.
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    EXPECT_EQ(CallMethods(), (std::vector<std::string>{"0x0", "0x0", "0x8c"}));
}

TEST_F(LifecycleTest, AStopOnAnotherThreadLetsTheHolderStartAgain) {
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    // The stop need not come from the thread that started the library. The full call sequence
    // appears twice afterwards, so the second start is a real one.
    std::thread([] { QelWubMailApi_Stop(); }).join();
    EXPECT_EQ(QelWubMailApi_CancelSearch(), MAILAPI_ERROR_GENERAL);
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    EXPECT_EQ(CallMethods(), (std::vector<std::string>{"0x0", "0x8c", "0x0", "0x8c"}));
}

TEST_F(LifecycleTest, AStartOnAnotherThreadWaitsForTheStop) {
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    std::atomic<bool> returned{false};
    auto other = std::async(std::launch::async, [&] {
        const uint32_t id =
            QelWubMailApi_Start(&EventLog::Callback, Threadmgr_GetProcessId(), 2);
        // Set as soon as the start returns, before its event is awaited, so the flag tells whether
        // the call itself was blocked.
        returned = true;
        MailApiEvent event{};
        const bool seen = id != 0 && EventLog::WaitFor(id, &event);
        // This thread now holds the library and has to stop it itself before it ends.
        QelWubMailApi_Stop();
        return seen ? event.result : -1000;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(returned.load());
    // Must come before other.get(), because the other start cannot go on while this thread holds
    // the library.
    QelWubMailApi_Stop();
    EXPECT_EQ(other.get(), MAILAPI_OK);
}

TEST_F(LifecycleTest, AStartOnAnotherThreadGivesUpAfterItsBound) {
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    MailApiBounds bounds;
    // Shortened only after the first start has succeeded, so it applies to the competing one. The
    // waiting must show in the elapsed time: at least 250 ms, near the bound of 300.
    bounds.startWaitUs = 300'000;
    SetMailApiBounds(bounds);
    const int64_t start = NowNs();
    // Starts at 1 so that the 0 checked below can only come from the refused start.
    uint32_t id = 1;
    std::thread([&] {
        id = QelWubMailApi_Start(&EventLog::Callback, Threadmgr_GetProcessId(), 2);
    }).join();
    const double elapsed = MillisecondsSince(start);
    EXPECT_EQ(id, 0u);
    EXPECT_GE(elapsed, 250.0);
    EXPECT_LT(elapsed, 2000.0);
    EXPECT_EQ(QelWubMailApi_SetStringMode(1), MAILAPI_OK);  // the first still runs
}

// A library left running at module stop is stopped with the module.
TEST_F(LifecycleTest, ModuleStopStopsALibraryLeftRunning) {
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    // No stop call is made before this, so all the clearing up has to come from the exit handlers.
    Oru_RunExitHandlers();
    ExpectNothingLeft(*this);
    EXPECT_EQ(QelWubMailApi_CancelSearch(), MAILAPI_ERROR_GENERAL);
    // The module starts again in the same process, and so does the library.
    ASSERT_EQ(StartMailApiGlobals(), 0);
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
}

std::atomic<int> g_sleepMs{0};

// Keeps its worker busy for the set time and raises no event. The time is atomic because the test
// thread writes it and a worker reads it.
int32_t SleepingHandler(MailApiRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(g_sleepMs.load()));
    return 0;
}

TEST_F(LifecycleTest, TwoStopsAtOnceTheSecondReturnsAtOnce) {
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    g_sleepMs = 400;
    SetRequestHandlerForTesting(kTestOp, &SleepingHandler);
    ASSERT_NE(PostTestRequest(kWorkerReceive, kTestOp), 0u);
    // Lets the worker pick up the request, so that the first stop finds a handler with about 350
    // ms still to run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int64_t start = NowNs();
    auto first = std::async(std::launch::async, [] { QelWubMailApi_Stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int64_t second = NowNs();
    QelWubMailApi_Stop();
    EXPECT_LT(MillisecondsSince(second), 50.0);
    // About 100 ms have passed since the request was posted, so the first stop must still be
    // waiting for the handler. The second has returned without sharing that wait.
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    first.get();
    // The first stop may not end before the handler does. Of its 400 ms about 50 were over when
    // the clock started, so 300 is a limit with slack.
    EXPECT_GE(MillisecondsSince(start), 300.0);
}

std::atomic<bool> g_stopReturned{false};

// Runs as the event hook and reacts to the test opcode only, so other events do not trigger a
// stop. If the stop blocked, the flag would stay false.
void StopInside(const MailApiEvent* event) {
    if (event->opcode == kTestOp) {
        QelWubMailApi_Stop();
        g_stopReturned = true;
    }
}

int32_t EventHandler(MailApiRequest& request) {
    // The result is not checked; the event is needed only to get into the callback.
    request.event.result = 7;
    DeliverEvent(&request.event);
    return 0;
}

TEST_F(LifecycleTest, AStopInsideTheCallbackReturnsAtOnceAndStopsNothing) {
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    EventLog::SetHook(&StopInside);
    SetRequestHandlerForTesting(kTestOp, &EventHandler);
    const uint32_t id = PostTestRequest(kWorkerReceive, kTestOp);
    MailApiEvent event{};
    ASSERT_TRUE(EventLog::WaitFor(id, &event));
    // The event can be in the log before the stop inside the hook has returned, so the flag gets
    // up to about 1 s.
    for (int k = 0; k < 100 && !g_stopReturned.load(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(g_stopReturned.load());
    // A call that succeeds shows that the library still runs and the stop had no effect.
    EXPECT_EQ(QelWubMailApi_SetStringMode(1), MAILAPI_OK);
}

}  // namespace
}  // namespace mailapi
