// OruJob and OruJobQueue: jobs run on named worker threads; each job's finish
// call follows its run on the same worker, and a job stays counted until its
// finish call has returned.
#include "platform/oru/oru.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/oru/job_count_internal.h"
#include "platform/oru/time_internal.h"

namespace {

// Jobs queued or running over every queue of the process.
std::atomic<int32_t> gProcessJobs{0};

constexpr uint32_t kMaxWorkers = 16;

struct JobQueueState;

class JobWorker : public OruThread {
public:
    JobWorker(JobQueueState* state, const OruJobQueueOption& option, const char* name)
        : OruThread(option.priority, option.stackSize, name), state_(state) {}

protected:
    void ThreadMain() override;

private:
    JobQueueState* state_;
};

struct JobQueueState {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<OruSharedRef<OruJob>> queued;
    // Jobs taken by a worker; each leaves only after its finish call returned.
    std::vector<OruSharedRef<OruJob>> running;
    bool closing = false;
    std::vector<JobWorker*> workers;
    // Jobs taken out of `running` whose last worker reference is being dropped.
    int32_t releasing = 0;

    int32_t Count() const {
        return static_cast<int32_t>(queued.size() + running.size()) + releasing;
    }
};

void JobWorker::ThreadMain() {
    JobQueueState* s = state_;
    std::unique_lock<std::mutex> hold(s->lock);
    for (;;) {
        s->wake.wait(hold, [s] { return !s->queued.empty() || s->closing; });
        if (s->queued.empty()) {
            return;
        }
        OruSharedRef<OruJob> job = std::move(s->queued.front());
        s->queued.pop_front();
        s->running.push_back(job);
        OruJob* running = job.Get();
        hold.unlock();
        // A job cancelled while it waited only gets its finish call.
        int32_t result = 0;
        if (!job->IsCanceled()) {
            result = job->Run();
        }
        job->Finish(result);
        // The job leaves the count only once the worker holds no reference
        // to it, so that a WaitAll that returns sees every other reference
        // as the last; the references go without the lock (a deleter may run).
        job.Reset();
        OruSharedRef<OruJob> last;
        hold.lock();
        for (auto it = s->running.begin(); it != s->running.end(); ++it) {
            if (it->Get() == running) {
                last = std::move(*it);
                s->running.erase(it);
                break;
            }
        }
        ++s->releasing;
        hold.unlock();
        last.Reset();
        hold.lock();
        --s->releasing;
        gProcessJobs.fetch_sub(1, std::memory_order_acq_rel);
        s->idle.notify_all();
    }
}

JobQueueState* State(void* impl) { return static_cast<JobQueueState*>(impl); }

// Copies of every queued and running job, running ones first.
std::vector<OruSharedRef<OruJob>> Snapshot(JobQueueState* s) {
    std::vector<OruSharedRef<OruJob>> jobs;
    std::lock_guard<std::mutex> hold(s->lock);
    jobs.reserve(s->running.size() + s->queued.size());
    for (const auto& job : s->running) {
        jobs.push_back(job);
    }
    for (const auto& job : s->queued) {
        jobs.push_back(job);
    }
    return jobs;
}

}  // namespace

// ---------------------------------------------------------------------------
// OruJob
// ---------------------------------------------------------------------------

OruJob::OruJob(const char* name, uint32_t flags) : flags_(flags) {
    std::snprintf(name_, sizeof(name_), "%s", name == nullptr ? "" : name);
}

OruJob::~OruJob() = default;

void OruJob::Cancel() { canceled_.store(true, std::memory_order_release); }

void OruJob::Finish(int32_t) {}

// ---------------------------------------------------------------------------
// OruJobQueue
// ---------------------------------------------------------------------------

OruJobQueueOption::OruJobQueueOption() : priority(0x10000100), stackSize(0x4000), workerCount(1) {}

OruJobQueue::OruJobQueue(const char* name, const OruJobQueueOption* option)
    : impl_(new JobQueueState) {
    std::snprintf(name_, sizeof(name_), "%s", name == nullptr ? "" : name);
    OruJobQueueOption defaults;
    const OruJobQueueOption& use = option == nullptr ? defaults : *option;
    uint32_t workers = use.workerCount == 0 ? 1 : (use.workerCount > kMaxWorkers ? kMaxWorkers
                                                                                 : use.workerCount);
    JobQueueState* s = State(impl_);
    for (uint32_t k = 0; k < workers; ++k) {
        auto* worker = new JobWorker(s, use, name_);
        if (worker->Start() != kOruOk) {
            delete worker;
            break;
        }
        s->workers.push_back(worker);
    }
}

OruJobQueue::~OruJobQueue() {
    JobQueueState* s = State(impl_);
    {
        std::lock_guard<std::mutex> hold(s->lock);
        s->closing = true;
    }
    for (auto& job : Snapshot(s)) {
        job->Cancel();
    }
    s->wake.notify_all();
    for (JobWorker* worker : s->workers) {
        worker->Join();
        delete worker;
    }
    delete s;
}

int32_t OruJobQueue::Enqueue(const OruSharedRef<OruJob>* job) {
    if (job == nullptr || !*job) {
        return kOruErrorInvalidArgument;
    }
    JobQueueState* s = State(impl_);
    std::lock_guard<std::mutex> hold(s->lock);
    // Without a worker (none could be made) the job would never run.
    if (s->closing || s->workers.empty()) {
        return kOruErrorState;
    }
    try {
        s->queued.push_back(*job);
    } catch (...) {
        return kOruErrorNoMemory;
    }
    gProcessJobs.fetch_add(1, std::memory_order_acq_rel);
    s->wake.notify_one();
    return kOruOk;
}

int32_t qelplatform::GetProcessJobCount() {
    return gProcessJobs.load(std::memory_order_acquire);
}

int32_t OruJobQueue::GetJobCount() const {
    JobQueueState* s = State(impl_);
    std::lock_guard<std::mutex> hold(s->lock);
    return s->Count();
}

int32_t OruJobQueue::CancelAll() {
    // Cancel runs without the queue's lock: a job's Cancel may block until its
    // run lets go, and the run may call back into this queue.
    for (auto& job : Snapshot(State(impl_))) {
        job->Cancel();
    }
    return kOruOk;
}

int32_t OruJobQueue::WaitAll(uint32_t timeoutUs) {
    JobQueueState* s = State(impl_);
    std::unique_lock<std::mutex> hold(s->lock);
    return qelplatform::WaitUpTo(s->idle, hold, timeoutUs, [s] { return s->Count() == 0; })
               ? kOruOk
               : kOruErrorTimeout;
}
