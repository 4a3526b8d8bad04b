/*
 * Turns an online id into a user's pictures on a job's thread of control: Load resolves the id to
 * a user, reads that user's profile, then downloads the avatar and, if present, a second picture.
 * The avatar is the return value, while the colour, address and second picture stay in the job for
 * its getters. The two look-up requests share one title context but use a transaction each.
 * CallCompletion later hands the job itself to the registered callback.
 */
#include "core/avatar_image_load_job.h"

#include <cstring>

#include "common/result.h"
#include "core/hx_identity.h"
#include "core/hx_lookup_client.h"

namespace core {

namespace {

// Deletes what a look-up step made, in order: the transaction (when not 0),
// then the context.
void EndLookup(int32_t transaction, int32_t context) {
    if (transaction > 0) {
        (void)HxLookupClient::DeleteTransaction(transaction);
    }
    (void)HxLookupClient::DeleteTitleContext(context);
}

}  // namespace

QelTgoJobAvatarImageLoad::QelTgoJobAvatarImageLoad(const OruString& onlineId)
    : TgoImageLoadJob("QelTgoJobAvatarImageLoad", "QelTgoAvatarImage_job", onlineId) {}

QelTgoJobAvatarImageLoad::~QelTgoJobAvatarImageLoad() {
    if (second_ != nullptr) {
        second_->Release();
    }
}

void QelTgoJobAvatarImageLoad::SetCompletion(Completion completion, void* userData) {
    completion_ = completion;
    userData_ = userData;
}

void QelTgoJobAvatarImageLoad::GetSecondImage(OruSurface** out) const {
    if (second_ != nullptr) {
        second_->AddRef();
    }
    *out = second_;
}

OruSurface* QelTgoJobAvatarImageLoad::Load(OruImageContext* context) {
    if (IsCanceled()) {
        return nullptr;
    }
    HxId own;
    if (HxManager_GetHxId(&own) < 0) {
        return nullptr;
    }
    HxOnlineId onlineId;
    MakeOnlineIdRecord(GetKey().GetText(), &onlineId);
    const int32_t contextId = HxLookupClient::CreateTitleContext(nullptr, &own);
    if (contextId < 0) {
        return nullptr;
    }
    // Withdraws the published id before deleting the transaction, so the id on offer never names a
    // deleted one. The failure paths below keep the same order.
    auto end = [this](int32_t transaction) {
        WithdrawTransaction();
        return HxLookupClient::DeleteTransaction(transaction);
    };
    int32_t transaction = HxLookupClient::CreateTransaction(contextId);
    if (transaction < 0) {
        // Passing 0 makes EndLookup skip the transaction and delete only the context.
        EndLookup(0, contextId);
        return nullptr;
    }
    PublishTransaction(transaction);
    HxId user;
    std::memset(&user, 0, sizeof(user));
    if (HxLookupClient::GetHxIdByOnlineId(transaction, &onlineId, &user) < 0) {
        WithdrawTransaction();
        EndLookup(transaction, contextId);
        return nullptr;
    }
    // A failed delete is not tried again, hence the 0 passed to EndLookup.
    if (end(transaction) < 0) {
        EndLookup(0, contextId);
        return nullptr;
    }
    transaction = HxLookupClient::CreateTransaction(contextId);
    if (transaction < 0) {
        EndLookup(0, contextId);
        return nullptr;
    }
    PublishTransaction(transaction);
    auto* profile = static_cast<HxUserProfile*>(Oru_AllocTemp(sizeof(HxUserProfile)));
    // A null profile short-circuits the request and shares its clean-up path.
    if (profile == nullptr ||
        HxLookupClient::GetAvatarImage(transaction, 3, 2, &user, profile, nullptr, 0, nullptr,
                                       nullptr, 0, nullptr, 0) < 0) {
        Oru_FreeTemp(profile);
        WithdrawTransaction();
        EndLookup(transaction, contextId);
        return nullptr;
    }
    // A profile colour of 0 becomes 0x999999FF, so a stored 0 can only mean that no profile was
    // read.
    colour_ = profile->colour != 0 ? profile->colour : kDefaultAvatarColour;
    if (end(transaction) < 0) {
        Oru_FreeTemp(profile);
        EndLookup(0, contextId);
        return nullptr;
    }
    (void)HxLookupClient::DeleteTitleContext(contextId);
    common::Result converted;
    HxIdToAddress(converted, user, address_);
    // The addresses are the profile's: they open only as http(s), within the
    // image limit.
    OruSurface* image = LoadHttpImage(profile->avatarUrl, context);
    // Checked again because the first download may have outlasted a cancel. The job owns one
    // reference in second_, so an earlier picture is released before it is replaced.
    if (!IsCanceled() && profile->secondPictureKind == kHxSecondPictureKindPresent) {
        OruSurface* second = LoadHttpImage(profile->secondPictureUrl, context);
        if (second_ != nullptr) {
            second_->Release();
        }
        second_ = second;
    }
    Oru_FreeTemp(profile);
    // A cancel during the downloads drops the avatar here, but second_ keeps its reference until
    // the destructor.
    if (IsCanceled() && image != nullptr) {
        image->Release();
        image = nullptr;
    }
    return image;
}

void QelTgoJobAvatarImageLoad::CallCompletion(int32_t value,
                                              const OruSharedRef<TgoImageLoadJob>& self) {
    if (completion_ != nullptr) {
        completion_(value, RefAs<QelTgoJobAvatarImageLoad>(self), userData_);
    }
}

}  // namespace core
