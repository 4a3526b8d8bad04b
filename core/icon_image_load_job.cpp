/*
 * Loads a title's icon in two stages: a short-lived context and transaction fetch the title's
 * information, then the icon address found there is loaded as an image. The transaction is gone
 * before the image load starts. The owner's completion gets the job back as its own type.
 */
#include "core/icon_image_load_job.h"

#include <cstring>

#include "core/hx_lookup_client.h"

namespace core {

QelTgoJobIconImageLoad::QelTgoJobIconImageLoad(const OruString& titleId)
    : TgoImageLoadJob("QelTgoJobIconImageLoad", "QelTgoIconImage_job", titleId) {}

void QelTgoJobIconImageLoad::SetCompletion(Completion completion, void* userData) {
    completion_ = completion;
    userData_ = userData;
}

OruSurface* QelTgoJobIconImageLoad::Load(OruImageContext* context) {
    if (IsCanceled()) {
        return nullptr;
    }
    HxId own;
    if (HxManager_GetHxId(&own) < 0) {
        return nullptr;
    }
    const int32_t contextId = HxLookupClient::CreateTitleContext(nullptr, &own);
    if (contextId < 0) {
        return nullptr;
    }
    const int32_t transaction = HxLookupClient::CreateTransaction(contextId);
    if (transaction < 0) {
        (void)HxLookupClient::DeleteTitleContext(contextId);
        return nullptr;
    }
    // The id is published only while the transaction is alive: it is withdrawn before the deletion
    // below, so a reader of the published id is not left with a deleted one.
    PublishTransaction(transaction);
    auto* info = static_cast<TitleInfo*>(Oru_AllocTemp(sizeof(TitleInfo)));
    if (info != nullptr) {
        // GetTitleInfo can refuse the call before the fetch touches the record, so the icon text
        // must already be terminated.
        std::memset(info, 0, sizeof(*info));
        // The result is not needed: the icon address, if any, says enough.
        (void)HxLookupClient::GetTitleInfo(transaction, GetKey().GetText(), 0, info);
    }
    WithdrawTransaction();
    const int32_t deleted = HxLookupClient::DeleteTransaction(transaction);
    (void)HxLookupClient::DeleteTitleContext(contextId);
    OruSurface* image = nullptr;
    // A failed deletion or a missing record gives a null image.
    if (deleted >= 0 && info != nullptr) {
        image = LoadHttpImage(info->icon, context);
    }
    Oru_FreeTemp(info);
    return image;
}

void QelTgoJobIconImageLoad::CallCompletion(int32_t value,
                                            const OruSharedRef<TgoImageLoadJob>& self) {
    if (completion_ != nullptr) {
        completion_(value, RefAs<QelTgoJobIconImageLoad>(self), userData_);
    }
}

}  // namespace core
