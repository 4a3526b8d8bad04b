// UTF-8 decoding: the one-character codec, UTF-8 to UCS-2 and UTF-8 to UTF-8, under random
// policies and rooms. The counting entry must give what the writing entries write.
#include <cstddef>
#include <cstdint>

#include "charconv/unicode_streams.h"
#include "charconv/utf8_codec.h"
#include "charconv_fuzz_support.h"

using namespace charconv;
using namespace charconv_fuzz;

// Tries the one-character decoder at every offset, then runs the whole input through the UCS-2 and
// the UTF-8 converters on one context. Measured and written results have to agree in status and
// count, and a run with little room has to stay inside it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Options o = TakeOptions(data, size);
    if (size > 4096) {
        return 0;
    }
    std::vector<uint8_t> src = Terminated(data, size);
    const uint32_t length = o.unlimited ? 0 : static_cast<uint32_t>(size);

    // Starting at each byte also enters sequences in the middle, where the decoder meets
    // continuation bytes first. A Truncated answer is exempt from the bound on n.
    for (size_t i = 0; i < size; ++i) {
        uint32_t n = 0;
        uint32_t cp = 0;
        const ConversionError s =
            DecodeUtf8Char(src.data() + i, static_cast<uint32_t>(size - i), &n, &cp);
        Check(s == ConversionError::Truncated || n <= size - i);
    }

    ConversionContext ctx;
    // The context is given the address of this record, so it has to live as long as the context is
    // used.
    ConversionResult result{};
    (void)InitConversionContext(&ctx);
    Apply(&ctx, o);
    (void)SetResultRecord(&ctx, &result);
    uint32_t consumed = 0;
    uint32_t needed = 0;
    const ConversionError counted = MeasureUtf8ToUcs2(&ctx, src.data(), length, &consumed, &needed);
    std::vector<char16_t> out(needed + 1);
    uint32_t written = 0;
    const ConversionError wrote = ConvertUtf8ToUcs2String(&ctx, src.data(), length, &consumed,
                                                          out.data(), needed + 1, &written);
    Check(counted == wrote);
    Check(written == needed);
    // Safe to index only after the check above: `out` has needed + 1 units, so the terminator sits
    // in the last one.
    Check(out[written] == 0);
    Check(consumed <= size);

    std::vector<char16_t> small(o.room + 1);
    const ConversionError cut = ConvertUtf8ToUcs2String(&ctx, src.data(), length, &consumed,
                                                        small.data(), o.room + 1, &written);
    Check(written <= o.room);
    // A shorter result needs a reason: either the room ran out, or the run stopped with the status
    // of the full one.
    Check(written == needed || cut == ConversionError::OutputTooSmall || cut == counted);

    uint32_t needed8 = 0;
    // Takes no output buffer and so only counts; the call below gets exactly that many bytes, with
    // no room for a terminator.
    const ConversionError counted8 = ConvertUtf8(&ctx, src.data(), length, &consumed, &needed8);
    std::vector<uint8_t> out8(needed8 + 1);
    const ConversionError wrote8 =
        ConvertUtf8Counted(&ctx, src.data(), length, &consumed, out8.data(), needed8, &written);
    Check(counted8 == wrote8);
    Check(written == needed8);
    return 0;
}
