// The dialog's door to the image job queue. The controller opens the queue
// at open and closes it first thing in teardown, on the host's thread, while
// the UI thread may still queue, count or cancel jobs (pages stay open until
// later in teardown) and a finishing job may queue another. Every use goes
// through one gate: a use holds it only across its one queue call, and the
// close marks the queue closed under it before it closes the queue outside
// it, so the close's wait for the running job holds nothing a job or the UI
// thread needs.
#pragma once

#include <cstdint>

#include "platform/oru/oru.h"

namespace core {

// Opens the queue (one worker) and the gate. 0.
int32_t OpenDialogImageQueue();
// Shuts the gate, then cancels every job, waits for the running one and
// destroys the queue.
void CloseDialogImageQueue();
// 0, kOruErrorState when the gate is shut, or the queue's code.
[[nodiscard]] int32_t EnqueueDialogImageJob(const OruSharedRef<OruJob>& job);
// Cancels every queued and running job; nothing when shut.
void CancelDialogImageJobs();
// Jobs queued or running; 0 when shut.
int32_t GetDialogImageJobCount();

// Builds the gate (shut) with its destruction registered for module stop.
[[nodiscard]] int32_t StartImageQueueGateGlobals();

}  // namespace core
