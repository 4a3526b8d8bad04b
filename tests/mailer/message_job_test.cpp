#include "mailer/message_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "allocation_fault.h"
#include "common/shared_ref.h"
#include "mailer/mailer_events.h"
#include "mailer/mailer_job.h"
#include "mailer/mailer_reply_record.h"
#include "mailer_fixture.h"

namespace mailer_test {
namespace {

using mailer::TgoMessageJob;

// A message job whose start posts a script of events and whose handler
// records each event it sees.
class LoopJob : public TgoMessageJob {
  public:
    struct Post {
        uint32_t code;
        bool priority;
    };

    explicit LoopJob(std::vector<Post> script = {})
        : TgoMessageJob("LoopJob", 0), script_(script) {}

    std::vector<uint32_t> seen;
    uint32_t endAfter = 0;    // post JobDone after this many events
    uint32_t deadlineMs = 0;  // arm a deadline at start
    bool disarmOnFirstEvent = false;
    uint32_t sleepMs = 0;               // sleep interruptibly on the first event
    std::atomic<int> sleepOutcome{-1};  // 1 slept, 0 interrupted
    std::atomic<bool> handling{false};

  protected:
    void OnStart() override {
        if (deadlineMs != 0) {
            ArmDeadline(deadlineMs, mailer::kJobDeadlinePassed);
        }
        for (const Post& post : script_) {
            const common::Notification event(post.code, -1, -1);
            EXPECT_TRUE((post.priority ? PostPriorityEvent(event) : PostEvent(event)).IsOk());
        }
    }
    void HandleEvent(const common::Notification& event) override {
        handling = true;
        seen.push_back(event.GetCode());
        if (disarmOnFirstEvent && seen.size() == 1) {
            DisarmDeadline();
        }
        if (sleepMs != 0 && seen.size() == 1) {
            sleepOutcome = SleepInterruptibly(sleepMs) ? 1 : 0;
        }
        if (event.GetCode() == mailer::kJobDeadlinePassed ||
            (endAfter != 0 && seen.size() == endAfter)) {
            SetResult(static_cast<int32_t>(seen.size()));
            (void)PostEvent(common::Notification(mailer::kJobDone, -1, -1));
        }
    }

  private:
    std::vector<Post> script_;
};

TEST(MessageJobTest, OneEventOfEachLevelPerPassPriorityFirst) {
    // Two priority events and three normal ones, all waiting before the loop
    // serves any: 0, 1, 0, 1, 1.
    LoopJob job({{0xA1, true}, {0xA2, true}, {0xB1, false}, {0xB2, false}, {0xB3, false}});
    job.endAfter = 5;
    EXPECT_EQ(job.Run(), 5);
    // JobDone itself is handed over too.
    EXPECT_EQ(job.seen, (std::vector<uint32_t>{0xA1, 0xB1, 0xA2, 0xB2, 0xB3, mailer::kJobDone}));
    EXPECT_TRUE(job.IsDone());
}

// The job is the only one that takes events out, so its own posts into a
// full level must not wait for room: they are handled after what the level
// held, in the order posted.
TEST(MessageJobTest, TheJobsOwnPostsBeyondAFullLevelKeepTheirOrder) {
    std::vector<LoopJob::Post> script;
    for (uint32_t k = 0; k < 300; ++k) {
        script.push_back({0x1000 + k, false});
    }
    LoopJob job(script);
    job.endAfter = 300;
    EXPECT_EQ(job.Run(), 300);
    ASSERT_EQ(job.seen.size(), 301u);
    for (uint32_t k = 0; k < 300; ++k) {
        EXPECT_EQ(job.seen[k], 0x1000 + k);
    }
}

TEST(MessageJobTest, PostsOutsideRunAnswerNoEventQueue) {
    LoopJob job({{0xB1, false}});
    const common::Notification event(0xB1, -1, -1);
    EXPECT_EQ(job.PostEvent(event).GetCode(), mailer::kJobNoEventQueue);
    EXPECT_EQ(job.PostPriorityEvent(event).GetCode(), static_cast<int32_t>(0x80102c82u));
    job.endAfter = 1;
    EXPECT_EQ(job.Run(), 1);
    // After Run the queue is gone again.
    EXPECT_EQ(job.PostEvent(event).GetCode(), mailer::kJobNoEventQueue);
}

TEST(MessageJobTest, NoEventQueueEndsTheRunAtOnce) {
    LoopJob job({{0xB1, false}});
    int32_t result = 0;
    {
        testing_support::ScopedAllocationFailure failing(0);
        result = job.Run();
        EXPECT_GE(failing.Refused(), 1);
    }
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(job.seen.empty()) << "no OnStart, no events";
}

TEST(MessageJobTest, ADeadlineFiresUnlessDisarmed) {
    LoopJob fires;
    fires.deadlineMs = 20;
    EXPECT_EQ(fires.Run(), 1);
    EXPECT_EQ(fires.seen, (std::vector<uint32_t>{mailer::kJobDeadlinePassed, mailer::kJobDone}));

    // Disarmed by the first event, the deadline never comes; the job ends
    // on its second event, which another thread posts later.
    LoopJob disarmed({{0xB1, false}});
    disarmed.deadlineMs = 20;
    disarmed.disarmOnFirstEvent = true;
    disarmed.endAfter = 2;
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        EXPECT_TRUE(disarmed.PostEvent(common::Notification(0xB2, -1, -1)).IsOk());
    });
    EXPECT_EQ(disarmed.Run(), 2);
    later.join();
    EXPECT_EQ(disarmed.seen, (std::vector<uint32_t>{0xB1, 0xB2, mailer::kJobDone}));
}

