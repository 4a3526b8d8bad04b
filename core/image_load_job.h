// The common part of the three image load jobs (file image, icon, avatar) run
// on the image job queue: the key, the result image, the source being read,
// the completion and the job's reference to itself.
//
// Life: the page registry creates a job, gives it a completion and its own
// reference (SetSelfReference) and queues it. The worker runs it (Run loads
// the picture when the dialog's plug-in is loaded) and finishes it: Finish
// calls the completion with a copy of the self reference, then drops the self
// reference, so a job that no page keeps goes with the last reference the
// completion handed out. Release drops the self reference too (for a page
// done with a job it was handed); a second call does nothing.
//
// Cancel, from any thread, never waits for a load: it sets the cancel flag
// first, aborts the look-up in progress (avatar), then aborts the source under
// the job mutex, which a load holds only while it sets or clears the source.
// A cancelled load ends with a null image; the completion still runs.
#pragma once

#include <cstdint>

#include "common/framework_object.h"
#include "platform/oru/oru.h"

namespace core {

class TgoImageLoadJob : public OruJob, public common::FrameworkObject {
  public:
    ~TgoImageLoadJob() override;
    TgoImageLoadJob(const TgoImageLoadJob&) = delete;
    TgoImageLoadJob& operator=(const TgoImageLoadJob&) = delete;

    void Cancel() override;
    // Loads the picture when the dialog's plug-in is found; always 0.
    int32_t Run() override;
    // Calls the completion (when set), then drops the self reference.
    void Finish(int32_t value) override;

    // Replaces the job's reference to itself.
    void SetSelfReference(const OruSharedRef<TgoImageLoadJob>& self);
    // Drops the job's reference to itself; nothing when it has none.
    void Release();
    bool HasSelfReference() const;

    // The path, title id or online id the job loads for.
    const OruString& GetKey() const { return key_; }
    // The result with a new reference in *out (null when there is none).
    void GetImage(OruSurface** out) const;
    // The result without a new reference; valid while the job lives.
    OruSurface* PeekImage() const { return image_; }
    // The result's size as signed 16-bit numbers (0 without an image).
    int16_t GetImageWidth() const;
    int16_t GetImageHeight() const;

  protected:
    TgoImageLoadJob(const char* jobName, const char* mutexName, const OruString& key);

    // The class's load routine on the worker; returns a surface with one
    // reference, or null.
    virtual OruSurface* Load(OruImageContext* context) = 0;
    // The look-up transaction in progress, which Cancel aborts: published
    // before use (a cancel that came first aborts it at once) and withdrawn
    // before it is deleted, so only a transaction in progress is aborted.
    void PublishTransaction(int32_t transaction);
    void WithdrawTransaction();
    // Calls the class's completion with (value, self, user data).
    virtual void CallCompletion(int32_t value, const OruSharedRef<TgoImageLoadJob>& self) = 0;

    // Makes `source` the job's source (unless the job is cancelled), decodes
    // it with the scale mode and target, then clears and closes it. Null when
    // cancelled or on any failure.
    OruSurface* DecodeSource(const OruSharedRef<OruFile>& source, OruImageContext* context,
                             int32_t scaleMode, int32_t targetWidth, int32_t targetHeight);
    // An http(s) image of at most OruHttpFile::kDefaultLimit bytes, decoded
    // keeping its size. Null for an empty or non-http(s) address.
    OruSurface* LoadHttpImage(const char* url, OruImageContext* context);

    // A reference of the derived type sharing the count of `self`.
    template <class Derived>
    static OruSharedRef<Derived> RefAs(const OruSharedRef<TgoImageLoadJob>& self) {
        OruSharedControl* control = self.GetControl();
        if (control == nullptr) {
            return OruSharedRef<Derived>();
        }
        control->useCount.fetch_add(1, std::memory_order_relaxed);
        return OruSharedRef<Derived>(static_cast<Derived*>(self.Get()), control);
    }

    // Replaces the image (the old one is released).
    void SetImage(OruSurface* image);
    // Scale mode of the decode option: 1 fit the target, 2 keep the size.
    static constexpr int32_t kScaleFit = 1;
    static constexpr int32_t kScaleKeep = 2;

  private:
    OruString key_;
    OruSurface* image_ = nullptr;
    // Taken only to set, clear or abort the source and to swap the self
    // reference: never across a download or a decode.
    mutable OruMutex mutex_;
    std::atomic<int32_t> transaction_{0};
    OruSharedRef<OruFile> source_;
    OruSharedRef<TgoImageLoadJob> self_;
};

}  // namespace core
