// The content jobs' fixture: the proxy with the default job table over the
// fake mail API (content operations included), the clock back to its
// defaults around each test, and every finished job's report recorded (the
// GetNewInvite job tells the proxy's observer nothing unless it merges).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_content_api.h"
#include "fake_mail_api.h"
#include "mailer_fixture.h"

namespace mailer_test {

struct FinishedJob {
    int32_t jobType = -1;
    int32_t result = 0;
    uint32_t errorOpcode = 0;
    int32_t errorCode = 0;
};

// An answer with these words (the rest default).
FakeAnswer Answer(int32_t result, int32_t data0 = 0, int32_t data1 = 0);
// A payload of the text's bytes (no terminator).
std::vector<uint8_t> Bytes(const std::string& text);
// A condition as the jobs write it: zeroed, then the words and the value.
::mailapi::MailListCondition Condition(uint32_t join, uint32_t field, uint32_t op,
                                       const char* value);

class ContentJobTest : public MailerTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The proxy over the default table (with the finish recorder), opened.
    mailer::TgoMailerProxy& MakeContentProxy(const mailer::MailerSettings& settings = TestSettings(),
                                             int32_t subMode = 2);
    FakeContentApi& Content() { return FakeContentApi::Instance(); }

    // Waits for the next report of a job of that type; fails the test after
    // the limit (the returned record then has type -1).
    FinishedJob AwaitFinished(int32_t jobType,
                              std::chrono::milliseconds limit = std::chrono::seconds(5));
    // The call names, and the texts of the calls of one name.
    std::vector<std::string> Calls() { return Fake().CallNames(); }
    std::vector<std::string> Texts(const std::string& name);
    size_t CountCalls(const std::string& name);
};

}  // namespace mailer_test
