// QelTgoJobFileImageLoad: a picture from a local device path, fitted to the
// requested height keeping its proportion.
#pragma once

#include "core/image_load_job.h"

namespace core {

class QelTgoJobFileImageLoad : public TgoImageLoadJob {
  public:
    using Completion = void (*)(int32_t value, const OruSharedRef<QelTgoJobFileImageLoad>& job,
                                void* userData);

    QelTgoJobFileImageLoad(const OruString& path, int32_t width, int32_t height);

    void SetCompletion(Completion completion, void* userData);
    int32_t GetRequestedWidth() const { return width_; }
    int32_t GetRequestedHeight() const { return height_; }

  protected:
    OruSurface* Load(OruImageContext* context) override;
    void CallCompletion(int32_t value, const OruSharedRef<TgoImageLoadJob>& self) override;

  private:
    int32_t height_;
    int32_t width_;
    Completion completion_ = nullptr;
    void* userData_ = nullptr;
};

}  // namespace core
