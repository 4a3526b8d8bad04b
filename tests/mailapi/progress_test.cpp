// The progress rule of a call, against two small scripted services in the
// test's own process (mailresidentd reports no chosen percentages): the
// resident service only notifies; the proxy answers the start's calls and
// feeds each progress query (0x301, 0x205) the next percentage of a script
// while a fetch (0x0D) or send (0x200) waits for the script to run out.
#include "mailapi/cancel_flags.h"
#include "mailapi/mail_api.h"
#include "mailapi/mail_api_globals.h"
#include "mailapi/service_records.h"
#include "mailapi/service_request.h"

#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"
#include "platform/rolk/rolk_frame.h"
#include "platform/rolk/rolk_server.h"

#include "tests/mailapi/mail_api_fixture.h"
#include "tests/support/resident_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace mailapi {
namespace {

// Both servers report to handlers that hold a plain pointer back to this object. mutex_ guards
// script_, which the test thread fills and the proxy's handlers drain; cond_ tells a waiting fetch
// or send that the script has changed.
class ScriptedServices {
  public:
    bool Start(std::string* error) {
        // QEL_ROOT has to be set in the environment before Start, because its value goes straight
        // into a std::string.
        const std::string run = std::string(std::getenv("QEL_ROOT")) + "/run";
        std::filesystem::create_directories(run);
        // Both sockets listen before either server starts, and the chain stops at the first step
        // that fails. Only the Listen steps are given the error text to fill.
        return resident_.Listen(run + "/QelWubMailRs", error) &&
               proxy_.Listen(run + "/QelMailProxy", error) && resident_.Start(&residentSide_) &&
               proxy_.Start(&proxySide_);
    }
    void Stop() {
        {
            // Emptying the script releases a fetch or send that still waits for it. Without this
            // its handler could sit out the rest of its ten seconds while the proxy is being
            // stopped.
            std::lock_guard<std::mutex> hold(mutex_);
            script_.clear();
            cond_.notify_all();
        }
        proxy_.Stop();
        resident_.Stop();
    }
    void Script(std::deque<int32_t> percentages) {
        std::lock_guard<std::mutex> hold(mutex_);
        script_ = std::move(percentages);
    }

  private:
    struct ResidentSide : rolk::ServerHandler {
        explicit ResidentSide(ScriptedServices* owner) : owner(owner) {}
        int32_t OnHello(uint64_t, const rolk::Hello&, pid_t) override { return 0; }
        void OnWelcomed(uint64_t connection) override {
            // The length 2 leaves out the terminator, so the notice is just the two letters.
            owner->resident_.Notify(connection, "up", 2);
        }
        void OnCall(uint64_t connection, const rolk::Frame& call) override {
            owner->resident_.Answer(connection, call, 0, nullptr, 0);
        }
        void OnClosed(uint64_t) override {}
        ScriptedServices* owner;
    };

    struct ProxySide : rolk::ServerHandler {
        explicit ProxySide(ScriptedServices* owner) : owner(owner) {}
        int32_t OnHello(uint64_t, const rolk::Hello&, pid_t) override { return 0; }
        void OnCall(uint64_t connection, const rolk::Frame& call) override {
            owner->Answer(connection, call);
        }
        void OnClosed(uint64_t) override {}
        ScriptedServices* owner;
    };

    void Answer(uint64_t connection, const rolk::Frame& call) {
        uint8_t answer[256] = {};
        switch (call.method) {
            case kMethodAttachmentDirectory: {
                // The services run in the test's own process, so this process id is also the
                // library's. The copied path has no terminator of its own; the zeroed answer
                // buffer supplies it.
                const std::string directory =
                    "ur0:temp/attach/p" + std::to_string(Threadmgr_GetProcessId());
                std::memcpy(answer, directory.c_str(), directory.size());
                proxy_.Answer(connection, call, 0, answer, sizeof answer);
                return;
            }
            case kMethodFetchProgress:
            case kMethodSendProgress: {
                // Starting at -1 makes a query that finds the script empty fail in the same way as
                // a scripted -1.
                int32_t percent = -1;
                {
                    std::lock_guard<std::mutex> hold(mutex_);
                    if (!script_.empty()) {
                        percent = script_.front();
                        script_.pop_front();
                    }
                    // This wakes the waiter after each query; its predicate sends it back to sleep
                    // until the script is empty.
                    cond_.notify_all();
                }
                // -1 in the script: the query itself fails.
                const size_t at = call.method == kMethodFetchProgress ? 0 : 4;
                // A fetch answer is 4 bytes with the percentage first, a send answer 8 bytes with
                // it in the second word. Only -1 turns into a failed status: a scripted -7 goes
                // out as a successful answer, which leaves the range check to the library.
                rolk::StoreWord(answer + at, static_cast<uint32_t>(percent));
                proxy_.Answer(connection, call, percent == -1 ? -1 : 0, answer, at + 4);
                return;
            }
            case kMethodFetchMessage:
            case kMethodSend: {
                std::unique_lock<std::mutex> hold(mutex_);
                // The wait gives up the mutex, so progress queries can go on taking percentages;
                // during a call it is they who empty the script. After ten seconds the call is
                // answered anyway, so a stalled test still ends.
                cond_.wait_for(hold, std::chrono::seconds(10), [this] { return script_.empty(); });
                // The lock is dropped before answering so that sending does not hold up a progress
                // query.
                hold.unlock();
                proxy_.Answer(connection, call, 0, answer, call.method == kMethodSend ? 24 : 4);
                return;
            }
            default:
                proxy_.Answer(connection, call, 0, answer, 4);
        }
    }

