// JPEG to RGBA8888 with libjpeg: grey and colour pictures, baseline and
// progressive. The source manager ends with an error at the end of the data
// (libjpeg's own would pad a truncated file with a fake end marker), and any
// warning about corrupt data is an error too.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "platform/oru/image_decode.h"
#include "platform/oru/oru.h"

namespace qelplatform {

namespace {

// Everything one decode needs, in a single block that DecodeJpeg allocates and zeroes. It lives
// outside the frame that longjmp returns to, so after an error DecodeJpeg can still read status,
// created and pixels and clean up from them.
struct JpegState {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_source_mgr source;
    jmp_buf jump;
    const uint8_t* data;
    size_t size;
    int32_t maxDimension;
    const OruJob* job;
    uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    bool created;
    DecodeStatus status;
};

// libjpeg hands callbacks a pointer to cinfo alone; subtracting that member's offset gives the
// enclosing JpegState. This holds only while cinfo is embedded in a JpegState.
JpegState* StateOf(j_common_ptr cinfo) {
    return reinterpret_cast<JpegState*>(reinterpret_cast<char*>(cinfo) -
                                        offsetof(JpegState, cinfo));
}

// error_exit must not return to libjpeg, so control goes back to the setjmp in RunJpegDecode.
void OnJpegError(j_common_ptr cinfo) { longjmp(StateOf(cinfo)->jump, 1); }

void OnJpegMessage(j_common_ptr cinfo, int level) {
    // Level -1 is a warning: the data is corrupt.
    if (level < 0) {
        longjmp(StateOf(cinfo)->jump, 1);
    }
}

void InitSource(j_decompress_ptr) {}

// The whole picture is in memory from the start, so a request for more input means the data has
// run out. error_exit jumps away, and the return satisfies the signature.
boolean FillInput(j_decompress_ptr cinfo) {
    cinfo->err->msg_code = JERR_INPUT_EOF;
    cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    return FALSE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0) {
        return;
    }
    jpeg_source_mgr* src = cinfo->src;
    // Skipping exactly the bytes left is allowed; one more takes the end-of-data error instead of
    // moving the pointer past the buffer.
    if (static_cast<size_t>(count) > src->bytes_in_buffer) {
        FillInput(cinfo);
        return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

bool Canceled(const OruJob* job) { return job != nullptr && job->IsCanceled(); }

// The jump point's frame: plain data only.
void RunJpegDecode(JpegState* st) {
    // Each libjpeg error or warning lands here, whichever call below raised it, and is reported as
    // Format. Pixels already allocated stay in st for DecodeJpeg to free.
    if (setjmp(st->jump) != 0) {
        st->status = DecodeStatus::Format;
        return;
    }
    jpeg_decompress_struct* cinfo = &st->cinfo;
    // The error handlers go in before jpeg_create_decompress, since creation itself can report an
    // error.
    cinfo->err = jpeg_std_error(&st->err);
    st->err.error_exit = &OnJpegError;
    st->err.emit_message = &OnJpegMessage;
    jpeg_create_decompress(cinfo);
    // Set once creation has returned, so that DecodeJpeg destroys only a decompressor that exists.
    st->created = true;
    st->source.next_input_byte = st->data;
    st->source.bytes_in_buffer = st->size;
    st->source.init_source = &InitSource;
    st->source.fill_input_buffer = &FillInput;
    st->source.skip_input_data = &SkipInput;
    st->source.resync_to_restart = &jpeg_resync_to_restart;
    st->source.term_source = &TermSource;
    cinfo->src = &st->source;
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->image_width == 0 || cinfo->image_height == 0) {
        st->status = DecodeStatus::Format;
        return;
    }
    // The size is checked from the header, before the pixel buffer is allocated. A side equal to
    // maxDimension passes.
    if (cinfo->image_width > static_cast<JDIMENSION>(st->maxDimension) ||
        cinfo->image_height > static_cast<JDIMENSION>(st->maxDimension)) {
        st->status = DecodeStatus::TooLarge;
        return;
    }
    // Other colour spaces, such as CMYK and YCCK, are refused before decompression starts.
    if (cinfo->jpeg_color_space != JCS_GRAYSCALE && cinfo->jpeg_color_space != JCS_YCbCr &&
        cinfo->jpeg_color_space != JCS_RGB) {
        st->status = DecodeStatus::Format;
        return;
    }
    cinfo->out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(cinfo);
    st->width = cinfo->output_width;
    st->height = cinfo->output_height;
    if (cinfo->output_components != 4) {
        st->status = DecodeStatus::Format;
        return;
    }
    // Four bytes a pixel without row padding: a width of 100 gives a stride of 400, and scanline 3
    // starts at byte 1200.
    const size_t stride = static_cast<size_t>(st->width) * 4;
    st->pixels = static_cast<uint8_t*>(Oru_memalign(64, stride * st->height));
    if (st->pixels == nullptr) {
        st->status = DecodeStatus::NoMemory;
        return;
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        // Cancellation is polled before each scanline; returning with rows unread is fine because
        // DecodeJpeg destroys the decompressor.
        if (Canceled(st->job)) {
            st->status = DecodeStatus::Canceled;
            return;
        }
        JSAMPROW row = st->pixels + stride * cinfo->output_scanline;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    // Finishing reads on to the end marker, so data cut off after the last row still fails here,
    // and Ok is set only afterwards.
    jpeg_finish_decompress(cinfo);
    st->status = DecodeStatus::Ok;
}

}  // namespace

bool IsJpegSignature(const uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

DecodeStatus DecodeJpeg(const uint8_t* data, size_t size, int32_t maxDimension,
                        const OruJob* job, DecodedPixels* out) {
    auto* st = static_cast<JpegState*>(Oru_AllocTemp(sizeof(JpegState)));
    if (st == nullptr) {
        return DecodeStatus::NoMemory;
    }
    // Zeroing makes created false and pixels null, which the cleanup below depends on when the
    // decode stops early.
    std::memset(st, 0, sizeof(JpegState));
    st->data = data;
    st->size = size;
    st->maxDimension = maxDimension;
    st->job = job;
    st->status = DecodeStatus::Format;
    RunJpegDecode(st);
    if (st->created) {
        jpeg_destroy_decompress(&st->cinfo);
    }
    const DecodeStatus status = st->status;
    // On success the pixel buffer passes to the caller through out; on any other status it is
    // freed here and out is left untouched.
    if (status == DecodeStatus::Ok) {
        out->width = static_cast<int32_t>(st->width);
        out->height = static_cast<int32_t>(st->height);
        out->pixels = st->pixels;
    } else {
        Oru_free(st->pixels);
    }
    Oru_FreeTemp(st);
    return status;
}

}  // namespace qelplatform
