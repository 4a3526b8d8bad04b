// The image job queue's holder: a process-wide pointer to a one-word holder
// whose word is the queue. Both are made on open and freed on close.
#include "core/image_job_queue.h"

#include <new>

namespace core {

namespace {

struct QueueHolder {
    OruJobQueue* queue;
};

QueueHolder* g_holder = nullptr;

}  // namespace

int32_t OpenImageJobQueue() {
    if (g_holder == nullptr) {
        void* raw = Oru_OperatorNew(sizeof(QueueHolder));
        // A failed allocation still answers 0. The failure shows later, when GetImageJobQueue
        // gives null and EnqueueImageJob returns kOruErrorState.
        if (raw == nullptr) {
            return kOruOk;
        }
        g_holder = new (raw) QueueHolder{nullptr};
    }
    // A second open keeps the running queue and its jobs. A holder left without a queue by an
    // earlier failed open gets another try here.
    if (g_holder->queue != nullptr) {
        return kOruOk;
    }
    OruJobQueueOption option;
    option.priority = kImageJobQueuePriority;
    option.stackSize = kImageJobQueueStackSize;
    option.workerCount = 1;
    // The queue is built in place in storage from Oru_OperatorNew, so CloseImageJobQueue has to
    // call the destructor and Oru_OperatorDelete itself.
    void* raw = Oru_OperatorNew(sizeof(OruJobQueue));
    g_holder->queue = raw == nullptr ? nullptr : new (raw) OruJobQueue(kImageJobQueueName, &option);
    return kOruOk;
}

int32_t CloseImageJobQueue() {
    if (g_holder == nullptr) {
        return kOruOk;
    }
    // The order matters: cancelling keeps the wait short, and the wait must end before the
    // destructor runs, because the worker may still be inside a job. The pointer stays set until
    // the queue is gone.
    if (OruJobQueue* queue = g_holder->queue) {
        (void)queue->CancelAll();
        (void)queue->WaitAll();
        queue->~OruJobQueue();
        Oru_OperatorDelete(queue);
        g_holder->queue = nullptr;
    }
    Oru_OperatorDelete(g_holder);
    g_holder = nullptr;
    return kOruOk;
}

int32_t CancelImageJobs() {
    if (OruJobQueue* queue = GetImageJobQueue()) {
        (void)queue->CancelAll();
    }
    return kOruOk;
}

int32_t EnqueueImageJob(const OruSharedRef<OruJob>& job) {
    OruJobQueue* queue = GetImageJobQueue();
    if (queue == nullptr) {
        return kOruErrorState;
    }
    return queue->Enqueue(&job);
}

int32_t GetImageJobCount() {
    OruJobQueue* queue = GetImageJobQueue();
    return queue == nullptr ? 0 : queue->GetJobCount();
}

OruJobQueue* GetImageJobQueue() { return g_holder == nullptr ? nullptr : g_holder->queue; }

}  // namespace core
