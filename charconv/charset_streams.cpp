/*
 * Converts texts between a charset and a Unicode form by joining a reader and a writer in the
 * shared stream driver. The typed entries go through Measure, String or Counted, which pack
 * direction, form and source into a CharsetCall; the driver's entry function receives it as a
 * callable, and RunEncode or RunDecode then picks the reader and writer. The dispatchers below
 * take the form as a run-time unit type, turn byte sizes into units and back, and hold a fixed
 * byte order in the context for the length of one call. Descriptor, byte orders and result all
 * live in the context, so successive calls on one context share them.
 */
#include "charconv/charset_streams.h"

#include "charconv/stream_driver.h"

namespace charconv {
namespace {

using namespace detail;
using F = UnicodeForm;

// The default covers the two 32-bit forms, Ucs4 and Utf32.
uint8_t FormUnitSize(F form) {
    switch (form) {
        case F::Utf8:
            return 1;
        case F::Ucs2:
        case F::Utf16:
            return 2;
        default:
            return 4;
    }
}

// One encode call with the source in `form`; sizes in source units and destination bytes.
ConversionError RunEncode(ConversionContext* context, F form, const uint8_t* source,
                          uint32_t length, uint8_t* destination, uint32_t room, uint32_t* consumed,
                          uint32_t* written) {
    const HandlerSet handlers = EncodeHandlers(context, form);
    const CharsetWriter writer{context->descriptor};
    constexpr BomRule R = BomRule::CharsetEncode;
    // Each reader is a type of its own, so the form has to be settled here, before the driver
    // template is chosen; the writer is the same for every form.
    switch (form) {
        case F::Ucs2:
            return RunCall<R>(context, handlers, Ucs2Reader{}, writer, source, length, destination,
                              room, consumed, written);
        case F::Ucs4:
            return RunCall<R>(context, handlers, Ucs4Reader{}, writer, source, length, destination,
                              room, consumed, written);
        case F::Utf8:
            return RunCall<R>(context, handlers, Utf8Reader{}, writer, source, length, destination,
                              room, consumed, written);
        case F::Utf32:
            // The input order is the high nibble of the context's byte, and nonzero means
            // little-endian. With 0x10 the source is read as little-endian whatever the low nibble
            // says.
            return RunCall<R>(context, handlers, Utf32Reader{(context->utf32Order >> 4) != 0},
                              writer, source, length, destination, room, consumed, written);
        case F::Utf16:
            // This reader is built from the whole context rather than one nibble, because UTF-16
            // input can continue an earlier call in the order kept there.
            return RunCall<R>(context, handlers, StartUtf16Reader(context), writer, source, length,
                              destination, room, consumed, written);
    }
    return E::InvalidArgument;
}

// One decode call with the destination in `form`; sizes in source bytes and destination units.
ConversionError RunDecode(ConversionContext* context, F form, const uint8_t* source,
                          uint32_t length, uint8_t* destination, uint32_t room, uint32_t* consumed,
                          uint32_t* written) {
    const HandlerSet handlers = DecodeHandlers(context, form);
    const CharsetReader reader{context->descriptor};
    constexpr BomRule R = BomRule::CharsetDecode;
    // The mirror of RunEncode: the charset reader is fixed and the form picks the writer.
    switch (form) {
        case F::Ucs2:
            return RunCall<R>(context, handlers, reader, Ucs2Writer{}, source, length, destination,
                              room, consumed, written);
        case F::Ucs4:
            return RunCall<R>(context, handlers, reader, Ucs4Writer{}, source, length, destination,
                              room, consumed, written);
        case F::Utf8:
            return RunCall<R>(context, handlers, reader, Utf8Writer{}, source, length, destination,
                              room, consumed, written);
        case F::Utf16:
            // Output order is the low nibble, so 0x10 writes big-endian although it reads
            // little-endian.
            return RunCall<R>(context, handlers, reader,
                              Utf16Writer{(context->utf16Order & 0xF) != 0}, source, length,
                              destination, room, consumed, written);
        case F::Utf32:
            return RunCall<R>(context, handlers, reader,
                              Utf32Writer{(context->utf32Order & 0xF) != 0}, source, length,
                              destination, room, consumed, written);
    }
    return E::InvalidArgument;
}

// One call in a direction and form as the entry shapes run it, with its unit sizes: the
// charset side in bytes, the Unicode side in units of `form`.
struct CharsetCall {
    // True converts from Unicode to the charset, false the other way; the meaning of every size
    // follows from it.
    bool encode;
    F form;
    ConversionContext* context;
    const void* source;
    // In source units: bytes when decoding, units of `form` when encoding.
    uint32_t length;