    // Members are destroyed in reverse order, so the script, condition and mutex go before the
    // servers whose handlers use them. Stop must have run by then, which TearDown sees to.
    ResidentSide residentSide_{this};
    ProxySide proxySide_{this};
    rolk::Server resident_;
    rolk::Server proxy_;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<int32_t> script_;
};

class ProgressTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(qeltest::ResidentProcess::MakeAccount(std::getenv("QEL_ROOT"), "mail0",
                                                          "alice"));
        std::string error;
        // The services must be listening before QelWubMailApi_Start, whose calls they answer. That
        // start only returns a request id; its outcome comes with the event awaited below.
        ASSERT_TRUE(services_.Start(&error)) << error;
        ASSERT_EQ(StartMailApiGlobals(), 0);
        const uint32_t id =
            QelWubMailApi_Start(&EventLog::Callback, Threadmgr_GetProcessId(), 2);
        MailApiEvent event{};
        ASSERT_TRUE(EventLog::WaitFor(id, &event));
        ASSERT_EQ(event.result, MAILAPI_OK);
    }
    void TearDown() override {
        // The library is stopped first, while both services can still answer it, and the services
        // go last.
        QelWubMailApi_Stop();
        Oru_RunExitHandlers();
        services_.Stop();
    }

    // The progress events of one call of the method (0x0D or 0x200).
    std::vector<MailApiEvent> ProgressOf(uint32_t method, std::deque<int32_t> script,
                                         uint32_t tag) {
        // The script must be in place before the request, since an empty one would let the fetch
        // or send finish at once.
        services_.Script(std::move(script));
        std::vector<uint8_t> record(method == kMethodSend ? 1600 : kFetchRecordSize, 0);
        std::vector<uint8_t> answer(24, 0);
        MailApiEvent progress{};
        // The tag stands in for a request id, so EventLog::Of can pick out this call's events from
        // those of earlier cases.
        progress.requestId = tag;
        progress.opcode = method == kMethodSend ? 67u : 46u;
        // The log is read straight after the return without waiting, so the progress events have
        // to be posted before ServiceRequest comes back.
        EXPECT_EQ(ServiceRequest(method, record.data(), static_cast<uint32_t>(record.size()),
                                 answer.data(), static_cast<uint32_t>(answer.size()), kNoWorker,
                                 &progress),
                  MAILAPI_OK);
        return EventLog::Of(tag);
    }

    ScriptedServices services_;
};

std::vector<int32_t> Percentages(const std::vector<MailApiEvent>& events, int32_t result) {
    std::vector<int32_t> out;
    for (const MailApiEvent& event : events) {
        EXPECT_EQ(event.result, result);
        out.push_back(event.data0);
    }
    return out;
}

TEST_F(ProgressTest, OnlyNewPercentagesFromOneToAHundredAreReported) {
    // In the first script 0 and 101 are out of range, -1 is a failed query and the second 30 and
    // 60 are repeats, which leaves 30, 60, 100. In the second the last 50 is still a repeat
    // although -7 came between, and no closing 100 follows because something was reported. The
    // lone final 100 carries the send result even for a fetch.
    const struct {
        uint32_t method;
        std::deque<int32_t> script;
        int32_t result;
        std::vector<int32_t> reported;
    } cases[] = {
        {kMethodFetchMessage, {0, 30, 30, 101, -1, 60, 60, 100}, MAILAPI_RESULT_FETCH_PROGRESS,
         {30, 60, 100}},
        {kMethodSend, {5, 5, 0, 50, -7, 50}, MAILAPI_RESULT_SEND_PROGRESS, {5, 50}},
        // Nothing reported while it ran: one final 100.
        {kMethodFetchMessage, {0, -1, 200}, MAILAPI_RESULT_SEND_PROGRESS, {100}},
        {kMethodSend, {-1}, MAILAPI_RESULT_SEND_PROGRESS, {100}},
    };
    uint32_t tag = 9000;
    for (const auto& c : cases) {
        const std::vector<MailApiEvent> events = ProgressOf(c.method, c.script, ++tag);
        EXPECT_EQ(Percentages(events, c.result), c.reported) << tag;
    }
}

}  // namespace
}  // namespace mailapi
