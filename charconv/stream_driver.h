// The one stream driver behind every converter of the library, with the source readers and
// destination writers of each form. Internal to charconv: the public entries are in
// unicode_streams.h and charset_streams.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "charconv/charset_descriptor.h"
#include "charconv/charset_runs.h"
#include "charconv/conversion_context.h"
#include "charconv/utf16_codec.h"
#include "charconv/utf8_codec.h"

namespace charconv::detail {

using E = ConversionError;

// Options of one call, read once at its start.
struct CallOptions {
    uint32_t charLimit;
    uint32_t outputLimit;
    uint8_t bomMode;  // 1 when the call continues the previous one
    bool continuing;
};

// Copies continuation bit 1 into bit 0 and reads the limits and the byte-order-mark mode.
CallOptions BeginCall(ConversionContext* context);

// The handlers of one conversion pair, chosen once per call (policy word first, then tables).
struct HandlerSet {
    ConversionError kinds[3] = {};
    ErrorHandler handlers[3] = {};
    ValueHandler secondaries[3] = {};
    int count = 0;

    ErrorHandler Find(ConversionError kind, ValueHandler* secondary) const {
        for (int i = 0; i < count; ++i) {
            if (kinds[i] == kind) {
                *secondary = secondaries[i];
                return handlers[i];
            }
        }
        return nullptr;
    }
};

HandlerSet UnicodeHandlers(const ConversionContext* context, UnicodeForm source,
                           UnicodeForm destination);
HandlerSet DecodeHandlers(const ConversionContext* context, UnicodeForm destination);
HandlerSet EncodeHandlers(const ConversionContext* context, UnicodeForm source);

// How the driver treats U+FEFF.
enum class BomRule : uint8_t {
    Unicode,        // the four modes
    CharsetDecode,  // mode 3 writes one first; nothing is dropped
    CharsetEncode,  // every U+FEFF of the input is dropped
};

// ---- readers: Decode(position, available units, length out, code point out) --------------

struct Utf8Reader {
    static constexpr uint8_t kUnitSize = 1;
    static constexpr uint32_t kWindow = 6;
    ConversionError Decode(const uint8_t* p, uint32_t available, uint32_t* length, uint32_t* cp) {
        if (*p < 0x80) {
            *length = 1;
            *cp = *p;
            return E::Ok;
        }
        return DecodeUtf8Char(p, available, length, cp);
    }
    void Commit() {}
};

struct Ucs2Reader {
    static constexpr uint8_t kUnitSize = 2;
    static constexpr uint32_t kWindow = 1;
    ConversionError Decode(const uint8_t* p, uint32_t, uint32_t* length, uint32_t* cp) {
        char16_t u;
        std::memcpy(&u, p, 2);
        *length = 1;
        *cp = u;
        return IsSurrogate(u) ? E::IllegalSequence : E::Ok;
    }
    void Commit() {}
};

// UTF-16 in the context's current order; with detection, U+FFFE flips the order and reads as
// U+FEFF. The context's current order follows the consumed position only.
struct Utf16Reader {
    static constexpr uint8_t kUnitSize = 2;
    static constexpr uint32_t kWindow = 2;
    ConversionContext* context;
    uint32_t littleEndian;
    bool detect;
    ConversionError Decode(const uint8_t* p, uint32_t available, uint32_t* length, uint32_t* cp) {
        ConversionError s = littleEndian ? Utf16Le::DecodeUtf16Char(p, available, length, cp)
                                         : Utf16Be::DecodeUtf16Char(p, available, length, cp);
        if (s == E::Ok && detect && *cp == 0xFFFE) {
            littleEndian ^= 1;
            *cp = 0xFEFF;
        }
        return s;
    }
    void Commit() { context->currentUtf16Order = littleEndian; }
};

// The reader of one call's UTF-16 source. The order is loaded after the continuation bits are
// copied, as BeginCall does: a call that continues another keeps the current order, any other
// starts from the context's input order (high nibble).
inline Utf16Reader StartUtf16Reader(ConversionContext* context) {
    if (context->continuation & 0x2) {
        context->continuation |= 0x1;
    }
    if ((context->continuation & 0x1) == 0) {
        context->currentUtf16Order = (context->utf16Order >> 4) & 1;
    }
    return Utf16Reader{context, context->currentUtf16Order & 1u, context->bomDetection != 0};
}

// UTF-32 in the order of the context's UTF-32 input nibble.
struct Utf32Reader {
    static constexpr uint8_t kUnitSize = 4;
    static constexpr uint32_t kWindow = 1;
    bool littleEndian;
    ConversionError Decode(const uint8_t* p, uint32_t, uint32_t* length, uint32_t* cp) {
        *length = 1;
        *cp = littleEndian ? LoadLe32(p) : LoadBe32(p);
        if (*cp > 0x10FFFF) {
            return E::InvalidInput;
        }
        return IsSurrogate(*cp) ? E::IllegalSequence : E::Ok;
    }
    void Commit() {}
};

struct Ucs4Reader {
    static constexpr uint8_t kUnitSize = 4;
    static constexpr uint32_t kWindow = 1;
    ConversionError Decode(const uint8_t* p, uint32_t, uint32_t* length, uint32_t* cp) {
        *length = 1;
        *cp = LoadNative32(p);
        return E::Ok;
    }
    void Commit() {}
};

// Charset bytes through the descriptor's decode function; a NUL byte ends the text.
struct CharsetReader {
    static constexpr uint8_t kUnitSize = 1;
    static constexpr uint32_t kWindow = 4;
    const CharsetDescriptor* descriptor;
    ConversionError Decode(const uint8_t* p, uint32_t available, uint32_t* length, uint32_t* cp) {
        if (*p == 0) {
            *length = 1;
            *cp = 0;
            return E::Ok;
        }
        return DecodeWithDescriptor(descriptor, p, available, length, cp);
    }
    void Commit() {}
};

// ---- writers ------------------------------------------------------------------------------
// Encode(cp, source bytes of the character, their units, destination, room, units out):
// Ok when written; NoOutputBuffer / OutputTooSmall (units still set) when it did not fit; an
// error kind when the value cannot be written. IgnoredLength gives the units the ignore handler
// writes (0: it acts as skip); WriteIgnored writes them.

struct Ucs2Writer {
    static constexpr uint8_t kUnitSize = 2;
    ConversionError Encode(uint32_t cp, const uint8_t*, uint32_t, uint8_t* d, uint32_t room,
                           uint32_t* units) {
        if (cp > 0xFFFF) {
            return E::OutOfRange;
        }
        *units = 1;
        if (d == nullptr) {
            return E::NoOutputBuffer;
        }
        if (room < 1) {
            return E::OutputTooSmall;
        }
        const char16_t u = static_cast<char16_t>(cp);
        std::memcpy(d, &u, 2);
        return E::Ok;
    }
    uint32_t IgnoredLength(ConversionError kind, uint32_t cp, uint32_t) {
        return kind == E::IllegalSequence && cp <= 0xFFFF ? 1 : 0;
    }
    void WriteIgnored(uint32_t cp, const uint8_t* s, uint32_t n, uint8_t* d) {
        uint32_t u = 0;
        (void)Encode(cp, s, n, d, 1, &u);
    }
};

struct Utf8Writer {
    static constexpr uint8_t kUnitSize = 1;
    ConversionError Encode(uint32_t cp, const uint8_t*, uint32_t, uint8_t* d, uint32_t room,
                           uint32_t* units) {
        if (cp > 0x7FFFFFFF) {
            return E::InvalidInput;
        }
        const uint32_t n = Utf8LengthOf(cp);
        *units = n;
        if (d == nullptr) {
            return E::NoOutputBuffer;
        }
        if (room < n) {
            return E::OutputTooSmall;
        }
        WriteUtf8Unchecked(cp, d);
        return E::Ok;
    }
    uint32_t IgnoredLength(ConversionError kind, uint32_t cp, uint32_t) {
        return kind == E::IllegalSequence && cp <= 0x7FFFFFFF ? Utf8LengthOf(cp) : 0;
    }
    void WriteIgnored(uint32_t cp, const uint8_t*, uint32_t, uint8_t* d) {
        WriteUtf8Unchecked(cp, d);
    }
};

// UTF-8 to UTF-8: every sequence is copied byte for byte, a bad one too when ignored.
struct Utf8CopyWriter {
    static constexpr uint8_t kUnitSize = 1;
    ConversionError Encode(uint32_t, const uint8_t* s, uint32_t n, uint8_t* d, uint32_t room,
                           uint32_t* units) {
        *units = n;
        if (d == nullptr) {
            return E::NoOutputBuffer;
        }
        if (room < n) {
            return E::OutputTooSmall;
        }
        std::memcpy(d, s, n);
        return E::Ok;
    }
    uint32_t IgnoredLength(ConversionError, uint32_t, uint32_t n) { return n == 0 ? 1 : n; }
    void WriteIgnored(uint32_t, const uint8_t* s, uint32_t n, uint8_t* d) {
        std::memcpy(d, s, n == 0 ? 1 : n);
    }
};

struct Utf16Writer {
    static constexpr uint8_t kUnitSize = 2;
    bool littleEndian;
    ConversionError Encode(uint32_t cp, const uint8_t*, uint32_t, uint8_t* d, uint32_t room,
                           uint32_t* units) {
        if (cp > 0x10FFFF) {
            return E::OutOfRange;
        }
        const uint32_t n = cp < 0x10000 ? 1 : 2;
        *units = n;
        if (d == nullptr) {
            return E::NoOutputBuffer;
        }
        if (room < n) {
            return E::OutputTooSmall;
        }
        uint32_t w = 0;
        if (littleEndian) {
            (void)Utf16Le::EncodeUtf16Char(cp, d, room, &w);
        } else {
            (void)Utf16Be::EncodeUtf16Char(cp, d, room, &w);
        }
        return E::Ok;
    }
    uint32_t IgnoredLength(ConversionError kind, uint32_t cp, uint32_t) {
        return kind == E::IllegalSequence && cp < 0x10000 ? 1 : 0;
    }
    void WriteIgnored(uint32_t cp, const uint8_t* s, uint32_t n, uint8_t* d) {
        uint32_t u = 0;
        (void)Encode(cp, s, n, d, 1, &u);
    }
};

struct Utf32Writer {
    static constexpr uint8_t kUnitSize = 4;
    bool littleEndian;
    ConversionError Encode(uint32_t cp, const uint8_t*, uint32_t, uint8_t* d, uint32_t room,
                           uint32_t* units) {
        if (cp > 0x10FFFF) {
            return E::OutOfRange;
        }
        *units = 1;
        if (d == nullptr) {
            return E::NoOutputBuffer;
        }
        if (room < 1) {
            return E::OutputTooSmall;
        }
        if (littleEndian) {
            StoreLe32(d, cp);
        } else {
            StoreBe32(d, cp);
        }
        return E::Ok;
    }
    uint32_t IgnoredLength(ConversionError kind, uint32_t cp, uint32_t) {
        return kind == E::IllegalSequence && cp <= 0x10FFFF ? 1 : 0;
    }
    void WriteIgnored(uint32_t cp, const uint8_t* s, uint32_t n, uint8_t* d) {
        uint32_t u = 0;
        (void)Encode(cp, s, n, d, 1, &u);
    }
};

struct Ucs4Writer {
    static constexpr uint8_t kUnitSize = 4;
    ConversionError Encode(uint32_t cp, const uint8_t*, uint32_t, uint8_t* d, uint32_t room,
                           uint32_t* units) {
        *units = 1;
        if (d == nullptr) {
            return E::NoOutputBuffer;
        }
        if (room < 1) {
            return E::OutputTooSmall;
        }
        StoreNative32(d, cp);
        return E::Ok;
    }
    uint32_t IgnoredLength(ConversionError, uint32_t, uint32_t) { return 1; }
    void WriteIgnored(uint32_t cp, const uint8_t*, uint32_t, uint8_t* d) { StoreNative32(d, cp); }
};

// Charset bytes through the descriptor's encode function.
struct CharsetWriter {
    static constexpr uint8_t kUnitSize = 1;
    const CharsetDescriptor* descriptor;
    ConversionError Encode(uint32_t cp, const uint8_t*, uint32_t, uint8_t* d, uint32_t room,
                           uint32_t* units) {
        uint32_t w = 0;
        ConversionError s = EncodeWithDescriptor(cp, descriptor, d, room, &w);
        *units = w;
        return s;
    }
    uint32_t IgnoredLength(ConversionError, uint32_t, uint32_t) { return 0; }
    void WriteIgnored(uint32_t, const uint8_t*, uint32_t, uint8_t*) {}
};

// Counters of one call.
struct StreamCounters {
    uint32_t walked = 0;  // source units stepped over
    uint32_t needed = 0;  // destination units written or not fitting
    uint32_t read = 0;
    uint32_t converted = 0;
    uint32_t consumedChars = 0;
    uint32_t charsWritten = 0;
    uint32_t consumedUnits = 0;  // source units up to the first character that did not fit
    uint32_t writtenUnits = 0;
    uint32_t lastUnits = 0;
    uint32_t lastChar = 0;
};

// Runs of ASCII and of 2- and 3-byte UTF-8 sequences written straight as UCS-2 units. Stops
// before anything the general loop must judge: a NUL, U+FEFF, a surrogate, an overlong or
// longer form, a sequence that crosses `end`. Returns the characters converted; `*p` and `*out`
// move past them, `*lastUnits`/`*lastChar` describe the last one.
uint32_t Utf8ToUcs2Run(const uint8_t** p, const uint8_t* end, char16_t** out, uint32_t budget,
                       uint32_t* lastUnits, uint32_t* lastChar);
// The same walk without output (counting calls and the counting tail after an overflow).
uint32_t Utf8ToUcs2Count(const uint8_t** p, const uint8_t* end, uint32_t budget,
                         uint32_t* lastUnits, uint32_t* lastChar);

template <typename Reader, typename Writer>
inline constexpr bool kHasUtf8ToUcs2FastPath = false;
template <>
inline constexpr bool kHasUtf8ToUcs2FastPath<Utf8Reader, Ucs2Writer> = true;

// Multibyte charsets with a run decoder (charset_runs.h) decode their ordinary characters
// straight into UCS-2; the general loop judges everything else.
template <typename Reader, typename Writer>
inline constexpr bool kHasCharsetRunFastPath = false;
template <>
inline constexpr bool kHasCharsetRunFastPath<CharsetReader, Ucs2Writer> = true;

// The stream loop. `length` is in source units (0: up to a NUL), `room` in destination units.
// Returns the status before the finish step; the caller fills the result and outputs through
// FinishStream.
template <BomRule Rule, typename Reader, typename Writer>
ConversionError RunStream(ConversionContext* context, const CallOptions& options,
                          const HandlerSet& handlers, Reader& reader, Writer& writer,
                          const uint8_t* source, uint32_t length, uint8_t* destination,
                          uint32_t room, StreamCounters& c, bool& overflow) {
    constexpr uint32_t su = Reader::kUnitSize;
    constexpr uint32_t du = Writer::kUnitSize;
    const bool unlimited = length == 0;
    uint32_t remaining = length;
    const uint8_t* p = source;
    bool first = true;
    const uint8_t mode = options.bomMode;
    ConversionError status = E::Ok;

    // Bound of the fast path in a NUL-terminated source: nothing there may cross the NUL.
    const uint8_t* fastEnd = nullptr;
    if constexpr (kHasUtf8ToUcs2FastPath<Reader, Writer>) {
        fastEnd = unlimited ? source + std::strlen(reinterpret_cast<const char*>(source))
                            : source + length;
    }

    CharsetDecodeRun charsetRun = nullptr;
    if constexpr (kHasCharsetRunFastPath<Reader, Writer>) {
        charsetRun = FindCharsetDecodeRun(reader.descriptor);
    }

    // A fast path converts at most what the character and output limits leave, and when it
    // writes, no more than the room.
    [[maybe_unused]] auto runBudget = [&](bool writing) {
        uint32_t budget = options.charLimit - c.read;
        const uint32_t outBudget = options.outputLimit - c.converted;
        if (outBudget < budget) {
            budget = outBudget;
        }
        if (writing && room < budget) {
            budget = room;
        }
        return budget;
    };
    // Accounts for a run of n characters, one unit each, that a fast path took up to `q`.
    [[maybe_unused]] auto takeRun = [&](const uint8_t* q, uint32_t n, bool writing) {
        const uint32_t bytes = static_cast<uint32_t>(q - p);
        p = q;
        if (!unlimited) {
            remaining -= bytes;
        }
        c.read += n;
        c.converted += n;
        c.walked += bytes;
        c.needed += n;
        if (!overflow) {
            c.consumedChars += n;
            c.consumedUnits += bytes;
        }
        if (writing) {
            c.writtenUnits += n;
            c.charsWritten += n;
            room -= n;
        }
        first = false;
    };

    while (c.read < options.charLimit && c.converted < options.outputLimit &&
           (unlimited || remaining > 0)) {
        if constexpr (kHasCharsetRunFastPath<Reader, Writer>) {
            if (charsetRun != nullptr && !(first && mode == 3)) {
                const bool writing = destination != nullptr && !overflow;
                const uint32_t budget = runBudget(writing);
                const uint8_t* q = p;
                char16_t* out =
                    writing ? reinterpret_cast<char16_t*>(destination) + c.writtenUnits : nullptr;
                const uint32_t n =
                    charsetRun(reader.descriptor, &q, unlimited ? nullptr : p + remaining, out,
                               budget, &c.lastUnits, &c.lastChar);
                if (n != 0) {
                    takeRun(q, n, writing);
                    continue;
                }
            }
        }
        if constexpr (kHasUtf8ToUcs2FastPath<Reader, Writer>) {
            if (!(first && (mode == 2 || mode == 3))) {
                const bool writing = destination != nullptr && !overflow;
                const uint32_t budget = runBudget(writing);
                const uint8_t* q = p;
                uint32_t n = 0;
                if (writing) {
                    char16_t* out = reinterpret_cast<char16_t*>(destination) + c.writtenUnits;
                    n = Utf8ToUcs2Run(&q, fastEnd, &out, budget, &c.lastUnits, &c.lastChar);
                } else {
                    n = Utf8ToUcs2Count(&q, fastEnd, budget, &c.lastUnits, &c.lastChar);
                }
                if (n != 0) {
                    takeRun(q, n, writing);
                    continue;
                }
            }
        }

        const uint32_t available = unlimited ? Reader::kWindow : remaining;
        uint32_t len = 0;
        uint32_t cp = 0;
        ConversionError e = reader.Decode(p, available, &len, &cp);
        if (e == E::Ok && cp == 0) {
            break;  // a NUL ends the text, also when a length is given
        }
        c.lastUnits = len;
        c.lastChar = cp;
        if (e == E::Ok && len == 0) {
            // A decoder that takes nothing would never reach the end of the text.
            status = E::BadStepCount;
            break;
        }
        // Mode 3 writes one mark before the first character, unless that character is one.
        bool markPending = Rule != BomRule::CharsetEncode && first && mode == 3;
        auto writeMark = [&]() {
            markPending = false;
            static constexpr uint8_t kUtf8Bom[3] = {0xEF, 0xBB, 0xBF};
            uint32_t units = 0;
            uint8_t* out = destination != nullptr ? destination + c.writtenUnits * du : nullptr;
            ConversionError b =
                writer.Encode(0xFEFF, kUtf8Bom, 3, out, overflow ? 0 : room, &units);
            c.needed += units;
            if (b == E::Ok) {
                c.writtenUnits += units;
                c.charsWritten += du == 2 ? units : 1;
                room -= units;
            } else if (destination != nullptr) {
                overflow = true;
                room = 0;
            }
        };
        if (e == E::Ok) {
            if (markPending && cp != 0xFEFF) {
                writeMark();
            }
            bool drop = false;
            if (cp == 0xFEFF) {
                if constexpr (Rule == BomRule::CharsetEncode) {
                    drop = true;
                } else if constexpr (Rule == BomRule::Unicode) {
                    drop = mode == 0 || (mode == 2 && first);
                }
            }
            first = false;
            if (drop) {
                ++c.read;
                c.walked += len;
                if (!overflow) {
                    ++c.consumedChars;
                    c.consumedUnits += len;
                    reader.Commit();
                }
                p += len * su;
                if (!unlimited) {
                    remaining -= len;
                }
                continue;
            }
            uint32_t units = 0;
            uint8_t* out = destination != nullptr ? destination + c.writtenUnits * du : nullptr;
            e = writer.Encode(cp, p, len, out, overflow ? 0 : room, &units);
            if (e == E::Ok || e == E::OutputTooSmall || e == E::NoOutputBuffer) {
                ++c.read;
                ++c.converted;
                c.walked += len;
                c.needed += units;
                if (e == E::Ok) {
                    c.writtenUnits += units;
                    c.charsWritten += du == 2 ? units : 1;
                    room -= units;
                } else if (destination != nullptr) {
                    overflow = true;
                    room = 0;
                }
                if (!overflow) {
                    ++c.consumedChars;
                    c.consumedUnits += len;
                    reader.Commit();
                }
                p += len * su;
                if (!unlimited) {
                    remaining -= len;
                }
                continue;
            }
        }
        first = false;

        // A bad character: the handler choice.
        ValueHandler secondary = nullptr;
        ErrorHandler handler = e == E::Truncated ? nullptr : handlers.Find(e, &secondary);
        if (handler == nullptr) {
            status = e;
            break;
        }
        if (markPending) {
            writeMark();
        }
        const uint32_t pending = writer.IgnoredLength(e, cp, len);
        context->currentError = e;
        context->pendingLength = pending;
        context->handlerCharCount = 0;
        context->secondaryHandler = secondary;
        context->scratch = p;
        uint32_t step = len == 0 ? 1 : len;
        uint32_t produced = 0;
        uint8_t* out = destination != nullptr ? destination + c.writtenUnits * du : nullptr;
        const uint32_t handlerRoom = overflow ? 0 : room;
        ConversionError h =
            handler(p, unlimited ? 0 : remaining, &step, out, handlerRoom, &produced, context);
        if (h != E::Ok) {
            status = h;
            break;
        }
        if (step == 0 || (!unlimited && step > remaining)) {
            status = E::BadStepCount;
            break;
        }
        uint32_t units = produced;
        bool asConverted = produced != 0;
        bool fits = produced != 0 && produced <= handlerRoom && destination != nullptr;
        if (!asConverted && context->pendingLength != 0) {
            // Ignore: the character as the decoder produced it.
            units = context->pendingLength;
            asConverted = true;
            fits = destination != nullptr && !overflow && units <= room;
            if (fits) {
                writer.WriteIgnored(cp, p, len, out);
            }
        }
        ++c.read;
        c.walked += step;
        if (asConverted) {
            ++c.converted;
            c.needed += units;
            if (fits) {
                c.writtenUnits += units;
                c.charsWritten +=
                    du == 2 ? units
                            : (context->handlerCharCount != 0 ? context->handlerCharCount : 1);
                room -= units;
            } else if (destination != nullptr) {
                overflow = true;
                room = 0;
            }
        }
        if (!overflow) {
            ++c.consumedChars;
            c.consumedUnits += step;
            reader.Commit();
        }
        p += step * su;
        if (!unlimited) {
            remaining -= step;
        }
    }
    return status;
}

// Fills the result record and the outputs of a stream call and gives the final status.
ConversionError FinishStream(ConversionContext* context, uint8_t sourceUnitSize,
                             uint8_t destinationUnitSize, ConversionError status,
                             const StreamCounters& c, bool overflow, bool hasDestination,
                             uint32_t* consumed, uint32_t* written);

// One stream call: its options, the loop and the finish step.
template <BomRule Rule, typename Reader, typename Writer>
ConversionError RunCall(ConversionContext* context, const HandlerSet& handlers, Reader reader,
                        Writer writer, const uint8_t* source, uint32_t length, uint8_t* destination,
                        uint32_t room, uint32_t* consumed, uint32_t* written) {
    const CallOptions options = BeginCall(context);
    StreamCounters counters;
    bool overflow = false;
    const ConversionError status =
        RunStream<Rule>(context, options, handlers, reader, writer, source, length, destination,
                        room, counters, overflow);
    return FinishStream(context, Reader::kUnitSize, Writer::kUnitSize, status, counters, overflow,
                        destination != nullptr, consumed, written);
}

// The three entry shapes over one run(destination, room, consumed out, written out) callable.
template <typename Run>
ConversionError CountingEntry(ConversionContext* context, const void* source, uint8_t su,
                              uint8_t du, uint32_t* consumed, uint32_t* needed, Run run) {
    if (source == nullptr) {
        if (consumed != nullptr) {
            *consumed = 0;
        }
        if (needed != nullptr) {
            *needed = 0;
        }
        return RecordResult(context, su, du, E::NullSource);
    }
    if (needed == nullptr) {
        return RecordResult(context, su, du, E::InvalidArgument);
    }
    ConversionError s = run(nullptr, 0, consumed, needed);
    if (s == E::NoOutputBuffer) {
        s = E::Ok;
        if (context != nullptr && context->result != nullptr) {
            context->result->status = s;
        }
    }
    return s;
}

template <typename Run>
ConversionError CountedEntry(ConversionContext* context, const void* source, uint8_t su, uint8_t du,
                             uint32_t* consumed, uint8_t* destination, uint32_t size,
                             uint32_t* written, Run run) {
    if (consumed != nullptr) {
        *consumed = 0;
    }
    if (written != nullptr) {
        *written = 0;
    }
    if (source == nullptr) {
        return RecordResult(context, su, du, E::NullSource);
    }
    if (destination == nullptr) {
        return RecordResult(context, su, du, E::NoOutputBuffer);
    }
    return run(destination, size, consumed, written);
}

// A counted call that keeps one unit of the room for the closing NUL, written after the output
// whenever there is room at all.
template <typename Run>
ConversionError StringEntry(ConversionContext* context, const void* source, uint8_t su, uint8_t du,
                            uint32_t* consumed, uint8_t* destination, uint32_t size,
                            uint32_t* written, Run run) {
    return CountedEntry(context, source, su, du, consumed, destination, size, written,
                        [&](uint8_t* d, uint32_t, uint32_t* c, uint32_t* out) {
                            uint32_t w = 0;
                            const ConversionError s = run(d, size == 0 ? 0 : size - 1, c, &w);
                            if (size != 0) {
                                std::memset(d + static_cast<size_t>(w) * du, 0, du);
                            }
                            if (out != nullptr) {
                                *out = w;
                            }
                            return s;
                        });
}

}  // namespace charconv::detail

