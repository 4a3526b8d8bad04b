// The widget tree's surface operations. Surfaces are the image decoder's
// class; until it is part of this library the operations stand alone.
#include "platform/oru/surface_bridge.h"

namespace qelplatform {

void SurfaceRetain(OruSurface* surface) { (void)surface; }

void SurfaceRelease(OruSurface* surface) { (void)surface; }

OruSurface* SurfaceCreateFilled(int32_t width, int32_t height, uint32_t rgba) {
    (void)width;
    (void)height;
    (void)rgba;
    return nullptr;
}

int32_t SurfaceWidth(const OruSurface* surface) {
    (void)surface;
    return 0;
}

int32_t SurfaceHeight(const OruSurface* surface) {
    (void)surface;
    return 0;
}

}  // namespace qelplatform
