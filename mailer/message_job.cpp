/*
 * Runs a job as a loop over its own two-level event queue. Post puts events in, from the job's
 * thread or others, and Run takes them out and gives them to HandleEvent through Dispatch, firing
 * an armed deadline between passes. Run publishes queue_ under queueLock_, and AcquireQueue hands
 * out counted references, so a post under way can outlast the end of Run. The kept posts and the
 * deadline fields have no lock, because they belong to the run thread alone.
 */
#include "mailer/message_job.h"

#include "common/shared_ref.h"
#include "mailer/mailer_events.h"

namespace mailer {

namespace {

constexpr int32_t kLevelPriority = 0;
constexpr int32_t kLevelNormal = 1;
// The job's own push gives up this soon on a full level.
constexpr uint32_t kOwnPushWaitUs = 1;

}  // namespace

TgoMessageJob::TgoMessageJob(const char* name, uint32_t flag)
    : OruJob(name, flag),
      queueLock_("_TgoMessageJobQueLock_"),
      sleepLock_("_TgoMessageJobSleep_"),
      sleepWake_("_TgoMessageJobSleep_cond", &sleepLock_) {}

TgoMessageJob::~TgoMessageJob() = default;

// The lock covers just the copying of the reference, so a push that blocks on a full level does
// not hold queueLock_ and Cancel can still take it. The result is also null when locking fails.
OruSharedRef<TgoMessageJob::EventQueue> TgoMessageJob::AcquireQueue() {
    OruSharedRef<EventQueue> queue;
    if (queueLock_.Lock() == kOruOk) {
        queue = queue_;
        (void)queueLock_.Unlock();
    }
    return queue;
}

void TgoMessageJob::Cancel() {
    OruJob::Cancel();
    InterruptSleeps();
    // Closing wakes the run loop's wait (and any poster blocked on a full
    // level); the loop then sees the cancel and ends.
    OruSharedRef<EventQueue> queue = AcquireQueue();
    if (queue) {
        (void)queue->Close();
    }
}

int32_t TgoMessageJob::Run() {
    EventQueue* created = new EventQueue("_TgoMessageJobQue_", kEventQueueCapacity);
    if (created == nullptr) {
        return -1;
    }
    OruSharedRef<EventQueue> queue = common::MakeSharedRef<EventQueue>(created);
    if (!queue) {
        return -1;
    }
    (void)queue->Open();
    // Published after Open, so a poster that gets a reference does not meet a queue still waiting
    // to be opened.
    if (queueLock_.Lock() == kOruOk) {
        queue_ = queue;
        (void)queueLock_.Unlock();
    }
    // Set before OnStart, so that posts made there already count as the job's own and do not wait
    // for room.
    runThread_.store(std::this_thread::get_id());

    OnStart();
    while (!IsCanceled() && !done_) {
        MoveKeptPosts(*queue);
        FireDeadlineIfDue();
        // The deadline's handler may have ended or cancelled the job; without this test the loop
        // could first wait up to a whole slice.
        if (IsCanceled() || done_) {
            break;
        }
        const common::Result waited = queue->WaitNotEmpty(NextWaitUs());
        if (waited.GetCode() == common::kQueueClosed) {
            break;
        }
        if (!waited.IsOk()) {
            continue;  // the slice or the deadline ran out
        }
        // One event of each level per pass, the priority level first.
        for (int32_t level = kLevelPriority; level <= kLevelNormal; ++level) {
            common::SharedPtr<common::Value> event;
            // A JobDone from level 0 does not cut the pass short: an event waiting in level 1 is
            // still dispatched before the loop tests done_.
            if (queue->TryPop(event, level)) {
                Dispatch(event);
            }
        }
    }
    OnFinish();

    runThread_.store(std::thread::id());
    for (auto& kept : kept_) {
        kept.Clear();
    }
    (void)queue->Close();
    if (queueLock_.Lock() == kOruOk) {
        queue_.Reset();
        (void)queueLock_.Unlock();
    }
    // Posters still holding the queue keep it alive until their push returns.
    queue.Reset();
    return result_;
}

void TgoMessageJob::Dispatch(const common::SharedPtr<common::Value>& event) {
    // Everything posted is a Notification (PostEvent takes nothing else).
    const common::Notification& notification = static_cast<const common::Notification&>(*event);
    HandleEvent(notification);
    if (notification.GetCode() == kJobDone) {
        done_ = true;
    }
}

common::Result TgoMessageJob::Post(const common::Notification& event, int32_t level) {
    OruSharedRef<EventQueue> queue = AcquireQueue();
    if (!queue) {
        return common::Result(kJobNoEventQueue);
    }
    if (runThread_.load() != std::this_thread::get_id()) {
        return queue->Push(event, level);
    }
    // The job's own post: waiting for room would wait for itself.
    common::Vector<common::SharedPtr<common::Value>>& kept = kept_[level];
    // While older posts are still kept, a new one must join them even if room has appeared: with A
    // kept, pushing B directly would run B before A.
    if (kept.IsEmpty()) {
        const common::Result pushed = queue->Push(event, level, kOwnPushWaitUs);
        if (pushed.GetCode() != kOruErrorTimeout) {
            return pushed;
        }
    }
    common::SharedPtr<common::Value> clone;
    event.Clone(clone);
    if (!clone) {
        return common::Result(kOruErrorNoMemory);
    }
    kept.PushBack(clone);
    return common::Result();
}

void TgoMessageJob::MoveKeptPosts(EventQueue& queue) {
    for (int32_t level = kLevelPriority; level <= kLevelNormal; ++level) {
        common::Vector<common::SharedPtr<common::Value>>& kept = kept_[level];
        while (!kept.IsEmpty()) {
            const common::Result pushed = queue.Push(*kept.Front(), level, kOwnPushWaitUs);
            if (pushed.GetCode() == kOruErrorTimeout) {
                break;  // still full: the next pass tries again
            }
            kept.Erase(kept.begin());
            if (!pushed.IsOk()) {
                kept.Clear();  // closed: nothing will run them
            }
        }
    }
}

common::Result TgoMessageJob::PostEvent(const common::Notification& event) {
    return Post(event, kLevelNormal);
}

common::Result TgoMessageJob::PostPriorityEvent(const common::Notification& event) {
    return Post(event, kLevelPriority);
}

void TgoMessageJob::ArmDeadline(uint32_t milliseconds, uint32_t code) {
    deadlineArmed_ = true;
    deadlineCode_ = code;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

// A deadline 250 ms away gives 250000, one 3 s away gives the slice of 1000000. One that has
// passed since FireDeadlineIfDue looked gives 1, and the next pass fires it.
uint32_t TgoMessageJob::NextWaitUs() const {
    if (!deadlineArmed_) {
        return kWaitSliceUs;
    }
    const uint32_t left = common::detail::RemainingMicroseconds(deadline_);
    if (left == 0) {
        return 1;
    }
    return left < kWaitSliceUs ? left : kWaitSliceUs;
}

void TgoMessageJob::FireDeadlineIfDue() {
    if (!deadlineArmed_ || std::chrono::steady_clock::now() < deadline_) {
        return;
    }
    // Disarmed before the call, so that a new deadline armed by the handler survives. The event
    // does not go through Dispatch, so a deadline code of kJobDone would not set done_ by itself.
    deadlineArmed_ = false;
    const common::Notification passed(deadlineCode_, -1, -1);
    HandleEvent(passed);
}

bool TgoMessageJob::SleepInterruptibly(uint32_t milliseconds) {
    // The end time is fixed once, so early wake-ups and time spent getting the lock do not
    // lengthen the sleep.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    if (sleepLock_.Lock() != kOruOk) {
        return false;
    }
    bool slept = true;
    for (;;) {
        // Tested under sleepLock_ before each wait; InterruptSleeps sets the flag under the same
        // lock, so its broadcast cannot fall between test and wait.
        if (sleepsInterrupted_.load(std::memory_order_acquire)) {
            slept = false;
            break;
        }
        const uint32_t left = common::detail::RemainingMicroseconds(until);
        if (left == 0) {
            break;
        }
        (void)sleepWake_.Wait(left);
    }
    (void)sleepLock_.Unlock();
    return slept;
}

void TgoMessageJob::InterruptSleeps() {
    if (sleepLock_.Lock() != kOruOk) {
        return;
    }
    sleepsInterrupted_.store(true, std::memory_order_release);
    (void)sleepWake_.Broadcast();
    (void)sleepLock_.Unlock();
}

}  // namespace mailer
