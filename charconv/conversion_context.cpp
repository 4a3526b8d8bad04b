/*
 * Prepares and configures the context that the converters read, and supplies the handlers that
 * decide what happens to a character that fails. An initialiser must run first because it wipes
 * the whole structure; the setters then store options, pointers to handler tables owned by the
 * caller, and an optional result record. Handler tables are filled by source form, destination
 * form and error kind, and a fixed pair table turns those three into a slot number. Charset
 * handling is split in two: a writer or reader knows the Unicode form, and a value handler taken
 * from the context's secondaryHandler decides the content. Handlers answer through the produced
 * count, handlerCharCount and pendingLength, where zeroing pendingLength means that the character
 * yields no output.
 */
#include "charconv/conversion_context.h"

#include <cstring>

#include "charconv/charset_descriptor.h"
#include "charconv/unicode_handler_slots.h"
#include "charconv/utf16_codec.h"
#include "charconv/utf8_codec.h"

namespace charconv {

using E = ConversionError;

// The result is a string literal, so callers may keep the pointer and must not free it. The switch
// has no default, which lets compilers warn when a new enumerator lacks a name; a value outside
// the enumeration falls through to "Unknown".
const char* ConversionErrorName(ConversionError error) {
    switch (error) {
        case E::Ok:
            return "Ok";
        case E::InvalidArgument:
            return "InvalidArgument";
        case E::NoDescriptor:
            return "NoDescriptor";
        case E::BadStepCount:
            return "BadStepCount";
        case E::NullSource:
            return "NullSource";
        case E::Truncated:
            return "Truncated";
        case E::InvalidInput:
            return "InvalidInput";
        case E::IllegalSequence:
            return "IllegalSequence";
        case E::Unmappable:
            return "Unmappable";
        case E::OutOfRange:
            return "OutOfRange";
        case E::NoOutputBuffer:
            return "NoOutputBuffer";
        case E::OutputTooSmall:
            return "OutputTooSmall";
        case E::AllErrors:
            return "AllErrors";
    }
    return "Unknown";
}

namespace {

// Both tables hold the same contents but have different addresses, and a context keeps only the
// address of the one it was initialised with. SetReplacementCharChecked calls through that
// pointer.
const OperationsTable kOperations = {0x80, nullptr, SetSubstitutionFromChar, {}};
const OperationsTable kOperationsAlt = {0x80, nullptr, SetSubstitutionFromChar, {}};

// The four kinds that can have a handler or a policy. AllErrors is not among them, so
// SetAllUnicode tests for it separately.
bool IsHandledKind(ConversionError kind) {
    return kind == E::InvalidInput || kind == E::IllegalSequence || kind == E::OutOfRange ||
           kind == E::Unmappable;
}

// Shared body of the two charset initialisers. The context keeps the descriptor's address and
// makes no copy, so the descriptor has to outlive the context.
ConversionError InitWithDescriptor(ConversionContext* context, const CharsetDescriptor* descriptor,
                                   const OperationsTable* operations) {
    // The reset comes first because it clears the entire structure and would erase a descriptor
    // stored earlier. When the descriptor is then refused, the context is still a valid plain one
    // with a null descriptor, and the substitution setters reject it.
    ConversionError s = InitConversionContext(context);
    if (s != E::Ok) {
        return s;
    }
    if (descriptor == nullptr || descriptor->identity == 0) {
        return E::InvalidArgument;
    }
    context->descriptor = descriptor;
    context->charsetHandlers = nullptr;
    context->operations = operations;
    return E::Ok;
}

// Byte order value: 0 big-endian, 1 or 2 little-endian (stored 1), 3 unchanged.
bool OrderNibble(uint32_t order, uint8_t current, uint8_t* nibble) {
    // A value above 3 is refused without touching *nibble.
    switch (order) {
        case 0:
            *nibble = 0;
            return true;
        case 1:
        case 2:
            *nibble = 1;
            return true;
        case 3:
            *nibble = current;
            return true;
        default:
            return false;
    }
}

// The high nibble holds the input order and the low nibble the output order. With the field at
// 0x11, input 0 and output 3 give in = 0 and out = 1, so 0x01 is stored.
ConversionError SetOrder(uint8_t* field, uint32_t input, uint32_t output) {
    uint8_t in = 0;
    uint8_t out = 0;
    // Both values are checked before the field is written, so one bad argument leaves both orders
    // as they were.
    if (!OrderNibble(input, static_cast<uint8_t>(*field >> 4), &in) ||
        !OrderNibble(output, static_cast<uint8_t>(*field & 0xF), &out)) {
        return E::InvalidArgument;
    }
    *field = static_cast<uint8_t>((in << 4) | out);
    return E::Ok;
}

// Either pointer may be null when the caller wants one side only, but not both.
ConversionError GetOrder(uint8_t field, uint32_t* input, uint32_t* output) {
    if (input == nullptr && output == nullptr) {
        return E::InvalidArgument;
    }
    ConversionError s = E::Ok;
    const uint32_t in = field >> 4;
    const uint32_t out = field & 0xF;
    if (input != nullptr) {
        // A nibble above 1 is reported as InvalidArgument, yet the caller still receives 1. A
        // field of 0x20 gives input 1, output 0 and the error.
        if (in > 1) {
            s = E::InvalidArgument;
        }
        *input = in > 1 ? 1 : in;
    }
    if (output != nullptr) {
        if (out > 1) {
            s = E::InvalidArgument;
        }
        *output = out > 1 ? 1 : out;
    }
    return s;
}

// The packed value and the byte array describe the same substitution, so they are emptied
// together.
void ClearSubstitution(ConversionContext* context) {
    context->substitutionValue = 0;
    std::memset(context->substitutionBytes, 0, sizeof context->substitutionBytes);
}

// Packs with the first byte most significant and stops at a zero byte: 81 40 00 00 becomes 0x8140.
// The argument must have four readable bytes unless a zero comes earlier.
uint32_t PackSubstitution(const uint8_t* bytes) {
    uint32_t value = 0;
    for (int i = 0; i < 4 && bytes[i] != 0; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

}  // namespace

// ---- initialisers -------------------------------------------------------------------------

ConversionError InitConversionContext(ConversionContext* context) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    // Clears handler tables, descriptor, operations and result pointer along with the options, so
    // anything set before this call is lost. The cast to void* marks the raw clear as intended.
    std::memset(static_cast<void*>(context), 0, sizeof *context);
    // All ones stands for "no limit"; SetConversionLimits stores the same value when it is given
    // 0.
    context->charLimit = 0xFFFFFFFF;
    context->outputLimit = 0xFFFFFFFF;
    context->reservedOptions[0] = 0x11;
    context->reservedOptions[1] = 0x11;
    // 0x11 means little-endian for input and output alike, one nibble each.
    context->utf16Order = 0x11;
    context->utf32Order = 0x11;
    context->bomDetection = 1;
    context->bomMode = 1;
    // 1 is little-endian here too, matching the input nibble above. EncodeReader looks at this
    // field, not at utf16Order, to read a UTF-16 character.
    context->currentUtf16Order = 1;
    context->replacementChar = 0xFFFD;
    return E::Ok;
}

// The context is reset as well, so options and handler tables have to be set after this call.
ConversionError InitCharsetContext(ConversionContext* context,
                                   const CharsetDescriptor* descriptor) {
    return InitWithDescriptor(context, descriptor, &kOperations);
}

ConversionError InitCharsetContextAlt(ConversionContext* context,
                                      const CharsetDescriptor* descriptor) {
    return InitWithDescriptor(context, descriptor, &kOperationsAlt);
}

// The copy is shallow: both contexts then point to the same descriptor, handler tables and result
// record, and a result recorded through one is seen through the other. The two must not overlap,
// as memcpy requires.
ConversionError CopyConversionContext(ConversionContext* destination,
                                      const ConversionContext* source) {
    if (destination == nullptr || source == nullptr) {
        return E::InvalidArgument;
    }
    std::memcpy(static_cast<void*>(destination), source, sizeof *destination);
    return E::Ok;
}

// ---- options ------------------------------------------------------------------------------

ConversionError SetUtf16ByteOrder(ConversionContext* context, uint32_t input, uint32_t output) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    // Changes the option byte alone; currentUtf16Order keeps its value.
    return SetOrder(&context->utf16Order, input, output);
}

ConversionError GetUtf16ByteOrder(const ConversionContext* context, uint32_t* input,
                                  uint32_t* output) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    // Passes on GetOrder's rule that at least one of the two pointers must be given.
    return GetOrder(context->utf16Order, input, output);
}