// Defines the three entries of a stream pair (counting, NUL-terminated string, counted) over
// one run function RUN(context, source, length, destination, room, consumed, written). SU and
// DU are the unit sizes of SrcT and DstT; with NEEDS_CONTEXT a null context is InvalidArgument
// before anything is touched (the Unicode pairs run on a default context instead).
#define CHARCONV_STREAM_ENTRIES(Measure, String, Counted, SrcT, DstT, SU, DU, RUN, NEEDS_CONTEXT) \
    ConversionError Measure(ConversionContext* context, const SrcT* source, uint32_t length,      \
                            uint32_t* consumed, uint32_t* needed) {                               \
        if constexpr (NEEDS_CONTEXT) {                                                            \
            if (context == nullptr) {                                                             \
                return ConversionError::InvalidArgument;                                          \
            }                                                                                     \
        }                                                                                         \
        return detail::CountingEntry(context, source, SU, DU, consumed, needed,                   \
                                     [&](uint8_t* d, uint32_t r, uint32_t* c, uint32_t* w) {      \
                                         return RUN(context, source, length, d, r, c, w);         \
                                     });                                                          \
    }                                                                                             \
    ConversionError String(ConversionContext* context, const SrcT* source, uint32_t length,       \
                           uint32_t* consumed, DstT* destination, uint32_t size,                  \
                           uint32_t* written) {                                                   \
        if constexpr (NEEDS_CONTEXT) {                                                            \
            if (context == nullptr) {                                                             \
                return ConversionError::InvalidArgument;                                          \
            }                                                                                     \
        }                                                                                         \
        return detail::StringEntry(context, source, SU, DU, consumed,                             \
                                   reinterpret_cast<uint8_t*>(destination), size, written,        \
                                   [&](uint8_t* d, uint32_t r, uint32_t* c, uint32_t* w) {        \
                                       return RUN(context, source, length, d, r, c, w);           \
                                   });                                                            \
    }                                                                                             \
    ConversionError Counted(ConversionContext* context, const SrcT* source, uint32_t length,      \
                            uint32_t* consumed, DstT* destination, uint32_t size,                 \
                            uint32_t* written) {                                                  \
        if constexpr (NEEDS_CONTEXT) {                                                            \
            if (context == nullptr) {                                                             \
                return ConversionError::InvalidArgument;                                          \
            }                                                                                     \
        }                                                                                         \
        return detail::CountedEntry(context, source, SU, DU, consumed,                            \
                                    reinterpret_cast<uint8_t*>(destination), size, written,       \
                                    [&](uint8_t* d, uint32_t r, uint32_t* c, uint32_t* w) {       \
                                        return RUN(context, source, length, d, r, c, w);          \
                                    });                                                           \
    }
