// OruSurface: counted RGBA8888 images, and their decoding from a framework
// file (read whole, told apart by signature, scaled when asked).
#include "platform/oru/oru.h"

#include <algorithm>
#include <cstring>

#include "platform/oru/image_decode.h"
#include "platform/oru/surface_bridge.h"

namespace {

using qelplatform::DecodedPixels;
using qelplatform::DecodeStatus;

// Produces reference-counted pixel surfaces, either zero-filled through Create or decoded through
// CreateFromFile. Decoding gathers the source into one block, picks the PNG or JPEG decoder by
// signature, resizes for scale mode 1 and gives the final pixel buffer to a new OruSurface, whose
// destructor frees it. The constructor and destructor keep the context's live counters in step, so
// the context must still exist when the last reference goes. A process-wide counter,
// gFailSurfaces, can make the next creations report that memory ran out.
constexpr uint32_t kReadChunk = 64 * 1024;

int32_t ToOruStatus(DecodeStatus status) {
    switch (status) {
        case DecodeStatus::Ok:
            return kOruOk;
        case DecodeStatus::Format:
            return kOruErrorImageFormat;
        case DecodeStatus::TooLarge:
            return kOruErrorImageTooLarge;
        case DecodeStatus::Canceled:
            return kOruErrorCanceled;
        case DecodeStatus::NoMemory:
            return kOruErrorNoMemory;
    }
    // Reached only by a status value outside the listed ones, which is then reported as a format
    // error.
    return kOruErrorImageFormat;
}

std::atomic<uint32_t> gFailSurfaces{0};

// A null job means the work cannot be cancelled.
bool Canceled(const OruJob* job) { return job != nullptr && job->IsCanceled(); }

// The source's bytes from its position to its end, at most kMaxEncodedSize,
// into a C-style block (*data, *size) the caller frees with Oru_free.
int32_t ReadWhole(OruFile* source, const OruJob* job, uint8_t** data, uint32_t* size) {
    *data = nullptr;
    *size = 0;
    uint32_t capacity = 0;
    uint8_t* block = nullptr;
    uint32_t used = 0;
    for (;;) {
        // Checked before each read, so a cancel takes effect between chunks and the partial block
        // is freed.
        if (Canceled(job)) {
            Oru_free(block);
            return kOruErrorCanceled;
        }
        if (capacity - used < kReadChunk) {
            if (capacity >= OruSurface::kMaxEncodedSize) {
                // Room for one more byte tells a source of exactly the
                // maximum from a longer one.
                uint8_t probe = 0;
                uint32_t got = 0;
                const int32_t rc = source->Read(&probe, 1, &got);
                Oru_free(block);
                return rc != kOruOk ? rc : (got == 0 ? kOruOk : kOruErrorImageTooLarge);
            }
            const uint32_t grown = std::min<uint32_t>(
                OruSurface::kMaxEncodedSize, capacity == 0 ? 4 * kReadChunk : capacity * 2);
            // Allocates, copies and frees instead of resizing in place, which keeps the 64-byte
            // alignment. Old and new block exist together for a moment, so a failure here must
            // still free the old one.
            auto* bigger = static_cast<uint8_t*>(Oru_memalign(64, grown));
            if (bigger == nullptr) {
                Oru_free(block);
                return kOruErrorNoMemory;
            }
            if (used != 0) {
                std::memcpy(bigger, block, used);
            }
            Oru_free(block);
            block = bigger;
            capacity = grown;
        }
        uint32_t got = 0;
        const int32_t rc = source->Read(block + used, std::min(kReadChunk, capacity - used), &got);
        if (rc != kOruOk) {
            Oru_free(block);
            return rc;
        }
        // A short read is not the end of the source; only a read of zero bytes is.
        if (got == 0) {
            break;
        }
        used += got;
    }
    *data = block;
    *size = used;
    return kOruOk;
}

// The target size of scale mode 1 for a picture of w x h (0 side: keep the
// proportion; both: fit inside the box).
void FitSize(int32_t w, int32_t h, int32_t boxW, int32_t boxH, int32_t limit, int32_t* outW,
             int32_t* outH) {
    // The products below are formed in 64 bits, since a side times a box side can exceed int32_t.
    int64_t tw = w;
    int64_t th = h;
    if (boxW > 0 && boxH > 0) {
        // Fit inside: the smaller of the two ratios.
        if (static_cast<int64_t>(boxW) * h <= static_cast<int64_t>(boxH) * w) {
            tw = boxW;
            // Adding w / 2 rounds to the nearest pixel. A flat picture can still round to nothing:
            // 1000 x 1 in a 100 x 100 box gives 600 / 1000 = 0, which the final clamp raises to 1.
            th = (static_cast<int64_t>(h) * boxW + w / 2) / w;
        } else {
            th = boxH;
            tw = (static_cast<int64_t>(w) * boxH + h / 2) / h;
        }
    } else if (boxH > 0) {
        th = boxH;
        tw = (static_cast<int64_t>(w) * boxH + h / 2) / h;
    } else if (boxW > 0) {
        tw = boxW;
        th = (static_cast<int64_t>(h) * boxW + w / 2) / w;
    }
    *outW = static_cast<int32_t>(std::clamp<int64_t>(tw, 1, limit));
    *outH = static_cast<int32_t>(std::clamp<int64_t>(th, 1, limit));
}

// Bilinear resampling at pixel centres, 8 fractional bits.
void Resample(const uint8_t* src, int32_t sw, int32_t sh, uint8_t* dst, int32_t dw, int32_t dh) {
    for (int32_t y = 0; y < dh; ++y) {
        // Maps the centre of output row y to a source position in 1/256 rows; the 128 taken off is
        // the half-pixel offset. With sh = 2 and dh = 4, row 1 gives 3 * 2 * 256 / 8 - 128 = 64, a
        // quarter of the way from source row 0 to row 1.
        int64_t fy = ((2 * static_cast<int64_t>(y) + 1) * sh * 256) / (2 * dh) - 128;
        // Centres near the border fall outside the source: row 0 of the same example gives -64 and
        // is pulled to 0.
        fy = std::clamp<int64_t>(fy, 0, static_cast<int64_t>(sh - 1) * 256);
        const int32_t y0 = static_cast<int32_t>(fy >> 8);
        // On the last source row the lower neighbour is the row itself, so nothing is read past
        // the buffer.
        const int32_t y1 = std::min(y0 + 1, sh - 1);
        const int32_t wy = static_cast<int32_t>(fy & 0xFF);
        for (int32_t x = 0; x < dw; ++x) {
            int64_t fx = ((2 * static_cast<int64_t>(x) + 1) * sw * 256) / (2 * dw) - 128;
            fx = std::clamp<int64_t>(fx, 0, static_cast<int64_t>(sw - 1) * 256);
            const int32_t x0 = static_cast<int32_t>(fx >> 8);
            const int32_t x1 = std::min(x0 + 1, sw - 1);
            const int32_t wx = static_cast<int32_t>(fx & 0xFF);
            const uint8_t* p00 = src + (static_cast<size_t>(y0) * sw + x0) * 4;
            const uint8_t* p01 = src + (static_cast<size_t>(y0) * sw + x1) * 4;
            const uint8_t* p10 = src + (static_cast<size_t>(y1) * sw + x0) * 4;
            const uint8_t* p11 = src + (static_cast<size_t>(y1) * sw + x1) * 4;
            uint8_t* out = dst + (static_cast<size_t>(y) * dw + x) * 4;
            for (int c = 0; c < 4; ++c) {
                // Each pair of weights adds up to 256, so two passes scale the value by 65536, and
                // 32768 is the half that rounds it. The largest sum, 255 * 65536 + 32768, fits an
                // int32_t. Blending 0 and 255 with wx = 64 in both rows gives 16320, then 4210688
                // >> 16 = 64.
                const int32_t top = p00[c] * (256 - wx) + p01[c] * wx;
                const int32_t bottom = p10[c] * (256 - wx) + p11[c] * wx;
                out[c] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
            }
        }
    }
}

}  // namespace