// An order of 3 leaves both sides as they are, since each nibble then keeps its own current value.
ConversionError SetUtf16ByteOrderBoth(ConversionContext* context, uint32_t order) {
    return SetUtf16ByteOrder(context, order, order);
}

ConversionError SetUtf32ByteOrder(ConversionContext* context, uint32_t input, uint32_t output) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    // UTF-32 has its own option byte, so this call does not affect the UTF-16 orders.
    return SetOrder(&context->utf32Order, input, output);
}

ConversionError GetUtf32ByteOrder(const ConversionContext* context, uint32_t* input,
                                  uint32_t* output) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    return GetOrder(context->utf32Order, input, output);
}

ConversionError SetUtf32ByteOrderBoth(ConversionContext* context, uint32_t order) {
    return SetUtf32ByteOrder(context, order, order);
}

// Accepts 0 or 1 and refuses other values instead of treating them as "on"; the old setting then
// stays.
ConversionError SetBomDetection(ConversionContext* context, uint32_t on) {
    if (context == nullptr || on > 1) {
        return E::InvalidArgument;
    }
    context->bomDetection = static_cast<uint8_t>(on);
    return E::Ok;
}

ConversionError SetBomMode(ConversionContext* context, uint32_t mode) {
    if (context == nullptr || mode > 3) {
        return E::InvalidArgument;
    }
    context->bomMode = static_cast<uint8_t>(mode);
    return E::Ok;
}

ConversionError SetAuxFlag(ConversionContext* context, uint32_t flag) {
    if (context == nullptr || flag > 1) {
        return E::InvalidArgument;
    }
    context->auxFlag = static_cast<uint8_t>(flag);
    return E::Ok;
}

ConversionError SetUnicodeHandlerTable(ConversionContext* context,
                                       UnicodeErrorHandlerTable* table) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    // The address is stored, not the contents: the table must live as long as the context uses it,
    // and later changes to it take effect here too. Null removes the table.
    context->unicodeHandlers = table;
    return E::Ok;
}

ConversionError SetCharsetHandlerTable(ConversionContext* context, ErrorHandlerTable* table) {
    // A context made by InitConversionContext alone has no descriptor and is refused, because
    // charset handlers belong to a charset context. As with the Unicode table, only the address is
    // kept.
    if (context == nullptr || context->descriptor == nullptr) {
        return E::InvalidArgument;
    }
    context->charsetHandlers = table;
    return E::Ok;
}