    // Together with DestinationUnit this gives 2 and 1 for encoding UTF-16, and 1 and 2 for
    // decoding to it.
    uint8_t SourceUnit() const { return encode ? FormUnitSize(form) : 1; }
    uint8_t DestinationUnit() const { return encode ? 1 : FormUnitSize(form); }
    // The shape in which the driver runs the conversion: destination, room, consumed and written.
    // The source and its length stay bound in the object.
    ConversionError operator()(uint8_t* d, uint32_t r, uint32_t* c, uint32_t* w) const {
        const uint8_t* s = static_cast<const uint8_t*>(source);
        return encode ? RunEncode(context, form, s, length, d, r, c, w)
                      : RunDecode(context, form, s, length, d, r, c, w);
    }
};

// Measure, String and Counted differ in the driver entry they use and in whether they pass a
// destination. A null context is refused first, as the result of a call is recorded through it.
ConversionError Measure(bool encode, F form, ConversionContext* context, const void* source,
                        uint32_t length, uint32_t* consumed, uint32_t* needed) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    const CharsetCall call{encode, form, context, source, length};
    // The count comes back in destination units, which for decoding are units of the form and not
    // bytes; DispatchDecode relies on this when it multiplies.
    return CountingEntry(context, source, call.SourceUnit(), call.DestinationUnit(), consumed,
                         needed, call);
}

ConversionError String(bool encode, F form, ConversionContext* context, const void* source,
                       uint32_t length, uint32_t* consumed, void* destination, uint32_t size,
                       uint32_t* written) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    const CharsetCall call{encode, form, context, source, length};
    // `size` is passed on as a number of destination units, in the same measure as the count
    // written.
    return StringEntry(context, source, call.SourceUnit(), call.DestinationUnit(), consumed,
                       static_cast<uint8_t*>(destination), size, written, call);
}

ConversionError Counted(bool encode, F form, ConversionContext* context, const void* source,
                        uint32_t length, uint32_t* consumed, void* destination, uint32_t size,
                        uint32_t* written) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    const CharsetCall call{encode, form, context, source, length};
    return CountedEntry(context, source, call.SourceUnit(), call.DestinationUnit(), consumed,
                        static_cast<uint8_t*>(destination), size, written, call);
}

// The form of a unit type and the option bytes it forces for one call.
struct UnitChoice {
    F form;
    int forcedOrder;  // -1 none, else 0 big-endian / 1 little-endian
    // Tells which order byte of the context takes the forced order. It has no effect while
    // forcedOrder is -1, as for kUnitUcs4.
    bool utf32;
};

// Maps a unit type to its form: kUnitUtf16Le becomes Utf16 with forced order 1. For an unknown
// type it returns false and leaves *choice unset, so callers must not read it then.
bool ChooseUnit(uint32_t unitType, UnitChoice* choice) {
    switch (unitType) {
        case kUnitUtf8:
            *choice = {F::Utf8, -1, false};
            return true;
        case kUnitUtf16:
            *choice = {F::Utf16, -1, false};
            return true;
        case kUnitUtf16Be:
            *choice = {F::Utf16, 0, false};
            return true;
        case kUnitUtf16Le:
            *choice = {F::Utf16, 1, false};
            return true;
        // Machine order needs no order from the context, so nothing is forced.
        case kUnitUcs2:
            *choice = {F::Ucs2, -1, false};
            return true;
        case kUnitUtf32:
            *choice = {F::Utf32, -1, true};
            return true;
        case kUnitUtf32Be:
            *choice = {F::Utf32, 0, true};
            return true;
        case kUnitUtf32Le:
            *choice = {F::Utf32, 1, true};
            return true;
        case kUnitUcs4:
            *choice = {F::Ucs4, -1, true};
            return true;
        default:
            return false;
    }
}

