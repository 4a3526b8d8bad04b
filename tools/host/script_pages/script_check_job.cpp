/*
 * Looks up the identity of each unlabelled destination and writes the outcome back into the job's
 * own list, identity table and last error. Run does the work, Cancel can interrupt it through the
 * atomic transaction id, and Finish reports to the callback and then drops the reference the job
 * holds to itself.
 */
#include "tools/host/script_pages/script_check_job.h"

#include <cstring>

#include "core/hx_identity.h"
#include "core/hx_lookup_client.h"

namespace script_pages {

ScriptHxCheckJob::ScriptHxCheckJob(const common::DestinationList& list)
    : TgoHxCheckJobInterface("QelTgoJobHxCheck"), list_(list), selfLock_("QelTgoHxCheck_self", 0) {}

ScriptHxCheckJob::~ScriptHxCheckJob() = default;

void ScriptHxCheckJob::SetFinishCallback(FinishCallback callback, void* userArgument) {
    callback_ = callback;
    userArgument_ = userArgument;
}

void ScriptHxCheckJob::SetSelfReference(const OruSharedRef<core::TgoHxCheckJobInterface>& self) {
    // Declared outside the locked section, so the previous reference is released only after
    // Unlock; releasing the last one under the lock could destroy the job while its own mutex is
    // held.
    OruSharedRef<core::TgoHxCheckJobInterface> old;
    if (selfLock_.Lock() == kOruOk) {
        old = self_;
        self_ = self;
        (void)selfLock_.Unlock();
    }
}

void ScriptHxCheckJob::ReleaseSelfReference() {
    OruSharedRef<core::TgoHxCheckJobInterface> old;
    if (selfLock_.Lock() == kOruOk) {
        old.Swap(self_);
        (void)selfLock_.Unlock();
    }
}

void ScriptHxCheckJob::Cancel() {
    OruJob::Cancel();
    // Zero means no look-up is in progress, so there is nothing to abort.
    const int32_t transaction = transaction_.load();
    if (transaction > 0) {
        (void)core::HxLookupClient::AbortTransaction(transaction);
    }
}

int32_t ScriptHxCheckJob::Run() {
    Resolve();
    return 0;
}

void ScriptHxCheckJob::Resolve() {
    if (IsCanceled()) {
        return;
    }
    HxId own{};
    if (HxManager_GetHxId(&own) != 0) {
        return;
    }
    const int32_t context = core::HxLookupClient::CreateTitleContext(nullptr, &own);
    if (context < 0) {
        return;
    }
    common::Vector<common::Destination>& list = list_.GetVector();
    // The table is written with the list's index, so the walk stops at its kHxIdCount entries; a
    // skipped destination still uses up its index.
    for (int32_t i = 0; i < list.Count() && i < static_cast<int32_t>(core::kHxIdCount); ++i) {
        common::Destination& d = list[i];
        if (!d.GetLabel().IsEmpty()) {
            continue;
        }
        const int32_t transaction = core::HxLookupClient::CreateTransaction(context);
        if (transaction < 0) {
            break;
        }
        transaction_.store(transaction);
        HxOnlineId onlineId{};
        core::MakeOnlineIdRecord(d.GetOnlineId().GetText(), &onlineId);
        HxId found{};
        const int32_t rc = core::HxLookupClient::GetHxIdByOnlineId(transaction, &onlineId, &found);
        // Cleared before the delete, so a Cancel that reads it from here on does not abort a
        // deleted transaction.
        transaction_.store(0);
        (void)core::HxLookupClient::DeleteTransaction(transaction);
        if (rc < 0) {
            d.SetKind(common::kDestinationMarked);
            lastError_ = rc;
        } else {
            identities_.records[i] = found;
            common::Result converted;
            OruString address;
            core::HxIdToAddress(converted, found, address);
            if (converted.IsOk()) {
                d.SetLabel(address);
            }
        }
        if (IsCanceled()) {
            break;
        }
    }
    (void)core::HxLookupClient::DeleteTitleContext(context);
}

void ScriptHxCheckJob::Finish(int32_t result) {
    // This local copy keeps the job alive through the callback and the release below, even if
    // self_ held the last other reference.
    OruSharedRef<core::TgoHxCheckJobInterface> self;
    if (selfLock_.Lock() == kOruOk) {
        self = self_;
        (void)selfLock_.Unlock();
    }
    if (callback_ != nullptr) {
        callback_(result, self, userArgument_);
    }
    ReleaseSelfReference();
}

}  // namespace script_pages
