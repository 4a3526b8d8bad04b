/*
 * Keeps one atomic manager state, 1 at start, which the seam sets and callers read.
 */
#include "platform/hx/hx.h"

#include "platform/hx/hx_state.h"

#include <atomic>

namespace {

std::atomic<int32_t> g_managerState{1};

}  // namespace

extern "C" {

int32_t HxManager_GetState(void) {
    return g_managerState.load();
}

void QelHxState_SetManagerState(int32_t state) {
    g_managerState.store(state);
}

}  // extern "C"