// Sets the forced order nibble and clears detection for the call; the destructor restores.
class ForcedOrder {
  public:
    // All five bytes are saved before the first change, and also when no order is forced.
    ForcedOrder(ConversionContext* context, const UnitChoice& choice, bool encode)
        : context_(context),
          saved16_(context->utf16Order),
          saved32_(context->utf32Order),
          savedReserved0_(context->reservedOptions[0]),
          savedReserved1_(context->reservedOptions[1]),
          savedDetection_(context->bomDetection) {
        // Types without a forced order run with the context's own orders and detection setting.
        if (choice.forcedOrder < 0) {
            return;
        }
        uint8_t* field = choice.utf32 ? &context->utf32Order : &context->utf16Order;
        // Only the nibble of this direction changes. Forcing little-endian on 0x01 gives 0x11 for
        // encoding; forcing big-endian on 0x11 gives 0x10 for decoding.
        const uint8_t order = static_cast<uint8_t>(choice.forcedOrder);
        *field = encode ? static_cast<uint8_t>((*field & 0x0F) | (order << 4))
                        : static_cast<uint8_t>((*field & 0xF0) | order);
        // With detection left on, a byte order mark could replace the order that the unit type
        // demands.
        context->bomDetection = 0;
        if (encode && !choice.utf32) {
            // The input order of this call is the forced one, also when it continues another.
            context->currentUtf16Order = order;
        }
    }
    // Runs for every unit type, so whatever the call itself wrote into these five bytes is undone
    // too. currentUtf16Order is not among them and keeps its value for a following call.
    ~ForcedOrder() {
        context_->utf16Order = saved16_;
        context_->utf32Order = saved32_;
        context_->reservedOptions[0] = savedReserved0_;
        context_->reservedOptions[1] = savedReserved1_;
        context_->bomDetection = savedDetection_;
    }
    // A copy would write the saved bytes back a second time, at a moment of its own.
    ForcedOrder(const ForcedOrder&) = delete;
    ForcedOrder& operator=(const ForcedOrder&) = delete;

  private:
    // Not owned; the context has to outlive this object.
    ConversionContext* context_;
    uint8_t saved16_;
    uint8_t saved32_;
    // The constructor does not alter the reserved options; they are saved so that changes made
    // during the call do not last.
    uint8_t savedReserved0_;
    uint8_t savedReserved1_;
    uint8_t savedDetection_;
};

enum class EncodeEntry { Measure, String };