ConversionError SetReplacementChar(ConversionContext* context, uint32_t codePoint) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    // A surrogate or a value beyond U+10FFFF does not keep the old character: it stores 0, which
    // the substituting handlers take as "no replacement" and turn into a skip. U+D800, for
    // example, returns IllegalSequence and leaves 0 behind.
    if (codePoint >= 0x110000 || IsSurrogate(codePoint)) {
        context->replacementChar = 0;
        return E::IllegalSequence;
    }
    context->replacementChar = codePoint;
    return E::Ok;
}

// Sets the substitution bytes of the charset and the Unicode replacement character from one code
// point. A context without an operations table gets only the second part.
ConversionError SetReplacementCharChecked(ConversionContext* context, uint32_t codePoint) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    ConversionError first = E::Ok;
    if (context->operations != nullptr) {
        if (context->operations->setSubstitutionFromChar == nullptr) {
            return E::InvalidArgument;
        }
        // A failure here does not stop the second step. If the charset cannot encode the code
        // point, the replacement character is still stored and the charset's error is returned.
        first = context->operations->setSubstitutionFromChar(context, codePoint);
    }
    ConversionError s = SetReplacementChar(context, codePoint);
    // An error from the replacement character takes precedence over the one from the charset step.
    return s != E::Ok ? s : first;
}

ConversionError GetReplacementChar(const ConversionContext* context, uint32_t* out) {
    if (context == nullptr || out == nullptr) {
        return E::InvalidArgument;
    }
    *out = context->replacementChar;
    return E::Ok;
}

// Takes the bytes packed with the most significant first and stores them left-aligned: 0x8140
// skips two leading zero bytes and gives 81 40 00 00. A value of 0 is accepted and leaves the
// substitution empty.
ConversionError SetSubstitutionValue(ConversionContext* context, uint32_t packed) {
    if (context == nullptr || context->descriptor == nullptr) {
        return E::InvalidArgument;
    }
    uint8_t bytes[4] = {};
    int n = 0;
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t b = static_cast<uint8_t>(packed >> shift);
        if (b != 0) {
            started = true;
            bytes[n++] = b;
        } else if (started) {
            // A zero after the first non-zero byte, as in 0x8100, cannot be represented, since
            // SubstitutionBytesConsumer takes the first zero as the end. The previous substitution
            // is dropped as well.
            ClearSubstitution(context);
            return E::IllegalSequence;
        }
    }
    std::memcpy(context->substitutionBytes, bytes, 4);
    context->substitutionValue = packed;
    return E::Ok;
}

ConversionError SetSubstitutionBytes(ConversionContext* context, const uint8_t* bytes,
                                     uint32_t count) {
    if (context == nullptr || context->descriptor == nullptr) {
        return E::InvalidArgument;
    }
    // A count of 0 asks for a zero-terminated string of up to four bytes, so the source must be
    // readable up to its zero or to the fourth byte.
    if (count == 0) {
        count = 4;
    }
    if (bytes == nullptr || count > 4) {
        context->substitutionBytes[0] = 0;
        return E::InvalidArgument;
    }
    uint8_t copy[4] = {};
    // A zero ends the bytes even within the count: 81 00 40 with count 3 stores 81 alone. The
    // zero-filled copy guarantees that no old bytes remain behind the new ones.
    for (uint32_t i = 0; i < count && bytes[i] != 0; ++i) {
        copy[i] = bytes[i];
    }
    std::memcpy(context->substitutionBytes, copy, 4);
    context->substitutionValue = PackSubstitution(copy);
    return E::Ok;
}

// Derives the substitution by encoding a code point with the context's own descriptor. The
// operations tables point here, so SetReplacementCharChecked reaches this function through them.
ConversionError SetSubstitutionFromChar(ConversionContext* context, uint32_t codePoint) {
    if (context == nullptr || context->descriptor == nullptr) {
        return E::InvalidArgument;
    }
    if (codePoint > 0x10FFFF) {
        context->substitutionBytes[0] = 0;
        context->substitutionValue = 0;
        return E::InvalidInput;
    }
    uint8_t bytes[4] = {};
    uint32_t written = 0;
    ConversionError s = EncodeWithDescriptor(codePoint, context->descriptor, bytes, 4, &written);
    // An encoder success without output counts as InvalidInput. On any of these failures the
    // substitution is emptied, so the previous one does not stay in force.
    if (s != E::Ok || written == 0 || written > 4) {
        context->substitutionBytes[0] = 0;
        context->substitutionValue = 0;
        return s != E::Ok ? s : E::InvalidInput;
    }
    std::memcpy(context->substitutionBytes, bytes, 4);
    uint32_t value = 0;
    // Goes by the written count instead of looking for a zero byte: 81 40 with written 2 gives
    // 0x8140.
    for (uint32_t i = 0; i < written; ++i) {
        value = (value << 8) | bytes[i];
    }
    context->substitutionValue = value;
    return E::Ok;
}

ConversionError SetResultRecord(ConversionContext* context, ConversionResult* record) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    // The record belongs to the caller and must stay alive while it is attached. Null detaches it,
    // and RecordResult then has nothing to fill.
    context->result = record;
    return E::Ok;
}

ConversionError SetConversionLimits(ConversionContext* context, uint32_t charsRead,
                                    uint32_t charsWritten) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    // 0 means unlimited for each of the two limits on its own, so a caller cannot ask for a limit
    // of zero characters.
    context->charLimit = charsRead == 0 ? 0xFFFFFFFF : charsRead;
    context->outputLimit = charsWritten == 0 ? 0xFFFFFFFF : charsWritten;
    return E::Ok;
}

ConversionError SetContinueNext(ConversionContext* context) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    // Bit 1 is the request that SetContinuing later turns into bit 0; other bits stay untouched.
    context->continuation |= 0x2;
    return E::Ok;
}

