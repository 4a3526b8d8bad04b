/*
 * Keeps one process-wide tick in an atomic, filled from the real-time clock or set directly by a
 * caller.
 */
#include "mailapi/time_base.h"

#include "platform/rtc/rtc.h"

#include <atomic>

namespace mailapi {

namespace {

// Relaxed order is enough: the tick stands alone and publishes no other data.
std::atomic<uint64_t> g_timeBase{0};

}  // namespace

bool StoreTimeBaseNow() {
    uint64_t tick = 0;
    if (Rtc_GetCurrentTick(&tick) < 0) {
        return false;
    }
    g_timeBase.store(tick, std::memory_order_relaxed);
    return true;
}

uint64_t TimeBase() {
    return g_timeBase.load(std::memory_order_relaxed);
}

void SetTimeBase(uint64_t tick) {
    g_timeBase.store(tick, std::memory_order_relaxed);
}

}  // namespace mailapi