// Takes `length` and reports *consumed in bytes, while the conversion in between counts source
// units. `out` receives the needed or the written bytes of the charset text, depending on the
// entry.
ConversionError DispatchEncode(EncodeEntry entry, ConversionContext* context, uint32_t unitType,
                               const void* source, uint32_t length, uint32_t* consumed,
                               uint8_t* destination, uint32_t size, uint32_t* out) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    UnitChoice choice;
    if (!ChooseUnit(unitType, &choice)) {
        // A caller that ignores the error still finds an empty string. *consumed and *out are left
        // untouched on this path.
        if (entry == EncodeEntry::String && destination != nullptr && size != 0) {
            destination[0] = 0;
        }
        return RecordResultForUnitType(context, E::InvalidArgument, unitType);
    }
    // The length is divided by this, so UnitSizeOf has to know every type that ChooseUnit accepts.
    const uint32_t unit = UnitSizeOf(unitType);
    const uint8_t su = static_cast<uint8_t>(unit);
    if (consumed != nullptr) {
        *consumed = 0;
    }
    // Measuring without a place for the count is refused before any conversion; *consumed is
    // already 0 by then.
    if (entry == EncodeEntry::Measure && out == nullptr) {
        return RecordResult(context, su, 1, E::InvalidArgument);
    }
    // Three bytes of UTF-32 would divide to 0 units and look the same as a length given as 0, so
    // they are reported as truncated here.
    if (length != 0 && length < unit) {
        if (out != nullptr) {
            *out = 0;
        }
        return RecordResult(context, su, 1, E::Truncated);
    }
    // Rounds down: 7 bytes of UTF-16 are 3 units, and the odd byte is dealt with after the call.
    const uint32_t units = length / unit;
    uint32_t consumedUnits = 0;
    ConversionError s;
    {
        // The inner block ends the forced order as soon as the conversion returns, before the
        // counts are worked out.
        ForcedOrder forced(context, choice, true);
        s = entry == EncodeEntry::Measure
                ? Measure(true, choice.form, context, source, units, &consumedUnits, out)
                : String(true, choice.form, context, source, units, &consumedUnits, destination,
                         size, out);
    }
    if (consumed != nullptr) {
        *consumed = consumedUnits * unit;
    }
    // Leftover bytes matter only once every whole unit was converted. For the 7 bytes of UTF-16
    // the caller gets 6 consumed and Truncated; a call that failed or stopped earlier keeps its
    // own status and count.
    if (s == E::Ok && length % unit != 0 && consumedUnits == units) {
        s = E::Truncated;
        // The result is optional. Its status is brought in line with the return value, and its
        // other fields stay as the call left them.
        if (context->result != nullptr) {
            context->result->status = s;
        }
    }
    return s;
}

// MeasureWithNul runs the same conversion as Measure and differs in the one unit added to the
// count afterwards.
enum class DecodeEntry { Measure, MeasureWithNul, String };

// The source is counted in bytes throughout, so it needs no division and leaves no odd bytes;
// `size` and *out are bytes of the Unicode side and are converted here.
ConversionError DispatchDecode(DecodeEntry entry, ConversionContext* context, const uint8_t* source,
                               uint32_t length, uint32_t* consumed, uint32_t unitType,
                               void* destination, uint32_t size, uint32_t* out) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    UnitChoice choice;
    if (!ChooseUnit(unitType, &choice)) {
        // The unit size is unknown here, so no more than one byte is cleared.
        if (entry == DecodeEntry::String && destination != nullptr && size != 0) {
            static_cast<uint8_t*>(destination)[0] = 0;
        }
        return RecordResult(context, 1, 1, E::InvalidArgument);
    }
    const uint32_t unit = UnitSizeOf(unitType);
    uint32_t count = 0;
    ConversionError s;
    {
        ForcedOrder forced(context, choice, false);
        // Room is rounded down to whole units: 9 bytes hold 2 units of UTF-32 and the last byte
        // stays unused. When measuring, a null `out` is passed on as null, so that the missing
        // count is not hidden behind the local variable.
        s = entry == DecodeEntry::String ? String(false, choice.form, context, source, length,
                                                  consumed, destination, size / unit, &count)
                                         : Measure(false, choice.form, context, source, length,
                                                   consumed, out != nullptr ? &count : nullptr);
    }
    // The terminator is added before multiplying because it is as wide as a unit: 5 units of
    // UTF-16 with it need (5 + 1) * 2 = 12 bytes. This happens whatever the status is.
    if (out != nullptr) {
        *out = (count + (entry == DecodeEntry::MeasureWithNul ? 1 : 0)) * unit;
    }
    return s;
}

}  // namespace

// ---- entries ------------------------------------------------------------------------------

#define CHARCONV_ENCODE_MEASURE(Name, Form, SrcT)                                         \
    ConversionError Name(ConversionContext* context, const SrcT* source, uint32_t length, \
                         uint32_t* consumed, uint32_t* needed) {                          \
        return Measure(true, Form, context, source, length, consumed, needed);            \
    }