ConversionError SetContinuing(ConversionContext* context) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    // Moves from requested to active in one step: a state of 0x2 becomes 0x1. SetContinuingFlag
    // sets bit 0 too but leaves bit 1 standing.
    context->continuation = static_cast<uint8_t>((context->continuation | 0x1) & ~0x2);
    return E::Ok;
}

ConversionError ClearContinuation(ConversionContext* context) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    // Clears both bits and keeps the higher ones.
    context->continuation = static_cast<uint8_t>(context->continuation & ~0x3);
    return E::Ok;
}

ConversionError SetContinuingFlag(ConversionContext* context) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    context->continuation |= 0x1;
    return E::Ok;
}

ConversionError SetEscapeStripping(ConversionContext* context, uint32_t on) {
    if (context == nullptr || on > 1) {
        return E::InvalidArgument;
    }
    context->escapeStripping = static_cast<uint8_t>(on);
    return E::Ok;
}

ConversionError ClearPolicies(ConversionContext* context) {
    if (context == nullptr) {
        return E::InvalidArgument;
    }
    // Zero is policy 0 for all four kinds at once.
    context->policy = 0;
    return E::Ok;
}

// Each kind owns four bits of the policy word, though values stop at 3. AllErrors is not accepted,
// so each kind has to be set by its own call.
ConversionError SetPolicy(ConversionContext* context, ConversionError kind, uint32_t policy) {
    if (context == nullptr || policy > 3) {
        return E::InvalidArgument;
    }
    int shift = 0;
    switch (kind) {
        case E::InvalidInput:
            shift = 0;
            break;
        case E::IllegalSequence:
            shift = 4;
            break;
        case E::OutOfRange:
            shift = 8;
            break;
        case E::Unmappable:
            shift = 12;
            break;
        default:
            return E::InvalidArgument;
    }
    // The nibble is cleared before the new value is merged, or the old bits would mix in. Policy
    // 0x0001 with Unmappable and 2 becomes 0x2001.
    context->policy =
        static_cast<uint16_t>((context->policy & ~(0xF << shift)) | (policy << shift));
    return E::Ok;
}

// ---- result records -----------------------------------------------------------------------

void InitResultRecord(ConversionResult* record, uint8_t sourceUnitSize, uint8_t destinationUnitSize,
                      ConversionError status) {
    if (record == nullptr) {
        return;
    }
    // Wipes what an earlier call left in the record, so the fields not set below start from zero.
    std::memset(record, 0, sizeof *record);
    record->sourceUnitSize = sourceUnitSize;
    record->destinationUnitSize = destinationUnitSize;
    record->status = status;
}

// Hands the status back unchanged, which lets a caller record and return in one expression. A null
// context or a context without a record is accepted.
ConversionError RecordResult(ConversionContext* context, uint8_t sourceUnitSize,
                             uint8_t destinationUnitSize, ConversionError status) {
    if (context != nullptr) {
        InitResultRecord(context->result, sourceUnitSize, destinationUnitSize, status);
    }
    return status;
}

ConversionError RecordResultForUnitType(ConversionContext* context, ConversionError status,
                                        uint32_t unitType) {
    // Types 16 to 19 have two-byte units and 32 to 35 four-byte units; other types, unknown ones
    // included, are recorded as one byte. The destination unit is fixed at one byte.
    uint8_t size = 1;
    if (unitType >= 16 && unitType <= 19) {
        size = 2;
    } else if (unitType >= 32 && unitType <= 35) {
        size = 4;
    }
    return RecordResult(context, size, 1, status);
}

// ---- handler tables -----------------------------------------------------------------------

namespace detail {
namespace {

using F = UnicodeForm;
constexpr E II = E::InvalidInput;
constexpr E IS = E::IllegalSequence;
constexpr E OR = E::OutOfRange;

// One cell of the pair table; entries of kinds past count are filler and must not be read. The
// counts add up by source row to 13 + 5 + 13 + 6 + 11 = 48, so slots run from 0 to 47. Changing a
// count or the order of kinds moves the slots of what follows.
struct PairKinds {
    int count;
    E kinds[3];
};

// [source][destination], forms in the order UCS-4, UCS-2, UTF-8, UTF-16, UTF-32.
constexpr PairKinds kPairs[kUnicodeFormCount][kUnicodeFormCount] = {
    {{2, {II, IS}}, {3, {II, IS, OR}}, {2, {II, IS}}, {3, {II, IS, OR}}, {3, {II, IS, OR}}},
    {{1, {IS}}, {1, {IS}}, {1, {IS}}, {1, {IS}}, {1, {IS}}},
    {{2, {II, IS}}, {3, {II, IS, OR}}, {2, {II, IS}}, {3, {II, IS, OR}}, {3, {II, IS, OR}}},
    {{1, {IS}}, {2, {IS, OR}}, {1, {IS}}, {1, {IS}}, {1, {IS}}},
    {{2, {II, IS}}, {3, {II, IS, OR}}, {2, {II, IS}}, {2, {II, IS}}, {2, {II, IS}}},
};

}  // namespace

// Fills only the first count entries of the caller's array. The forms index the table unchecked,
// so they must be valid already; ForPairSlots sees to that.
int UnicodePairKinds(UnicodeForm source, UnicodeForm destination, ConversionError kinds[3]) {
    const PairKinds& p = kPairs[static_cast<int>(source)][static_cast<int>(destination)];
    for (int i = 0; i < p.count; ++i) {
        kinds[i] = p.kinds[i];
    }
    return p.count;
}

// A pair's first slot is the sum of the counts of the cells before it, row by row. UTF-8 to UCS-2
// is cell 2 * 5 + 1 = 11, after 13 + 5 + 2 slots, so it starts at 20 and uses 20 to 22 for
// InvalidInput, IllegalSequence and OutOfRange.
int UnicodePairOffset(UnicodeForm source, UnicodeForm destination) {
    int offset = 0;
    const int target = static_cast<int>(source) * kUnicodeFormCount + static_cast<int>(destination);
    for (int i = 0; i < target; ++i) {
        offset += kPairs[i / kUnicodeFormCount][i % kUnicodeFormCount].count;
    }
    return offset;
}

}  // namespace detail

