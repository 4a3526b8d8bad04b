// Fuzzes one multibyte charset (chosen by CHARCONV_FUZZ_CHARSET at build time): every decoder
// step must stay inside the input and move forward; the counting and writing calls of the
// stream converters must agree in both directions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "charconv/big5.h"
#include "charconv/charset_streams.h"
#include "charconv/euc_kr.h"
#include "charconv/gb18030.h"
#include "charconv/iso2022.h"
#include "charconv/shift_jis.h"

namespace {

using charconv::ConversionContext;
using charconv::ConversionError;

// Compiles one of two Run bodies, chosen by the preprocessor. The ISO-2022-JP one converts the
// input whole and then in two pieces, with one context carried from the first piece to the second.
// The other decodes character by character and holds the stream converter to that result. Both
// then take the input as 16-bit units and encode them. In each direction the measuring call has to
// come first, because its count sizes the buffer of the writing call. A broken rule ends in abort,
// which the fuzzer records as a crash.
#define CHARCONV_SHIFT_JIS 1
#define CHARCONV_BIG5 2
#define CHARCONV_GB18030 3
#define CHARCONV_EUC_KR 4
#define CHARCONV_ISO2022JP 5

// Calls abort itself instead of using assert, so the checks stay active in builds that define
// NDEBUG.
void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

#if CHARCONV_FUZZ_CHARSET == CHARCONV_ISO2022JP

// Lives outside Run because the contexts are set up with its address; each Run builds it again
// before use.
charconv::JapaneseCharsetDescriptor g_descriptor;

void Run(const uint8_t* data, size_t size) {
    charconv::BuildIso2022JpDescriptor(&g_descriptor);
    const uint32_t n = static_cast<uint32_t>(size);
    std::vector<uint8_t> src(data, data + size);
    ConversionContext ctx;
    Check(charconv::InitIso2022Context(&ctx, &g_descriptor) == ConversionError::Ok);
    uint32_t consumed = 0;
    uint32_t needed = 0;
    const ConversionError measured =
        charconv::MeasureIso2022ToUcs2(&ctx, src.data(), n, &consumed, &needed);
    // The extra unit keeps the vector non-empty when nothing is needed. The converter is still
    // told only `needed`, so the exact count has to be enough room.
    std::vector<char16_t> out(needed + 1);
    uint32_t written = 0;
    // Uses the context straight after measuring, with no new init, so the equality below also
    // fails if measuring leaves state behind that changes the next run.
    const ConversionError converted = charconv::ConvertIso2022ToUcs2Counted(
        &ctx, src.data(), n, &consumed, out.data(), needed, &written);
    Check(consumed <= n && written <= needed);
    if (measured == ConversionError::Ok) {
        Check(converted == ConversionError::Ok && written == needed);
    }
    // Two pieces, the second from where the first stopped, give the same text.
    if (converted == ConversionError::Ok && n > 1) {
        // The cut ignores character and escape sequence borders: 5 bytes split into 2 and 3. A
        // first piece that ends inside a sequence may therefore answer Truncated, and the second
        // starts at c1, not at cut.
        const uint32_t cut = n / 2;
        Check(charconv::InitIso2022Context(&ctx, &g_descriptor) == ConversionError::Ok);
        std::vector<char16_t> head(needed + 1);
        uint32_t c1 = 0;
        uint32_t w1 = 0;
        const ConversionError s1 = charconv::ConvertIso2022ToUcs2Counted(&ctx, src.data(), cut, &c1,
                                                                         head.data(), needed, &w1);
        if (s1 == ConversionError::Ok || s1 == ConversionError::Truncated) {
            Check(c1 <= cut);
            // ISO-2022 text depends on the escape sequences before it, so the second call has to
            // go on from the state the first piece ended in. Starting afresh could read the tail
            // in the wrong character set.
            Check(charconv::SetContinueNext(&ctx) == ConversionError::Ok);
            std::vector<char16_t> tail(needed + 1);
            uint32_t c2 = 0;
            uint32_t w2 = 0;
            const ConversionError s2 = charconv::ConvertIso2022ToUcs2Counted(
                &ctx, src.data() + c1, n - c1, &c2, tail.data(), needed, &w2);
            // c1 < n is tested first because src[c1] would otherwise read past the end. A tail
            // that is empty or starts with a zero byte is not compared.
            if (c1 < n && src[c1] != 0) {
                Check(s2 == ConversionError::Ok && w1 + w2 == written);
                // memcmp counts bytes and a unit has two: with w1 = 3 the head compares 6 bytes,
                // and the tail is compared from unit 3 of the whole text.
                Check(std::memcmp(head.data(), out.data(), 2 * w1) == 0);
                Check(std::memcmp(tail.data(), out.data() + w1, 2 * w2) == 0);
            }
        }
    }
    // The same bytes as the program's text, encoded.
    std::vector<char16_t> units(size / 2 + 1, 0);
    // Drops an odd last byte: 5 input bytes give 4 copied bytes and 2 units. Copying also avoids
    // reading `data` as char16_t, for which it may not be aligned.
    std::memcpy(units.data(), data, size / 2 * 2);
    const uint32_t length = static_cast<uint32_t>(size / 2);
    if (length == 0) {
        return;
    }
    // Starts the context afresh, so that no state from the two-piece run reaches the encoder.
    Check(charconv::InitIso2022Context(&ctx, &g_descriptor) == ConversionError::Ok);
    const ConversionError m =
        charconv::MeasureUcs2ToIso2022(&ctx, units.data(), length, &consumed, &needed);
    std::vector<uint8_t> bytes(needed + 1);
    const ConversionError w = charconv::ConvertUcs2ToIso2022Counted(
        &ctx, units.data(), length, &consumed, bytes.data(), needed, &written);
    Check(consumed <= length && written <= needed);
    if (m == ConversionError::Ok) {
        Check(w == ConversionError::Ok && written == needed);
    }
}

#else

// Builds the chosen descriptor in a function-local static, so the returned pointer stays valid
// after the call. The last branch also serves an undefined or unlisted charset value, because #if
// takes an undefined name as 0.
const charconv::CharsetDescriptor* Descriptor() {
#if CHARCONV_FUZZ_CHARSET == CHARCONV_SHIFT_JIS
    static charconv::JapaneseCharsetDescriptor d;
    return charconv::BuildShiftJisDescriptor(&d);
#elif CHARCONV_FUZZ_CHARSET == CHARCONV_BIG5
    static charconv::Big5CharsetDescriptor d;
    return charconv::BuildBig5Descriptor(&d);
#elif CHARCONV_FUZZ_CHARSET == CHARCONV_GB18030
    static charconv::GbCharsetDescriptor d;
    return charconv::BuildGbDescriptor(&d);
#else
    static charconv::EucKrCharsetDescriptor d;
    return charconv::BuildEucKrDescriptor(&d);
#endif
}

void Run(const uint8_t* data, size_t size) {
    const charconv::CharsetDescriptor* d = Descriptor();
    const uint32_t n = static_cast<uint32_t>(size);
    // Each step stays inside the input and moves on; the characters before the first error or
    // NUL are what the stream call below must give.
    std::vector<char16_t> expected;
    // End of the last character accepted into `expected`, which is where the stream call has to
    // stop; it stays 0 when the very first character is refused.
    uint32_t expectedEnd = 0;
    ConversionError expectedStatus = ConversionError::Ok;
    bool stopped = false;
    for (uint32_t pos = 0; pos < n;) {
        uint32_t consumed = 0;
        uint32_t cp = 0;
        const ConversionError s =
            charconv::DecodeWithDescriptor(d, data + pos, n - pos, &consumed, &cp);
        // Only the expectation freezes at the first stop. The loop goes on, so the decoder is also
        // tested on the bytes behind an error or a zero.
        if (!stopped) {
            // Three cases end the expected text: a decoder error, which is kept as the status; a
            // zero, which is a normal end; and a code point above 0xFFFF, which does not fit one
            // 16-bit unit, so 0x20000 gives OutOfRange.
            if (s != ConversionError::Ok || cp == 0 || cp > 0xFFFF) {
                stopped = true;
                expectedStatus = s != ConversionError::Ok ? s
                                 : cp == 0                ? ConversionError::Ok
                                                          : ConversionError::OutOfRange;
            } else {
                expected.push_back(static_cast<char16_t>(cp));
                expectedEnd = pos + consumed;
            }
        }
        // Leaves before the progress check: a truncated character need not consume anything, and
        // the loop could then stay at the same position.
        if (s == ConversionError::Truncated) {
            break;
        }
        // Holds for errors other than Truncated too; a step of 0 would keep the loop from ending.
        Check(consumed >= 1 && consumed <= n - pos);
        if (s == ConversionError::Ok) {
            // What decodes encodes again (not always to the same bytes: duplicates exist).
            uint8_t out[8];
            uint32_t written = 0;
            Check(charconv::EncodeWithDescriptor(cp, d, out, 8, &written) == ConversionError::Ok);
        }
        pos += consumed;
    }
    std::vector<uint8_t> src(data, data + size);
    // With empty input the length passed is 0; the extra zero gives the converter a readable
    // terminator even then.
    src.push_back(0);
    ConversionContext ctx;
    Check(charconv::InitCharsetContext(&ctx, d) == ConversionError::Ok);
    uint32_t consumed = 0;
    uint32_t needed = 0;
    const ConversionError m =
        charconv::MeasureCharsetToUcs2(&ctx, src.data(), n, &consumed, &needed);
    std::vector<char16_t> out(needed + 1);
    uint32_t written = 0;
    const ConversionError w = charconv::ConvertCharsetToUcs2Counted(&ctx, src.data(), n, &consumed,
                                                                    out.data(), needed, &written);
    Check(consumed <= n && written <= needed);
    if (m == ConversionError::Ok) {
        Check(w == ConversionError::Ok && written == needed);
    }
    // Ties the stream call to the single steps. For the bytes A, B, 0, C both have to give two
    // units, two bytes consumed and Ok.
    Check(w == expectedStatus && written == expected.size() && consumed == expectedEnd);
    // The empty case is tested first because data() of an empty vector may be null, which memcmp
    // does not allow.
    Check(expected.empty() || std::memcmp(out.data(), expected.data(), 2 * expected.size()) == 0);
    // The bytes as the program's text, encoded.
    const uint32_t length = n / 2;
    if (length == 0) {
        return;
    }
    std::vector<char16_t> units(length + 1, 0);
    std::memcpy(units.data(), data, length * 2);
    const ConversionError me =
        charconv::MeasureUcs2ToCharset(&ctx, units.data(), length, &consumed, &needed);
    std::vector<uint8_t> bytes(needed + 1);
    const ConversionError we = charconv::ConvertUcs2ToCharsetCounted(
        &ctx, units.data(), length, &consumed, bytes.data(), needed, &written);
    Check(consumed <= length && written <= needed);
    if (me == ConversionError::Ok) {
        Check(we == ConversionError::Ok && written == needed);
    }
}

#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Keeps runs short and the casts of size to uint32_t lossless.
    if (size > (1u << 20)) {
        return 0;
    }
    Run(data, size);
    return 0;
}
