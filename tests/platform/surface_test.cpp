// OruSurface decoding: JPEG against libjpeg's plainest decode, refusals of
// truncated, corrupt and oversized pictures, scaling, cancellation and the
// image context's counts. PNG pixels are compared with Python-made files in
// tests/oracle (platform_png_vs_python).
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/oru/oru.h"
#include "tests/support/test_images.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Both the encoder here and its callers depend on a tightly packed layout, w * components bytes
// per row.
Bytes Pattern(int w, int h, int components) { return qeltest::TestPattern(w, h, components); }

// Compresses the test pattern in memory at quality 85. libjpeg needs its calls in this order:
// error manager, create, destination, image description, defaults, then the settings that override
// them.
Bytes EncodeJpeg(int w, int h, bool grey, bool progressive) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as
    // needed. Pointer and size are final only after jpeg_finish_compress, and the caller must free
    // the buffer.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // Reads in_color_space, so that has to be set first. It also resets the quality and the scan
    // layout, so those calls must follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    const Bytes pixels = Pattern(w, h, cinfo.input_components);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) +
                       static_cast<size_t>(cinfo.next_scanline) * w * cinfo.input_components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes data(out, out + size);
    jpeg_destroy_compress(&cinfo);
    // Destroying the compressor does not release the memory destination's buffer. It came from
    // malloc, hence free, and only after the copy above.
    std::free(out);
    return data;
}

// libjpeg's plainest decode to RGB.
Bytes PlainDecode(const Bytes& data, int* w, int* h) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // The standard error manager ends the process on a fatal error, so this decoder suits only
    // streams that EncodeJpeg made.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    // The source is read in place, so data must outlive the decompressor.
    jpeg_mem_src(&cinfo, data.data(), data.size());
    jpeg_read_header(&cinfo, TRUE);
    // Must come after jpeg_read_header, which sets a default output space, and before the start
    // call. Grey pictures are expanded too, so the result has 3 bytes per pixel in both cases.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    *w = static_cast<int>(cinfo.output_width);
    *h = static_cast<int>(cinfo.output_height);
    Bytes rgb(static_cast<size_t>(*w) * *h * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb.data() + static_cast<size_t>(cinfo.output_scanline) * *w * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rgb;
}

// Fixture whose image context counts the surfaces created through it. A test must release each
// surface it receives, or the check in TearDown fails.
class Surface : public ::testing::Test {
  protected:
    // Wraps the bytes in a memory file and decodes them to RGBA. On success the caller owns a
    // reference to *out. The local file reference ends on return, so pixels are read after it is
    // gone. The default scale mode 2 keeps the picture's size.
    int32_t Decode(const Bytes& data, OruSurface** out, int32_t scaleMode = 2, int32_t width = 0,
                   int32_t height = 0, OruJob* job = nullptr) {
        OruSharedRef<OruMemoryFile> file;
        EXPECT_EQ(OruMemoryFile::Open(&file, data.data(), static_cast<uint32_t>(data.size())),
                  kOruOk);
        OruDecodeOption option;
        // Clears the options that are not set below, so they do not hold stack garbage.
        std::memset(&option, 0, sizeof(option));
        option.job = job;
        option.convertToRgba = 1;
        option.scaleMode = scaleMode;
        option.targetWidth = width;
        option.targetHeight = height;
        // With this value the tests below expect 2048 to be the longest side accepted and 2049 to
        // be refused.
        option.maxDimension = -1;
        return OruSurface::CreateFromFile(out, &context_, file.Get(), &option);
    }
    // Runs before the members are destroyed, while the context can still be asked for its count.
    void TearDown() override { EXPECT_EQ(context_.GetLiveSurfaceCount(), 0); }

    OruImageContext context_;
};

