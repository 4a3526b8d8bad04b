// QelTgoJobAvatarImageLoad: a user's avatar and second picture, found through
// the identity look-up by online id and the user's profile, downloaded over
// http(s). It also keeps the profile's colour word and the user's address.
#pragma once

#include "core/image_load_job.h"

namespace core {

// The colour an avatar carries when its profile gives none.
inline constexpr uint32_t kDefaultAvatarColour = 0x999999FFu;

class QelTgoJobAvatarImageLoad : public TgoImageLoadJob {
  public:
    using Completion = void (*)(int32_t value, const OruSharedRef<QelTgoJobAvatarImageLoad>& job,
                                void* userData);

    explicit QelTgoJobAvatarImageLoad(const OruString& onlineId);
    ~QelTgoJobAvatarImageLoad() override;

    void SetCompletion(Completion completion, void* userData);

    // The profile's colour word 0xRRGGBBAA (kDefaultAvatarColour for 0); 0
    // until a profile was read.
    uint32_t GetColor() const { return colour_; }
    // The second picture with a new reference in *out (null when none).
    void GetSecondImage(OruSurface** out) const;
    OruSurface* PeekSecondImage() const { return second_; }
    // The user's address text ("" until the look-up found it).
    const OruString& GetAddress() const { return address_; }

  protected:
    OruSurface* Load(OruImageContext* context) override;
    void CallCompletion(int32_t value, const OruSharedRef<TgoImageLoadJob>& self) override;

  private:
    uint32_t colour_ = 0;
    OruSurface* second_ = nullptr;
    OruString address_;
    Completion completion_ = nullptr;
    void* userData_ = nullptr;
};

}  // namespace core
