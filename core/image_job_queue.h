// The image job queue "QelTgoDialogAvatarImageQueue": one worker that runs
// the image load jobs and the destination check one after another. The
// controller opens it when the dialog opens and closes it at teardown; the
// page registry queues, counts and cancels jobs. The holder is touched only on
// the UI thread (open, close, enqueue, count, cancel).
#pragma once

#include <cstdint>

#include "platform/oru/oru.h"

namespace core {

inline constexpr const char* kImageJobQueueName = "QelTgoDialogAvatarImageQueue";
inline constexpr uint32_t kImageJobQueuePriority = 0x100000FB;
inline constexpr uint32_t kImageJobQueueStackSize = 0x4000;

// Creates the holder when there is none and a queue in it (one worker). A
// queue that cannot be made leaves the holder empty. Always 0.
int32_t OpenImageJobQueue();
// Cancels every job, waits until none is left, destroys the queue and frees
// the holder. Always 0; nothing without a holder.
int32_t CloseImageJobQueue();
// Cancels every queued and running job (their completions still run). 0.
int32_t CancelImageJobs();
// Queues a job. 0, kOruErrorState when no queue is open, or the queue's code.
[[nodiscard]] int32_t EnqueueImageJob(const OruSharedRef<OruJob>& job);
// Jobs queued or running (0 without a queue).
int32_t GetImageJobCount();
// The queue, or null.
OruJobQueue* GetImageJobQueue();

}  // namespace core
