// DecodeUuencode, with and without a "begin" header line.
#include <string>

#include "fuzz/codec_fuzz_support.h"
#include "mime/uudecode.h"

// The first byte only decides whether a header line is put in front. The text is copied into a
// string because the prefix needs contiguous storage with the data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1)
        input = "begin 644 f\n" + input;
    fuzzsupport::Check(
        [](uint32_t* count, mime::DataStream* s) { return mime::DecodeUuencode(count, s, 0); },
        reinterpret_cast<const uint8_t*>(input.data()), input.size(), mime::kMimeOutputFull);
    return 0;
}