namespace {

// Turns away a form at or above the count before it can index the pair table.
bool ValidForm(UnicodeForm f) {
    return static_cast<int>(f) < kUnicodeFormCount;
}

// Applies `store(slot)` to the pair's slot for the kind, or every slot for AllErrors.
template <typename Store>
ConversionError ForPairSlots(UnicodeForm s, UnicodeForm d, ConversionError kind, Store store) {
    if (!ValidForm(s) || !ValidForm(d)) {
        return E::InvalidArgument;
    }
    ConversionError kinds[3];
    const int count = detail::UnicodePairKinds(s, d, kinds);
    const int offset = detail::UnicodePairOffset(s, d);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (kind == E::AllErrors || kinds[i] == kind) {
            store(offset + i);
            any = true;
        }
    }
    // A kind the pair does not have is an error, not a silent success: UCS-2 to UTF-8 with
    // OutOfRange gives InvalidArgument.
    return any ? E::Ok : E::InvalidArgument;
}

}  // namespace

void InitUnicodeHandlerTable(UnicodeErrorHandlerTable* table) {
    if (table != nullptr) {
        std::memset(table, 0, sizeof *table);
    }
}

// A null handler empties the slot. With AllErrors the handler goes into each slot of this pair.
ConversionError SetUnicodeHandler(UnicodeErrorHandlerTable* table, UnicodeForm source,
                                  UnicodeForm destination, ConversionError kind,
                                  ErrorHandler handler) {
    if (table == nullptr) {
        return E::InvalidArgument;
    }
    return ForPairSlots(source, destination, kind, [&](int slot) { table->slots[slot] = handler; });
}

ErrorHandler GetUnicodeHandler(const UnicodeErrorHandlerTable* table, UnicodeForm source,
                               UnicodeForm destination, ConversionError kind) {
    // AllErrors is refused because it could match several slots holding different handlers.
    if (table == nullptr || kind == E::AllErrors) {
        return nullptr;
    }
    ErrorHandler h = nullptr;
    (void)ForPairSlots(source, destination, kind, [&](int slot) { h = table->slots[slot]; });
    return h;
}

namespace {

template <typename Pick>
ConversionError SetAllUnicode(UnicodeErrorHandlerTable* table, ConversionError kind, Pick pick) {
    // The kind is checked up front because the refusals per pair are ignored below. OutOfRange,
    // for instance, exists for some pairs only, and the others are passed over.
    if (table == nullptr || (kind != E::AllErrors && !IsHandledKind(kind))) {
        return E::InvalidArgument;
    }
    for (int s = 0; s < kUnicodeFormCount; ++s) {
        for (int d = 0; d < kUnicodeFormCount; ++d) {
            // The handler is picked by destination, since a substitute must be written in the form
            // of the output.
            const ErrorHandler h = pick(static_cast<UnicodeForm>(d));
            (void)ForPairSlots(static_cast<UnicodeForm>(s), static_cast<UnicodeForm>(d), kind,
                               [&](int slot) { table->slots[slot] = h; });
        }
    }
    return E::Ok;
}

}  // namespace

ConversionError SetAllUnicodeHandlersClear(UnicodeErrorHandlerTable* table, ConversionError kind) {
    return SetAllUnicode(table, kind, [](UnicodeForm) -> ErrorHandler { return nullptr; });
}
// Gives each pair the handler that writes the context's replacement character in the destination
// form.
ConversionError SetAllUnicodeHandlersSubstitute(UnicodeErrorHandlerTable* table,
                                                ConversionError kind) {
    return SetAllUnicode(table, kind, [](UnicodeForm d) { return SubstituteHandlerFor(d); });
}
ConversionError SetAllUnicodeHandlersSkip(UnicodeErrorHandlerTable* table, ConversionError kind) {
    return SetAllUnicode(table, kind, [](UnicodeForm) -> ErrorHandler { return SkipHandler; });
}
// Differs from the skip variant in that IgnoreHandler leaves pendingLength alone.
ConversionError SetAllUnicodeHandlersIgnore(UnicodeErrorHandlerTable* table, ConversionError kind) {
    return SetAllUnicode(table, kind, [](UnicodeForm) -> ErrorHandler { return IgnoreHandler; });
}

void InitErrorHandlerTable(ErrorHandlerTable* table) {
    if (table != nullptr) {
        std::memset(static_cast<void*>(table), 0, sizeof *table);
    }
}

namespace {

// Decoding knows OutOfRange but not IllegalSequence, and encoding the reverse; a setter given the
// other direction's kind answers InvalidArgument.
constexpr E kDecodeKinds[3] = {E::InvalidInput, E::OutOfRange, E::Unmappable};
constexpr E kEncodeKinds[3] = {E::InvalidInput, E::IllegalSequence, E::Unmappable};

template <typename Store>
ConversionError ForKinds(const E (&kinds)[3], ConversionError kind, Store store) {
    // The callback receives the concrete kind from the list, not AllErrors, so the slot functions
    // get a kind they can map.
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        if (kind == E::AllErrors || kinds[i] == kind) {
            store(kinds[i]);
            any = true;
        }
    }
    return any ? E::Ok : E::InvalidArgument;
}

}  // namespace

