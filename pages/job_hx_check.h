// QelTgoJobHxCheck: the destination check. On the image job queue's worker
// it resolves each destination's online id to its network identity through
// the pages' identity services (hx_check_services.h), gives each resolved
// destination its address text as label (the label is the recipient's mail
// address from then on) and its identity in the table, and marks with kind 1
// every destination that did not resolve. Finish hands the job to its
// completion (the GUI owner's), which reads the list, the last error and the
// table (core/hx_check_job.h states the whole life and what it reads).
//
// What the run leaves, in every case:
// - A destination that already has a label is not looked up and keeps its
//   kind; its slot stays zero.
// - Every other destination among the first 16 that did not resolve has kind
//   1: a failed look-up, or none made because the job was cancelled, the own
//   identity could not be read, or the title context or a transaction could
//   not be made. So is a destination whose identity has no address text.
// - The destinations after the 16th are not looked up (the table has 16
//   slots) and have kind 1, so the check fails naming them.
// - The last error is the code of the last failed look-up, or of a failed
//   own identity, title context or transaction; 0 otherwise (a cancel stores
//   nothing of its own; the look-up it aborts answers with its own code).
// - Slot i holds destination i's identity when it resolved, zero otherwise.
//   Nothing the run made (context, transactions) is left open.
//
// Threads: Run and Finish on the queue's worker; Cancel from any thread. Run
// holds the job mutex "QelTgoHxCheck_job" for the whole resolution. The
// transaction in progress is recorded, deleted and cleared by Run and read
// and aborted by Cancel under a small lock of its own, which no look-up
// holds.
#pragma once

#include <cstdint>

#include "common/destination.h"
#include "core/dialog_records.h"
#include "core/hx_check_job.h"
#include "pages/hx_check_services.h"
#include "platform/oru/oru.h"

namespace pages {

class QelTgoJobHxCheck : public core::TgoHxCheckJobInterface {
  public:
    // Copies the list and the identity services in use now.
    explicit QelTgoJobHxCheck(const common::DestinationList& list);
    ~QelTgoJobHxCheck() override;

    void SetFinishCallback(FinishCallback callback, void* userArgument) override;
    void SetSelfReference(const OruSharedRef<core::TgoHxCheckJobInterface>& self) override;
    void ReleaseSelfReference() override;
    const common::DestinationList& GetDestinations() const override { return destinations_; }
    int32_t GetLastError() const override { return lastError_; }
    const core::HxIdTable& GetIdentityTable() const override { return identities_; }

    // Cancels the job and aborts the look-up in progress, if any.
    void Cancel() override;
    // The resolution under the job mutex. 0.
    int32_t Run() override;
    // The completion with a counted reference to the job, then the self
    // reference is dropped.
    void Finish(int32_t result) override;

  private:
    void ResolveDestinations();
    // One destination in its own transaction: false when the resolution
    // ends here (no transaction, or cancelled before the look-up).
    bool ResolveOne(int32_t context, int32_t slot);
    // Kind 1 for every destination left without a label and every one past
    // the table.
    void MarkUnresolved();
    void SetTransaction(int32_t transaction);

    common::DestinationList destinations_;
    core::HxIdTable identities_{};
    FinishCallback callback_ = nullptr;
    void* userArgument_ = nullptr;
    OruSharedRef<core::TgoHxCheckJobInterface> self_;
    OruMutex selfLock_;
    OruMutex jobLock_;
    int32_t lastError_ = 0;
    OruMutex transactionLock_;
    int32_t transaction_ = 0;
    bool ran_ = false;
    const HxCheckServices services_;
};

// The page factory's entry: a new job over a copy of the list, or null.
core::TgoHxCheckJobInterface* CreateHxCheckJob(const common::DestinationList& list);

}  // namespace pages