bool qelplatform::TakeSurfaceFailure() {
    uint32_t left = gFailSurfaces.load(std::memory_order_acquire);
    while (left > 0) {
        // A failed exchange reloads left, so the loop tests the fresh count and never takes it
        // below zero. With a count of 2, exactly two calls return true even when threads compete.
        if (gFailSurfaces.compare_exchange_weak(left, left - 1, std::memory_order_acq_rel)) {
            return true;
        }
    }
    return false;
}

void qelplatform::FailSurfaceCreates(uint32_t count) {
    // Replaces whatever count was left rather than adding to it; 0 ends the failures.
    gFailSurfaces.store(count, std::memory_order_release);
}

// Takes over pixels, which must come from the allocator that Oru_free serves. The context must not
// be null, as its counters are updated at once.
OruSurface::OruSurface(OruImageContext* context, int32_t width, int32_t height, uint8_t* pixels)
    : context_(context), width_(width), height_(height), pixels_(pixels) {
    texture_.width = width;
    texture_.height = height;
    context_->liveSurfaces_.fetch_add(1, std::memory_order_acq_rel);
    context_->liveBytes_.fetch_add(static_cast<int64_t>(width) * height * 4,
                                   std::memory_order_acq_rel);
}

OruSurface::~OruSurface() {
    // Subtracts the product the constructor added, so width_ and height_ must not change during
    // the surface's life or the byte count drifts.
    context_->liveBytes_.fetch_sub(static_cast<int64_t>(width_) * height_ * 4,
                                   std::memory_order_acq_rel);
    context_->liveSurfaces_.fetch_sub(1, std::memory_order_acq_rel);
    Oru_free(pixels_);
}

