// DecodeBase64Bounded called repeatedly over one stream: the counts it hands
// back must add up, and together the calls decode what one DecodeBase64 does
// when no invalid character stops them.
#include <vector>

#include "fuzz/codec_fuzz_support.h"
#include "mime/base64.h"

// Decodes one input in small steps and then in a single call, and compares the two. The first byte
// sets the step and the rest is the base64 text. The stream keeps its position between calls,
// while left and total track what remains and what was written.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // Gives a step of 1 to 16: a first byte of 37 gives 37 % 16 + 1 = 6.
    uint32_t step = data[0] % 16 + 1;
    mime::DataDescriptor in{};
    in.kind = mime::kDataMemory;
    in.length = static_cast<uint32_t>(size - 1);
    in.data = const_cast<uint8_t*>(data + 1);
    std::vector<uint8_t> block(size);
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.capacity = static_cast<uint32_t>(block.size());
    out.data = block.data();
    mime::DataStream s;
    if (mime::StreamOpen(&s, &out, &in) != mime::kMimeOk)
        __builtin_trap();
    uint32_t left = in.length;
    uint32_t total = 0;
    int32_t rc = mime::kMimeOk;
    for (int calls = 0; left > 0 && rc == mime::kMimeOk; ++calls) {
        if (calls > static_cast<int>(size) + 1)
            __builtin_trap();  // no progress
        // Reset on each round, because the call replaces it with the count it wrote.
        uint32_t wanted = step;
        uint32_t before = left;
        rc = mime::DecodeBase64Bounded(&wanted, &left, &s);
        if (left > before)
            __builtin_trap();
        total += wanted;
        if (s.written != total)
            __builtin_trap();
        // Success without any progress ends the loop here, before the call limit above could trap.
        if (rc == mime::kMimeOk && left == before && wanted == 0)
            break;
    }
    mime::StreamClose(&s);
    fuzzsupport::Outcome whole = fuzzsupport::Run(
        [](uint32_t* count, mime::DataStream* st) { return mime::DecodeBase64(count, st, 0); },
        data + 1, size - 1, static_cast<int64_t>(size));
    // The outputs are comparable only when both runs succeeded and the stepped one used up its
    // input.
    if (rc == mime::kMimeOk && left == 0 && whole.rc == mime::kMimeOk &&
        (whole.count != total ||
         (total > 0 && std::memcmp(whole.bytes.data(), block.data(), total) != 0))) {
        __builtin_trap();
    }
    return 0;
}
