// Kernel internals: the setters behind the kernel's settings, used by the
// test seam, the kernel's bounded wait, and the host-thread rules the
// framework's threads share.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "platform/kernel/kernel.h"

namespace qelplatform {

// The stack a host thread gets for a requested size: at least 256 KiB, since
// the host's own calls need more than the console's smallest stacks.
size_t HostStackSize(uint32_t requested);
// Gives the calling host thread the first 15 characters of `name`, as many as
// the kernel keeps.
void NameCallingThread(const char* name);

// Overrides the open id; null returns to $QEL_OPEN_ID or the default.
void SetOpenId(const LibKernelOpenId* openId);
// Waits on `cv` until `ready`, bounded by *timeoutUs when given (none when
// null); writes the time left back. False on time-out.
template <class Predicate>
bool BoundedWait(std::condition_variable& cv, std::unique_lock<std::mutex>& hold,
                 uint32_t* timeoutUs, Predicate ready) {
    if (timeoutUs == nullptr) {
        cv.wait(hold, ready);
        return true;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(*timeoutUs);
    bool met = cv.wait_until(hold, deadline, ready);
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    *timeoutUs = met && left > 0 ? static_cast<uint32_t>(left) : 0;
    return met;
}

// Threads waiting on a semaphore now, or -1 for an unknown id.
int32_t SemaWaiterCount(int32_t semaId);
// Makes LibKernel_GetRandomWord return first, first + step, ... (fixed) or the
// system's random source again (not fixed).
void SetRandomWords(bool fixed, uint32_t first, uint32_t step);

}  // namespace qelplatform
