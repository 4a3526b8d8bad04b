/*
 * Keeps the four wait bounds in separate atomics, so that they can be changed while other threads
 * read them without a lock. They start from the defaults of the struct, and a reset stores those
 * again. A reader running beside a setter may get some old and some new bounds, because nothing
 * orders the four stores as a group.
 */
#include "mailapi/bounds.h"

#include <atomic>

namespace mailapi {

namespace {

constexpr MailApiBounds kDefaults{};

std::atomic<uint64_t> g_callUs{kDefaults.callUs};
std::atomic<uint64_t> g_pendingSendUs{kDefaults.pendingSendUs};
std::atomic<uint64_t> g_proxyWaitUs{kDefaults.proxyWaitUs};
std::atomic<uint64_t> g_startWaitUs{kDefaults.startWaitUs};

}  // namespace

MailApiBounds GetMailApiBounds() {
    MailApiBounds bounds;
    bounds.callUs = g_callUs.load(std::memory_order_relaxed);
    bounds.pendingSendUs = g_pendingSendUs.load(std::memory_order_relaxed);
    bounds.proxyWaitUs = g_proxyWaitUs.load(std::memory_order_relaxed);
    bounds.startWaitUs = g_startWaitUs.load(std::memory_order_relaxed);
    return bounds;
}

void SetMailApiBounds(const MailApiBounds& bounds) {
    g_callUs.store(bounds.callUs, std::memory_order_relaxed);
    g_pendingSendUs.store(bounds.pendingSendUs, std::memory_order_relaxed);
    g_proxyWaitUs.store(bounds.proxyWaitUs, std::memory_order_relaxed);
    g_startWaitUs.store(bounds.startWaitUs, std::memory_order_relaxed);
}

void ResetMailApiBounds() {
    SetMailApiBounds(kDefaults);
}

}  // namespace mailapi
