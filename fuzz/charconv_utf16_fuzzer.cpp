// UTF-16 decoding in both byte orders with detection, and UCS-2 to UTF-16 and UTF-8 encoding.
#include <cstddef>
#include <cstdint>

#include "charconv/unicode_streams.h"
#include "charconv/utf16_codec.h"
#include "charconv_fuzz_support.h"

using namespace charconv;
using namespace charconv_fuzz;

// Decodes the input once per byte order setting, each time with a fresh context, then encodes the
// decoded units to UTF-16 and to UTF-8. Every step measures first and sizes its buffer from the
// count; the writing call has to repeat both status and count, also when the text is malformed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Options o = TakeOptions(data, size);
    if (size > 4096) {
        return 0;
    }
    std::vector<uint8_t> src = Terminated(data, size);
    const uint32_t units = static_cast<uint32_t>(size / 2);
    const uint32_t length = o.unlimited ? 0 : units;

    for (uint32_t order = 0; order < 2; ++order) {
        ConversionContext ctx;
        (void)InitConversionContext(&ctx);
        Apply(&ctx, o);
        (void)SetUtf16ByteOrder(&ctx, order, order);
        uint32_t consumed = 0;
        uint32_t needed = 0;
        // No whole unit is present. A length of 0 would instead read up to a terminator, and a
        // single input byte would pair with an appended zero.
        if (length == 0 && units == 0) {
            continue;
        }
        const ConversionError counted =
            MeasureUtf16ToUcs2(&ctx, src.data(), length, &consumed, &needed);
        std::vector<char16_t> out(needed + 1);
        uint32_t written = 0;
        const ConversionError wrote = ConvertUtf16ToUcs2Counted(&ctx, src.data(), length, &consumed,
                                                                out.data(), needed, &written);
        Check(counted == wrote);
        Check(written == needed);

        // The decoded units back to UTF-16 and UTF-8.
        std::vector<char16_t> text(out.begin(), out.begin() + written);
        // When nothing was decoded, `written` is 0 and the encoders look for a terminator; this
        // zero ends them at once.
        text.push_back(0);
        uint32_t needed16 = 0;
        const ConversionError c16 =
            MeasureUcs2ToUtf16(&ctx, text.data(), written, &consumed, &needed16);
        // needed16 counts units of two bytes, plus one for the terminator: 3 units take 8 bytes.
        // The cast widens before doubling, so the product can't wrap at 32 bits.
        std::vector<uint8_t> utf16(2 * static_cast<size_t>(needed16) + 2);
        uint32_t w16 = 0;
        const ConversionError s16 = ConvertUcs2ToUtf16String(&ctx, text.data(), written, &consumed,
                                                             utf16.data(), needed16 + 1, &w16);
        Check(c16 == s16 && w16 == needed16);
        uint32_t needed8 = 0;
        const ConversionError c8 =
            MeasureUcs2ToUtf8(&ctx, text.data(), written, &consumed, &needed8);
        // Here the count is already in bytes, so only the terminator is added.
        std::vector<uint8_t> utf8(needed8 + 1);
        uint32_t w8 = 0;
        const ConversionError s8 = ConvertUcs2ToUtf8String(&ctx, text.data(), written, &consumed,
                                                           utf8.data(), needed8 + 1, &w8);
        Check(c8 == s8 && w8 == needed8);
    }
    return 0;
}
