// The conversion context: options, error policies, handler tables and streaming state that
// every conversion of the library runs against. The caller owns the record; the library never
// allocates, locks or keeps global state, so one context serves one thread at a time.
#pragma once

#include <cstdint>

#include "charconv/conversion_error.h"

namespace charconv {

struct CharsetDescriptor;
struct ConversionContext;
struct Iso2022Set;
struct Iso2022Config;

// The Unicode forms, in the order the handler tables use.
enum class UnicodeForm : uint8_t {
    Ucs4 = 0,  // 31-bit code points in 32-bit units, machine order
    Ucs2 = 1,  // one 16-bit unit per character, no surrogate pairs, machine order
    Utf8 = 2,
    Utf16 = 3,  // surrogate pairs, byte order from the context
    Utf32 = 4,  // up to U+10FFFF, byte order from the context
};
inline constexpr int kUnicodeFormCount = 5;

// Policy values of the policy word, one nibble per error kind.
enum class ErrorPolicy : uint8_t { None = 0, Ignore = 1, Skip = 2, Substitute = 3 };

// A stream handler: called by a converter for a bad character. `source` is the bad character,
// `remaining` the source units left (0: up to the NUL), `*consumed` is preset to the bad
// sequence's length, `output`/`room` the destination position and its room in destination
// units, `*produced` is preset to 0. Fields currentError onward of `context` are the error
// information. Returns Ok to go on, or a status that ends the conversion.
using ErrorHandler = ConversionError (*)(const void* source, uint32_t remaining, uint32_t* consumed,
                                         void* output, uint32_t room, uint32_t* produced,
                                         ConversionContext* context);

// A charset value handler, chained from a stream handler through secondaryHandler.
// Decode direction (producer): stores the value to write in `*value`, `*produced` = characters.
// Encode direction (consumer): `*value` is the bad code point (0xFFFFFFFF for InvalidInput); it
// writes bytes into `output` (room in bytes) and sets `*produced` to their number.
using ValueHandler = ConversionError (*)(ConversionContext* context, uint32_t* value,
                                         uint8_t* output, uint32_t room, uint32_t* produced);

// Handler slots of the Unicode-to-Unicode converters, grouped by source form, then by
// destination form, then by the error kinds the pair raises (48 slots used).
struct UnicodeErrorHandlerTable {
    ErrorHandler slots[80];
};

// Handler slots of the charset converters.
struct ErrorHandlerTable {
    ValueHandler decodeProducers[3];  // InvalidInput, OutOfRange, Unmappable
    ValueHandler encodeConsumers[3];  // InvalidInput, IllegalSequence, Unmappable
    // Per destination form: UCS-4 (II, UM), UCS-2 (II, UM, OOR), UTF-8, UTF-16, UTF-32 (II, UM).
    ErrorHandler decodeWriters[11];
    // Per source form, each (InvalidInput, IllegalSequence, Unmappable).
    ErrorHandler encodeReaders[15];
    void* reserved[28];
};

// Constant per-context operations; the third entry keeps the substitution bytes in step with
// the replacement character (SetReplacementCharChecked).
struct OperationsTable {
    uint32_t size;
    const void* reserved0;
    ConversionError (*setSubstitutionFromChar)(ConversionContext* context, uint32_t codePoint);
    const void* reserved[5];
};

// ISO 2022 engine state: designations, invocations and flags.
struct Iso2022State {
    uint16_t flags;  // 0x0008: bytes with the high bit set are accepted
    uint8_t lastPercentFinal;
    uint8_t reserved0;
    const Iso2022Set* c0;
    const Iso2022Set* c1;
    const Iso2022Set* g[4];
    uint8_t gl;         // register invoked into GL
    uint8_t gr;         // register invoked into GR, 0xFF none
    uint8_t reserved1;  // 0
    uint8_t reserved2;  // 0xFF
};

struct ConversionContext {
    ConversionResult* result;    // written at the end of each stream call, or null
    uint32_t charLimit;          // most characters one call reads; 0xFFFFFFFF none
    uint32_t outputLimit;        // most characters one call writes; 0xFFFFFFFF none
    uint8_t continuation;        // bit 0: continues the previous call; bit 1: next call continues
    uint8_t escapeStripping;     // ISO-2022: 1 drops unrecognised escape sequences
    uint16_t policy;             // nibbles: InvalidInput, IllegalSequence, OutOfRange, Unmappable
    uint8_t reservedOptions[2];  // 0x11
    uint8_t utf16Order;          // high nibble input, low nibble output; 1 little-endian
    uint8_t utf32Order;          // the same for UTF-32
    uint8_t bomDetection;        // 1: a leading U+FFFE in UTF-16 input switches the input order
    uint8_t bomMode;             // 0 drop all, 1 keep, 2 drop first, 3 write one first
    uint8_t reserved12;
    uint8_t auxFlag;
    // Error information block, handed to handlers.
    ConversionError currentError;
    uint32_t currentUtf16Order;  // bit 0: 1 little-endian
    const void* scratch;         // encoded form of the current character
    uint32_t pendingLength;      // output units of the current character; skip sets 0
    uint32_t reserved17;
    uint32_t handlerCharCount;     // characters a handler produced
    uint32_t replacementChar;      // initially U+FFFD
    uint32_t substitutionValue;    // up to four bytes, first byte highest
    uint8_t substitutionBytes[4];  // the same bytes, NUL-terminated when fewer than 4
    uint32_t reserved22[2];
    ValueHandler secondaryHandler;
    // Charset part.
    const CharsetDescriptor* descriptor;
    ErrorHandlerTable* charsetHandlers;
    const OperationsTable* operations;
    UnicodeErrorHandlerTable* unicodeHandlers;
    Iso2022State iso2022;
    const Iso2022Config* iso2022Config;
};

// ---- initialisers -------------------------------------------------------------------------

// Clears the context and sets the defaults: no result record, no limits, policy 0, byte orders
// little-endian, detection on, mode 1, replacement U+FFFD, no handler tables.
[[nodiscard]] ConversionError InitConversionContext(ConversionContext* context);
// As InitConversionContext, then the descriptor and the operations table. InvalidArgument for a
// null descriptor or one whose identity word is 0 (the context is cleared all the same).
[[nodiscard]] ConversionError InitCharsetContext(ConversionContext* context,
                                                 const CharsetDescriptor* descriptor);
// The same with the alternative operations table.
[[nodiscard]] ConversionError InitCharsetContextAlt(ConversionContext* context,
                                                    const CharsetDescriptor* descriptor);
// Copies the whole record.
[[nodiscard]] ConversionError CopyConversionContext(ConversionContext* destination,
                                                    const ConversionContext* source);

// ---- options ------------------------------------------------------------------------------

// Each order: 0 big-endian, 1 or 2 little-endian (stored as 1), 3 unchanged.
[[nodiscard]] ConversionError SetUtf16ByteOrder(ConversionContext* context, uint32_t input,
                                                uint32_t output);
// Either out pointer may be null, not both; a stored nibble other than 0/1 gives
// InvalidArgument with 1 delivered.
[[nodiscard]] ConversionError GetUtf16ByteOrder(const ConversionContext* context, uint32_t* input,
                                                uint32_t* output);
[[nodiscard]] ConversionError SetUtf16ByteOrderBoth(ConversionContext* context, uint32_t order);
[[nodiscard]] ConversionError SetUtf32ByteOrder(ConversionContext* context, uint32_t input,
                                                uint32_t output);
[[nodiscard]] ConversionError GetUtf32ByteOrder(const ConversionContext* context, uint32_t* input,
                                                uint32_t* output);
[[nodiscard]] ConversionError SetUtf32ByteOrderBoth(ConversionContext* context, uint32_t order);
[[nodiscard]] ConversionError SetBomDetection(ConversionContext* context, uint32_t on);
[[nodiscard]] ConversionError SetBomMode(ConversionContext* context, uint32_t mode);
[[nodiscard]] ConversionError SetAuxFlag(ConversionContext* context, uint32_t flag);
[[nodiscard]] ConversionError SetUnicodeHandlerTable(ConversionContext* context,
                                                     UnicodeErrorHandlerTable* table);
// InvalidArgument when the context has no descriptor.
[[nodiscard]] ConversionError SetCharsetHandlerTable(ConversionContext* context,
                                                     ErrorHandlerTable* table);
// Below U+110000 and not a surrogate: stored; otherwise 0 is stored and IllegalSequence returned.
[[nodiscard]] ConversionError SetReplacementChar(ConversionContext* context, uint32_t codePoint);
// Runs the operations table's substitution entry first (when a table is set), then stores the
// character as SetReplacementChar.
[[nodiscard]] ConversionError SetReplacementCharChecked(ConversionContext* context,
                                                        uint32_t codePoint);
[[nodiscard]] ConversionError GetReplacementChar(const ConversionContext* context, uint32_t* out);
// Needs a descriptor. Bytes are taken from the highest non-zero byte down; a zero byte after a
// non-zero one clears the substitution and gives IllegalSequence.
[[nodiscard]] ConversionError SetSubstitutionValue(ConversionContext* context, uint32_t packed);
// Needs a descriptor and count <= 4 (0 means 4); copies up to the first NUL.
[[nodiscard]] ConversionError SetSubstitutionBytes(ConversionContext* context, const uint8_t* bytes,
                                                   uint32_t count);
// Encodes the code point with the descriptor's encoder into the substitution bytes.
[[nodiscard]] ConversionError SetSubstitutionFromChar(ConversionContext* context,
                                                      uint32_t codePoint);
[[nodiscard]] ConversionError SetResultRecord(ConversionContext* context, ConversionResult* record);
// 0 means no limit.
[[nodiscard]] ConversionError SetConversionLimits(ConversionContext* context, uint32_t charsRead,
                                                  uint32_t charsWritten);
[[nodiscard]] ConversionError SetContinueNext(ConversionContext* context);    // bit 1 set
[[nodiscard]] ConversionError SetContinuing(ConversionContext* context);      // bit 0 set, 1 clear
[[nodiscard]] ConversionError ClearContinuation(ConversionContext* context);  // both clear
[[nodiscard]] ConversionError SetContinuingFlag(ConversionContext* context);  // bit 0 set
[[nodiscard]] ConversionError SetEscapeStripping(ConversionContext* context, uint32_t on);
[[nodiscard]] ConversionError ClearPolicies(ConversionContext* context);
// Kind: InvalidInput, IllegalSequence, OutOfRange or Unmappable (not AllErrors); policy 0-3.
[[nodiscard]] ConversionError SetPolicy(ConversionContext* context, ConversionError kind,
                                        uint32_t policy);

// ---- result records -----------------------------------------------------------------------

void InitResultRecord(ConversionResult* record, uint8_t sourceUnitSize, uint8_t destinationUnitSize,
                      ConversionError status);
// InitResultRecord on the context's record if there is one; returns the status.
ConversionError RecordResult(ConversionContext* context, uint8_t sourceUnitSize,
                             uint8_t destinationUnitSize, ConversionError status);
// Source size 2 for unit types 16-19, 4 for 32-35, else 1; destination size 1.
ConversionError RecordResultForUnitType(ConversionContext* context, ConversionError status,
                                        uint32_t unitType);

// ---- handler tables -----------------------------------------------------------------------

void InitUnicodeHandlerTable(UnicodeErrorHandlerTable* table);
// Stores a handler in the (source, destination) pair's slot for the kind, or in every slot of
// the pair for AllErrors; a kind the pair does not raise gives InvalidArgument.
[[nodiscard]] ConversionError SetUnicodeHandler(UnicodeErrorHandlerTable* table, UnicodeForm source,
                                                UnicodeForm destination, ConversionError kind,
                                                ErrorHandler handler);
// The slot of a pair and kind, or null when the pair does not raise that kind.
ErrorHandler GetUnicodeHandler(const UnicodeErrorHandlerTable* table, UnicodeForm source,
                               UnicodeForm destination, ConversionError kind);
// Every pair's slot(s) for the kind: null, the substitute handler of the pair's destination
// form, skip, or ignore.
[[nodiscard]] ConversionError SetAllUnicodeHandlersClear(UnicodeErrorHandlerTable* table,
                                                         ConversionError kind);
[[nodiscard]] ConversionError SetAllUnicodeHandlersSubstitute(UnicodeErrorHandlerTable* table,
                                                              ConversionError kind);
[[nodiscard]] ConversionError SetAllUnicodeHandlersSkip(UnicodeErrorHandlerTable* table,
                                                        ConversionError kind);
[[nodiscard]] ConversionError SetAllUnicodeHandlersIgnore(UnicodeErrorHandlerTable* table,
                                                          ConversionError kind);

void InitErrorHandlerTable(ErrorHandlerTable* table);
// Slot setters, one per group; kind may be AllErrors.
[[nodiscard]] ConversionError SetDecodeProducer(ErrorHandlerTable* table, ConversionError kind,
                                                ValueHandler producer);
[[nodiscard]] ConversionError SetEncodeConsumer(ErrorHandlerTable* table, ConversionError kind,
                                                ValueHandler consumer);
[[nodiscard]] ConversionError SetDecodeWriter(ErrorHandlerTable* table, UnicodeForm destination,
                                              ConversionError kind, ErrorHandler writer);
[[nodiscard]] ConversionError SetEncodeReader(ErrorHandlerTable* table, UnicodeForm source,
                                              ConversionError kind, ErrorHandler reader);
// Producer plus, when it is non-null, the writer of every destination form (null clears them).
[[nodiscard]] ConversionError SetDecodeHandlersClear(ErrorHandlerTable* table,
                                                     ConversionError kind);
[[nodiscard]] ConversionError SetDecodeHandlersSubstitute(ErrorHandlerTable* table,
                                                          ConversionError kind);
[[nodiscard]] ConversionError SetDecodeHandlersSkip(ErrorHandlerTable* table, ConversionError kind);
// Consumer plus the reader of every source form.
[[nodiscard]] ConversionError SetEncodeHandlersClear(ErrorHandlerTable* table,
                                                     ConversionError kind);
[[nodiscard]] ConversionError SetEncodeHandlersSubstitute(ErrorHandlerTable* table,
                                                          ConversionError kind);
[[nodiscard]] ConversionError SetEncodeHandlersSkip(ErrorHandlerTable* table, ConversionError kind);

// ---- standard handlers --------------------------------------------------------------------

// Writes nothing: the converter writes the character as the decoder produced it.
ConversionError IgnoreHandler(const void*, uint32_t, uint32_t*, void*, uint32_t, uint32_t*,
                              ConversionContext*);
// Drops the character (pending length 0).
ConversionError SkipHandler(const void*, uint32_t, uint32_t*, void*, uint32_t, uint32_t*,
                            ConversionContext*);
// Write the replacement character in the destination form when it is non-zero and the form
// can hold it (else behave as skip); produced = its length, also when the room is too small.
ErrorHandler SubstituteHandlerFor(UnicodeForm destination);
// Decode direction: the replacement character as the decoded value (skip when it is 0).
ConversionError SubstituteValueProducer(ConversionContext*, uint32_t*, uint8_t*, uint32_t,
                                        uint32_t*);
// Both directions: drop the character.
ConversionError SkipValueHandler(ConversionContext*, uint32_t*, uint8_t*, uint32_t, uint32_t*);
// Encode direction: the substitution bytes, written when they fit.
ConversionError SubstitutionBytesConsumer(ConversionContext*, uint32_t*, uint8_t*, uint32_t,
                                          uint32_t*);
// Decode writers: ask the secondary handler for a value, write it in the destination form.
ErrorHandler DecodeWriterFor(UnicodeForm destination);
// Encode readers: read the bad character in the source form, hand it to the secondary handler.
ErrorHandler EncodeReaderFor(UnicodeForm source);

}  // namespace charconv
