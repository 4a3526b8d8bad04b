/*
 * Resolves a list of online ids to network identities and address labels in a queued job that can
 * be cancelled from another thread. Run walks the list with one title context and a separate
 * transaction for each look-up, then marks what is left without a label. Finish reports to the
 * callback and drops the job's reference to itself. The transaction id is shared between Run and
 * Cancel under transactionLock_, and the self reference has its own lock.
 */
#include "pages/job_hx_check.h"

#include "core/hx_identity.h"

namespace pages {

namespace {

constexpr int32_t kSlots = static_cast<int32_t>(core::kHxIdCount);

}  // namespace

QelTgoJobHxCheck::QelTgoJobHxCheck(const common::DestinationList& list)
    : core::TgoHxCheckJobInterface("QelTgoJobHxCheck"),
      destinations_(list),
      selfLock_("QelTgoHxCheck_self"),
      jobLock_("QelTgoHxCheck_job"),
      transactionLock_("QelTgoHxCheck_transaction"),
      services_(GetHxCheckServices()) {}

QelTgoJobHxCheck::~QelTgoJobHxCheck() = default;

void QelTgoJobHxCheck::SetFinishCallback(FinishCallback callback, void* userArgument) {
    callback_ = callback;
    userArgument_ = userArgument;
}

void QelTgoJobHxCheck::SetSelfReference(const OruSharedRef<core::TgoHxCheckJobInterface>& self) {
    OruSharedRef<core::TgoHxCheckJobInterface> taken(self);
    if (selfLock_.Lock() == kOruOk) {
        self_.Swap(taken);
        (void)selfLock_.Unlock();
    }
    // The old reference goes here, outside the lock: it may be the last one.
}

void QelTgoJobHxCheck::ReleaseSelfReference() {
    OruSharedRef<core::TgoHxCheckJobInterface> old;
    // The old reference is declared outside this block, so it is released after the unlock. If it
    // is the last one, the job and selfLock_ with it are destroyed, which must not happen while
    // the lock is held.
    if (selfLock_.Lock() == kOruOk) {
        old.Swap(self_);
        (void)selfLock_.Unlock();
    }
}

void QelTgoJobHxCheck::Cancel() {
    // The cancel flag is set before the transaction is read, while ResolveOne records the
    // transaction before it reads the flag. Whichever side comes first, either ResolveOne sees the
    // cancel or this call finds a transaction to abort.
    OruJob::Cancel();
    if (transactionLock_.Lock() != kOruOk) {
        return;
    }
    // Zero means that no transaction is open.
    if (transaction_ != 0) {
        (void)services_.abortTransaction(transaction_);
    }
    (void)transactionLock_.Unlock();
}

void QelTgoJobHxCheck::SetTransaction(int32_t transaction) {
    if (transactionLock_.Lock() == kOruOk) {
        transaction_ = transaction;
        (void)transactionLock_.Unlock();
    }
}

int32_t QelTgoJobHxCheck::Run() {
    if (jobLock_.Lock() != kOruOk) {
        return 0;
    }
    // Finish reads this flag: if Run never got here, Finish does the marking itself.
    ran_ = true;
    ResolveDestinations();
    // This runs after every early return of ResolveDestinations, so a failure there still leaves
    // the unresolved destinations marked.
    MarkUnresolved();
    (void)jobLock_.Unlock();
    return 0;
}

void QelTgoJobHxCheck::ResolveDestinations() {
    if (IsCanceled()) {
        return;
    }
    HxId own{};
    const int32_t ownStatus = services_.getHxId(&own);
    if (ownStatus != 0) {
        lastError_ = ownStatus;
        return;
    }
    SetTransaction(0);
    const int32_t context = services_.createTitleContext(nullptr, &own);
    if (context < 0) {
        lastError_ = context;
        return;
    }
    const int32_t count = destinations_.Count();
    for (int32_t i = 0; i < count && i < kSlots; ++i) {
        // Leaving by break rather than return lets the title context be deleted below. A failed
        // look-up returns true, so one unknown recipient does not stop the others.
        if (!ResolveOne(context, i) || IsCanceled()) {
            break;
        }
    }
    (void)services_.deleteTitleContext(context);
}

bool QelTgoJobHxCheck::ResolveOne(int32_t context, int32_t slot) {
    common::Destination& d = destinations_.GetVector()[slot];
    if (!d.GetLabel().IsEmpty()) {
        return true;
    }
    HxOnlineId record;
    core::MakeOnlineIdRecord(d.GetOnlineId().GetText(), &record);
    const int32_t transaction = services_.createTransaction(context);
    if (transaction < 0) {
        lastError_ = transaction;
        return false;
    }
    SetTransaction(transaction);
    // A cancel that came before the transaction was recorded could not abort
    // it: look nothing up then.
    const bool canceled = IsCanceled();
    HxId found{};
    int32_t status = 0;
    if (!canceled) {
        status = services_.getHxIdByOnlineId(transaction, &record, &found, 0);
    }
    // Deleting and clearing under one lock keeps Cancel from aborting an id that has already been
    // deleted.
    if (transactionLock_.Lock() == kOruOk) {
        (void)services_.deleteTransaction(transaction);
        transaction_ = 0;
        (void)transactionLock_.Unlock();
    }
    // This test waits until the transaction is deleted, so a cancelled job does not leave it open.
    if (canceled) {
        return false;
    }
    if (status < 0) {
        d.SetKind(common::kDestinationMarked);
        lastError_ = status;
        return true;
    }
    // The identity is stored before its address text is made. If the conversion fails, the slot
    // stays filled but the label stays empty, and MarkUnresolved then marks the destination.
    identities_.records[slot] = found;
    common::Result converted;
    OruString address;
    services_.hxIdToAddress(converted, found, address);
    if (converted.IsOk() && !address.IsEmpty()) {
        d.SetLabel(address);
    }
    return true;
}

void QelTgoJobHxCheck::MarkUnresolved() {
    common::Vector<common::Destination>& list = destinations_.GetVector();
    for (int32_t i = 0; i < list.Count(); ++i) {
        // With 18 destinations and 16 slots, indices 16 and 17 are marked even if they carry a
        // label.
        if (i >= kSlots || list[i].GetLabel().IsEmpty()) {
            list[i].SetKind(common::kDestinationMarked);
        }
    }
}

void QelTgoJobHxCheck::Finish(int32_t result) {
    if (!ran_) {
        // Cancelled before it started: nothing was looked up.
        MarkUnresolved();
    }
    if (callback_ != nullptr) {
        // This local reference is handed to the callback and keeps the job alive during the call,
        // even if the callback releases the self reference.
        OruSharedRef<core::TgoHxCheckJobInterface> self;
        if (selfLock_.Lock() == kOruOk) {
            self = self_;
            (void)selfLock_.Unlock();
        }
        callback_(result, self, userArgument_);
    }
    // This may drop the last reference and destroy the job, so it must stay the final step and no
    // member may be touched after it.
    ReleaseSelfReference();
}

core::TgoHxCheckJobInterface* CreateHxCheckJob(const common::DestinationList& list) {
    return new QelTgoJobHxCheck(list);
}

}  // namespace pages
