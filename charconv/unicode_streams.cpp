/*
 * Pairs one reader with one writer for each Unicode conversion and hands both to the shared
 * driver. A public entry, produced by the macro at the bottom, calls one of the Run functions,
 * which names the codec pair, and RunPair then settles the context and looks up the handlers
 * before RunCall does the work. The context is the state shared along this path, and a null one is
 * replaced by a default on the stack. A reader or writer that depends on the context is built
 * before RunPair is entered, so null has to be dealt with at that point as well.
 */
#include "charconv/unicode_streams.h"

#include "charconv/stream_driver.h"

namespace charconv {
namespace {

using namespace detail;
using F = UnicodeForm;

// One call of a Unicode pair, on a default context when none is given.
template <typename Reader, typename Writer>
ConversionError RunPair(ConversionContext* context, F sf, F df, Reader reader, Writer writer,
                        const void* source, uint32_t length, uint8_t* destination, uint32_t room,
                        uint32_t* consumed, uint32_t* written) {
    // Declared outside the null check because context may point at it until RunCall returns;
    // inside the branch it would already be gone.
    ConversionContext fallback;
    if (context == nullptr) {
        (void)InitConversionContext(&fallback);
        context = &fallback;
    }
    // The two forms only select handlers here, while the reader and writer decide the actual
    // coding. A caller has to keep the four in agreement, since a mismatch would still compile.
    return RunCall<BomRule::Unicode>(context, UnicodeHandlers(context, sf, df), reader, writer,
                                     static_cast<const uint8_t*>(source), length, destination, room,
                                     consumed, written);
}

bool Utf16OutputLittle(const ConversionContext* context) {
    // Only the low four bits count: 0x10 gives false, 0x01 gives true. Null is answered here
    // because this runs before RunPair installs its default context.
    return context == nullptr || (context->utf16Order & 0xF) != 0;
}

ConversionError RunUtf8ToUtf8(ConversionContext* context, const uint8_t* source, uint32_t length,
                              uint8_t* d, uint32_t room, uint32_t* consumed, uint32_t* written) {
    return RunPair(context, F::Utf8, F::Utf8, Utf8Reader{}, Utf8CopyWriter{}, source, length, d,
                   room, consumed, written);
}

ConversionError RunUcs2ToUtf16(ConversionContext* context, const char16_t* source, uint32_t length,
                               uint8_t* d, uint32_t room, uint32_t* consumed, uint32_t* written) {
    return RunPair(context, F::Ucs2, F::Utf16, Ucs2Reader{},
                   Utf16Writer{Utf16OutputLittle(context)}, source, length, d, room, consumed,
                   written);
}

ConversionError RunUcs2ToUtf8(ConversionContext* context, const char16_t* source, uint32_t length,
                              uint8_t* d, uint32_t room, uint32_t* consumed, uint32_t* written) {
    return RunPair(context, F::Ucs2, F::Utf8, Ucs2Reader{}, Utf8Writer{}, source, length, d, room,
                   consumed, written);
}

ConversionError RunUtf16ToUcs2(ConversionContext* context, const uint8_t* source, uint32_t length,
                               uint8_t* d, uint32_t room, uint32_t* consumed, uint32_t* written) {
    // RunPair's own fallback would come too late, as the reader is built from the context while
    // the arguments are evaluated. RunPair then sees a non-null context and leaves its fallback
    // unused.
    ConversionContext fallback;
    if (context == nullptr) {
        (void)InitConversionContext(&fallback);
        context = &fallback;
    }
    return RunPair(context, F::Utf16, F::Ucs2, StartUtf16Reader(context), Ucs2Writer{}, source,
                   length, d, room, consumed, written);
}

ConversionError RunUtf8ToUcs2(ConversionContext* context, const uint8_t* source, uint32_t length,
                              uint8_t* d, uint32_t room, uint32_t* consumed, uint32_t* written) {
    return RunPair(context, F::Utf8, F::Ucs2, Utf8Reader{}, Ucs2Writer{}, source, length, d, room,
                   consumed, written);
}

}  // namespace

// The two numbers match the byte widths of a source and a destination unit, not the pointer types:
// UTF-16 text travels as uint8_t but is listed with 2.
CHARCONV_STREAM_ENTRIES(ConvertUtf8, ConvertUtf8String, ConvertUtf8Counted, uint8_t, uint8_t, 1, 1,
                        RunUtf8ToUtf8, false)
CHARCONV_STREAM_ENTRIES(MeasureUcs2ToUtf16, ConvertUcs2ToUtf16String, ConvertUcs2ToUtf16Counted,
                        char16_t, uint8_t, 2, 2, RunUcs2ToUtf16, false)
CHARCONV_STREAM_ENTRIES(MeasureUcs2ToUtf8, ConvertUcs2ToUtf8String, ConvertUcs2ToUtf8Counted,
                        char16_t, uint8_t, 2, 1, RunUcs2ToUtf8, false)
CHARCONV_STREAM_ENTRIES(MeasureUtf16ToUcs2, ConvertUtf16ToUcs2String, ConvertUtf16ToUcs2Counted,
                        uint8_t, char16_t, 2, 2, RunUtf16ToUcs2, false)
CHARCONV_STREAM_ENTRIES(MeasureUtf8ToUcs2, ConvertUtf8ToUcs2String, ConvertUtf8ToUcs2Counted,
                        uint8_t, char16_t, 1, 2, RunUtf8ToUcs2, false)

}  // namespace charconv
