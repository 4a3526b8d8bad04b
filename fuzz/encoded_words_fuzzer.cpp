// Encoded words, RFC 2231 values and file names over arbitrary bytes.
#include "fuzz/reader_fuzz_support.h"
#include "mime/encoded_words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mime::DataDescriptor in = fuzzsupport::Input(data, size);
    // The counting run reports the text without its 0 unit.
    fuzzsupport::CountThenWrite(
        [&](mime::DataDescriptor* out) { return mime::DecodeEncodedWords(out, &in); }, 2);
    uint32_t charset = 2;
    fuzzsupport::CountThenWrite(
        [&](mime::DataDescriptor* out) {
            uint32_t id = charset;
            return mime::DecodeExtendedParamValue(&id, out, &in);
        },
        2);
    fuzzsupport::CountThenWrite(
        [&](mime::DataDescriptor* out) { return mime::GetAttachmentFileName(out, &in); }, 2);
    return 0;
}