// Relaxed order is enough because the caller must already hold a reference that keeps the object
// alive.
void OruSurface::AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }

// The call that sees the count at 1 holds the last reference. Acquire-release order makes other
// threads' earlier writes visible before destruction. The object was built by placement new in raw
// memory, so the destructor and the deallocation are separate steps.
void OruSurface::Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        this->~OruSurface();
        Oru_OperatorDelete(this);
    }
}

int32_t OruSurface::Create(OruSurface** out, OruImageContext* context, int32_t width,
                           int32_t height) {
    if (out == nullptr) {
        return kOruErrorInvalidArgument;
    }
    *out = nullptr;
    // Taken before the arguments are checked, so a call with a bad size also uses up one forced
    // failure.
    if (qelplatform::TakeSurfaceFailure()) {
        return kOruErrorNoMemory;
    }
    if (context == nullptr || width < 1 || height < 1 || width > kMaxDimension ||
        height > kMaxDimension) {
        return kOruErrorInvalidArgument;
    }
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    auto* pixels = static_cast<uint8_t*>(Oru_memalign(64, bytes));
    void* raw = Oru_OperatorNew(sizeof(OruSurface));
    // Both allocations are tried before either is tested, so whichever one succeeded has to be
    // given back here.
    if (pixels == nullptr || raw == nullptr) {
        Oru_free(pixels);
        Oru_OperatorDelete(raw);
        return kOruErrorNoMemory;
    }
    std::memset(pixels, 0, bytes);
    *out = new (raw) OruSurface(context, width, height, pixels);
    return kOruOk;
}

// Accepts only format 4 and ignores the last three arguments. A null context selects the
// framework's own, while a null out is left for the other Create to refuse.
int32_t OruSurface::Create(OruSurface** out, OruImageContext* context, int32_t width,
                           int32_t height, int32_t format, int32_t first, int32_t second,
                           int32_t third) {
    (void)first;
    (void)second;
    (void)third;
    if (out != nullptr) {
        *out = nullptr;
    }
    if (format != 4) {
        return kOruErrorInvalidArgument;
    }
    return Create(out, context == nullptr ? GetFrameworkContext() : context, width, height);
}

