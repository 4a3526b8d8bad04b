// DecodeBase64 in both alphabets, with the counting and full-output checks.
#include "fuzz/codec_fuzz_support.h"
#include "mime/base64.h"

// The lowest bit of the first byte picks the alphabet and the remaining bytes are decoded, so an
// input of one byte tests empty text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    auto alphabet =
        (data[0] & 1) ? mime::Base64Alphabet::kModified : mime::Base64Alphabet::kStandard;
    fuzzsupport::Check(
        [alphabet](uint32_t* count, mime::DataStream* s) {
            return mime::DecodeBase64(count, s, 0, alphabet);
        },
        data + 1, size - 1, mime::kMimeOutputFull);
    return 0;
}