// Producers are stored by kind alone and shared by all destination forms. The producer supplies a
// code point, and the writer set by SetDecodeWriter stores it in the right form.
ConversionError SetDecodeProducer(ErrorHandlerTable* table, ConversionError kind,
                                  ValueHandler producer) {
    if (table == nullptr) {
        return E::InvalidArgument;
    }
    return ForKinds(kDecodeKinds, kind, [&](E k) {
        table->decodeProducers[detail::CharsetDecodeProducerSlot(k)] = producer;
    });
}

// Consumers are likewise shared by all source forms: the reader supplies the character's value and
// the consumer writes the charset bytes.
ConversionError SetEncodeConsumer(ErrorHandlerTable* table, ConversionError kind,
                                  ValueHandler consumer) {
    if (table == nullptr) {
        return E::InvalidArgument;
    }
    return ForKinds(kEncodeKinds, kind, [&](E k) {
        table->encodeConsumers[detail::CharsetEncodeKindSlot(k)] = consumer;
    });
}

ConversionError SetDecodeWriter(ErrorHandlerTable* table, UnicodeForm destination,
                                ConversionError kind, ErrorHandler writer) {
    if (table == nullptr || !ValidForm(destination)) {
        return E::InvalidArgument;
    }
    bool any = false;
    ConversionError s = ForKinds(kDecodeKinds, kind, [&](E k) {
        const int slot = detail::CharsetDecodeWriterSlot(destination, k);
        // A negative slot means that this destination has no place for the kind, so a separate
        // flag records whether anything was stored. AllErrors succeeds if at least one slot took
        // the writer.
        if (slot >= 0) {
            table->decodeWriters[slot] = writer;
            any = true;
        }
    });
    return s == E::Ok && any ? E::Ok : E::InvalidArgument;
}

ConversionError SetEncodeReader(ErrorHandlerTable* table, UnicodeForm source, ConversionError kind,
                                ErrorHandler reader) {
    if (table == nullptr || !ValidForm(source)) {
        return E::InvalidArgument;
    }
    return ForKinds(kEncodeKinds, kind, [&](E k) {
        // Each source form has a row of three slots, so UTF-16, form 3, begins at slot 9.
        table->encodeReaders[static_cast<int>(source) * 3 + detail::CharsetEncodeKindSlot(k)] =
            reader;
    });
}

namespace {

ConversionError SetDecodeGroup(ErrorHandlerTable* table, ConversionError kind,
                               ValueHandler producer) {
    // The producer goes first because it validates the kind; a bad kind returns before any writer
    // has changed.
    ConversionError s = SetDecodeProducer(table, kind, producer);
    if (s != E::Ok) {
        return s;
    }
    for (int f = 0; f < kUnicodeFormCount; ++f) {
        const UnicodeForm form = static_cast<UnicodeForm>(f);
        // A null producer clears the writers too. A writer left without a producer would only hand
        // back the current error.
        const ErrorHandler w = producer != nullptr ? DecodeWriterFor(form) : nullptr;
        // A form without a slot for the kind (OutOfRange outside UCS-2) is passed over.
        (void)SetDecodeWriter(table, form, kind, w);
    }
    return E::Ok;
}

ConversionError SetEncodeGroup(ErrorHandlerTable* table, ConversionError kind,
                               ValueHandler consumer) {
    // Validates the kind for the loop as well: SetEncodeReader uses the same list of kinds, so its
    // result can be ignored.
    ConversionError s = SetEncodeConsumer(table, kind, consumer);
    if (s != E::Ok) {
        return s;
    }
    for (int f = 0; f < kUnicodeFormCount; ++f) {
        const UnicodeForm form = static_cast<UnicodeForm>(f);
        (void)SetEncodeReader(table, form, kind,
                              consumer != nullptr ? EncodeReaderFor(form) : nullptr);
    }
    return E::Ok;
}

}  // namespace

ConversionError SetDecodeHandlersClear(ErrorHandlerTable* table, ConversionError kind) {
    return SetDecodeGroup(table, kind, nullptr);
}
// Decoding substitutes the Unicode replacement character, whereas the encode variant below uses
// the charset's substitution bytes.
ConversionError SetDecodeHandlersSubstitute(ErrorHandlerTable* table, ConversionError kind) {
    return SetDecodeGroup(table, kind, SubstituteValueProducer);
}
ConversionError SetDecodeHandlersSkip(ErrorHandlerTable* table, ConversionError kind) {
    return SetDecodeGroup(table, kind, SkipValueHandler);
}
ConversionError SetEncodeHandlersClear(ErrorHandlerTable* table, ConversionError kind) {
    return SetEncodeGroup(table, kind, nullptr);
}
ConversionError SetEncodeHandlersSubstitute(ErrorHandlerTable* table, ConversionError kind) {
    return SetEncodeGroup(table, kind, SubstitutionBytesConsumer);
}
ConversionError SetEncodeHandlersSkip(ErrorHandlerTable* table, ConversionError kind) {
    return SetEncodeGroup(table, kind, SkipValueHandler);
}

// ---- standard handlers --------------------------------------------------------------------

ConversionError IgnoreHandler(const void*, uint32_t, uint32_t*, void*, uint32_t, uint32_t*,
                              ConversionContext*) {
    // Changes neither the produced count nor pendingLength, so the state the caller prepared stays
    // in force.
    return E::Ok;
}

