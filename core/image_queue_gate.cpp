/*
 * Guards the image job queue against use while it is being torn down. Enqueue, count and cancel
 * pass through ThroughGate, which tests the open flag and makes the queue call in one hold of the
 * lock, so the queue cannot go away between the two. Opening makes the queue before it raises the
 * flag, and closing lowers the flag before it destroys the queue.
 */
#include "core/image_queue_gate.h"

#include "common/module_global.h"
#include "core/image_job_queue.h"

namespace core {

namespace {

struct Gate {
    Gate() : lock("TgoDialogImageQueueGate", 0) {}
    OruMutex lock;
    bool open = false;
};

common::ModuleGlobal<Gate> g_gate;

// Runs use() with the gate held when it is open; `closed` otherwise.
template <class Use>
int32_t ThroughGate(Use&& use, int32_t closed) {
    // A gate not built, a failed lock and a shut gate all give the same `closed` value.
    if (!g_gate.IsBuilt() || g_gate->lock.Lock() != kOruOk) {
        return closed;
    }
    const int32_t rc = g_gate->open ? use() : closed;
    (void)g_gate->lock.Unlock();
    return rc;
}

}  // namespace

int32_t OpenDialogImageQueue() {
    (void)OpenImageJobQueue();
    if (g_gate.IsBuilt() && g_gate->lock.Lock() == kOruOk) {
        g_gate->open = true;
        (void)g_gate->lock.Unlock();
    }
    return kOruOk;
}

void CloseDialogImageQueue() {
    if (g_gate.IsBuilt() && g_gate->lock.Lock() == kOruOk) {
        g_gate->open = false;
        (void)g_gate->lock.Unlock();
    }
    (void)CloseImageJobQueue();
}

int32_t EnqueueDialogImageJob(const OruSharedRef<OruJob>& job) {
    return ThroughGate([&] { return EnqueueImageJob(job); }, kOruErrorState);
}

void CancelDialogImageJobs() {
    (void)ThroughGate([] { return CancelImageJobs(); }, kOruOk);
}

int32_t GetDialogImageJobCount() {
    return ThroughGate([] { return GetImageJobCount(); }, 0);
}

int32_t StartImageQueueGateGlobals() {
    return g_gate.Build();
}

}  // namespace core
