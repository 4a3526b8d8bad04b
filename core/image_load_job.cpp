/*
 * Runs one image load on a worker and lets another thread stop it at whatever stage it has
 * reached. Run passes the plug-in's image context to the derived Load, which can use LoadHttpImage
 * or DecodeSource, and keeps the surface that comes back; Finish then hands the job to its
 * completion. Cancel and the load meet at two shared places, the atomic transaction id and source_
 * under the mutex. The load tests the cancel flag at both, to notice a cancel that found nothing
 * to abort.
 */
#include "core/image_load_job.h"

#include <cstring>

#include "core/dialog_plugin.h"
#include "core/hx_lookup_client.h"

namespace core {

TgoImageLoadJob::TgoImageLoadJob(const char* jobName, const char* mutexName, const OruString& key)
    : OruJob(jobName, 0), key_(key), mutex_(mutexName) {}

TgoImageLoadJob::~TgoImageLoadJob() { SetImage(nullptr); }

void TgoImageLoadJob::Cancel() {
    OruJob::Cancel();
    const int32_t transaction = transaction_.load(std::memory_order_acquire);
    if (transaction != 0) {
        (void)HxLookupClient::AbortTransaction(transaction);
    }
    (void)mutex_.Lock();
    // Abort whether or not the transfer has started: it is sticky, so a load
    // that is about to read stops at its first read.
    if (source_) {
        source_->Abort();
    }
    (void)mutex_.Unlock();
}

int32_t TgoImageLoadJob::Run() {
    OruPlugin* plugin = FindDialogPlugin();
    if (plugin != nullptr) {
        // SetImage takes over the one reference Load returns, so none is added here. Without the
        // plug-in the job still ends with 0 and a null image, which a completion must expect.
        SetImage(Load(plugin->GetImageContext()));
    }
    return 0;
}

void TgoImageLoadJob::Finish(int32_t value) {
    OruSharedRef<TgoImageLoadJob> self;
    (void)mutex_.Lock();
    // The copy keeps the job alive through the completion and the Release below. The mutex is free
    // again before the completion runs, so that may call Release or HasSelfReference, which take
    // it.
    self = self_;
    (void)mutex_.Unlock();
    CallCompletion(value, self);
    // The self reference goes after the completion: the job lives on only in
    // the references the completion handed out.
    Release();
}

void TgoImageLoadJob::SetSelfReference(const OruSharedRef<TgoImageLoadJob>& self) {
    OruSharedRef<TgoImageLoadJob> old;
    (void)mutex_.Lock();
    // The local copy outlives the lock, so if it is the last reference to the former job, that job
    // is destroyed after the unlock.
    old = self_;
    self_ = self;
    (void)mutex_.Unlock();
}

void TgoImageLoadJob::Release() {
    // Swapped out under the mutex and released after it: the last reference
    // destroys the job, mutex included.
    OruSharedRef<TgoImageLoadJob> old;
    (void)mutex_.Lock();
    old.Swap(self_);
    (void)mutex_.Unlock();
}

bool TgoImageLoadJob::HasSelfReference() const {
    (void)mutex_.Lock();
    const bool has = static_cast<bool>(self_);
    (void)mutex_.Unlock();
    return has;
}

void TgoImageLoadJob::PublishTransaction(int32_t transaction) {
    // Store first, then test: a Cancel that ran before the store read 0 and aborted nothing, so
    // the abort falls to this side. When Cancel comes between the two steps, both may abort the
    // same id.
    transaction_.store(transaction, std::memory_order_release);
    if (IsCanceled()) {
        (void)HxLookupClient::AbortTransaction(transaction);
    }
}

void TgoImageLoadJob::WithdrawTransaction() { transaction_.store(0, std::memory_order_release); }

void TgoImageLoadJob::GetImage(OruSurface** out) const {
    if (image_ != nullptr) {
        image_->AddRef();
    }
    *out = image_;
}

int16_t TgoImageLoadJob::GetImageWidth() const {
    return image_ == nullptr ? 0 : static_cast<int16_t>(image_->GetWidth());
}

int16_t TgoImageLoadJob::GetImageHeight() const {
    return image_ == nullptr ? 0 : static_cast<int16_t>(image_->GetHeight());
}

// The image must come with a reference of its own, which the job keeps and the next SetImage or
// the destructor releases.
void TgoImageLoadJob::SetImage(OruSurface* image) {
    if (image_ != nullptr) {
        image_->Release();
    }
    image_ = image;
}

OruSurface* TgoImageLoadJob::DecodeSource(const OruSharedRef<OruFile>& source,
                                          OruImageContext* context, int32_t scaleMode,
                                          int32_t targetWidth, int32_t targetHeight) {
    if (!source) {
        return nullptr;
    }
    (void)mutex_.Lock();
    // The flag is tested and source_ set in one hold of the mutex. A Cancel that took the mutex
    // earlier had already set the flag, so the decode is skipped; one that takes it later finds
    // source_ and aborts it.
    const bool canceled = IsCanceled();
    if (!canceled) {
        source_ = source;
    }
    (void)mutex_.Unlock();
    OruSurface* image = nullptr;
    if (!canceled) {
        OruDecodeOption option;
        std::memset(&option, 0, sizeof(option));
        option.job = this;
        option.convertToRgba = 1;
        option.scaleMode = scaleMode;
        option.maxDimension = -1;
        option.targetWidth = targetWidth;
        option.targetHeight = targetHeight;
        if (OruSurface::CreateFromFile(&image, context, source.Get(), &option) != kOruOk) {
            image = nullptr;
        }
    }
    (void)mutex_.Lock();
    // Cleared before the Close, so a later Cancel finds no source to abort. The caller's reference
    // keeps the file alive until then, and a cancelled job closes it too.
    source_.Reset();
    (void)mutex_.Unlock();
    (void)source->Close();
    return image;
}

OruSurface* TgoImageLoadJob::LoadHttpImage(const char* url, OruImageContext* context) {
    // Cancel cannot abort the open below, since source_ is set only in DecodeSource; a cancel that
    // arrives meanwhile takes effect there.
    if (url == nullptr || url[0] == '\0' || IsCanceled()) {
        return nullptr;
    }
    OruSharedRef<OruHttpFile> file;
    if (OruHttpFile::Open(&file, url, OruHttpFile::kDefaultLimit) != kOruOk) {
        return nullptr;
    }
    return DecodeSource(OruSharedRef<OruFile>(file), context, kScaleKeep, 0, 0);
}

}  // namespace core
