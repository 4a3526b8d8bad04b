/*
 * Checks the order in which a job queue runs, cancels, finishes and releases its jobs. Test jobs
 * write each call they get into a shared journal and can be held inside Run, Cancel or Finish, so
 * a test can bring the queue into an exact state before it acts. The usual path is to enqueue,
 * wait until a job has entered Run, look at the queue or cancel, release the job, wait for all,
 * and then compare the journal. A held job has to be released before anything waits for the queue
 * without a limit, or the test hangs. The journal is declared before the queue, so it outlives the
 * workers that write to it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/oru/oru.h"
#include "platform/testing/oru_seam.h"

namespace {

// What the jobs of one test did, in the order it happened.
struct Journal {
    std::mutex lock;
    std::vector<std::string> events;
    // Workers and the test's own threads both write here, hence the lock.
    void Add(const std::string& event) {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(event);
    }
    // Returns a copy and leaves the events in place, so every call shows the whole history. The
    // polling loops below rely on that.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> hold(lock);
        return events;
    }
};

// A job that can be held inside Run until released, and whose Cancel can be
// made to block until released too.
class TestJob : public OruJob {
public:
    TestJob(Journal* journal, std::string name, int32_t result)
        : OruJob("TestJob"), journal_(journal), name_(std::move(name)), result_(result) {}

    // This flag and the next are plain values read by other threads, so they have to be set before
    // the job is enqueued.
    void HoldInRun() { holdRun_ = true; }
    void BlockCancel() { blockCancel_ = true; }
    // Opens both the hold in Run and the block in Cancel, and they stay open: a wait that begins
    // later returns at once.
    void Release() {
        std::lock_guard<std::mutex> hold(lock_);
        released_ = true;
        changed_.notify_all();
    }
    // Returns at once if Run has already begun, so it does not matter which thread gets there
    // first.
    void WaitEntered() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return entered_; });
    }
    // Called on the thread that runs Finish, after the journal entry. It has to be set before the
    // job is enqueued.
    std::function<void(int32_t)> onFinish;
    std::atomic<bool> finished{false};
    // Shared by the jobs of every test, so a test that reads it sets it to 0 first.
    static std::atomic<int> destroyed;
    ~TestJob() override { ++destroyed; }

    void Cancel() override {
        // Noted before the block, so a test can see that Cancel has begun while it is still
        // waiting. The base class is told only after the release.
        journal_->Add("cancel " + name_);
        if (blockCancel_) {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [this] { return released_; });
        }
        OruJob::Cancel();
    }
    int32_t Run() override {
        journal_->Add("run " + name_);
        // The wait gives up the lock while it sleeps, so WaitEntered and Release can take it while
        // the job is held.
        std::unique_lock<std::mutex> hold(lock_);
        entered_ = true;
        changed_.notify_all();
        if (holdRun_) {
            changed_.wait(hold, [this] { return released_; });
        }
        return result_;
    }
    void Finish(int32_t result) override {
        // An entry reads for example "finish a 7 canceled": the name, the result passed in, and
        // the mark if the job was cancelled by then.
        journal_->Add("finish " + name_ + " " + std::to_string(result) +
                      (IsCanceled() ? " canceled" : ""));
        if (onFinish) {
            onFinish(result);
        }
        finished = true;
    }

private:
    Journal* journal_;
    std::string name_;
    int32_t result_;
    bool holdRun_ = false;
    bool blockCancel_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};
std::atomic<int> TestJob::destroyed{0};

// Deletes through the base class. The destructor is virtual, so the TestJob destructor runs and
// counts the job.
void DeleteJob(void* job) { delete static_cast<OruJob*>(job); }

OruSharedRef<OruJob> Wrap(TestJob* job) { return OruSharedRef<OruJob>::Make(job, &DeleteJob); }

// With a single worker jobs cannot overlap, which is what allows the tests to compare exact event
// lists.
OruJobQueueOption OneWorker() {
    OruJobQueueOption option;
    option.priority = 0x100000FB;
    option.stackSize = 0x4000;
    option.workerCount = 1;
    return option;
}

TEST(OruJobQueueTest, OneWorkerRunsJobsInQueueOrderAndCountsUntilFinishReturns) {
    Journal journal;
    OruJobQueueOption option = OneWorker();
    OruJobQueue queue("QelHxMsgDlgMailJobQueue", &option);
    auto* first = new TestJob(&journal, "a", 1);
    first->HoldInRun();
    std::vector<OruSharedRef<OruJob>> refs{Wrap(first), Wrap(new TestJob(&journal, "b", 2)),
                                           Wrap(new TestJob(&journal, "c", 3))};
    for (auto& ref : refs) {
        ASSERT_EQ(queue.Enqueue(&ref), kOruOk);
    }
    first->WaitEntered();
    // "a" is held in Run while "b" and "c" wait, so the count covers running and queued jobs
    // alike.
    EXPECT_EQ(queue.GetJobCount(), 3);
    EXPECT_EQ(refs[1].GetUseCount(), 2) << "the queue keeps its own reference";
    refs.clear();  // the queue's references keep the jobs alive
    first->Release();
    // A bound of 0 waits without a limit; a real bound can end in a timeout, as the next test
    // shows.
    ASSERT_EQ(queue.WaitAll(0), kOruOk);
    EXPECT_EQ(queue.GetJobCount(), 0);
    EXPECT_EQ(journal.Take(), (std::vector<std::string>{"run a", "finish a 1", "run b",
                                                        "finish b 2", "run c", "finish c 3"}));
    OruSharedRef<OruJob> empty;
    EXPECT_EQ(queue.Enqueue(&empty), kOruErrorInvalidArgument);
    EXPECT_EQ(queue.Enqueue(nullptr), kOruErrorInvalidArgument);
}

TEST(OruJobQueueTest, CountIncludesAJobWhoseFinishIsStillRunning) {
    Journal journal;
    OruJobQueueOption option = OneWorker();
    OruJobQueue queue("q", &option);
    std::mutex lock;
    std::condition_variable cv;
    bool inFinish = false, leave = false;
    auto* job = new TestJob(&journal, "a", 0);
    // Keeps the worker inside Finish until "leave" is set. At that point Run has returned and only
    // the finish call is left.
    job->onFinish = [&](int32_t) {
        std::unique_lock<std::mutex> hold(lock);
        inFinish = true;
        cv.notify_all();
        cv.wait(hold, [&] { return leave; });
    };
    auto ref = Wrap(job);
    ASSERT_EQ(queue.Enqueue(&ref), kOruOk);
    {
        std::unique_lock<std::mutex> hold(lock);
        cv.wait(hold, [&] { return inFinish; });
    }
    EXPECT_EQ(queue.GetJobCount(), 1);
    // Nobody has set "leave" yet, so this wait can only run out. A queue that stopped counting
    // when Run returned would answer kOruOk here.
    EXPECT_EQ(queue.WaitAll(2000), kOruErrorTimeout);
    {
        std::lock_guard<std::mutex> hold(lock);
        leave = true;
        cv.notify_all();
    }
    EXPECT_EQ(queue.WaitAll(0), kOruOk);
}

// What a finish call hands on (a page keeping an image job) is the last
// reference once WaitAll has returned: the worker holds none by then.
TEST(OruJobQueueTest, AfterWaitAllTheWorkerHoldsNoReference) {
    Journal journal;
    OruJobQueueOption option = OneWorker();
    OruJobQueue queue("QelTestRefs", &option);
    // A worker that dropped its reference just after WaitAll returned would be caught only now and
    // then, so the check is repeated many times.
    for (int round = 0; round < 2000; ++round) {
        auto* job = new TestJob(&journal, "keep", 0);
        OruSharedRef<OruJob> ref = Wrap(job);
        static OruSharedRef<OruJob> kept;
        // A second reference stands for the one a finish call hands on. Once "ref" is reset and
        // the queue has let go, a count of 1 means that only "kept" is left.
        kept = ref;
        ASSERT_EQ(queue.Enqueue(&ref), kOruOk);
        ref.Reset();
        // The bound turns a lost wake-up into a failed test instead of a hang.
        ASSERT_EQ(queue.WaitAll(5000000), kOruOk);
        EXPECT_EQ(kept.GetUseCount(), 1) << "round " << round;
        kept.Reset();
    }
}

TEST(OruJobQueueTest, CancelAllWithARunningJobAndQueuedOnes) {
    Journal journal;
    OruJobQueueOption option = OneWorker();
    OruJobQueue queue("QelTgoDialogAvatarImageQueue", &option);
    auto* running = new TestJob(&journal, "a", 7);
    running->HoldInRun();
    std::vector<OruSharedRef<OruJob>> refs{Wrap(running), Wrap(new TestJob(&journal, "b", 8)),
                                           Wrap(new TestJob(&journal, "c", 9))};
    for (auto& ref : refs) {
        ASSERT_EQ(queue.Enqueue(&ref), kOruOk);
    }
    // "a" must be inside Run before the cancel, or it would be treated as a queued job and never
    // run.
    running->WaitEntered();
    ASSERT_EQ(queue.CancelAll(), kOruOk);
    // Released only after CancelAll has returned, so "finish a" cannot come before the cancel
    // entries.
    running->Release();
    ASSERT_EQ(queue.WaitAll(0), kOruOk);
    // The running job finishes with its own result; the queued ones never run
    // and get their finish call afterwards, in queue order, with result 0.
    EXPECT_EQ(journal.Take(),
              (std::vector<std::string>{"run a", "cancel a", "cancel b", "cancel c",
                                        "finish a 7 canceled", "finish b 0 canceled",
                                        "finish c 0 canceled"}));
}

TEST(OruJobQueueTest, EnqueueFromInsideAFinishCall) {
    Journal journal;
    OruJobQueueOption option = OneWorker();
    OruJobQueue queue("q", &option);
    auto* first = new TestJob(&journal, "a", 0);
    first->onFinish = [&](int32_t) {
        // The local reference ends with the callback, so from then on "b" lives by the queue's own
        // reference.
        auto next = Wrap(new TestJob(&journal, "b", 5));
        EXPECT_EQ(queue.Enqueue(&next), kOruOk);
    };
    auto ref = Wrap(first);
    ASSERT_EQ(queue.Enqueue(&ref), kOruOk);
    ref.Reset();
    // The follow-up was counted before the first job's finish returned.
    ASSERT_EQ(queue.WaitAll(0), kOruOk);
    EXPECT_EQ(journal.Take(),
              (std::vector<std::string>{"run a", "finish a 0", "run b", "finish b 5"}));
}

TEST(OruJobQueueTest, ABlockingCancelDoesNotHoldTheQueue) {
    Journal journal;
    OruJobQueueOption option = OneWorker();
    OruJobQueue queue("q", &option);
    auto* job = new TestJob(&journal, "a", 0);
    job->HoldInRun();
    job->BlockCancel();
    auto ref = Wrap(job);
    ASSERT_EQ(queue.Enqueue(&ref), kOruOk);
    job->WaitEntered();
    // CancelAll stays inside the Cancel of "a" until the release, so it needs a thread of its own.
    std::thread canceller([&] { queue.CancelAll(); });
    // While Cancel blocks, the queue still answers and accepts jobs.
    for (;;) {
        auto events = journal.Take();
        // The two entries are "run a" and "cancel a". The second is written just before Cancel
        // blocks, so CancelAll is under way from here on.
        if (events.size() >= 2) {
            break;
        }
        OruThread::Sleep(1);
    }
    EXPECT_EQ(queue.GetJobCount(), 1);
    auto later = Wrap(new TestJob(&journal, "b", 4));
    EXPECT_EQ(queue.Enqueue(&later), kOruOk);
    EXPECT_EQ(queue.GetJobCount(), 2);
    // Frees Run and Cancel together, and either may go on first. Whether "a" finishes marked as
    // cancelled is therefore open, and the checks below do not compare that entry.
    job->Release();
    canceller.join();
    ASSERT_EQ(queue.WaitAll(0), kOruOk);
    auto events = journal.Take();
    // Run, cancel and finish of "a", then run and finish of "b". A cancel call for "b" would make
    // six.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events.back(), "finish b 4") << "a job queued after CancelAll runs normally";
}

TEST(OruJobQueueTest, DestructionGivesEveryJobItsFinishAndReleasesIt) {
    Journal journal;
    TestJob::destroyed = 0;
    auto* running = new TestJob(&journal, "a", 1);
    running->HoldInRun();
    // Declared outside the block because it can be joined only after the queue's destructor has
    // returned.
    std::thread release;
    {
        OruJobQueueOption option = OneWorker();
        OruJobQueue queue("q", &option);
        auto a = Wrap(running);
        auto b = Wrap(new TestJob(&journal, "b", 2));
        ASSERT_EQ(queue.Enqueue(&a), kOruOk);
        ASSERT_EQ(queue.Enqueue(&b), kOruOk);
        running->WaitEntered();
        // From here the queue holds the only references, so both jobs are destroyed only if the
        // queue lets them go.
        a.Reset();
        b.Reset();
        // Let the running job go only once the destructor has cancelled both.
        release = std::thread([&journal, running] {
            for (;;) {
                auto events = journal.Take();
                if (!events.empty() && events.back() == "cancel b") {
                    break;
                }
                OruThread::Sleep(1);
            }
            running->Release();
        });
    }
    release.join();
    EXPECT_EQ(TestJob::destroyed.load(), 2);
    auto events = journal.Take();
    EXPECT_EQ(events.back(), "finish b 0 canceled");
}

TEST(OruJobQueueTest, SeveralWorkersRunJobsSideBySide) {
    Journal journal;
    OruJobQueueOption option;
    option.workerCount = 2;
    OruJobQueue queue("pair", &option);
    auto* a = new TestJob(&journal, "a", 0);
    auto* b = new TestJob(&journal, "b", 0);
    a->HoldInRun();
    b->HoldInRun();
    auto ra = Wrap(a), rb = Wrap(b);
    ASSERT_EQ(queue.Enqueue(&ra), kOruOk);
    ASSERT_EQ(queue.Enqueue(&rb), kOruOk);
    // With one worker "b" would not enter Run while "a" is held, and the second wait would never
    // return.
    a->WaitEntered();
    b->WaitEntered();  // both inside Run at once
    a->Release();
    b->Release();
    EXPECT_EQ(queue.WaitAll(0), kOruOk);
}

// A queue runs jobs only if at least one worker thread could be made; with
// none, Enqueue refuses the job rather than keeping it for ever.
TEST(OruJobQueueTest, EnqueueIsRefusedWhenNoWorkerCouldBeMade) {
    struct Case {
        uint32_t workers;
        uint32_t failingStarts;
        bool accepts;
    };
    // In the second case three workers are asked for and one start is made to fail, and the queue
    // still refuses jobs. The last case shows that the same steps succeed when no start fails.
    for (const Case& c : {Case{1, 1, false}, Case{3, 1, false}, Case{2, 0, true}}) {
        SCOPED_TRACE("workers " + std::to_string(c.workers) + ", failing starts " +
                     std::to_string(c.failingStarts));
        Journal journal;
        OruJobQueueOption option;
        option.workerCount = c.workers;
        // Set before the constructor, which starts the workers, and cleared straight after it, so
        // that a failure not used up cannot hit a later thread.
        qeltest::FailNextThreadStarts(c.failingStarts);
        OruJobQueue queue("QelHxMsgDlgMailJobQueue", &option);
        qeltest::FailNextThreadStarts(0);
        OruSharedRef<OruJob> job = Wrap(new TestJob(&journal, "a", 7));
        if (c.accepts) {
            ASSERT_EQ(queue.Enqueue(&job), kOruOk);
            ASSERT_EQ(queue.WaitAll(0), kOruOk);
            EXPECT_EQ(journal.Take(), (std::vector<std::string>{"run a", "finish a 7"}));
        } else {
            // A refused job leaves no trace: it is not counted, the caller keeps the only
            // reference, and WaitAll has nothing to wait for.
            ASSERT_EQ(queue.Enqueue(&job), kOruErrorState);
            EXPECT_EQ(queue.GetJobCount(), 0);
            EXPECT_EQ(job.GetUseCount(), 1) << "a refused job is not kept";
            EXPECT_EQ(queue.WaitAll(0), kOruOk);
            EXPECT_TRUE(journal.Take().empty());
        }
    }
}

}  // namespace
