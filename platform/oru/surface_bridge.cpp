// The widget tree's surface operations.
#include "platform/oru/surface_bridge.h"

#include "platform/oru/oru.h"

namespace qelplatform {

// Forwards reference counting, creation and size queries to OruSurface and tolerates a null
// surface: retain and release then do nothing, and width and height read as 0.
void SurfaceRetain(OruSurface* surface) {
    if (surface != nullptr) {
        surface->AddRef();
    }
}

void SurfaceRelease(OruSurface* surface) {
    if (surface != nullptr) {
        surface->Release();
    }
}

// Returns null when Create refuses the size or context or runs out of memory.
OruSurface* SurfaceCreateFilled(OruImageContext* context, int32_t width, int32_t height,
                                uint32_t rgba) {
    OruSurface* surface = nullptr;
    if (OruSurface::Create(&surface, context, width, height) != kOruOk || surface == nullptr) {
        return nullptr;
    }
    uint8_t* pixels = surface->GetMutablePixels();
    // Red is the top byte of rgba. Shifting fixes the order in memory whatever the machine's byte
    // order: 0x11223344 is stored as 11 22 33 44.
    const uint8_t rgbaBytes[4] = {static_cast<uint8_t>(rgba >> 24),
                                  static_cast<uint8_t>(rgba >> 16),
                                  static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba)};
    for (int64_t i = 0; i < static_cast<int64_t>(width) * height; ++i) {
        for (int32_t c = 0; c < 4; ++c) {
            pixels[i * 4 + c] = rgbaBytes[c];
        }
    }
    return surface;
}

int32_t SurfaceWidth(const OruSurface* surface) {
    return surface == nullptr ? 0 : surface->GetWidth();
}

int32_t SurfaceHeight(const OruSurface* surface) {
    return surface == nullptr ? 0 : surface->GetHeight();
}

}  // namespace qelplatform
