// PNG to RGBA8888 with libpng: palettes (with transparency) and grey expanded,
// 16-bit samples scaled to 8 bits, an opaque alpha added where the picture has
// none, interlaced pictures read pass by pass into the same rows.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/oru/image_decode.h"
#include "platform/oru/oru.h"

namespace qelplatform {

namespace {

// Everything the decode touches after its jump point lives here, so a
// longjmp from libpng leaves nothing to unwind.
struct PngState {
    const uint8_t* data;
    size_t size;
    // Offset of the next unread byte; ReadPngBytes keeps it at or below size, so size - at cannot
    // wrap.
    size_t at;
    int32_t maxDimension;
    const OruJob* job;
    png_structp png;
    png_infop info;
    // Null until the size checks pass; DecodePng frees it on failure or hands it to the caller.
    uint8_t* pixels;
    png_uint_32 width;
    png_uint_32 height;
    DecodeStatus status;
};

// libpng requires that an error handler does not return, so this jumps back to the setjmp in
// RunPngDecode.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void OnPngWarning(png_structp, png_const_charp) {}

void ReadPngBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* st = static_cast<PngState*>(png_get_io_ptr(png));
    // Comparing with the remainder avoids an overflow in at + length. png_error does not return,
    // so the copy below never runs past the data.
    if (length > st->size - st->at) {
        png_error(png, "truncated");
    }
    std::memcpy(out, st->data + st->at, length);
    st->at += length;
}

bool Canceled(const OruJob* job) { return job != nullptr && job->IsCanceled(); }

// The jump point's frame: plain data only.
void RunPngDecode(PngState* st) {
    // Reached a second time, with a non-zero value, after a libpng error. Pixels allocated by then
    // are still recorded in *st, so DecodePng can free them.
    if (setjmp(png_jmpbuf(st->png)) != 0) {
        st->status = DecodeStatus::Format;
        return;
    }
    png_set_read_fn(st->png, st, &ReadPngBytes);
    png_read_info(st->png, st->info);
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(st->png, st->info, &st->width, &st->height, &depth, &colour, &interlace, nullptr,
                 nullptr);
    if (st->width == 0 || st->height == 0) {
        st->status = DecodeStatus::Format;
        return;
    }
    // Covers pictures whose header the early look in DecodePng did not recognise, and bounds the
    // allocation below.
    if (st->width > static_cast<png_uint_32>(st->maxDimension) ||
        st->height > static_cast<png_uint_32>(st->maxDimension)) {
        st->status = DecodeStatus::TooLarge;
        return;
    }
    png_set_expand(st->png);
    if (depth == 16) {
        png_set_scale_16(st->png);
    }
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(st->png);
    }
    // A tRNS chunk counts as alpha because png_set_expand turns it into a channel, so only
    // pictures with neither get the 0xFF filler.
    const bool hasAlpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 ||
                          png_get_valid(st->png, st->info, PNG_INFO_tRNS) != 0;
    if (!hasAlpha) {
        png_set_add_alpha(st->png, 0xFF, PNG_FILLER_AFTER);
    }
    // Gives 7 for an interlaced picture and 1 otherwise; it must be called before
    // png_read_update_info settles the row layout.
    const int passes = png_set_interlace_handling(st->png);
    png_read_update_info(st->png, st->info);
    const size_t stride = static_cast<size_t>(st->width) * 4;
    // A width of 100 must give 400 bytes a row; any other layout would not match the rows that
    // png_read_row fills.
    if (png_get_rowbytes(st->png, st->info) != stride) {
        st->status = DecodeStatus::Format;
        return;
    }
    st->pixels = static_cast<uint8_t*>(Oru_memalign(64, stride * st->height));
    if (st->pixels == nullptr) {
        st->status = DecodeStatus::NoMemory;
        return;
    }
    // Earlier passes' pixels stay in the rows; each pass adds its own.
    std::memset(st->pixels, 0, stride * st->height);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < st->height; ++y) {
            if (Canceled(st->job)) {
                st->status = DecodeStatus::Canceled;
                return;
            }
            png_read_row(st->png, st->pixels + stride * y, nullptr);
        }
    }
    // An error in the trailing chunks still jumps out, and the decoded rows are then dropped as
    // Format.
    png_read_end(st->png, nullptr);
    st->status = DecodeStatus::Ok;
}

}  // namespace

bool IsPngSignature(const uint8_t* data, size_t size) {
    // The size test comes first because png_sig_cmp reads eight bytes.
    return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

// On Ok the caller owns out->pixels, which came from Oru_memalign; on any other status *out is
// left as it was.
DecodeStatus DecodePng(const uint8_t* data, size_t size, int32_t maxDimension, const OruJob* job,
                       DecodedPixels* out) {
    // IHDR is the first chunk: its size is refused here, before libpng reads
    // any further.
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        // The signature, chunk length and chunk type fill bytes 0 to 15, so the big-endian width
        // starts at 16: 00 00 01 00 gives 256.
        const uint32_t width = (uint32_t{data[16]} << 24) | (uint32_t{data[17]} << 16) |
                               (uint32_t{data[18]} << 8) | data[19];
        const uint32_t height = (uint32_t{data[20]} << 24) | (uint32_t{data[21]} << 16) |
                                (uint32_t{data[22]} << 8) | data[23];
        if (width > static_cast<uint32_t>(maxDimension) ||
            height > static_cast<uint32_t>(maxDimension)) {
            return DecodeStatus::TooLarge;
        }
    }
    PngState st{};
    st.data = data;
    st.size = size;
    st.maxDimension = maxDimension;
    st.job = job;
    st.status = DecodeStatus::Format;
    st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, &OnPngError, &OnPngWarning);
    if (st.png == nullptr) {
        return DecodeStatus::NoMemory;
    }
    st.info = png_create_info_struct(st.png);
    if (st.info == nullptr) {
        png_destroy_read_struct(&st.png, nullptr, nullptr);
        return DecodeStatus::NoMemory;
    }
    RunPngDecode(&st);
    png_destroy_read_struct(&st.png, &st.info, nullptr);
    if (st.status != DecodeStatus::Ok) {
        Oru_free(st.pixels);
        return st.status;
    }
    out->width = static_cast<int32_t>(st.width);
    out->height = static_cast<int32_t>(st.height);
    out->pixels = st.pixels;
    return DecodeStatus::Ok;
}

}  // namespace qelplatform
