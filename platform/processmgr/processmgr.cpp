/*
 * Keeps one process-wide integer, zero at start, that a setter stores atomically and the query
 * reads back from any thread.
 */
#include "platform/processmgr/processmgr.h"

#include "platform/processmgr/processmgr_state.h"

#include <atomic>

namespace {

std::atomic<int32_t> g_answer{0};

}  // namespace

extern "C" {

int32_t Processmgr_Unknown143BC4D6(void) {
    return g_answer.load(std::memory_order_acquire);
}

void QelProcessmgrState_SetAnswer(int32_t answer) {
    g_answer.store(answer, std::memory_order_release);
}

}  // extern "C"