ConversionError SkipHandler(const void*, uint32_t, uint32_t*, void*, uint32_t, uint32_t*,
                            ConversionContext* context) {
    if (context != nullptr) {
        // The same signal the substituting handlers give when they have nothing to write.
        context->pendingLength = 0;
    }
    return E::Ok;
}

namespace {

// Units of `value` in a form, 0 when the form cannot hold it.
uint32_t UnitsInForm(UnicodeForm form, uint32_t value) {
    // U+1F600 takes one unit in UCS-4, two in UTF-16 and has no UCS-2 form, giving 0. Callers use
    // 0 to recognise a value the form cannot hold.
    switch (form) {
        case UnicodeForm::Ucs4:
            return value < 0x80000000 ? 1 : 0;
        case UnicodeForm::Ucs2:
            return value < 0x10000 ? 1 : 0;
        case UnicodeForm::Utf8:
            return value < 0x110000 ? Utf8LengthOf(value) : 0;
        case UnicodeForm::Utf16:
            return value < 0x10000 ? 1 : value < 0x110000 ? 2 : 0;
        case UnicodeForm::Utf32:
            return value < 0x110000 ? 1 : 0;
    }
    return 0;
}

// Writes without checking room: the caller must have compared it with UnitsInForm first. The
// output is handled as bytes, so it need not be aligned for its unit type.
void WriteInForm(UnicodeForm form, uint32_t value, void* output, const ConversionContext* ctx) {
    uint8_t* d = static_cast<uint8_t*>(output);
    uint32_t w = 0;
    switch (form) {
        case UnicodeForm::Ucs4:
            StoreNative32(d, value);
            break;
        case UnicodeForm::Ucs2: {
            const char16_t u = static_cast<char16_t>(value);
            std::memcpy(d, &u, 2);
            break;
        }
        case UnicodeForm::Utf8:
            WriteUtf8Unchecked(value, d);
            break;
        case UnicodeForm::Utf16:
            // The low nibble is the output order. The room of 2 passed to the encoder is the
            // largest number of units a code point needs, and the real room is the caller's check.
            if (ctx->utf16Order & 0xF) {
                (void)Utf16Le::EncodeUtf16Char(value, d, 2, &w);
            } else {
                (void)Utf16Be::EncodeUtf16Char(value, d, 2, &w);
            }
            break;
        case UnicodeForm::Utf32:
            if (ctx->utf32Order & 0xF) {
                StoreLe32(d, value);
            } else {
                StoreBe32(d, value);
            }
            break;
    }
}

template <UnicodeForm Form>
ConversionError SubstituteIn(const void*, uint32_t, uint32_t*, void* output, uint32_t room,
                             uint32_t* produced, ConversionContext* context) {
    const uint32_t r = context->replacementChar;
    const uint32_t units = r == 0 ? 0 : UnitsInForm(Form, r);
    // With no replacement character, or with one the form cannot hold, such as U+1F600 for UCS-2,
    // the handler behaves like a skip and still reports success.
    if (units == 0) {
        context->pendingLength = 0;
        return E::Ok;
    }
    *produced = units;
    context->handlerCharCount = 1;
    // The count is reported even when nothing is written, so a counting call with a null output
    // learns the size. U+1F600 in UTF-16 with room 1 reports 2 units and leaves the buffer alone.
    if (output != nullptr && room >= units) {
        WriteInForm(Form, r, output, context);
    }
    return E::Ok;
}

template <UnicodeForm Form>
ConversionError DecodeWriter(const void*, uint32_t, uint32_t*, void* output, uint32_t room,
                             uint32_t* produced, ConversionContext* context) {
    // The writer does not choose the value itself. Without a producer it returns the error that
    // led here, so the conversion's own status survives.
    ValueHandler producer = context->secondaryHandler;
    if (producer == nullptr) {
        return context->currentError;
    }
    uint32_t value = 0;
    uint32_t count = 0;
    ConversionError s = producer(context, &value, nullptr, 0, &count);
    // Success with a count of 0 means the producer chose to emit nothing; *produced then keeps the
    // caller's value.
    if (s != E::Ok || count == 0) {
        return s;
    }
    // A producer may supply any number, so the value is checked against the form. 0x1F600 for
    // UCS-2 ends in OutOfRange here, while SubstituteIn would skip it.
    if ((Form == UnicodeForm::Ucs2 && value > 0xFFFF) ||
        (Form != UnicodeForm::Ucs4 && value > 0x10FFFF)) {
        return E::OutOfRange;
    }
    const uint32_t units = UnitsInForm(Form, value);
    *produced = units;
    // Counts characters, not units, so it is 1 even for a surrogate pair or several UTF-8 bytes.
    context->handlerCharCount = 1;
    if (output != nullptr && room >= units) {
        WriteInForm(Form, value, output, context);
    }
    return E::Ok;
}

template <UnicodeForm Form>
ConversionError EncodeReader(const void* source, uint32_t remaining, uint32_t*, void* output,
                             uint32_t room, uint32_t* produced, ConversionContext* context) {
    // Mirror image of DecodeWriter: it reads the character that failed and lets the consumer write
    // the charset bytes. Without a consumer the current error is returned.
    ValueHandler consumer = context->secondaryHandler;
    if (consumer == nullptr) {
        return context->currentError;
    }
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint32_t value = 0;
    uint32_t n = 0;
    // Reads the character again from the source in its own form. The decoders' statuses are
    // dropped because the error is already known; only the value matters here.
    switch (Form) {
        case UnicodeForm::Ucs4:
            value = LoadNative32(s);
            break;
        case UnicodeForm::Ucs2: {
            char16_t u;
            // Copied bytewise because the source pointer need not be aligned for char16_t.
            std::memcpy(&u, s, 2);
            value = u;
            break;
        }
        case UnicodeForm::Utf8:
            (void)DecodeUtf8Char(s, remaining ? remaining : 6, &n, &value);
            break;
        case UnicodeForm::Utf16:
            // Goes by currentUtf16Order instead of the option nibble, while UTF-32 below uses the
            // high nibble of its option. A remaining of 0 is passed on as 2 units here and as 6
            // bytes for UTF-8.
            if (context->currentUtf16Order & 1) {
                (void)Utf16Le::DecodeUtf16Char(s, remaining ? remaining : 2, &n, &value);
            } else {
                (void)Utf16Be::DecodeUtf16Char(s, remaining ? remaining : 2, &n, &value);
            }
            break;
        case UnicodeForm::Utf32:
            value = (context->utf32Order >> 4) ? LoadLe32(s) : LoadBe32(s);
            break;
    }
    // Invalid input has no meaningful code point, so the consumer gets all ones, which is no
    // Unicode value. For other errors it gets the character as read.
    if (context->currentError == E::InvalidInput) {
        value = 0xFFFFFFFF;
    }
    // The consumer writes straight into the output, so room and the produced count are in charset
    // bytes, and checking the room is its task.
    return consumer(context, &value, static_cast<uint8_t*>(output), room, produced);
}

}  // namespace

