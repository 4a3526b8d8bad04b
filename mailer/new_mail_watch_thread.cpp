/*
 * Watches a named event flag on a thread of its own and passes its bits on to the mailer proxy.
 * Run opens the flag, waits on it for a limited time per round and, when a wait fails, closes it
 * and opens it again. The lock guards flagId_, which RequestStop uses to wake that wait, while
 * wake_ ends the pause between attempts to open.
 */
#include "mailer/new_mail_watch_thread.h"

#include "mailer/mailer_proxy.h"
#include "platform/kernel/kernel.h"

namespace mailer {

namespace {

constexpr uint32_t kAnyBitClearing = kLibKernelEventWaitOr | kLibKernelEventWaitClearPattern;

}  // namespace

TgoNewMailWatchThread::TgoNewMailWatchThread(const char* name, uint32_t priority,
                                             uint32_t stackSize)
    : common::TgoThread(name, priority, stackSize),
      lock_("QelHxMsgDlgNewMailWatch"),
      wake_("QelHxMsgDlgNewMailWatch_cond", &lock_) {}

TgoNewMailWatchThread::~TgoNewMailWatchThread() {
    RequestStop();
    (void)Join();
}

void TgoNewMailWatchThread::RequestStop() {
    // Without the lock nobody is woken, but the loop still sees stop_ once its current wait times
    // out.
    if (lock_.Lock() != kOruOk) {
        stop_.store(true);
        return;
    }
    stop_.store(true);
    if (flagId_ > 0) {
        (void)Threadmgr_WakeEventFlagWaits(flagId_);
    }
    (void)wake_.Broadcast();
    (void)lock_.Unlock();
}

bool TgoNewMailWatchThread::WaitBeforeReopen() {
    if (lock_.Lock() != kOruOk) {
        return !stop_.load();
    }
    // Tested under the lock, so the broadcast of a stop that holds it cannot slip in between test
    // and wait.
    if (!stop_.load()) {
        (void)wake_.Wait(kWaitUs);
    }
    (void)lock_.Unlock();
    return !stop_.load();
}

void TgoNewMailWatchThread::HandleBits(TgoMailerProxy& proxy, uint32_t bits) {
    // Search completed first, then new mail: a wake with both hands the
    // running job its completion before a next job is asked for.
    if ((bits & kSearchCompletedBit) != 0 && proxy.IsInvitationJobRunning()) {
        (void)proxy.NotifySearchInviteCompleted();
    }
    if ((bits & kNewMailBit) != 0) {
        proxy.OnNewMailSignal();
    }
}

int32_t TgoNewMailWatchThread::Run(uintptr_t argument) {
    TgoMailerProxy& proxy = *reinterpret_cast<TgoMailerProxy*>(argument);
    // From here a search-completed bit is ignored until the proxy is marked as running an
    // invitation job.
    proxy.SetInvitationJobRunning(false);
    int32_t flag = 0;
    while (!stop_.load()) {
        if (flag <= 0) {
            const int32_t opened = Threadmgr_OpenEventFlag(kFlagName);
            if (opened <= 0) {
                (void)WaitBeforeReopen();
                continue;
            }
            flag = opened;
            if (lock_.Lock() == kOruOk) {
                flagId_ = flag;
                (void)lock_.Unlock();
            }
            // A stop that came before the id was published woke nobody.
            continue;
        }
        uint32_t bits = 0;
        // Set afresh each round, because the wait receives it by pointer and may change it.
        uint32_t timeout = kWaitUs;
        const int32_t rc =
            LibKernel_WaitEventFlag(flag, 0xFFFFFFFFu, kAnyBitClearing, &bits, &timeout);
        // Neither result means the id is bad, so the flag stays open and the loop just tests stop_
        // again.
        if (rc == kLibKernelErrorWaitTimeout || rc == kLibKernelErrorWaitCanceled) {
            continue;
        }
        if (rc != 0) {
            // The id went bad: open the flag afresh after a wait.
            if (lock_.Lock() == kOruOk) {
                // Withdrawn before the close, so that RequestStop does not use an id that is
                // already closed.
                flagId_ = 0;
                (void)lock_.Unlock();
            }
            (void)Threadmgr_CloseEventFlag(flag);
            flag = 0;
            (void)WaitBeforeReopen();
            continue;
        }
        HandleBits(proxy, bits);
    }
    // The flag is 0 here when the stop came before it was opened or during the pause after a
    // failed wait; then there is nothing to close.
    if (flag > 0) {
        if (lock_.Lock() == kOruOk) {
            flagId_ = 0;
            (void)lock_.Unlock();
        }
        (void)Threadmgr_CloseEventFlag(flag);
    }
    return 0;
}

}  // namespace mailer
