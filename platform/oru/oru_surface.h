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

private:
    OruSurface(OruImageContext* context, int32_t width, int32_t height, uint8_t* pixels);
    ~OruSurface();

    std::atomic<int32_t> refs_{1};
    OruImageContext* context_;
    int32_t width_;
    int32_t height_;
    uint8_t* pixels_;
};
