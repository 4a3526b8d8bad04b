// Header sections, fields and parameters over arbitrary bytes.
#include "fuzz/reader_fuzz_support.h"
#include "mime/header_reader.h"

// Reads the input twice over: field lookups use the split header section, while parameters, media
// type, encoding and boundary use all the bytes directly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mime::DataDescriptor in = fuzzsupport::Input(data, size);
    mime::DataDescriptor section = in;
    // When no section can be split off, the whole input stands in, so the field lookups still run.
    if (mime::SplitHeaderSection(&section, &in) != mime::kMimeOk)
        section = in;
    for (const char* name : {"Content-Type", "Subject", "Received", "X"}) {
        for (uint32_t mode = 0; mode < 2; ++mode)
            fuzzsupport::CountThenWrite(
                [&](mime::DataDescriptor* out) {
                    return mime::GetHeaderField(out, &section, name, mode);
                },
                0);
    }
    // The cast gives the list a single element type; the null name is a case of its own.
    for (const char* name :
         {static_cast<const char*>(nullptr), "boundary", "filename*0*", "charset"})
        fuzzsupport::CountThenWrite(
            [&](mime::DataDescriptor* out) { return mime::GetHeaderParameter(out, &in, name); }, 0);
    uint32_t id = 0;
    (void)mime::GetMediaType(&id, &in);
    (void)mime::GetTransferEncoding(&id, &in);
    char boundary[mime::kBoundaryBufferSize];
    uint32_t headerSize = 0;
    // On success the header cannot be longer than the input, and the stored boundary starts with
    // the dashes of its delimiter line.
    if (mime::GetBoundary(boundary, &headerSize, &in) == mime::kMimeOk &&
        (headerSize > size || boundary[0] != '-'))
        __builtin_trap();
    return 0;
}
