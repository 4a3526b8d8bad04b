// Picture decoding from memory. Each target puts its format's signature in
// front of the input (unless the input already has it), so the fuzzer spends
// its time inside that decoder. A decoded surface must have sides within the
// maximum and its pixels must all be readable.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/oru/oru.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if QEL_FUZZ_SIGNATURE == 1
    static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
#else
    static const uint8_t kSignature[] = {0xFF, 0xD8, 0xFF};
#endif
    std::vector<uint8_t> input;
    if (size < sizeof(kSignature) || std::memcmp(data, kSignature, sizeof(kSignature)) != 0) {
        input.assign(kSignature, kSignature + sizeof(kSignature));
    }
    input.insert(input.end(), data, data + size);
    OruSharedRef<OruMemoryFile> file;
    if (OruMemoryFile::Open(&file, input.data(), static_cast<uint32_t>(input.size())) != kOruOk) {
        return 0;
    }
    OruImageContext context;
    OruDecodeOption option;
    std::memset(&option, 0, sizeof(option));
    option.convertToRgba = 1;
    option.scaleMode = 2;
    option.maxDimension = 512;  // keeps each run small
    OruSurface* image = nullptr;
    if (OruSurface::CreateFromFile(&image, &context, file.Get(), &option) == kOruOk) {
        if (image->GetWidth() < 1 || image->GetWidth() > 512 || image->GetHeight() < 1 ||
            image->GetHeight() > 512) {
            std::abort();
        }
        uint32_t sum = 0;
        const size_t bytes = static_cast<size_t>(image->GetStride()) * image->GetHeight();
        for (size_t i = 0; i < bytes; ++i) {
            sum += image->GetPixels()[i];
        }
        (void)sum;
        image->Release();
    }
    if (context.GetLiveSurfaceCount() != 0) {
        std::abort();
    }
    return 0;
}
