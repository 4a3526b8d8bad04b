// Single-byte decoding and encoding through the dispatchers for every unit type and charset.
#include <cstddef>
#include <cstdint>

#include "charconv/charset_streams.h"
#include "charconv/single_byte.h"
#include "charconv_fuzz_support.h"

using namespace charconv;
using namespace charconv_fuzz;

// Takes charset, unit type and options from the leading bytes, decodes the rest, and encodes both
// the decoded output and the raw input back. Each conversion is measured first, and the writing
// call has to give the same status and count. One context serves all the calls, so its options
// apply in both directions.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const SingleByteCharsetDescriptor* charsets[] = {
        GetCharsetUsAscii(),     GetCharsetIso8859_1(),  GetCharsetIso8859_2(),
        GetCharsetIso8859_3(),   GetCharsetIso8859_4(),  GetCharsetIso8859_5(),
        GetCharsetIso8859_6(),   GetCharsetIso8859_7(),  GetCharsetIso8859_8(),
        GetCharsetIso8859_9(),   GetCharsetIso8859_10(), GetCharsetWindows1251(),
        GetCharsetWindows1252(), GetPlaceholderNone(),   GetPlaceholderNul(),
        GetPlaceholderControls()};
    const uint32_t unitTypes[] = {8, 16, 17, 18, 19, 32, 33, 34, 35};
    // One byte makes both choices, the low four bits the charset and the high four the unit type:
    // 0x53 takes charsets[3] and unitTypes[5], which is 32. High values 9 to 15 wrap round to 0 to
    // 6. The 16 and 9 have to match the array sizes.
    const SingleByteCharsetDescriptor* d = charsets[data[0] % 16];
    const uint32_t unitType = unitTypes[(data[0] >> 4) % 9];
    data += 1;
    size -= 1;
    Options o = TakeOptions(data, size);
    if (size > 4096) {
        return 0;
    }
    std::vector<uint8_t> src = Terminated(data, size);
    // A length of 0 makes the converter run to a terminator, which the zeros appended to src
    // provide.
    const uint32_t length = o.unlimited ? 0 : static_cast<uint32_t>(size);
    const uint32_t unit = UnitSizeOf(unitType);

    ConversionContext ctx;
    (void)InitCharsetContext(&ctx, d);
    Apply(&ctx, o);
    (void)SetSubstitutionValue(&ctx, 0x3F);
    uint32_t consumed = 0;
    uint32_t needed = 0;
    const ConversionError counted =
        MeasureDecode(&ctx, src.data(), length, &consumed, unitType, &needed);
    // `needed` is in bytes here, and one more unit leaves room for the terminator.
    std::vector<uint8_t> out(needed + unit);
    uint32_t written = 0;
    const ConversionError wrote = ConvertDecode(&ctx, src.data(), length, &consumed, unitType,
                                                out.data(), needed + unit, &written);
    Check(counted == wrote);
    Check(written == needed);
    Check(consumed <= size);

    // Whatever came out, encode it back (and the raw input as text of the unit type too).
    for (const std::vector<uint8_t>* text : {&out, &src}) {
        std::vector<uint8_t> t = *text;
        const uint32_t tlen = text == &out ? written : static_cast<uint32_t>(size);
        // Cuts off the spare unit or the zeros already there, so that exactly four zeros follow
        // the tlen bytes of text.
        t.resize(tlen);
        t.insert(t.end(), 4, 0);
        // Passing 0 would ask for a run up to the terminator, not for an empty text.
        if (tlen == 0) {
            continue;
        }
        uint32_t back = 0;
        const ConversionError c = MeasureEncode(&ctx, unitType, t.data(), tlen, &consumed, &back);
        std::vector<uint8_t> bytes(back + 1);
        uint32_t w = 0;
        const ConversionError s =
            ConvertEncode(&ctx, unitType, t.data(), tlen, &consumed, bytes.data(), back + 1, &w);
        Check(c == s);
        Check(w == back);
        Check(consumed <= tlen);
        std::vector<uint8_t> small(o.room + 1);
        (void)ConvertEncode(&ctx, unitType, t.data(), tlen, &consumed, small.data(), o.room + 1,
                            &w);
        // One byte of the room is kept for the terminator, so at most o.room bytes may be
        // reported.
        Check(w <= o.room);
    }
    return 0;
}