TEST_F(Surface, JpegIsWithinTwoOfLibjpegsPlainDecode) {
    struct Case {
        int w;
        int h;
        bool grey;
        bool progressive;
    };
    // 128x128 consists of whole 8x8 blocks. Each of the other sizes has a side that is not a
    // multiple of 8, so the decoder must crop partly used blocks at the edge.
    const Case cases[] = {{128, 128, false, false}, {97, 41, false, true}, {64, 33, true, false},
                          {15, 200, true, true}};
    for (const Case& c : cases) {
        const Bytes data = EncodeJpeg(c.w, c.h, c.grey, c.progressive);
        int w = 0;
        int h = 0;
        const Bytes rgb = PlainDecode(data, &w, &h);
        OruSurface* image = nullptr;
        ASSERT_EQ(Decode(data, &image), kOruOk);
        ASSERT_EQ(image->GetWidth(), w);
        ASSERT_EQ(image->GetHeight(), h);
        int worst = 0;
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
            for (int ch = 0; ch < 3; ++ch) {
                // The surface has 4 bytes per pixel and the reference 3, hence the two strides for
                // the same pixel i. The largest difference over the picture is kept, so a failure
                // reports one number.
                worst = std::max(worst, std::abs(int(image->GetPixels()[i * 4 + ch]) - rgb[i * 3 + ch]));
            }
            // JPEG carries no alpha, so the decoder has to fill it in as opaque.
            ASSERT_EQ(image->GetPixels()[i * 4 + 3], 255);
        }
        EXPECT_LE(worst, 2) << c.w << "x" << c.h << (c.grey ? " grey" : "")
                            << (c.progressive ? " progressive" : "");
        image->Release();
    }
}

TEST_F(Surface, TruncatedCorruptAndForeignDataAreRefused) {
    const Bytes png = qeltest::EncodeTestPng(40, 30);
    const Bytes jpeg = EncodeJpeg(40, 30, false, false);
    Bytes badCrc = png;
    // A PNG has 8 signature bytes, then IHDR's length and type up to offset 15, 13 data bytes at
    // 16 to 28 and the CRC at 29 to 32. Offset 30 is thus a CRC byte, and flipping one bit there
    // breaks the match.
    badCrc[30] ^= 0x01;  // inside IHDR's data (its CRC no longer matches)
    Bytes badIdat = png;
    badIdat[png.size() / 2] ^= 0xFF;
    Bytes badJpeg = jpeg;
    // An unexpected restart marker in the middle of the scan.
    badJpeg[jpeg.size() / 2] = 0xFF;
    badJpeg[jpeg.size() / 2 + 1] = 0xD3;
    struct Case {
        const char* name;
        Bytes data;
    };
    // The PNG cut at 20 bytes ends within IHDR's data. Dropping the last 30 bytes removes the
    // 12-byte IEND chunk and 18 bytes before it. Dropping 2 bytes from the JPEG removes just its
    // end marker, and even that must be refused.
    const Case cases[] = {
        {"png cut in the header", Bytes(png.begin(), png.begin() + 20)},
        {"png cut in the data", Bytes(png.begin(), png.begin() + png.size() - 30)},
        {"png header crc", badCrc},
        {"png damaged data", badIdat},
        {"jpeg cut after the header", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 3)},
        {"jpeg cut before its end marker", Bytes(jpeg.begin(), jpeg.end() - 2)},
        {"jpeg damaged data", badJpeg},
        {"not a picture", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        // Starts as a non-null dummy, so the null check below proves that a failed decode writes
        // to its output.
        OruSurface* image = reinterpret_cast<OruSurface*>(0x1);
        const int32_t status = Decode(c.data, &image);
        EXPECT_EQ(status, kOruErrorImageFormat) << c.name;
        // Releases only after success; on failure the pointer may still be the dummy. Without
        // this, a wrongly accepted picture would also trip the check in TearDown.
        if (image != nullptr && status == kOruOk) {
            image->Release();
            image = nullptr;
        }
        EXPECT_EQ(image, nullptr) << c.name;
    }
}