// `length` counts units of the form even where SrcT is uint8_t, as for UTF-16 and UTF-32; `size`
// and *written are bytes of charset text.
#define CHARCONV_ENCODE_STRING(Name, Form, SrcT)                                                  \
    ConversionError Name(ConversionContext* context, const SrcT* source, uint32_t length,         \
                         uint32_t* consumed, uint8_t* destination, uint32_t size,                 \
                         uint32_t* written) {                                                     \
        return String(true, Form, context, source, length, consumed, destination, size, written); \
    }
// Expanded below for Ucs2 and Ucs4, the forms in machine order.
#define CHARCONV_ENCODE_COUNTED(Name, Form, SrcT)                                                  \
    ConversionError Name(ConversionContext* context, const SrcT* source, uint32_t length,          \
                         uint32_t* consumed, uint8_t* destination, uint32_t size,                  \
                         uint32_t* written) {                                                      \
        return Counted(true, Form, context, source, length, consumed, destination, size, written); \
    }
#define CHARCONV_DECODE_MEASURE(Name, Form)                                                  \
    ConversionError Name(ConversionContext* context, const uint8_t* source, uint32_t length, \
                         uint32_t* consumed, uint32_t* needed) {                             \
        return Measure(false, Form, context, source, length, consumed, needed);              \
    }
// `size` and *written count units of the form, not bytes. ConvertCharsetToUtf16String takes a byte
// pointer, yet a size of 10 there means 10 units, or 20 bytes.
#define CHARCONV_DECODE_STRING(Name, Form, DstT)                                                   \
    ConversionError Name(ConversionContext* context, const uint8_t* source, uint32_t length,       \
                         uint32_t* consumed, DstT* destination, uint32_t size,                     \
                         uint32_t* written) {                                                      \
        return String(false, Form, context, source, length, consumed, destination, size, written); \
    }
#define CHARCONV_DECODE_COUNTED(Name, Form, DstT)                                            \
    ConversionError Name(ConversionContext* context, const uint8_t* source, uint32_t length, \
                         uint32_t* consumed, DstT* destination, uint32_t size,               \
                         uint32_t* written) {                                                \
        return Counted(false, Form, context, source, length, consumed, destination, size,    \
                       written);                                                             \
    }

// UTF-16 and UTF-32 texts are passed as bytes because their order may differ from the machine's,
// while Ucs2 and Ucs4 use the machine's own integer types.
CHARCONV_ENCODE_MEASURE(MeasureUcs2ToCharset, F::Ucs2, char16_t)
CHARCONV_ENCODE_STRING(ConvertUcs2ToCharsetString, F::Ucs2, char16_t)
CHARCONV_ENCODE_COUNTED(ConvertUcs2ToCharsetCounted, F::Ucs2, char16_t)
CHARCONV_ENCODE_MEASURE(MeasureUcs4ToCharset, F::Ucs4, uint32_t)
CHARCONV_ENCODE_STRING(ConvertUcs4ToCharsetString, F::Ucs4, uint32_t)
CHARCONV_ENCODE_COUNTED(ConvertUcs4ToCharsetCounted, F::Ucs4, uint32_t)
CHARCONV_ENCODE_MEASURE(MeasureUtf16ToCharset, F::Utf16, uint8_t)
CHARCONV_ENCODE_STRING(ConvertUtf16ToCharsetString, F::Utf16, uint8_t)
CHARCONV_ENCODE_MEASURE(MeasureUtf32ToCharset, F::Utf32, uint8_t)
CHARCONV_ENCODE_STRING(ConvertUtf32ToCharsetString, F::Utf32, uint8_t)
CHARCONV_ENCODE_MEASURE(MeasureUtf8ToCharset, F::Utf8, uint8_t)
CHARCONV_ENCODE_STRING(ConvertUtf8ToCharsetString, F::Utf8, uint8_t)

