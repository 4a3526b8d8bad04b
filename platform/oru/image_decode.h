// PNG and JPEG decoding into RGBA8888 rows, from bytes in memory. Internal to
// the framework stand-in (OruSurface::CreateFromFile).
//
// The libraries report errors by longjmp: each decoder keeps all of its state
// in a plain record and sets its jump point in a function that holds no C++
// object, so an error unwinds only C frames and plain data, and the caller
// frees what the record names.
#pragma once

#include <cstddef>
#include <cstdint>

class OruJob;

namespace qelplatform {

enum class DecodeStatus { Ok, Format, TooLarge, Canceled, NoMemory };

struct DecodedPixels {
    int32_t width;
    int32_t height;
    // width * height * 4 bytes from Oru_memalign; the caller frees it with Oru_free.
    uint8_t* pixels;
};

bool IsPngSignature(const uint8_t* data, size_t size);
bool IsJpegSignature(const uint8_t* data, size_t size);

// `maxDimension` bounds each side, checked from the header before the pixels
// are allocated; `job` (may be null) is polled between rows.
DecodeStatus DecodePng(const uint8_t* data, size_t size, int32_t maxDimension, const OruJob* job,
                       DecodedPixels* out);
DecodeStatus DecodeJpeg(const uint8_t* data, size_t size, int32_t maxDimension,
                        const OruJob* job, DecodedPixels* out);

}  // namespace qelplatform