// A framework cancel (the queue's CancelAll) ends the loop while it waits for
// an event, and ends an interruptible sleep in progress.
TEST(MessageJobTest, TheFrameworksCancelEndsWaitsAtOnce) {
    struct Case {
        const char* what;
        uint32_t sleepMs;
    };
    const Case cases[] = {{"waiting for an event", 0}, {"in an interruptible sleep", 60000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OruJobQueue queue("LoopQueue", nullptr);
        auto* job = new LoopJob({{0xB1, false}});
        job->sleepMs = c.sleepMs;
        OruSharedRef<OruJob> reference = common::MakeSharedRef<OruJob>(job);
        ASSERT_EQ(queue.Enqueue(&reference), kOruOk);
        while (!job->handling) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto cancelled = std::chrono::steady_clock::now();
        EXPECT_EQ(queue.CancelAll(), kOruOk);
        EXPECT_EQ(queue.WaitAll(30000000), kOruOk);
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(20));
        if (c.sleepMs != 0) {
            EXPECT_EQ(job->sleepOutcome.load(), 0);
        }
    }
}

// ---------------------------------------------------------------------------
// The mailer job's finish report and cancel marks
// ---------------------------------------------------------------------------

class ReportJob : public mailer::TgoMailerJob {
  public:
    ReportJob(int32_t status, const mailer::MailerJobEnvironment& environment)
        : TgoMailerJob(5, "ReportJob", 0, environment), status_(status) {}
    std::atomic<bool> started{false};

  protected:
    void HandleEvent(const common::Notification& event) override {
        if (event.GetCode() == mailer::kJobStart) {
            SetError(30, -7);
            SetResult(status_);
            started = true;
        }
    }

  private:
    int32_t status_;
};

class JobReportTest : public MailerTest {};

TEST_F(JobReportTest, TheFrameworksCancelReportsMinusFourOnlyForAResultOfZero) {
    struct Case {
        int32_t status;
        int32_t reported;
    };
    const Case cases[] = {{0, -4}, {-3, -3}, {-2, -2}, {1, 1}};
    mailer::MailerJobEnvironment environment;
    environment.api = &FakeMailApi::Operations();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EventRecorder recorder;
        OruJobQueue queue("ReportQueue", nullptr);
        auto* job = new ReportJob(c.status, environment);
        job->AddObserver(&recorder);
        OruSharedRef<OruJob> reference = common::MakeSharedRef<OruJob>(job);
        ASSERT_EQ(queue.Enqueue(&reference), kOruOk);
        while (!job->started) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(queue.CancelAll(), kOruOk);
        EXPECT_TRUE(job->IsCancelRequested());
        ASSERT_TRUE(recorder.WaitFor(mailer::kJobFinished));
        const SeenEvent finished = recorder.Last(mailer::kJobFinished);
        EXPECT_EQ(finished.jobType, 5);
        EXPECT_EQ(finished.result, c.reported);
        EXPECT_EQ(finished.errorOpcode, 30u);
        EXPECT_EQ(finished.errorCode, -7);
        EXPECT_EQ(recorder.Count(mailer::kJobStarted), 1u);
    }
}

