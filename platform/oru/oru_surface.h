// OruSurface: counted RGBA8888 images and their decoding from PNG and JPEG.
// Part of platform/oru/oru.h; include that header.
//
// Decoding (CreateFromFile) reads the whole source (at most kMaxEncodedSize
// bytes), tells the format by its signature, and decodes with libpng (every
// colour type and bit depth, palettes with transparency, interlaced) or
// libjpeg (grey and colour, baseline and progressive). A picture over
// kMaxDimension on either side is refused from its header, before any pixel
// is allocated. Corrupt or truncated data is an error, never an exit: the
// libraries' error exits unwind only frames that hold no C++ objects.
#pragma once

#include "platform/rvt/rvt.h"

// Codes of the image calls (besides the kOruError* of oru.h).
inline constexpr int32_t kOruErrorImageFormat = static_cast<int32_t>(0x80AF5010);
inline constexpr int32_t kOruErrorImageTooLarge = static_cast<int32_t>(0x80AF5011);
inline constexpr int32_t kOruErrorCanceled = static_cast<int32_t>(0x80AF5012);

// The images a plug-in holds: every surface belongs to one context, which
// counts them (and their pixel bytes) while they live.
class OruImageContext {
public:
    OruImageContext() = default;
    OruImageContext(const OruImageContext&) = delete;
    OruImageContext& operator=(const OruImageContext&) = delete;

    int32_t GetLiveSurfaceCount() const { return liveSurfaces_.load(std::memory_order_acquire); }
    int64_t GetLivePixelBytes() const { return liveBytes_.load(std::memory_order_acquire); }

private:
    friend class OruSurface;
    std::atomic<int32_t> liveSurfaces_{0};
    std::atomic<int64_t> liveBytes_{0};
};

// How CreateFromFile decodes. The caller zeroes the record, then sets what it
// needs.
struct OruDecodeOption {
    // Polled between rows (and between reads of the source): once it is
    // cancelled the decode stops with kOruErrorCanceled. Null: never.
    OruJob* job;
    // Scale mode 1: the target box. Width 0 fits the height keeping the
    // proportion, height 0 fits the width; both fit the picture inside the
    // box keeping the proportion; both 0 keep the size.
    int32_t targetWidth;
    int32_t targetHeight;
    // 1: convert every format to RGBA8888 (the only output form; 0 means the same).
    uint8_t convertToRgba;
    // 1 scale to the target as above; 0 and 2 keep the picture's size.
    int32_t scaleMode;
    // Largest side accepted; -1 or 0: kMaxDimension. Never above it.
    int32_t maxDimension;
};

class OruSurface {
public:
    static constexpr int32_t kMaxDimension = 2048;
    static constexpr uint32_t kMaxEncodedSize = 0x1000000;

    // Decodes `source` from its current position into a new surface with one
    // reference, stored in *out (null on failure). 0,
    // kOruErrorInvalidArgument (null argument, unknown scale mode),
    // kOruErrorImageFormat (not PNG or JPEG, corrupt, truncated, CMYK),
    // kOruErrorImageTooLarge (a side over the maximum, or a source over
    // kMaxEncodedSize), kOruErrorCanceled, kOruErrorNoMemory, or the source's
    // read error.
    static int32_t CreateFromFile(OruSurface** out, OruImageContext* context, OruFile* source,
                                  const OruDecodeOption* option);
    // A new surface of the size given (1 to kMaxDimension each side), every
    // pixel 0, with one reference.
    static int32_t Create(OruSurface** out, OruImageContext* context, int32_t width,
                          int32_t height);
    // A texture surface: W x H of texture format `format` (4: 4 bytes a
    // texel, RGBA8888, the only format) with three further settings that are
    // carried; a null context puts it in the framework's own context. Every
    // byte 0, region (0, 0, 1, 1). 0, kOruErrorInvalidArgument,
    // kOruErrorNoMemory (also from the failing-surface seam).
    static int32_t Create(OruSurface** out, OruImageContext* context, int32_t width,
                          int32_t height, int32_t format, int32_t first, int32_t second,
                          int32_t third);
    // The framework's own image context (textures made without a plug-in).
    static OruImageContext* GetFrameworkContext();

    OruSurface(const OruSurface&) = delete;
    OruSurface& operator=(const OruSurface&) = delete;

    // References: the surface goes when the last one is released. Any thread.
    void AddRef();
    void Release();
    int32_t GetRefCount() const { return refs_.load(std::memory_order_acquire); }

    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    // Bytes per row (width * 4); rows follow each other without padding.
    int32_t GetStride() const { return width_ * 4; }
    // Rows top to bottom, each pixel R, G, B, A (8 bits each, not premultiplied).
    const uint8_t* GetPixels() const { return pixels_; }
    uint8_t* GetMutablePixels() { return pixels_; }
    OruImageContext* GetContext() const { return context_; }

    // Texels for writing: *pixels gets the rows (GetStride bytes each) until
    // Unlock. 0, kOruErrorBusy when locked already, kOruErrorInvalidArgument
    // for a null out. Unlock: 0 or kOruErrorState when not locked.
    int32_t Lock(uint8_t** pixels);
    int32_t Unlock();
    bool IsLocked() const { return locked_; }
    // The part of the texture that is sampled, {u0, v0, u1, v1}; its two
    // region floats are the extents u1 - u0 and v1 - v0.
    void SetTextureRegion(float u0, float v0, float u1, float v1);
    float GetRegionU() const { return region_[2] - region_[0]; }
    float GetRegionV() const { return region_[3] - region_[1]; }
    // Whether the surface holds texels (a surface made or decoded always does).
    bool HasTextureData() const { return pixels_ != nullptr && width_ > 0 && height_ > 0; }
    // The native texture the samplers bind.
    const RvtTexture* GetTexture() const { return &texture_; }
    int32_t GetFormat() const { return format_; }

private:
    OruSurface(OruImageContext* context, int32_t width, int32_t height, uint8_t* pixels);
    ~OruSurface();

    std::atomic<int32_t> refs_{1};
    OruImageContext* context_;
    int32_t width_;
    int32_t height_;
    uint8_t* pixels_;
    int32_t format_ = 4;
    bool locked_ = false;
    float region_[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    RvtTexture texture_;
};