CHARCONV_DECODE_MEASURE(MeasureCharsetToUcs2, F::Ucs2)
CHARCONV_DECODE_STRING(ConvertCharsetToUcs2String, F::Ucs2, char16_t)
CHARCONV_DECODE_COUNTED(ConvertCharsetToUcs2Counted, F::Ucs2, char16_t)
CHARCONV_DECODE_MEASURE(MeasureCharsetToUcs4, F::Ucs4)
CHARCONV_DECODE_STRING(ConvertCharsetToUcs4String, F::Ucs4, uint32_t)
CHARCONV_DECODE_COUNTED(ConvertCharsetToUcs4Counted, F::Ucs4, uint32_t)
CHARCONV_DECODE_MEASURE(MeasureCharsetToUtf16, F::Utf16)
CHARCONV_DECODE_STRING(ConvertCharsetToUtf16String, F::Utf16, uint8_t)
CHARCONV_DECODE_MEASURE(MeasureCharsetToUtf32, F::Utf32)
CHARCONV_DECODE_STRING(ConvertCharsetToUtf32String, F::Utf32, uint8_t)
CHARCONV_DECODE_MEASURE(MeasureCharsetToUtf8, F::Utf8)
CHARCONV_DECODE_STRING(ConvertCharsetToUtf8String, F::Utf8, uint8_t)

// ---- dispatchers --------------------------------------------------------------------------

ConversionError MeasureEncode(ConversionContext* context, uint32_t unitType, const void* source,
                              uint32_t length, uint32_t* consumed, uint32_t* needed) {
    // No destination is involved, so an unknown unit type has nothing to clear.
    return DispatchEncode(EncodeEntry::Measure, context, unitType, source, length, consumed,
                          nullptr, 0, needed);
}

ConversionError MeasureEncodeWithNul(ConversionContext* context, uint32_t unitType,
                                     const void* source, uint32_t length, uint32_t* consumed,
                                     uint32_t* needed) {
    ConversionError s = MeasureEncode(context, unitType, source, length, consumed, needed);
    // A charset string ends in a single byte, so a need of 10 becomes 11 for every unit type. An
    // unknown type leaves *needed unset, and the size check keeps 1 from being added to it.
    if (needed != nullptr && UnitSizeOf(unitType) != 0) {
        *needed += 1;
    }
    return s;
}

ConversionError ConvertEncode(ConversionContext* context, uint32_t unitType, const void* source,
                              uint32_t length, uint32_t* consumed, uint8_t* destination,
                              uint32_t size, uint32_t* written) {
    return DispatchEncode(EncodeEntry::String, context, unitType, source, length, consumed,
                          destination, size, written);
}

ConversionError MeasureDecode(ConversionContext* context, const uint8_t* source, uint32_t length,
                              uint32_t* consumed, uint32_t unitType, uint32_t* needed) {
    return DispatchDecode(DecodeEntry::Measure, context, source, length, consumed, unitType,
                          nullptr, 0, needed);
}

ConversionError MeasureDecodeWithNul(ConversionContext* context, const uint8_t* source,
                                     uint32_t length, uint32_t* consumed, uint32_t unitType,
                                     uint32_t* needed) {
    // The terminator is as wide as the unit type here, so DispatchDecode adds it where the unit
    // size is known, unlike the single byte added for encoding.
    return DispatchDecode(DecodeEntry::MeasureWithNul, context, source, length, consumed, unitType,
                          nullptr, 0, needed);
}

ConversionError ConvertDecode(ConversionContext* context, const uint8_t* source, uint32_t length,
                              uint32_t* consumed, uint32_t unitType, void* destination,
                              uint32_t size, uint32_t* written) {
    // Starts at 0 because DispatchDecode returns without setting it for a null context or an
    // unknown unit type; *written then becomes 0 instead of keeping an old value. Otherwise it
    // holds bytes, not units.
    uint32_t count = 0;
    ConversionError s = DispatchDecode(DecodeEntry::String, context, source, length, consumed,
                                       unitType, destination, size, &count);
    if (written != nullptr) {
        *written = UnitSizeOf(unitType) != 0 ? count : 0;
    }
    return s;
}

}  // namespace charconv
