#include "charconv/stream_driver.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "charconv/unicode_handler_slots.h"

namespace charconv::detail {
namespace {

constexpr ConversionError kPolicyKinds[4] = {E::InvalidInput, E::IllegalSequence, E::OutOfRange,
                                             E::Unmappable};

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
    if (context->continuation & 0x2) {
        context->continuation |= 0x1;
    }
    o.continuing = (context->continuation & 0x1) != 0;
    o.charLimit = context->charLimit;
    o.outputLimit = context->outputLimit;
    o.bomMode = context->bomMode;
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
        if (context->policy != 0) {
            switch (PolicyNibble(context->policy, kinds[i])) {
                case 1: h = IgnoreHandler; break;
                case 2: h = SkipHandler; break;
                case 3: h = SubstituteHandlerFor(destination); break;
                default: break;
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

int DecodeProducerSlot(ConversionError kind) {
    return kind == E::InvalidInput ? 0 : kind == E::OutOfRange ? 1 : kind == E::Unmappable ? 2 : -1;
}

int EncodeKindSlot(ConversionError kind) {
    return kind == E::InvalidInput ? 0 : kind == E::IllegalSequence ? 1
                                     : kind == E::Unmappable      ? 2
                                                                  : -1;
}

}  // namespace

int CharsetDecodeWriterSlot(UnicodeForm form, ConversionError kind) {
    return DecodeWriterSlot(form, kind);
}
int CharsetDecodeProducerSlot(ConversionError kind) { return DecodeProducerSlot(kind); }
int CharsetEncodeKindSlot(ConversionError kind) { return EncodeKindSlot(kind); }

HandlerSet DecodeHandlers(const ConversionContext* context, UnicodeForm destination) {
    HandlerSet set;
    const ConversionError kinds[3] = {E::InvalidInput, E::Unmappable, E::OutOfRange};
    const int count = destination == UnicodeForm::Ucs2 ? 3 : 2;
    for (int i = 0; i < count; ++i) {
        ErrorHandler h = nullptr;
        ValueHandler v = nullptr;
        if (context->policy != 0) {
            switch (PolicyNibble(context->policy, kinds[i])) {
                case 1:
                case 2: h = SkipHandler; break;
                case 3:
                    h = DecodeWriterFor(destination);
                    v = SubstituteValueProducer;
                    break;
                default: break;
            }
        } else if (context->charsetHandlers != nullptr) {
            h = context->charsetHandlers->decodeWriters[DecodeWriterSlot(destination, kinds[i])];
            v = context->charsetHandlers->decodeProducers[DecodeProducerSlot(kinds[i])];
        }
        set.kinds[set.count] = kinds[i];
        set.handlers[set.count] = h;
        set.secondaries[set.count] = v;
        ++set.count;
    }
    return set;
}

HandlerSet EncodeHandlers(const ConversionContext* context, UnicodeForm source) {
    HandlerSet set;
    const ConversionError kinds[3] = {E::InvalidInput, E::IllegalSequence, E::Unmappable};
    for (int i = 0; i < 3; ++i) {
        ErrorHandler h = nullptr;
        ValueHandler v = nullptr;
        if (context->policy != 0) {
            switch (PolicyNibble(context->policy, kinds[i])) {
                case 1:
                case 2: h = SkipHandler; break;
                case 3:
                    h = EncodeReaderFor(source);
                    v = SubstitutionBytesConsumer;
                    break;
                default: break;
            }
        } else if (context->charsetHandlers != nullptr) {
            h = context->charsetHandlers->encodeReaders[static_cast<int>(source) * 3 + i];
            v = context->charsetHandlers->encodeConsumers[i];
        }
        set.kinds[set.count] = kinds[i];
        set.handlers[set.count] = h;
        set.secondaries[set.count] = v;
        ++set.count;
    }
    return set;
}

ConversionError FinishStream(ConversionContext* context, uint8_t sourceUnitSize,
                             uint8_t destinationUnitSize, ConversionError status,
                             const StreamCounters& c, bool overflow, bool hasDestination,
                             uint32_t* consumed, uint32_t* written) {
    uint32_t consumedOut = c.consumedUnits;
    uint32_t writtenOut = c.writtenUnits;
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

// Decodes one 2- or 3-byte sequence the fast path may take; 0 when it must stop.
inline uint32_t FastMultiByte(const uint8_t* p, const uint8_t* end, uint32_t* units) {
    const uint8_t b = p[0];
    if (b < 0xE0) {
        if (b < 0xC2 || end - p < 2 || (p[1] & 0xC0) != 0x80) {
            return 0;
        }
        *units = 2;
        return ((b & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    }
    if (b < 0xF0) {
        if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) {
            return 0;
        }
        const uint32_t cp = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFEFF) {
            return 0;
        }
        *units = 3;
        return cp;
    }
    return 0;
}

template <bool Write>
uint32_t Utf8ToUcs2Walk(const uint8_t** pp, const uint8_t* end, char16_t** outp,
                        uint32_t budget, uint32_t* lastUnits, uint32_t* lastChar) {
    const uint8_t* p = *pp;
    char16_t* out = Write ? *outp : nullptr;
    uint32_t n = 0;
    uint32_t lu = 0;
    uint32_t lc = 0;
    while (n < budget && p < end) {
        const uint8_t b = *p;
        if (b < 0x80) {
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            while (end - p >= 16 && budget - n >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const int stop = _mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero));
                if (stop != 0) {
                    break;
                }
                if constexpr (Write) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                                     _mm_unpackhi_epi8(v, zero));
                    out += 16;
                }
                lc = p[15];
                lu = 1;
                p += 16;
                n += 16;
            }
#endif
            while (n < budget && p < end && *p < 0x80) {
                if (*p == 0) {
                    goto done;
                }
                if constexpr (Write) {
                    *out++ = *p;
                }
                lc = *p;
                lu = 1;
                ++p;
                ++n;
            }
            continue;
        }
        uint32_t units = 0;
        const uint32_t cp = FastMultiByte(p, end, &units);
        if (cp == 0) {
            break;
        }
        if constexpr (Write) {
            *out++ = static_cast<char16_t>(cp);
        }
        lc = cp;
        lu = units;
        p += units;
        ++n;
    }
done:
    if (n != 0) {
        *lastUnits = lu;
        *lastChar = lc;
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
