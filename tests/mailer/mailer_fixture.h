// The mailer tests' fixture: the mailer's globals, the fake mail API reset
// around each test, a proxy over the fake with a job table and settings of
// the test's choosing, and an observer that records what the proxy reports.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/observable.h"
#include "fake_mail_api.h"
#include "mailer/mailer_job_table.h"
#include "mailer/mailer_proxy.h"
#include "mailer/mailer_settings.h"
#include "test_jobs.h"

namespace mailer_test {

struct SeenEvent {
    uint32_t code = 0;
    int32_t jobType = 0;
    int32_t result = 0;
    uint32_t errorOpcode = 0;
    int32_t errorCode = 0;
    int32_t payloadKind = 0;
};

class EventRecorder : public common::ObserverInterface {
  public:
    void OnNotify(const common::Value& event) override;
    std::vector<SeenEvent> Events();
    // Waits until count events of that code have come; false after the
    // limit.
    bool WaitFor(uint32_t code, size_t count = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(5));
    // The last event of that code (code 0 when none came).
    SeenEvent Last(uint32_t code);
    size_t Count(uint32_t code);
    void Clear();

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<SeenEvent> events_;
};

// Settings for tests: a short busy delay, the watch off.
mailer::MailerSettings TestSettings();

// A 140-byte dialog parameter record with the sub-mode set.
struct DialogParamBytes {
    uint8_t bytes[mailer::kDialogParamSize] = {};
    explicit DialogParamBytes(int32_t subMode);
};

class MailerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A proxy over the fake, opened, with the recorder as its observer.
    mailer::TgoMailerProxy& MakeProxy(const mailer::MailerJobTable& table = ScriptedJobTable(),
                                      const mailer::MailerSettings& settings = TestSettings(),
                                      int32_t subMode = 2,
                                      const char* communicationId = "QELX00001_00");
    // Closes and deletes the proxy (nothing when there is none).
    void DestroyProxy();
    mailer::TgoMailerProxy& Proxy() { return *proxy_; }
    FakeMailApi& Fake() { return FakeMailApi::Instance(); }

    EventRecorder recorder_;

  private:
    mailer::TgoMailerProxy* proxy_ = nullptr;
};

}  // namespace mailer_test
