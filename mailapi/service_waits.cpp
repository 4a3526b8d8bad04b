// The waits of the service client that the abort ends at once: the session
// lock, the pauses, and the in-flight counter.
#include "mailapi/service_client_internal.h"

#include "platform/kernel/kernel.h"

#include <chrono>

namespace mailapi {

namespace {

using Clock = std::chrono::steady_clock;

// Either flag ends a wait: aborting, or a stop value other than 0. TakeCounter tests aborting
// alone.
bool Aborted() {
    return ClientState().aborting.load() || ClientState().stop.load() != 0;
}

}  // namespace

SessionGate::SessionGate()
    : mutex_("QelWubMailApi_MwRolkSession"), cond_("QelWubMailApi_MwRolkSession", &mutex_) {}

// A timeout of 0 waits without a deadline. True means this call set held_ and the caller owes a
// Release; the mutex guards held_ only for the moment and is not kept for the session.
bool SessionGate::Acquire(uint64_t timeoutUs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(timeoutUs);
    (void)mutex_.Lock();
    bool taken = false;
    for (;;) {
        // Tested before held_, so after an abort even a free gate is refused.
        if (Aborted()) {
            break;
        }
        if (!held_) {
            held_ = true;
            taken = true;
            break;
        }
        // Waits are cut to 100 ms, so a flag set without WakeAll is still noticed at the next
        // turn. A timeout of 250,000 with no wake-up waits about 100, 100 and 50 ms.
        uint32_t slice = 100'000;
        if (timeoutUs != 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            if (static_cast<uint64_t>(left.count()) < slice) {
                slice = static_cast<uint32_t>(left.count());
            }
        }
        (void)cond_.Wait(slice == 0 ? 1 : slice);
    }
    (void)mutex_.Unlock();
    return taken;
}

// Does not check who holds the gate, so call it only after an Acquire that returned true. One
// waiter is signalled because only one can take the gate.
void SessionGate::Release() {
    (void)mutex_.Lock();
    held_ = false;
    (void)cond_.Signal();
    (void)mutex_.Unlock();
}

void SessionGate::WakeAll() {
    (void)mutex_.Lock();
    (void)cond_.Broadcast();
    (void)mutex_.Unlock();
}

AbortablePause::AbortablePause()
    : mutex_("QelWubMailApi_MwPause"), cond_("QelWubMailApi_MwPause", &mutex_) {}

// True when the whole time passed, false when an abort cut it short. The time left is measured
// again after each wake-up, so an early one does not shorten the pause.
bool AbortablePause::Sleep(uint64_t microseconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(microseconds);
    (void)mutex_.Lock();
    bool full = true;
    for (;;) {
        if (Aborted()) {
            full = false;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        (void)cond_.Wait(static_cast<uint32_t>(left.count() > 100'000 ? 100'000 : left.count()));
    }
    (void)mutex_.Unlock();
    return full;
}

void AbortablePause::WakeAll() {
    (void)mutex_.Lock();
    (void)cond_.Broadcast();
    (void)mutex_.Unlock();
}

bool TakeCounter(int32_t units, uint64_t timeoutUs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(timeoutUs);
    for (;;) {
        // Without a created semaphore (handle 0 or negative) nothing can be taken, and the caller
        // must not give units back.
        if (ClientState().counter <= 0 || ClientState().aborting.load()) {
            return false;
        }
        // The abort flag is looked at between waits of at most 10 ms; a timeout of 0 repeats them
        // without a deadline.
        uint32_t slice = 10'000;
        if (timeoutUs != 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            if (static_cast<uint64_t>(left.count()) < slice) {
                slice = static_cast<uint32_t>(left.count());
            }
        }
        const int32_t rc = LibKernel_WaitSema(ClientState().counter, units, &slice);
        if (rc >= 0) {
            return true;
        }
        // Only an expired slice is tried again; another kernel error would repeat at once and turn
        // the loop into a spin.
        if (rc != kLibKernelErrorWaitTimeout) {
            return false;
        }
    }
}

void GiveCounter(int32_t units) {
    if (ClientState().counter > 0) {
        (void)LibKernel_SignalSema(ClientState().counter, units);
    }
}

}  // namespace mailapi