// ---------------------------------------------------------------------------
// Reply records and the shared reply handler
// ---------------------------------------------------------------------------

TEST(ReplyRecordTest, KeepsThePayloadOnlyWhereTheRuleSaysSo) {
    const uint8_t bytes[] = {'<', 'i', 'd', '>', 0};
    struct Case {
        uint32_t opcode;
        int32_t data0;
        const void* payload;
        int32_t length;
        int32_t kept;
    };
    const Case cases[] = {
        {7, 0, bytes, 5, 5},    // the session text
        {9, 0, bytes, 5, 5},    // the search session's
        {67, 0, bytes, 4, 4},   // the Message-ID of a send
        {30, 0, bytes, 5, 0},   // a message handle: no payload kept
        {19, 0, bytes, 5, 0},   // a final event
        {19, 21, bytes, 5, 0},  // a row: converted, never copied as bytes
        {18, 2, bytes, 5, 5},   // a new message's id
        {67, 3, bytes, 3, 3},   // progress
        {7, 0, nullptr, 5, 0},  // no pointer
        {7, 0, bytes, 0, 0},    // no length
        {19, 1, bytes, -4, 0},  // a negative length
        {67, -1, bytes, 5, 0},  // a negative data 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode " << c.opcode << " data0 " << c.data0);
        const mailer::TgoMailerReplyRecord record(11, c.opcode, 0, c.data0, 9, c.payload, c.length);
        EXPECT_EQ(record.GetPayloadLength(), c.kept);
        if (c.kept > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.GetPayload()), c.kept),
                      std::string(reinterpret_cast<const char*>(bytes), c.kept));
        }
        EXPECT_EQ(record.GetRequestId(), 11u);
        EXPECT_EQ(record.GetData1(), 9u);
    }
}

// A job whose requests are posted through the request rule and whose
// replies are recorded as JobReply events reach it.
class RequestJob : public mailer::TgoMailerJob {
  public:
    explicit RequestJob(const mailer::MailerJobEnvironment& environment)
        : TgoMailerJob(1, "RequestJob", 0, environment) {}

    // Posts a request whose reply the post() lambda delivers before the
    // posting call returns, as the mail API may.
    template <class Post>
    bool Issue(uint32_t opcode, Post&& post) {
        return IssueRequest(opcode, post);
    }
};

TEST_F(JobReportTest, ARequestIdIsRecordedBeforeItsReplyCanBeLookedUp) {
    mailer::MailerJobEnvironment environment;
    environment.api = &FakeMailApi::Operations();
    RequestJob job(environment);
    std::atomic<int32_t> found{-1};
    std::thread replier;
    ASSERT_TRUE(job.Issue(14, [&] {
        // The reply's look-up runs on another thread while the post is in
        // progress; it waits for the request lock and then finds the id.
        replier = std::thread([&] {
            uint32_t opcode = 0;
            found = job.FindRequest(77, &opcode) == 1 && opcode == 14 ? 1 : 0;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 77u;
    }));
    replier.join();
    EXPECT_EQ(found.load(), 1);
    EXPECT_EQ(job.GetRequestCount(), 1);

    // A refused post records (opcode, 0); nothing enters the map.
    EXPECT_FALSE(job.Issue(16, [] { return 0u; }));
    EXPECT_EQ(job.GetErrorOpcode(), 16u);
    EXPECT_EQ(job.GetErrorCode(), 0);
    EXPECT_EQ(job.GetRequestCount(), 1);

    // An id the map does not hold is dropped without a post (the job has no
    // queue, so a post would fail).
    EXPECT_TRUE(job.OnReply(mailer::TgoMailerReplyRecord(78, 14, 0, 0, 0, nullptr, 0)).IsOk());
    EXPECT_EQ(job.OnReply(mailer::TgoMailerReplyRecord(77, 14, 0, 0, 0, nullptr, 0)).GetCode(),
              mailer::kJobNoEventQueue);
    job.EraseRequest(77);
    job.EraseRequest(77);
    EXPECT_EQ(job.GetRequestCount(), 0);
}

}  // namespace
}  // namespace mailer_test
