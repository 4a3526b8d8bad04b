/*
 * Shares one registered memory block per slot between threads and grants exclusive holds on it. A
 * user locks the slot, fetches the area, works on it and unlocks from the same thread; the host
 * registers the block separately. The table mutex g_lock covers only short steps, while a hold is
 * a flag plus a thread id that lasts between calls. Two atomics can force lock errors or hide the
 * areas.
 */
#include "platform/commondialog/commondialog.h"

#include "platform/commondialog/commondialog_host.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr int32_t kSlotCount = 16;
constexpr auto kLockWaitLimit = std::chrono::seconds(5);

struct Slot {
    void* area = nullptr;
    size_t size = 0;
    bool held = false;
    pthread_t holder{};
};

// One lock for the table; the slots' own holds are flags under it, so that a
// relock by the holder and a stranger's unlock can be answered.
std::mutex g_lock;
std::condition_variable g_released;
Slot g_slots[kSlotCount];
std::atomic<int32_t> g_lockResult{0};
std::atomic<int32_t> g_areaHidden{0};

bool ValidSlot(int32_t slot) {
    return slot >= 0 && slot < kSlotCount;
}

}  // namespace

extern "C" {

int32_t CommonDialog_LockWorkArea(int32_t slot) {
    if (!ValidSlot(slot)) {
        return COMMONDIALOG_ERROR_INVALID_SLOT;
    }
    const int32_t injected = g_lockResult.load();
    if (injected != 0) {
        return injected;
    }
    std::unique_lock<std::mutex> guard(g_lock);
    Slot& s = g_slots[slot];
    // Must come before the wait: only this thread can clear its own hold, so it would sleep for
    // the full five seconds.
    if (s.held && pthread_equal(s.holder, pthread_self())) {
        return COMMONDIALOG_ERROR_BUSY;
    }
    // Waiting releases g_lock, which lets the holder get in to unlock. The predicate is tested
    // again after each wake, since the wake may have been for another slot.
    if (!g_released.wait_for(guard, kLockWaitLimit, [&] { return !s.held; })) {
        return COMMONDIALOG_ERROR_TIMEOUT;
    }
    s.held = true;
    s.holder = pthread_self();
    return 0;
}

void* CommonDialog_GetWorkArea(int32_t slot) {
    if (!ValidSlot(slot) || g_areaHidden.load() != 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    // g_lock covers reading the address only; the bytes behind it are guarded by the slot's hold.
    return g_slots[slot].area;
}

int32_t CommonDialog_UnlockWorkArea(int32_t slot) {
    if (!ValidSlot(slot)) {
        return COMMONDIALOG_ERROR_INVALID_SLOT;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    Slot& s = g_slots[slot];
    if (!s.held || !pthread_equal(s.holder, pthread_self())) {
        return COMMONDIALOG_ERROR_NOT_OWNER;
    }
    s.held = false;
    // One condition variable serves every slot, so notify_one could wake a thread waiting for a
    // different slot and leave the right one asleep.
    g_released.notify_all();
    return 0;
}

int32_t CommonDialogHost_SetWorkArea(int32_t slot, void* area, size_t size) {
    if (!ValidSlot(slot)) {
        return COMMONDIALOG_ERROR_INVALID_SLOT;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_slots[slot].area = area;
    g_slots[slot].size = area == nullptr ? 0 : size;
    return 0;
}

size_t CommonDialogHost_GetWorkAreaSize(int32_t slot) {
    if (!ValidSlot(slot)) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    return g_slots[slot].size;
}

void QelCommonDialogState_SetLockResult(int32_t result) {
    g_lockResult.store(result);
}

void QelCommonDialogState_SetAreaHidden(int32_t hidden) {
    g_areaHidden.store(hidden);
}

int32_t QelCommonDialogState_HeldCount(void) {
    std::lock_guard<std::mutex> guard(g_lock);
    int32_t count = 0;
    for (const Slot& s : g_slots) {
        count += s.held ? 1 : 0;
    }
    return count;
}

}  // extern "C"
