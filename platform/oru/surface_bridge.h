// The few surface operations the widget tree needs, in one place (they
// accept null, where the surface's own calls do not).
#pragma once

#include <cstdint>

class OruImageContext;
class OruSurface;

namespace qelplatform {

// Takes and drops a reference on a surface; null does nothing.
void SurfaceRetain(OruSurface* surface);
void SurfaceRelease(OruSurface* surface);
// A new surface of the given size filled with one colour (0xRRGGBBAA), with
// one reference for the caller; null on failure.
OruSurface* SurfaceCreateFilled(OruImageContext* context, int32_t width, int32_t height,
                                uint32_t rgba);
// Width and height in texels (0 for null).
int32_t SurfaceWidth(const OruSurface* surface);
int32_t SurfaceHeight(const OruSurface* surface);

// The failing-surface seam: the next `count` surface creations (made or
// decoded) fail with kOruErrorNoMemory. TakeSurfaceFailure uses one up.
void FailSurfaceCreates(uint32_t count);
bool TakeSurfaceFailure();

}  // namespace qelplatform
