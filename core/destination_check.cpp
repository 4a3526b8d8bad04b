// The destination checks: a job of the page factory resolves the online ids
// on the image job queue; its completion stores the outcome in the owner and
// notifies AllDestinationSendPossible or DestinationCheckFailed.
#include "common/format_string.h"
#include "common/notification.h"
#include "common/shared_ref.h"
#include "core/dialog_factories.h"
#include "core/gui_owner.h"
#include "core/image_queue_gate.h"

namespace core {

void TgoGuiStateMachine::StartSendDestinationCheck(const MessageParam& message) {
    CancelDialogImageJobs();
    StartCheck(message.GetDestinations(), true);
}

void TgoGuiStateMachine::StartInputDestinationCheck(const common::Destination& destination) {
    common::DestinationList list;
    list.GetVector().PushBack(destination);
    StartCheck(list, false);
}

void TgoGuiStateMachine::StartCheck(const common::DestinationList& list, bool sendCheck) {
    CancelDestinationCheck();
    const PageFactory& factory = GetPageFactory();
    TgoHxCheckJobInterface* job =
        factory.createHxCheckJob != nullptr ? factory.createHxCheckJob(list) : nullptr;
    // Without a control block the job is deleted and the reference empty.
    OruSharedRef<TgoHxCheckJobInterface> ref = common::MakeSharedRef<TgoHxCheckJobInterface>(job);
    int32_t queued = kOruErrorNoMemory;
    if (ref) {
        ref->SetFinishCallback(&TgoGuiStateMachine::OnDestinationCheckDone, this);
        ref->SetSelfReference(ref);
        if (checkLock_.Lock() == kOruOk) {
            activeCheck_ = ref;
            activeIsSend_ = sendCheck;
            (void)checkLock_.Unlock();
        }
        queued = EnqueueDialogImageJob(OruSharedRef<OruJob>(ref));
        if (queued != kOruOk) {
            // Never run, so never finished: nothing would drop these.
            ref->ReleaseSelfReference();
            if (checkLock_.Lock() == kOruOk) {
                activeCheck_.Reset();
                (void)checkLock_.Unlock();
            }
        }
    }
    if (queued != kOruOk) {
        // A check that cannot run fails now instead of leaving the machine
        // waiting for an answer that never comes.
        SetErrorKind(kErrorKindMailService);
        SetErrorCode(kDialogErrorCode);
        NotifyCode(kEventDestinationCheckFailed);
    }
}

void TgoGuiStateMachine::CancelDestinationCheck() {
    OruSharedRef<TgoHxCheckJobInterface> job;
    if (checkLock_.Lock() == kOruOk) {
        job.Swap(activeCheck_);
        (void)checkLock_.Unlock();
    }
    if (job) {
        job->Cancel();
    }
}

void TgoGuiStateMachine::OnDestinationCheckDone(int32_t,
                                                const OruSharedRef<TgoHxCheckJobInterface>& job,
                                                void* owner) {
    if (owner == nullptr || !job) {
        return;
    }
    static_cast<TgoGuiStateMachine*>(owner)->CompleteCheck(*job);
}

void TgoGuiStateMachine::CompleteCheck(TgoHxCheckJobInterface& job) {
    if (checkLock_.Lock() != kOruOk) {
        return;
    }
    // A check that was cancelled, or that a later one replaced, is over.
    if (activeCheck_.Get() != &job) {
        (void)checkLock_.Unlock();
        return;
    }
    const bool sendCheck = activeIsSend_;
    OruSharedRef<TgoHxCheckJobInterface> done;
    done.Swap(activeCheck_);

    const common::DestinationList list = job.GetDestinations();
    const int32_t status = job.GetLastError();
    if (status != 0 && status != kCheckNoSuchUser) {
        SetErrorKind(kErrorKindMailService);
        SetErrorCode(status);
        NotifyCode(kEventDestinationCheckFailed);
    } else {
        OruString failed;
        for (const common::Destination& d : list.GetVector()) {
            if (d.GetKind() == common::kDestinationMarked) {
                failed.Append(common::FormatString("  %s\n", d.GetOnlineId().GetText()));
            }
        }
        if (!failed.IsEmpty()) {
            SetErrorKind(kErrorKindFailedIds);
            SetErrorText(failed);
            NotifyCode(kEventDestinationCheckFailed);
        } else {
            if (sendCheck) {
                identities_ = job.GetIdentityTable();
                message_.SetDestinations(list);
            }
            NotifyCode(kEventAllDestinationSendPossible);
        }
    }
    (void)checkLock_.Unlock();
}

}  // namespace core
