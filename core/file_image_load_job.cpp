/*
 * Opens a local picture by the path that serves as the job's key and decodes it to the requested
 * height, then hands the outcome to a plain function pointer.
 */
#include "core/file_image_load_job.h"

namespace core {

QelTgoJobFileImageLoad::QelTgoJobFileImageLoad(const OruString& path, int32_t width,
                                               int32_t height)
    : TgoImageLoadJob("QelTgoJobFileImageLoad", "QelTgoFileImage_job", path),
      height_(height),
      width_(width) {}

// Both fields are plain members without a lock, so set them before the job can finish.
void QelTgoJobFileImageLoad::SetCompletion(Completion completion, void* userData) {
    completion_ = completion;
    userData_ = userData;
}

OruSurface* QelTgoJobFileImageLoad::Load(OruImageContext* context) {
    // Checked first, so a cancelled job does not open the file.
    if (IsCanceled()) {
        return nullptr;
    }
    OruSharedRef<OruLocalFile> file;
    if (OruLocalFile::Open(&file, GetKey().GetText(), OruLocalFile::kFlagRead) != kOruOk) {
        return nullptr;
    }
    // The width is left to the proportion: the picture is fitted to the
    // requested height.
    return DecodeSource(OruSharedRef<OruFile>(file), context, kScaleFit, 0, height_);
}

void QelTgoJobFileImageLoad::CallCompletion(int32_t value,
                                            const OruSharedRef<TgoImageLoadJob>& self) {
    if (completion_ != nullptr) {
        // The base passes itself as its own type; the call-back expects this class.
        completion_(value, RefAs<QelTgoJobFileImageLoad>(self), userData_);
    }
}

}  // namespace core
