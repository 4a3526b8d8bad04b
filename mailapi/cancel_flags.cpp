/*
 * Keeps one atomic cancel byte per worker and one byte for a running get-new request, shared
 * between threads without a lock. The release stores pair with the acquire loads, so a thread that
 * sees a byte set also sees what the setter wrote before it.
 */
#include "mailapi/cancel_flags.h"

#include <atomic>

namespace mailapi {

namespace {

std::atomic<uint8_t> g_cancel[kWorkerCount];
std::atomic<uint8_t> g_getNewRunning{0};

}  // namespace

void SetCancelByte(uint32_t workerIndex) {
    if (workerIndex < kWorkerCount) {
        g_cancel[workerIndex].store(1, std::memory_order_release);
    }
}

bool GetCancelByte(uint32_t workerIndex) {
    return workerIndex < kWorkerCount && g_cancel[workerIndex].load(std::memory_order_acquire) != 0;
}

void ClearCancelByte(uint32_t workerIndex) {
    if (workerIndex < kWorkerCount) {
        g_cancel[workerIndex].store(0, std::memory_order_release);
    }
}

bool TakeCancelByte(uint32_t workerIndex) {
    // The exchange reads and clears in one step; with a separate load and store, a cancel arriving
    // between them could be wiped unseen. The bound check comes first, so kNoWorker never indexes
    // the array.
    return workerIndex < kWorkerCount &&
           g_cancel[workerIndex].exchange(0, std::memory_order_acq_rel) != 0;
}

void SetGetNewRunning(bool running) {
    g_getNewRunning.store(running ? 1 : 0, std::memory_order_release);
}

bool IsGetNewRunning() {
    return g_getNewRunning.load(std::memory_order_acquire) != 0;
}

}  // namespace mailapi