// Turns a form known at run time into the matching template instance. A value outside the
// enumeration gives null, which the handler tables treat as an empty slot.
ErrorHandler SubstituteHandlerFor(UnicodeForm destination) {
    switch (destination) {
        case UnicodeForm::Ucs4:
            return SubstituteIn<UnicodeForm::Ucs4>;
        case UnicodeForm::Ucs2:
            return SubstituteIn<UnicodeForm::Ucs2>;
        case UnicodeForm::Utf8:
            return SubstituteIn<UnicodeForm::Utf8>;
        case UnicodeForm::Utf16:
            return SubstituteIn<UnicodeForm::Utf16>;
        case UnicodeForm::Utf32:
            return SubstituteIn<UnicodeForm::Utf32>;
    }
    return nullptr;
}

// The returned writer needs a producer in secondaryHandler when it runs, which is why
// SetDecodeGroup sets the two together.
ErrorHandler DecodeWriterFor(UnicodeForm destination) {
    switch (destination) {
        case UnicodeForm::Ucs4:
            return DecodeWriter<UnicodeForm::Ucs4>;
        case UnicodeForm::Ucs2:
            return DecodeWriter<UnicodeForm::Ucs2>;
        case UnicodeForm::Utf8:
            return DecodeWriter<UnicodeForm::Utf8>;
        case UnicodeForm::Utf16:
            return DecodeWriter<UnicodeForm::Utf16>;
        case UnicodeForm::Utf32:
            return DecodeWriter<UnicodeForm::Utf32>;
    }
    return nullptr;
}

// Selected by the source form, unlike the two functions above, because the reader has to decode
// the failing input.
ErrorHandler EncodeReaderFor(UnicodeForm source) {
    switch (source) {
        case UnicodeForm::Ucs4:
            return EncodeReader<UnicodeForm::Ucs4>;
        case UnicodeForm::Ucs2:
            return EncodeReader<UnicodeForm::Ucs2>;
        case UnicodeForm::Utf8:
            return EncodeReader<UnicodeForm::Utf8>;
        case UnicodeForm::Utf16:
            return EncodeReader<UnicodeForm::Utf16>;
        case UnicodeForm::Utf32:
            return EncodeReader<UnicodeForm::Utf32>;
    }
    return nullptr;
}

ConversionError SubstituteValueProducer(ConversionContext* context, uint32_t* value, uint8_t*,
                                        uint32_t, uint32_t* produced) {
    // 0 means that no replacement is set: a count of 0 makes DecodeWriter return without output.
    // Otherwise the character is passed on unchecked, and DecodeWriter tests whether it fits the
    // form.
    if (context->replacementChar == 0) {
        context->pendingLength = 0;
        *produced = 0;
        return E::Ok;
    }
    *value = context->replacementChar;
    *produced = 1;
    return E::Ok;
}

ConversionError SkipValueHandler(ConversionContext* context, uint32_t*, uint8_t*, uint32_t,
                                 uint32_t* produced) {
    // Ignores value and output, so it serves as a producer when decoding and as a consumer when
    // encoding. It also zeroes the count, which must not be null.
    context->pendingLength = 0;
    *produced = 0;
    return E::Ok;
}

ConversionError SubstitutionBytesConsumer(ConversionContext* context, uint32_t*, uint8_t* output,
                                          uint32_t room, uint32_t* produced) {
    uint32_t n = 0;
    // The length is not stored but found by the first zero, with four as the upper bound: 81 40 00
    // 00 gives 2.
    while (n < 4 && context->substitutionBytes[n] != 0) {
        ++n;
    }
    // An empty substitution turns the substitute into a skip, for example after a setter refused
    // its argument and cleared the bytes.
    if (n == 0) {
        context->pendingLength = 0;
        *produced = 0;
        return E::Ok;
    }
    *produced = n;
    context->handlerCharCount = 1;
    // As in SubstituteIn, the needed size has been reported already, and a null output or too
    // little room only suppresses the copy; no partial sequence is written.
    if (output != nullptr && room >= n) {
        std::memcpy(output, context->substitutionBytes, n);
    }
    return E::Ok;
}

}  // namespace charconv
