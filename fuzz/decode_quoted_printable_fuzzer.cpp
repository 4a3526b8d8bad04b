// DecodeQuotedPrintable in body and header mode.
#include "fuzz/codec_fuzz_support.h"
#include "mime/quoted_printable.h"

// The lowest bit of the first byte selects header mode; that byte is not decoded, so both modes
// can see the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    bool header = data[0] & 1;
    fuzzsupport::Check(
        [header](uint32_t* count, mime::DataStream* s) {
            return mime::DecodeQuotedPrintable(count, s, header);
        },
        data + 1, size - 1, mime::kMimeOutputFull);
    return 0;
}
