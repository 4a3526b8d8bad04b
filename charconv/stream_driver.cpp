/*
 * Supplies what surrounds the per-character work of a stream conversion. BeginCall turns the
 * context into limits and a BOM mode, the handler functions pick a handler per error kind, and
 * FinishStream turns the counters into a status, counts and an optional result record. A non-zero
 * policy word shuts out the handlers installed in the context. Utf8ToUcs2Run and Utf8ToUcs2Count
 * share one template that takes runs of plain UTF-8 and stops before input that needs closer
 * judgement.
 */
#include "charconv/stream_driver.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "charconv/unicode_handler_slots.h"

namespace charconv::detail {
namespace {

// The index is the nibble position in the policy word: InvalidInput is bits 0-3, IllegalSequence
// 4-7, OutOfRange 8-11, Unmappable 12-15. Reordering would change what existing policy words mean.
constexpr ConversionError kPolicyKinds[4] = {E::InvalidInput, E::IllegalSequence, E::OutOfRange,
                                             E::Unmappable};

// Policy 0x3001 yields 3 for Unmappable (shift 12) and 1 for InvalidInput. A kind outside the
// table yields 0, which selects no handler.
uint32_t PolicyNibble(uint16_t policy, ConversionError kind) {
    for (int i = 0; i < 4; ++i) {
        if (kPolicyKinds[i] == kind) {
            return (policy >> (4 * i)) & 0xF;
        }
    }
    return 0;
}

}  // namespace

CallOptions BeginCall(ConversionContext* context) {
    CallOptions o{0xFFFFFFFF, 0xFFFFFFFF, 1, false};
    if (context == nullptr) {
        return o;
    }
    // Written back to the context, so it outlasts this call: 0x2 becomes 0x3. It has to come
    // before the read of bit 0x1 below.
    if (context->continuation & 0x2) {
        context->continuation |= 0x1;
    }
    o.continuing = (context->continuation & 0x1) != 0;
    o.charLimit = context->charLimit;
    o.outputLimit = context->outputLimit;
    o.bomMode = context->bomMode;
    // A continued stream falls back from modes 2 and 3 to 1, in the returned options alone; the
    // context keeps its own value.
    if (o.continuing && (o.bomMode == 2 || o.bomMode == 3)) {
        o.bomMode = 1;
    }
    return o;
}

HandlerSet UnicodeHandlers(const ConversionContext* context, UnicodeForm source,
                           UnicodeForm destination) {
    HandlerSet set;
    if (context == nullptr) {
        return set;
    }
    ConversionError kinds[3];
    const int count = UnicodePairKinds(source, destination, kinds);
    for (int i = 0; i < count; ++i) {
        ErrorHandler h = nullptr;
        // A non-zero policy decides for each kind, even one whose nibble is 0: with 0x0002
        // InvalidInput is skipped, and the other kinds get no handler although some may be
        // installed.
        if (context->policy != 0) {
            switch (PolicyNibble(context->policy, kinds[i])) {
                case 1:
                    h = IgnoreHandler;
                    break;
                case 2:
                    h = SkipHandler;
                    break;
                case 3:
                    h = SubstituteHandlerFor(destination);
                    break;
                default:
                    break;
            }
        } else if (context->unicodeHandlers != nullptr) {
            h = GetUnicodeHandler(context->unicodeHandlers, source, destination, kinds[i]);
        }
        set.kinds[set.count] = kinds[i];
        set.handlers[set.count] = h;
        ++set.count;
    }
    return set;
}

namespace {

// Slot of a decode-direction writer: per destination form (II, UM) and (II, UM, OOR) for UCS-2.
int DecodeWriterSlot(UnicodeForm form, ConversionError kind) {
    // Indexed by the form's enum value, so the enum order matters. The step from 2 to 5 leaves
    // room for the third kind that UCS-2 has; the other forms take two slots.
    static constexpr int kBase[kUnicodeFormCount] = {0, 2, 5, 7, 9};
    const int f = static_cast<int>(form);
    if (kind == E::InvalidInput) {
        return kBase[f];
    }
    if (kind == E::Unmappable) {
        return kBase[f] + 1;
    }
    if (kind == E::OutOfRange && form == UnicodeForm::Ucs2) {
        return kBase[f] + 2;
    }
    return -1;
}

// Producers do not depend on the form, and their order differs from the writers': Unmappable is
// slot 2 here but the base plus 1 there.
int DecodeProducerSlot(ConversionError kind) {
    return kind == E::InvalidInput ? 0 : kind == E::OutOfRange ? 1 : kind == E::Unmappable ? 2 : -1;
}

// The order matches `kinds` in EncodeHandlers, which uses its loop index as the slot; change both
// together.
int EncodeKindSlot(ConversionError kind) {
    return kind == E::InvalidInput      ? 0
           : kind == E::IllegalSequence ? 1
           : kind == E::Unmappable      ? 2
                                        : -1;
}

}  // namespace

int CharsetDecodeWriterSlot(UnicodeForm form, ConversionError kind) {
    return DecodeWriterSlot(form, kind);
}
int CharsetDecodeProducerSlot(ConversionError kind) {
    return DecodeProducerSlot(kind);
}
int CharsetEncodeKindSlot(ConversionError kind) {
    return EncodeKindSlot(kind);
}

namespace {

// The handlers of one charset direction: under a policy, nibbles 1 and 2 skip and 3 substitutes
// through `substitute` and `substituteValue`; without one, what `installed` finds in the
// charset's handler slots (it is called only when the context has them).
template <typename Installed>
HandlerSet CharsetHandlers(const ConversionContext* context, const ConversionError* kinds,
                           int count, ErrorHandler substitute, ValueHandler substituteValue,
                           Installed installed) {
    // The context is read without a null test, so callers must have one, unlike with
    // UnicodeHandlers.
    HandlerSet set;
    for (int i = 0; i < count; ++i) {
        ErrorHandler h = nullptr;
        ValueHandler v = nullptr;
        if (context->policy != 0) {
            switch (PolicyNibble(context->policy, kinds[i])) {
                case 1:
                case 2:
                    h = SkipHandler;
                    break;
                case 3:
                    h = substitute;
                    v = substituteValue;
                    break;
                default:
                    break;
            }
        } else if (context->charsetHandlers != nullptr) {
            installed(i, &h, &v);
        }
        set.kinds[set.count] = kinds[i];
        set.handlers[set.count] = h;
        set.secondaries[set.count] = v;
        ++set.count;
    }
    return set;
}

}  // namespace

HandlerSet DecodeHandlers(const ConversionContext* context, UnicodeForm destination) {
    static constexpr ConversionError kinds[3] = {E::InvalidInput, E::Unmappable, E::OutOfRange};
    // A 16-bit unit cannot hold code points above U+FFFF, so UCS-2 alone gets OutOfRange. It
    // stands last in `kinds` so that a count of 2 cuts it off.
    const int count = destination == UnicodeForm::Ucs2 ? 3 : 2;
    return CharsetHandlers(context, kinds, count, DecodeWriterFor(destination),
                           SubstituteValueProducer, [&](int i, ErrorHandler* h, ValueHandler* v) {
                               const int w = DecodeWriterSlot(destination, kinds[i]);
                               const int p = DecodeProducerSlot(kinds[i]);
                               *h = w >= 0 ? context->charsetHandlers->decodeWriters[w] : nullptr;
                               *v = p >= 0 ? context->charsetHandlers->decodeProducers[p] : nullptr;
                           });
}

HandlerSet EncodeHandlers(const ConversionContext* context, UnicodeForm source) {
    static constexpr ConversionError kinds[3] = {E::InvalidInput, E::IllegalSequence,
                                                 E::Unmappable};
    return CharsetHandlers(context, kinds, 3, EncodeReaderFor(source), SubstitutionBytesConsumer,
                           [&](int i, ErrorHandler* h, ValueHandler* v) {
                               // Three readers per source form, while the consumers are shared by
                               // the forms: form value 2 with Unmappable (i = 2) uses reader 8 and
                               // consumer 2.
                               const int slot = static_cast<int>(source) * 3 + i;
                               *h = context->charsetHandlers->encodeReaders[slot];
                               *v = context->charsetHandlers->encodeConsumers[i];
                           });
}

ConversionError FinishStream(ConversionContext* context, uint8_t sourceUnitSize,
                             uint8_t destinationUnitSize, ConversionError status,
                             const StreamCounters& c, bool overflow, bool hasDestination,
                             uint32_t* consumed, uint32_t* written) {
    uint32_t consumedOut = c.consumedUnits;
    uint32_t writtenOut = c.writtenUnits;
    // Without a destination the call is a measurement: it reports units walked and needed, and an
    // error is kept while Ok becomes NoOutputBuffer. With one, overflow replaces whatever status
    // came in, errors included.
    if (!hasDestination) {
        consumedOut = c.walked;
        writtenOut = c.needed;
        if (status == E::Ok) {
            status = E::NoOutputBuffer;
        }
    } else if (overflow) {
        status = E::OutputTooSmall;
    }
    if (consumed != nullptr) {
        *consumed = consumedOut;
    }
    if (written != nullptr) {
        *written = writtenOut;
    }
    if (context != nullptr && context->result != nullptr) {
        ConversionResult* r = context->result;
        r->sourceUnitSize = sourceUnitSize;
        r->destinationUnitSize = destinationUnitSize;
        r->reserved = 0;
        r->lastCharUnits = static_cast<uint8_t>(c.lastUnits);
        r->lastChar = c.lastChar;
        r->status = status;
        r->sourceUnitsWalked = c.walked;
        r->destinationUnitsNeeded = c.needed;
        r->charsRead = c.read;
        r->charsConverted = c.converted;
        r->charsConsumed = c.consumedChars;
        r->charsWritten = c.charsWritten;
    }
    return status;
}

namespace {

// Returns the number of characters taken and moves the source pointer past them. Each gives one
// 16-bit unit, so `out` must have room for `budget` units; no other check is made. The
// last-character outputs stay untouched when nothing is taken. Sharing the template makes counting
// and writing stop at the same place.
template <bool Write>
uint32_t Utf8ToUcs2Walk(const uint8_t** pp, const uint8_t* end, char16_t** outp, uint32_t budget,
                        uint32_t* lastUnits, uint32_t* lastChar) {
    const uint8_t* p = *pp;
    char16_t* out = Write ? *outp : nullptr;
    const uint8_t* last = nullptr;  // start of the last character taken
    uint32_t n = 0;
    while (n < budget && p < end) {
        const uint32_t b = *p;
        if (b < 0x80) {
            if (b == 0) {
                break;
            }
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            while (end - p >= 16 && budget - n >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                // The first mask has a bit for each byte of 0x80 or more, the second for each NUL;
                // a block is taken whole or not at all.
                const int stop = _mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero));
                if (stop != 0) {
                    break;  // the ASCII bytes before the stop are taken one by one below
                }
                if constexpr (Write) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                                     _mm_unpackhi_epi8(v, zero));
                    out += 16;
                }
                last = p + 15;
                p += 16;
                n += 16;
            }
#endif
            while (n < budget && p < end && *p != 0 && *p < 0x80) {
                if constexpr (Write) {
                    *out++ = *p;
                }
                last = p;
                ++p;
                ++n;
            }
            continue;
        }
        // Runs of three-byte sequences (most CJK text), then a two-byte one.
        while (n < budget && end - p >= 3) {
            const uint32_t b0 = p[0];
            const uint32_t b1 = p[1];
            const uint32_t b2 = p[2];
            // The XOR leaves 0 exactly when the top two bits are 10, the mark of a continuation
            // byte.
            if ((b0 & 0xF0) != 0xE0 || (((b1 & 0xC0) ^ 0x80) | ((b2 & 0xC0) ^ 0x80)) != 0) {
                break;
            }
            // E4 B8 AD gives 0x4000 | 0xE00 | 0x2D = U+4E2D.
            const uint32_t cp = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
            // Overlong forms, surrogates and U+FEFF are judged by the general loop.
            if (cp < 0x800 || (cp - 0xD800) < 0x800 || cp == 0xFEFF) {
                // The subtraction above wraps for cp below 0xD800, so one unsigned comparison
                // covers U+D800-U+DFFF. The tests after this loop do not accept an E0-EF lead, so
                // the walk ends at this character.
                break;
            }
            if constexpr (Write) {
                *out++ = static_cast<char16_t>(cp);
            }
            last = p;
            p += 3;
            ++n;
        }
        if (n >= budget || p >= end || *p < 0x80) {
            continue;
        }
        const uint32_t b0 = p[0];
        // Leads C0 and C1 are left out because they could only encode values below 0x80, which is
        // overlong. C3 A9 gives 0xC0 | 0x29 = U+00E9.
        if (b0 >= 0xC2 && b0 < 0xE0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            if constexpr (Write) {
                *out++ = static_cast<char16_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
            }
            last = p;
            p += 2;
            ++n;
            continue;
        }
        break;  // anything else is judged by the general loop
    }
    if (n != 0) {
        // The difference is 1, 2 or 3; the 16-byte block sets `last` to its final byte to keep it
        // so. Decoding again from the source spares the loops from tracking the value, and n above
        // 0 guarantees that `last` is set.
        const uint32_t units = static_cast<uint32_t>(p - last);
        *lastUnits = units;
        *lastChar = units == 1 ? last[0]
                    : units == 2
                        ? ((last[0] & 0x1Fu) << 6) | (last[1] & 0x3Fu)
                        : ((last[0] & 0x0Fu) << 12) | ((last[1] & 0x3Fu) << 6) | (last[2] & 0x3Fu);
    }
    *pp = p;
    if constexpr (Write) {
        *outp = out;
    }
    return n;
}

}  // namespace

uint32_t Utf8ToUcs2Run(const uint8_t** p, const uint8_t* end, char16_t** out, uint32_t budget,
                       uint32_t* lastUnits, uint32_t* lastChar) {
    return Utf8ToUcs2Walk<true>(p, end, out, budget, lastUnits, lastChar);
}

uint32_t Utf8ToUcs2Count(const uint8_t** p, const uint8_t* end, uint32_t budget,
                         uint32_t* lastUnits, uint32_t* lastChar) {
    return Utf8ToUcs2Walk<false>(p, end, nullptr, budget, lastUnits, lastChar);
}

}  // namespace charconv::detail
