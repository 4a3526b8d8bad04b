/*
 * Records what a proxy reports, and builds and tears down that proxy around each test. OnNotify
 * turns an event into a flat copy, stores it under the lock and wakes WaitFor, so a test can wait
 * for jobs that end on another thread. SetUp starts the globals and gives the fake its callback
 * before a proxy exists; MakeProxy replaces the previous proxy, attaches the recorder and opens
 * it. TearDown removes the proxy before the fake loses its callback.
 */
#include "mailer_fixture.h"

#include <cstring>

#include "mailer/mailer_globals.h"

namespace mailer_test {

void EventRecorder::OnNotify(const common::Value& event) {
    const auto& notification = static_cast<const common::Notification&>(event);
    SeenEvent seen;
    seen.code = notification.GetCode();
    seen.payloadKind = notification.GetPayloadKind();
    // The payload kind decides which cast is valid. Events of other kinds keep zeros in the job
    // fields.
    const mailer::TgoMailerJobResult* result = nullptr;
    if (seen.payloadKind == common::kPayloadJobResult) {
        result = static_cast<const mailer::JobResultNotification&>(event).GetPayloadPointer();
    } else if (seen.payloadKind == common::kPayloadJobResultAndMessageParam) {
        result = static_cast<const mailer::JobResultMessageNotification&>(event).GetFirstPointer();
    }
    if (result != nullptr) {
        seen.jobType = result->GetJobType();
        seen.result = result->GetResult();
        seen.errorOpcode = result->GetErrorOpcode();
        seen.errorCode = result->GetErrorCode();
    }
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(seen);
    changed_.notify_all();
}

std::vector<SeenEvent> EventRecorder::Events() {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
}

bool EventRecorder::WaitFor(uint32_t code, size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    // The condition is tested before waiting, so events that came earlier count. Those since the
    // last Clear are added up: to wait for a second event, pass 2.
    return changed_.wait_for(hold, limit, [&] {
        size_t seen = 0;
        for (const SeenEvent& event : events_) {
            seen += event.code == code ? 1 : 0;
        }
        return seen >= count;
    });
}

SeenEvent EventRecorder::Last(uint32_t code) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
        if (it->code == code) {
            return *it;
        }
    }
    // The result here is 0 as well, so check the code or call WaitFor first.
    return SeenEvent();
}

size_t EventRecorder::Count(uint32_t code) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t seen = 0;
    for (const SeenEvent& event : events_) {
        seen += event.code == code ? 1 : 0;
    }
    return seen;
}

void EventRecorder::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    events_.clear();
}

mailer::MailerSettings TestSettings() {
    mailer::MailerSettings settings;
    settings.busyDelayMs = 50;
    settings.watch = false;
    return settings;
}

DialogParamBytes::DialogParamBytes(int32_t subMode) {
    std::memcpy(bytes + mailer::kDialogParamSubModeOffset, &subMode, sizeof subMode);
}

void MailerTest::SetUp() {
    ASSERT_EQ(mailer::StartMailerGlobals(), 0);
    Fake().SetDefaultCallback(&mailer::TgoMailerProxy::OnMailApiReply);
    Fake().Reset();
    ResetScript();
}

void MailerTest::TearDown() {
    DestroyProxy();
    Fake().Reset();
    Fake().SetDefaultCallback(nullptr);
}

mailer::TgoMailerProxy& MailerTest::MakeProxy(const mailer::MailerJobTable& table,
                                              const mailer::MailerSettings& settings,
                                              int32_t subMode, const char* communicationId) {
    DestroyProxy();
    // Cleared after the old proxy is gone, so events from its closing do not reach the next one's
    // record.
    recorder_.Clear();
    const DialogParamBytes parameters(subMode);
    proxy_ = new mailer::TgoMailerProxy(parameters.bytes,
                                        mailer::MakeCommunicationIdRecord(communicationId),
                                        FakeMailApi::Operations(), table, settings);
    // Attached before Open so that nothing reported from then on is missed.
    proxy_->AddObserver(&recorder_);
    EXPECT_TRUE(proxy_->Open().IsOk());
    return *proxy_;
}

void MailerTest::DestroyProxy() {
    if (proxy_ == nullptr) {
        return;
    }
    (void)proxy_->Close();
    delete proxy_;
    // Lets TearDown call this again after a test has destroyed its proxy itself.
    proxy_ = nullptr;
}

}  // namespace mailer_test
