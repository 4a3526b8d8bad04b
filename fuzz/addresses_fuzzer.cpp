// Address lists, addresses and the address check over arbitrary bytes.
#include <string>

#include "fuzz/reader_fuzz_support.h"
#include "mime/address_reader.h"

// Reads the input as an address list: it counts the entries, then cuts out up to the first 32 by
// index and reads an address and a display name from each, counting before writing. An entry has
// to lie inside the input, since the later reads start from its offset and length. The same bytes
// then go to the text checks as a string.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mime::DataDescriptor in = fuzzsupport::Input(data, size);
    uint32_t count = 0;
    if (mime::CountAddresses(&count, &in) == mime::kMimeOk) {
        for (uint32_t i = 0; i < count && i < 32; ++i) {
            mime::DataDescriptor address = in;
            if (mime::GetAddressAt(&address, &in, i) != mime::kMimeOk)
                continue;
            if (address.offset + address.length > size)
                __builtin_trap();
            fuzzsupport::CountThenWrite(
                [&](mime::DataDescriptor* out) { return mime::GetAddrSpec(out, &address); }, 1);
            fuzzsupport::CountThenWrite(
                [&](mime::DataDescriptor* out) { return mime::GetDisplayName(out, &address); }, 2);
        }
        // Indexes run from 0 to count - 1, so count itself is the first one that has to be
        // refused.
        mime::DataDescriptor past = in;
        if (mime::GetAddressAt(&past, &in, count) != mime::kMimeNoAddress)
            __builtin_trap();
    }
    // The copy adds the terminator that the c_str() calls need; a zero byte in the input ends the
    // text early.
    std::string text(reinterpret_cast<const char*>(data), size);
    for (uint32_t mode = 0; mode < 4; ++mode)
        (void)mime::CheckMailAddress(text.c_str(), mode);
    (void)mime::FindCharOutsideQuotes(text.c_str(), '"', ',');
    (void)mime::FindCharOutsideQuotesBackward(text.c_str(), '"', '>');
    return 0;
}