OruImageContext* OruSurface::GetFrameworkContext() {
    // Created on first use and never deleted, so surfaces released late in the process can still
    // update its counters.
    static OruImageContext* context = new OruImageContext();
    return context;
}

int32_t OruSurface::Lock(uint8_t** pixels) {
    if (pixels == nullptr) {
        return kOruErrorInvalidArgument;
    }
    // Locks do not nest: a second Lock before Unlock gets kOruErrorBusy and leaves *pixels
    // untouched.
    if (locked_) {
        return kOruErrorBusy;
    }
    locked_ = true;
    *pixels = pixels_;
    return kOruOk;
}

int32_t OruSurface::Unlock() {
    if (!locked_) {
        return kOruErrorState;
    }
    locked_ = false;
    return kOruOk;
}

void OruSurface::SetTextureRegion(float u0, float v0, float u1, float v1) {
    region_[0] = u0;
    region_[1] = v0;
    region_[2] = u1;
    region_[3] = v1;
}

int32_t OruSurface::CreateFromFile(OruSurface** out, OruImageContext* context, OruFile* source,
                                   const OruDecodeOption* option) {
    if (out == nullptr) {
        return kOruErrorInvalidArgument;
    }
    *out = nullptr;
    if (qelplatform::TakeSurfaceFailure()) {
        return kOruErrorNoMemory;
    }
    if (context == nullptr || source == nullptr || option == nullptr) {
        return kOruErrorInvalidArgument;
    }
    if (option->scaleMode < 0 || option->scaleMode > 2 || option->convertToRgba > 1 ||
        option->targetWidth < 0 || option->targetHeight < 0) {
        return kOruErrorInvalidArgument;
    }
    // The option can only tighten the limit; 0, a negative value or anything above kMaxDimension
    // gives kMaxDimension.
    const int32_t limit = option->maxDimension > 0 && option->maxDimension < kMaxDimension
                              ? option->maxDimension
                              : kMaxDimension;
    const OruJob* job = option->job;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    int32_t rc = ReadWhole(source, job, &data, &size);
    if (rc != kOruOk) {
        return rc;
    }
    DecodedPixels decoded{};
    // Data that matches neither signature keeps this value and is reported as an image format
    // error.
    DecodeStatus status = DecodeStatus::Format;
    if (qelplatform::IsPngSignature(data, size)) {
        status = qelplatform::DecodePng(data, size, limit, job, &decoded);
    } else if (qelplatform::IsJpegSignature(data, size)) {
        status = qelplatform::DecodeJpeg(data, size, limit, job, &decoded);
    }
    // Freed before the status is tested, so one call serves both outcomes and the encoded bytes
    // are gone before scaling allocates more.
    Oru_free(data);
    if (status != DecodeStatus::Ok) {
        return ToOruStatus(status);
    }
    int32_t width = decoded.width;
    int32_t height = decoded.height;
    uint8_t* pixels = decoded.pixels;
    if (option->scaleMode == 1) {
        int32_t tw = 0;
        int32_t th = 0;
        FitSize(width, height, option->targetWidth, option->targetHeight, limit, &tw, &th);
        // A picture already at the target size keeps its decoded buffer without a copy.
        if (tw != width || th != height) {
            auto* scaled = static_cast<uint8_t*>(Oru_memalign(64, static_cast<size_t>(tw) * th * 4));
            if (scaled == nullptr) {
                Oru_free(pixels);
                return kOruErrorNoMemory;
            }
            Resample(pixels, width, height, scaled, tw, th);
            Oru_free(pixels);
            // Pixels, width and height must change together, since the surface derives its byte
            // count from the sides.
            pixels = scaled;
            width = tw;
            height = th;
        }
    }
    void* raw = Oru_OperatorNew(sizeof(OruSurface));
    // Until the surface exists nothing else owns the pixels, so they must be freed here by hand.
    if (raw == nullptr) {
        Oru_free(pixels);
        return kOruErrorNoMemory;
    }
    *out = new (raw) OruSurface(context, width, height, pixels);
    return kOruOk;
}
