// DecodePercent: always 1, also when the output fills up.
#include "fuzz/codec_fuzz_support.h"
#include "mime/quoted_printable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::Check(
        [](uint32_t* count, mime::DataStream* s) { return mime::DecodePercent(count, s); }, data,
        size, mime::kMimeOk);
    return 0;
}
