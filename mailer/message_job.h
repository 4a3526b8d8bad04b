// TgoMessageJob: a framework job with an event queue of its own. Run drains
// the queue into HandleEvent, one event at a time on the job queue's worker,
// until the job has consumed JobDone (0x102), the framework has cancelled it,
// or the queue was closed.
//
// The event queue "_TgoMessageJobQue_" (two levels of 128; level 0, the
// priority level, is served first) exists only while Run runs: a post before
// Run has opened it or after Run has closed it answers kJobNoEventQueue
// (0x80102C82), which tells a caller that the job has not started yet. Other
// threads post through PostEvent at any time; the queue holds clones. A post
// into a full level waits until the job takes an event, unless the queue is
// closed meanwhile. The job's own posts never wait (only the job takes events
// out): one that finds its level full is kept aside, in order, and moved into
// the queue as room appears, behind what the level held.
//
// Cancel (the framework's, for example the queue's CancelAll) ends the run
// loop at once, also while it waits for an event, and ends an interruptible
// sleep. An entry action may arm a deadline: when it passes before it is
// disarmed, Run hands HandleEvent the event {code, -1, -1} the action chose.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "common/blocking_queue.h"
#include "common/framework_object.h"
#include "common/notification.h"
#include "common/result.h"
#include "platform/oru/oru.h"

namespace mailer {

// The event-sink face of a message job.
class TgoMessageEventSink {
  public:
    virtual ~TgoMessageEventSink() = default;
    virtual void HandleEvent(const common::Notification& event) = 0;
    [[nodiscard]] virtual common::Result PostEvent(const common::Notification& event) = 0;
    [[nodiscard]] virtual common::Result PostPriorityEvent(const common::Notification& event) = 0;
};

class TgoMessageJob : public OruJob, public common::FrameworkObject, public TgoMessageEventSink {
  public:
    using EventQueue = common::TgoBlockingQueue<2>;
    static constexpr int32_t kEventQueueCapacity = 128;
    // Longest single wait of the run loop; cancels and deadlines end it sooner.
    static constexpr uint32_t kWaitSliceUs = 1000000;

    // Framework job of that name and flag; no event queue, done clear,
    // result 0.
    TgoMessageJob(const char* name, uint32_t flag);
    ~TgoMessageJob() override;

    // The framework's cancel: marks the job cancelled, closes its event queue
    // (so the run loop ends at once) and ends an interruptible sleep.
    void Cancel() override;
    // The job body: creates and opens the event queue, OnStart, the loop,
    // OnFinish, closes and destroys the queue; returns the result field. -1
    // at once (no OnStart, no OnFinish) when the queue cannot be created.
    int32_t Run() override;
    // Empty here; the mailer jobs report their end from it.
    void Finish(int32_t result) override { (void)result; }

    // A clone of event into level 1 (PostEvent) or level 0
    // (PostPriorityEvent). 0; kJobNoEventQueue without an open queue;
    // kOruErrorNoMemory when the clone cannot be made.
    [[nodiscard]] common::Result PostEvent(const common::Notification& event) override;
    [[nodiscard]] common::Result PostPriorityEvent(const common::Notification& event) override;

    void SetResult(int32_t result) noexcept { result_ = result; }
    int32_t GetResult() const noexcept { return result_; }
    void SetDone() noexcept { done_ = true; }
    bool IsDone() const noexcept { return done_; }

  protected:
    virtual void OnStart() {}
    virtual void OnFinish() {}
    void HandleEvent(const common::Notification& event) override { (void)event; }

    // Arms (or re-arms) the deadline: after milliseconds, unless disarmed,
    // the run loop hands HandleEvent {code, -1, -1}. Run's thread only.
    void ArmDeadline(uint32_t milliseconds, uint32_t code);
    void DisarmDeadline() noexcept { deadlineArmed_ = false; }
    bool IsDeadlineArmed() const noexcept { return deadlineArmed_; }

    // Waits up to milliseconds. True when the time passed; false at once, or
    // as soon as it happens, once InterruptSleeps or Cancel has been called
    // (from then on every such sleep ends at once).
    bool SleepInterruptibly(uint32_t milliseconds);
    // Ends the sleep in progress and every later one. Any thread.
    void InterruptSleeps();
    bool AreSleepsInterrupted() const noexcept {
        return sleepsInterrupted_.load(std::memory_order_acquire);
    }

  private:
    // The open queue, shared with the posting threads for the length of one
    // post; null outside Run.
    OruSharedRef<EventQueue> AcquireQueue();
    common::Result Post(const common::Notification& event, int32_t level);
    // The time-out of the next wait: the deadline's rest, at most one slice.
    uint32_t NextWaitUs() const;
    // Hands the deadline's event over when it has passed.
    void FireDeadlineIfDue();
    // Moves the job's own posts kept aside into the queue while it has room.
    void MoveKeptPosts(EventQueue& queue);
    void Dispatch(const common::SharedPtr<common::Value>& event);

    OruMutex queueLock_;
    OruSharedRef<EventQueue> queue_;
    // The thread that runs the job, while Run runs.
    std::atomic<std::thread::id> runThread_{};
    // The job's own posts that found their level full, per level (the run
    // thread's only).
    common::Vector<common::SharedPtr<common::Value>> kept_[2];
    bool done_ = false;
    int32_t result_ = 0;

    bool deadlineArmed_ = false;
    uint32_t deadlineCode_ = 0;
    std::chrono::steady_clock::time_point deadline_{};

    OruMutex sleepLock_;
    OruCond sleepWake_;
    std::atomic<bool> sleepsInterrupted_{false};
};

}  // namespace mailer
