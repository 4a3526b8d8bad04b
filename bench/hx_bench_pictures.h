// Pictures for the image benchmarks: a photo-like pattern as PNG (libpng's
// simplified write) and JPEG (libjpeg, quality 85), and the baselines'
// plainest decodes to RGBA.
#pragma once

#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace hx_bench {

using Bytes = std::vector<uint8_t>;

// Builds the same pixels for a given size on every run, so all benchmarks encode equal input. Rows
// are packed with no padding, four bytes a pixel, and EncodePng and EncodeJpeg rely on that when
// they step through them.
inline Bytes Photo(int w, int h) {
    Bytes rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            const double fx = x / 17.0;
            const double fy = y / 23.0;
            // The sine products stay within -1 and 1, so the value runs from 7 to 247 and the cast
            // to a byte cannot wrap.
            p[0] = static_cast<uint8_t>(127 + 120 * std::sin(fx) * std::cos(fy));
            p[1] = static_cast<uint8_t>(127 + 120 * std::sin(fx * 0.7 + fy));
            // The xor adds hard edges that the smooth channels lack: x = 5 and y = 3 give 6.
            p[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
            p[3] = 255;
        }
    }
    return rgba;
}

inline Bytes EncodePng(int w, int h) {
    const Bytes rgba = Photo(w, h);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size; the second call writes the data. A row
    // stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

inline Bytes EncodeJpeg(int w, int h, bool progressive = false) {
    const Bytes rgba = Photo(w, h);
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Given a null pointer, libjpeg allocates the output with malloc and grows it as needed, so it
    // must be released with free.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 4;
    // This has to be set before jpeg_set_defaults, which picks the file's colour space from it.
    c.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    if (progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgba.data()) + static_cast<size_t>(c.next_scanline) * w * 4;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // Only jpeg_finish_compress flushes the last bytes and settles out and size, so the copy comes
    // after it and before the free.
    Bytes data(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return data;
}

// libpng's simplified read to RGBA.
inline bool PlainPng(const Bytes& data, Bytes* rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        return false;
    }
    // The begin call has filled in width and height; the format must be chosen before
    // PNG_IMAGE_SIZE, which counts its channels.
    image.format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr) != 0;
}

// libjpeg's plainest decode, to RGBA.
inline bool PlainJpeg(const Bytes& data, Bytes* rgba) {
    jpeg_decompress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, data.data(), data.size());
    jpeg_read_header(&c, TRUE);
    // jpeg_read_header sets a default output space, so the override belongs after it and before
    // jpeg_start_decompress.
    c.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&c);
    // output_width and output_height hold their final values only once decompression has started.
    rgba->resize(static_cast<size_t>(c.output_width) * c.output_height * 4);
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = rgba->data() + static_cast<size_t>(c.output_scanline) * c.output_width * 4;
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return true;
}

}  // namespace hx_bench
