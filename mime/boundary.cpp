/*
 * Fills one static buffer with a prefix and random characters and hands out that same buffer, so a
 * pointer taken earlier shows the next boundary once it is made.
 */
#include "mime/boundary.h"

#include <cstring>

#include "mime/mime_status.h"
#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"
#include "platform/rtc/rtc.h"

namespace mime {
namespace {

char gBoundary[kBoundaryLength + 1];

}  // namespace

int32_t MakeBoundary(const char* prefix) {
    const size_t prefixLength = prefix == nullptr ? 0 : std::strlen(prefix);
    if (prefixLength > kBoundaryLength)
        return kMimeFailed;
    uint64_t tick = 0;
    // Without a clock the seed is 0, and the kernel's random words alone vary the result.
    if (Rtc_GetCurrentTick(&tick) < 0)
        tick = 0;
    Oru_srand(static_cast<uint32_t>(tick));
    if (prefixLength > 0)
        std::memcpy(gBoundary, prefix, prefixLength);
    constexpr uint32_t kAlphabetSize = sizeof(kBoundaryAlphabet) - 1;
    for (size_t i = prefixLength; i < kBoundaryLength; ++i) {
        const uint32_t r = static_cast<uint32_t>(Oru_rand());
        const uint32_t k = LibKernel_GetRandomWord();
        // A sum of 64 gives index 2, "C".
        gBoundary[i] = kBoundaryAlphabet[(k + r) % kAlphabetSize];
    }
    gBoundary[kBoundaryLength] = '\0';
    return kMimeOk;
}

const char* CurrentBoundary() {
    return gBoundary;
}

}  // namespace mime