TEST_F(Surface, OversizedHeadersAreRefusedBeforeAnyPixel) {
    Bytes jpeg = EncodeJpeg(16, 16, false, false);
    // The SOF0 frame header: FF C0, length, precision, height, width.
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        // From the marker at i, the length is at i + 2, the precision at i + 4, the height at i +
        // 5 and the width at i + 7, high byte first. 30000 is stored as 117, 48, since 117 * 256 +
        // 48 = 30000. The loop bound keeps i + 8 inside the data.
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 30000 >> 8;
            jpeg[i + 6] = 30000 & 0xFF;
            jpeg[i + 7] = 30000 >> 8;
            jpeg[i + 8] = 30000 & 0xFF;
            break;
        }
    }
    struct Case {
        const char* name;
        Bytes data;
        int32_t status;
    };
    const Case cases[] = {
        {"png 30000x30000", qeltest::EncodeTestPng(30000, 30000, true), kOruErrorImageTooLarge},
        {"png 2049x1", qeltest::EncodeTestPng(2049, 1, true), kOruErrorImageTooLarge},
        {"jpeg 30000x30000", jpeg, kOruErrorImageTooLarge},
    };
    for (const Case& c : cases) {
        OruSurface* image = nullptr;
        // The pictures were encoded while the table was built, so only the decode is timed.
        // Decoding 30000x30000 to RGBA would need 3.6 GB, which a refusal based on the header
        // avoids.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Decode(c.data, &image), c.status) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << c.name;
        EXPECT_EQ(context_.GetLivePixelBytes(), 0);
    }
    // The other side of the limit: 2048 is accepted where 2049 was refused.
    OruSurface* image = nullptr;
    ASSERT_EQ(Decode(qeltest::EncodeTestPng(2048, 2, false), &image), kOruOk);
    EXPECT_EQ(image->GetWidth(), 2048);
    image->Release();
}

TEST_F(Surface, ScaleModesSetTheOutputSize) {
    const Bytes png = qeltest::EncodeTestPng(200, 100);
    struct Case {
        int32_t mode;
        int32_t w;
        int32_t h;
        int32_t outW;
        int32_t outH;
    };
    // For the 200x100 source in a 60x60 box the factors are 0.3 and 0.6; the smaller one wins and
    // gives 60x30. Mode 1 also enlarges. Height 5000 would give 10000x5000, but each side is
    // capped at 2048 separately, so the proportion is lost.
    const Case cases[] = {
        {2, 0, 50, 200, 100},   // keeps the size
        {0, 10, 10, 200, 100},  // keeps the size
        {1, 0, 50, 100, 50},    // the height, in proportion
        {1, 0, 300, 600, 300},
        {1, 40, 0, 40, 20},     // the width, in proportion
        {1, 60, 60, 60, 30},    // fits inside the box
        {1, 0, 0, 200, 100},
        {1, 0, 5000, 2048, 5000 > 2048 ? 2048 : 5000},
    };
    for (const Case& c : cases) {
        OruSurface* image = nullptr;
        ASSERT_EQ(Decode(png, &image, c.mode, c.w, c.h), kOruOk) << c.mode << " " << c.w << "x" << c.h;
        EXPECT_EQ(image->GetWidth(), c.outW) << c.mode << " " << c.w << "x" << c.h;
        EXPECT_EQ(image->GetHeight(), c.outH) << c.mode << " " << c.w << "x" << c.h;
        image->Release();
    }
    OruSurface* image = nullptr;
    EXPECT_EQ(Decode(png, &image, 3), kOruErrorInvalidArgument);
}

// Cancelled in its constructor, before the decode can start, so the result does not depend on
// timing or a second thread.
class CanceledJob : public OruJob {
  public:
    CanceledJob() : OruJob("canceled") { Cancel(); }
    int32_t Run() override { return 0; }
};

TEST_F(Surface, ACanceledJobStopsTheDecodeAndReferencesAreCounted) {
    CanceledJob job;
    OruSurface* image = nullptr;
    EXPECT_EQ(Decode(qeltest::EncodeTestPng(64, 64), &image, 2, 0, 0, &job), kOruErrorCanceled);
    EXPECT_EQ(image, nullptr);

    ASSERT_EQ(Decode(EncodeJpeg(8, 8, true, false), &image), kOruOk);
    EXPECT_EQ(context_.GetLiveSurfaceCount(), 1);
    // The source is grey, yet the surface takes 4 bytes per pixel: 256 bytes in all.
    EXPECT_EQ(context_.GetLivePixelBytes(), 8 * 8 * 4);
    image->AddRef();
    EXPECT_EQ(image->GetRefCount(), 2);
    image->Release();
    // The context counts surfaces, not references, so the first release changes nothing here and
    // the second one drops the count to 0.
    EXPECT_EQ(context_.GetLiveSurfaceCount(), 1);
    image->Release();
    EXPECT_EQ(context_.GetLiveSurfaceCount(), 0);
}

}  // namespace
