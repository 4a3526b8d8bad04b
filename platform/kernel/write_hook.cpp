/*
 * Holds the process-wide write hook in one atomic pointer, so setting and reading it take no lock.
 */
#include "platform/kernel/write_hook.h"

#include <atomic>

namespace qelplatform {

namespace {

std::atomic<WriteHook> g_hook{nullptr};

}  // namespace

void SetWriteHook(WriteHook hook) {
    g_hook.store(hook, std::memory_order_release);
}

WriteHook CurrentWriteHook() {
    return g_hook.load(std::memory_order_acquire);
}

}  // namespace qelplatform
