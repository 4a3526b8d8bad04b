/*
 * Makes pixels from a fixed formula and wraps them as a PNG: signature, IHDR, one IDAT with the
 * zlib-packed rows, and IEND. The same size gives the same pixels, so a test can compare a decoded
 * picture with the pattern itself.
 */
#include "tests/support/test_images.h"

#include <zlib.h>

namespace qeltest {

namespace {

// The length counts the data alone, while the CRC covers type and data, hence the joined body.
// Numbers go out high byte first: 258 becomes 00 00 01 02.
void PutChunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
    auto put32 = [out](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) {
            out->push_back(static_cast<uint8_t>(v >> s));
        }
    };
    put32(static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out->insert(out->end(), body.begin(), body.end());
    put32(static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

}  // namespace

// Rows from the top, without padding, values wrapping at 256. For x 8, y 0, c 1 the value is 8*2*7
// + 0 + 40 = 152, the 40 coming from the checker.
std::vector<uint8_t> TestPattern(int w, int h, int components) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * components);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < components; ++c) {
                pixels[(static_cast<size_t>(y) * w + x) * components + c] = static_cast<uint8_t>(
                    (x * (c + 1) * 7 + y * 3 + ((x / 8 + y / 8) % 2) * 40) & 0xFF);
            }
        }
    }
    return pixels;
}

std::vector<uint8_t> EncodeTestPng(uint32_t w, uint32_t h, bool headerOnly) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {w, h}) {
        for (int s = 24; s >= 0; s -= 8) {
            ihdr.push_back(static_cast<uint8_t>(v >> s));
        }
    }
    // Bit depth 8, colour type 6 (RGBA), then default compression and filter method and no
    // interlace.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PutChunk(&png, "IHDR", ihdr);
    if (headerOnly) {
        return png;
    }
    const std::vector<uint8_t> pixels = TestPattern(static_cast<int>(w), static_cast<int>(h), 4);
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < h; ++y) {
        // Each PNG row starts with its filter type; 0 means unfiltered.
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + y * w * 4, pixels.begin() + (y + 1) * w * 4);
    }
    // size goes in as the room for the worst case and comes back as the bytes used, to which the
    // buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    PutChunk(&png, "IDAT", packed);
    PutChunk(&png, "IEND", {});
    return png;
}

}  // namespace qeltest
