// QelTgoJobIconImageLoad: a title's icon, found through the title-information
// look-up (key: the title id or communication id text given) and downloaded
// over http(s).
#pragma once

#include "core/image_load_job.h"

namespace core {

class QelTgoJobIconImageLoad : public TgoImageLoadJob {
  public:
    using Completion = void (*)(int32_t value, const OruSharedRef<QelTgoJobIconImageLoad>& job,
                                void* userData);

    explicit QelTgoJobIconImageLoad(const OruString& titleId);

    void SetCompletion(Completion completion, void* userData);

  protected:
    OruSurface* Load(OruImageContext* context) override;
    void CallCompletion(int32_t value, const OruSharedRef<TgoImageLoadJob>& self) override;

  private:
    Completion completion_ = nullptr;
    void* userData_ = nullptr;
};

}  // namespace core
