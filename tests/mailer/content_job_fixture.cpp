/*
 * Runs the default jobs over the fakes while noting how each one ended. MakeContentProxy fills a
 * job table with MakeTraced, which builds the job through the default maker and attaches one
 * shared recorder. When the job notifies its end, the recorder queues the result, and
 * AwaitFinished takes it out by job type. The recorder outlives a single test, so SetUp empties it
 * along with resetting the fake content and the clock.
 */
#include "content_job_fixture.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "mailer/mailer_events.h"
#include "platform/testing/clock_seam.h"

namespace mailer_test {

namespace {

// Every job the traced table makes reports its end here.
class FinishRecorder : public common::ObserverInterface {
  public:
    void OnNotify(const common::Value& event) override {
        const auto& notification = static_cast<const common::Notification&>(event);
        // The code and the payload kind are both checked before the cast below, which relies on
        // the event being a JobResultNotification.
        if (notification.GetCode() != mailer::kJobFinished ||
            notification.GetPayloadKind() != common::kPayloadJobResult) {
            return;
        }
        const mailer::TgoMailerJobResult& r =
            *static_cast<const mailer::JobResultNotification&>(event).GetPayloadPointer();
        std::lock_guard<std::mutex> hold(lock_);
        finished_.push_back(
            FinishedJob{r.GetJobType(), r.GetResult(), r.GetErrorOpcode(), r.GetErrorCode()});
        changed_.notify_all();
    }

    bool Take(int32_t jobType, std::chrono::milliseconds limit, FinishedJob* out) {
        std::unique_lock<std::mutex> hold(lock_);
        // The queue is searched once before any sleep, so a job that ended before the call is
        // found at once. The oldest report of the type is erased, and reports of other types stay
        // for later calls.
        return changed_.wait_for(hold, limit, [&] {
            for (auto it = finished_.begin(); it != finished_.end(); ++it) {
                if (it->jobType == jobType) {
                    *out = *it;
                    finished_.erase(it);
                    return true;
                }
            }
            return false;
        });
    }

    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        finished_.clear();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<FinishedJob> finished_;
};

// At namespace scope because MakeTraced is a free function with no fixture to reach it through.
FinishRecorder gFinished;

mailer::TgoMailerJob* MakeTraced(int32_t type, const mailer::MailerJobEnvironment& environment,
                                 const mailer::MailerJobArguments& arguments) {
    mailer::TgoMailerJob* job =
        mailer::DefaultMailerJobTable().makers[type](type, environment, arguments);
    if (job != nullptr) {
        // Attached before the job is handed back, so its end cannot come unobserved.
        job->AddObserver(&gFinished);
    }
    return job;
}

}  // namespace

FakeAnswer Answer(int32_t result, int32_t data0, int32_t data1) {
    FakeAnswer answer;
    answer.result = result;
    answer.data0 = data0;
    answer.data1 = data1;
    return answer;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

::mailapi::MailListCondition Condition(uint32_t join, uint32_t field, uint32_t op,
                                       const char* value) {
    ::mailapi::MailListCondition condition;
    std::memset(&condition, 0, sizeof condition);
    condition.join = join;
    condition.field = field;
    condition.op = op;
    // Copying at most size - 1 bytes leaves the last zeroed byte as terminator; a longer value is
    // cut.
    std::strncpy(condition.value, value, sizeof condition.value - 1);
    return condition;
}

void ContentJobTest::SetUp() {
    MailerTest::SetUp();
    Content().Reset();
    qeltest::ResetClock();
    gFinished.Clear();
}

void ContentJobTest::TearDown() {
    // The base goes first, so the content fake and the clock are reset only once its teardown is
    // over.
    MailerTest::TearDown();
    Content().Reset();
    qeltest::ResetClock();
}

mailer::TgoMailerProxy& ContentJobTest::MakeContentProxy(const mailer::MailerSettings& settings,
                                                         int32_t subMode) {
    mailer::MailerJobTable table;
    for (mailer::MailerJobMaker& maker : table.makers) {
        maker = &MakeTraced;
    }
    return MakeProxy(table, settings, subMode);
}

FinishedJob ContentJobTest::AwaitFinished(int32_t jobType, std::chrono::milliseconds limit) {
    FinishedJob finished;
    // A timeout is a non-fatal failure: the test goes on with the default record.
    EXPECT_TRUE(gFinished.Take(jobType, limit, &finished))
        << "no end of a job of type " << jobType;
    return finished;
}

std::vector<std::string> ContentJobTest::Texts(const std::string& name) {
    std::vector<std::string> texts;
    for (const FakeCall& call : Fake().Calls()) {
        if (call.name == name) {
            texts.push_back(call.text);
        }
    }
    return texts;
}

size_t ContentJobTest::CountCalls(const std::string& name) {
    return Texts(name).size();
}

}  // namespace mailer_test
