/*
 * Runs ConvertText on in-memory text and collects what a test needs to judge the result: return
 * code, reported length, output bytes and signs of stray writes. Both runners wrap the input with
 * MemoryText; one offers a guarded block for the output, the other no block at all.
 */
#include "tests/charconv/front_fixture.h"

#include "charconv/mail_front_end.h"

namespace charconv::test {

// Shifting and masking fix the order whatever the host uses: U+20AC gives 0xAC, 0x20.
std::string Le(const std::u16string& text) {
    std::string bytes;
    for (char16_t u : text) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

// The descriptor borrows the string's buffer, so the string must outlive it and stay unmodified.
mime::DataDescriptor MemoryText(const std::string& bytes, uint32_t charset) {
    mime::DataDescriptor d{};
    d.kind = mime::kDataMemory;
    d.charset = charset;
    d.length = static_cast<uint32_t>(bytes.size());
    d.data = const_cast<char*>(bytes.data());
    return d;
}

FrontRun RunFront(uint32_t from, uint32_t to, const std::string& input, uint32_t capacity) {
    constexpr uint32_t kGuard = 64;
    const uint32_t cap = capacity == kAmple ? 4096 : capacity;
    // Aligned for 16-bit output, with the guard area behind the capacity.
    std::vector<char16_t> storage((cap + kGuard) / 2 + 1);
    auto* block = reinterpret_cast<uint8_t*>(storage.data());
    std::fill(block, block + cap + kGuard, 0xAA);
    mime::DataDescriptor in = MemoryText(input, from);
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.charset = to;
    out.capacity = cap;
    // A start value above the ample capacity, so a length that was never set stands out.
    out.length = 0x12345;
    out.data = block;
    FrontRun run;
    run.rc = ConvertText(&out, &in);
    run.length = out.length;
    // A longer length would read past the block and make cap - run.length wrap around; bytes and
    // after then stay empty.
    if (run.length <= cap) {
        run.bytes.assign(reinterpret_cast<char*>(block), run.length);
        run.after.assign(reinterpret_cast<char*>(block) + run.length, cap - run.length);
    }
    for (uint32_t i = cap; i < cap + kGuard; ++i)
        run.guardIntact &= block[i] == 0xAA;
    return run;
}

FrontRun CountFront(uint32_t from, uint32_t to, const std::string& input) {
    mime::DataDescriptor in = MemoryText(input, from);
    // No block or capacity is supplied, so length is the only output to inspect.
    mime::DataDescriptor out{};
    out.charset = to;
    out.length = 0x12345;
    FrontRun run;
    run.rc = ConvertText(&out, &in);
    run.length = out.length;
    return run;
}

}  // namespace charconv::test
