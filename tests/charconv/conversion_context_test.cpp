/*
 * Exercises the conversion context and the records attached to it: defaults, option setters,
 * substitution bytes, error handler tables and result records. Contexts are initialised before
 * setters run, plainly or with a charset descriptor, because the setters that depend on charset
 * data refuse a context without one. Checks cover both the returned status and the stored field,
 * often with a known value put in first to show whether a refused call clears or keeps it.
 * Handlers are only stored and compared here, not called.
 */
#include "charconv/conversion_context.h"

#include <gtest/gtest.h>

#include <cstring>

#include "charconv/single_byte.h"

namespace charconv {
namespace {

using E = ConversionError;

TEST(ConversionContextTest, InitSetsTheDefaults) {
    ConversionContext ctx;
    // The fill makes a field that the initialiser misses show up as 0xA5 bytes, instead of passing
    // on memory that happened to be zero.
    std::memset(static_cast<void*>(&ctx), 0xA5, sizeof ctx);
    ASSERT_EQ(InitConversionContext(&ctx), E::Ok);
    EXPECT_EQ(ctx.result, nullptr);
    EXPECT_EQ(ctx.charLimit, 0xFFFFFFFFu);
    EXPECT_EQ(ctx.outputLimit, 0xFFFFFFFFu);
    EXPECT_EQ(ctx.continuation, 0);
    EXPECT_EQ(ctx.policy, 0);
    EXPECT_EQ(ctx.reservedOptions[0], 0x11);
    // Both nibbles start at 1, so input and output begin as little-endian.
    EXPECT_EQ(ctx.utf16Order, 0x11);
    EXPECT_EQ(ctx.utf32Order, 0x11);
    EXPECT_EQ(ctx.bomDetection, 1);
    EXPECT_EQ(ctx.bomMode, 1);
    EXPECT_EQ(ctx.currentUtf16Order, 1u);
    EXPECT_EQ(ctx.replacementChar, 0xFFFDu);
    EXPECT_EQ(ctx.substitutionValue, 0u);
    EXPECT_EQ(ctx.descriptor, nullptr);
    EXPECT_EQ(ctx.unicodeHandlers, nullptr);
    EXPECT_EQ(ctx.charsetHandlers, nullptr);
    EXPECT_EQ(InitConversionContext(nullptr), E::InvalidArgument);
}

TEST(ConversionContextTest, CharsetInitRefusesMissingDescriptorsAfterClearing) {
    ConversionContext ctx;
    std::memset(static_cast<void*>(&ctx), 0xA5, sizeof ctx);
    // The call fails, yet the check below finds the default replacement character in place of the
    // fill: the fields are set before the descriptor is examined.
    EXPECT_EQ(InitCharsetContext(&ctx, nullptr), E::InvalidArgument);
    EXPECT_EQ(ctx.replacementChar, 0xFFFDu);
    // A zero-filled descriptor is refused like a null pointer, so being non-null is not enough.
    SingleByteCharsetDescriptor zero{};
    EXPECT_EQ(InitCharsetContext(&ctx, &zero), E::InvalidArgument);
    ASSERT_EQ(InitCharsetContextAlt(&ctx, GetCharsetUsAscii()), E::Ok);
    EXPECT_EQ(ctx.descriptor, GetCharsetUsAscii());
    ASSERT_NE(ctx.operations, nullptr);
    EXPECT_NE(ctx.operations->setSubstitutionFromChar, nullptr);
}

TEST(ConversionContextTest, CopyTakesTheWholeRecord) {
    ConversionContext a;
    ConversionContext b;
    ASSERT_EQ(InitCharsetContext(&a, GetCharsetWindows1252()), E::Ok);
    // Only a recognisable non-null pointer value is wanted here. It does not point at a real
    // Iso2022Config, so it must not be dereferenced.
    a.iso2022Config = reinterpret_cast<const Iso2022Config*>(&a);
    a.iso2022.gr = 7;
    ASSERT_EQ(InitConversionContext(&b), E::Ok);
    ASSERT_EQ(CopyConversionContext(&b, &a), E::Ok);
    // memcmp looks at every byte, padding included, so this holds only if the copy carries the
    // whole record and not just selected fields.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(CopyConversionContext(nullptr, &a), E::InvalidArgument);
    EXPECT_EQ(CopyConversionContext(&b, nullptr), E::InvalidArgument);
}

// Input goes to the high nibble and output to the low one: input 1 with output 0 gives 0x10. One
// argument out of range refuses the whole call, and the field then stays at its initial 0x11.
TEST(ConversionContextTest, ByteOrderSettersStoreOneForLittleEndian) {
    const struct {
        uint32_t input, output;
        E status;
        uint8_t field;
    } cases[] = {
        {0, 0, E::Ok, 0x00},
        {1, 0, E::Ok, 0x10},
        {2, 2, E::Ok, 0x11},  // 2 also means little-endian; the stored nibble is 1
        {3, 0, E::Ok, 0x10},  // 3 keeps the input nibble
        {4, 0, E::InvalidArgument, 0x11},
        {0, 9, E::InvalidArgument, 0x11},
    };
    for (const auto& c : cases) {
        ConversionContext ctx;
        ASSERT_EQ(InitConversionContext(&ctx), E::Ok);
        if (c.input == 3) {
            ctx.utf16Order = 0x10;
        }
        EXPECT_EQ(SetUtf16ByteOrder(&ctx, c.input, c.output), c.status);
        EXPECT_EQ(ctx.utf16Order, c.field) << c.input << "," << c.output;
    }
    ConversionContext ctx;
    ASSERT_EQ(InitConversionContext(&ctx), E::Ok);
    ASSERT_EQ(SetUtf16ByteOrder(&ctx, 2, 0), E::Ok);
    uint32_t in = 9;
    uint32_t out = 9;
    ASSERT_EQ(GetUtf16ByteOrder(&ctx, &in, &out), E::Ok);
    // The getter reports the stored nibble, so the 2 that was set comes back as 1.
    EXPECT_EQ(in, 1u);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(GetUtf16ByteOrder(&ctx, nullptr, nullptr), E::InvalidArgument);
    // The input nibble 5 is not a valid order and makes the getter fail, but the output nibble is
    // still delivered: out changes from 0 to 1.
    ctx.utf32Order = 0x51;
    EXPECT_EQ(GetUtf32ByteOrder(&ctx, &in, &out), E::InvalidArgument);
    EXPECT_EQ(in, 1u);
    EXPECT_EQ(out, 1u);
    // One value is written to both nibbles, which also replaces the invalid 5.
    ASSERT_EQ(SetUtf32ByteOrderBoth(&ctx, 0), E::Ok);
    EXPECT_EQ(ctx.utf32Order, 0x00);
}

TEST(ConversionContextTest, OptionSettersValidate) {
    ConversionContext ctx;
    ASSERT_EQ(InitConversionContext(&ctx), E::Ok);
    EXPECT_EQ(SetBomDetection(&ctx, 2), E::InvalidArgument);
    // A refused mode leaves the earlier one in force, here the default 1.
    EXPECT_EQ(SetBomMode(&ctx, 4), E::InvalidArgument);
    EXPECT_EQ(ctx.bomMode, 1);
    EXPECT_EQ(SetBomMode(&ctx, 3), E::Ok);
    EXPECT_EQ(SetAuxFlag(&ctx, 1), E::Ok);
    EXPECT_EQ(SetEscapeStripping(&ctx, 2), E::InvalidArgument);
    // A limit of 0 is stored as 0xFFFFFFFF, the same value the initialiser sets, while 5 is kept
    // as given.
    EXPECT_EQ(SetConversionLimits(&ctx, 0, 5), E::Ok);
    EXPECT_EQ(ctx.charLimit, 0xFFFFFFFFu);
    EXPECT_EQ(ctx.outputLimit, 5u);
    // The handler table of a charset needs a descriptor.
    ErrorHandlerTable table;
    InitErrorHandlerTable(&table);
    EXPECT_EQ(SetCharsetHandlerTable(&ctx, &table), E::InvalidArgument);

    // The two continuation states replace each other instead of adding up: going from 0x2 to
    // continuing gives 0x1, not 0x3.
    ASSERT_EQ(SetContinueNext(&ctx), E::Ok);
    EXPECT_EQ(ctx.continuation, 0x2);
    ASSERT_EQ(SetContinuing(&ctx), E::Ok);
    EXPECT_EQ(ctx.continuation, 0x1);
    ASSERT_EQ(SetContinueNext(&ctx), E::Ok);
    ASSERT_EQ(ClearContinuation(&ctx), E::Ok);
    EXPECT_EQ(ctx.continuation, 0);
    ASSERT_EQ(SetContinuingFlag(&ctx), E::Ok);
    EXPECT_EQ(ctx.continuation, 0x1);
}

TEST(ConversionContextTest, ReplacementCharacterRange) {
    ConversionContext ctx;
    ASSERT_EQ(InitConversionContext(&ctx), E::Ok);
    // The cases are both ends of the surrogate range and the first value above Unicode. Storing
    // 0x3F before each one shows that a refused character does not keep the old value but resets
    // it to 0; r starts at 1 so that the 0 must come from the getter.
    for (uint32_t bad : {0xD800u, 0xDFFFu, 0x110000u}) {
        ASSERT_EQ(SetReplacementChar(&ctx, 0x3F), E::Ok);
        EXPECT_EQ(SetReplacementChar(&ctx, bad), E::IllegalSequence);
        uint32_t r = 1;
        ASSERT_EQ(GetReplacementChar(&ctx, &r), E::Ok);
        EXPECT_EQ(r, 0u);
    }
    EXPECT_EQ(SetReplacementChar(&ctx, 0x10FFFF), E::Ok);
}

TEST(ConversionContextTest, PolicyKindsAndValues) {
    ConversionContext ctx;
    ASSERT_EQ(InitConversionContext(&ctx), E::Ok);
    // AllErrors and Truncated have no policy of their own, and 4 is above the highest policy
    // value. None of the three refused calls may touch the word.
    EXPECT_EQ(SetPolicy(&ctx, E::AllErrors, 2), E::InvalidArgument);
    EXPECT_EQ(SetPolicy(&ctx, E::Truncated, 2), E::InvalidArgument);
    EXPECT_EQ(SetPolicy(&ctx, E::Unmappable, 4), E::InvalidArgument);
    EXPECT_EQ(ctx.policy, 0);
    ASSERT_EQ(SetPolicy(&ctx, E::InvalidInput, 1), E::Ok);
    ASSERT_EQ(SetPolicy(&ctx, E::IllegalSequence, 2), E::Ok);
    ASSERT_EQ(SetPolicy(&ctx, E::OutOfRange, 3), E::Ok);
    ASSERT_EQ(SetPolicy(&ctx, E::Unmappable, 3), E::Ok);
    // Each error kind owns one nibble, lowest first: InvalidInput 1, IllegalSequence 2, OutOfRange
    // 3, Unmappable 3 read as 0x3321. Setting IllegalSequence to 0 afterwards clears just the
    // second nibble, giving 0x3301.
    EXPECT_EQ(ctx.policy, 0x3321);
    ASSERT_EQ(SetPolicy(&ctx, E::IllegalSequence, 0), E::Ok);
    EXPECT_EQ(ctx.policy, 0x3301);
    ASSERT_EQ(ClearPolicies(&ctx), E::Ok);
    EXPECT_EQ(ctx.policy, 0);
}

// Leading zero bytes of the packed value are dropped and the rest is stored from the highest byte
// down, so 0x4142 becomes 0x41, 0x42. A zero byte after a nonzero one is refused, as in
// 0x00410042, where it sits between 0x41 and 0x42.
TEST(ConversionContextTest, SubstitutionValueSplitsFromTheHighestByte) {
    ConversionContext ctx;
    ASSERT_EQ(InitCharsetContext(&ctx, GetCharsetUsAscii()), E::Ok);
    const struct {
        uint32_t packed;
        E status;
        uint8_t bytes[4];
        uint32_t value;
    } cases[] = {
        {0x4142, E::Ok, {0x41, 0x42, 0, 0}, 0x4142},
        {0x3F, E::Ok, {0x3F, 0, 0, 0}, 0x3F},
        {0x41424344, E::Ok, {0x41, 0x42, 0x43, 0x44}, 0x41424344},
        {0, E::Ok, {0, 0, 0, 0}, 0},
        {0x00410042, E::IllegalSequence, {0, 0, 0, 0}, 0},
        {0x41000000, E::IllegalSequence, {0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        // Putting 0x7A in first proves that a refused value clears the bytes and the packed value,
        // rather than leaving the previous substitution active.
        ASSERT_EQ(SetSubstitutionValue(&ctx, 0x7A), E::Ok);
        EXPECT_EQ(SetSubstitutionValue(&ctx, c.packed), c.status) << std::hex << c.packed;
        EXPECT_EQ(std::memcmp(ctx.substitutionBytes, c.bytes, 4), 0) << std::hex << c.packed;
        EXPECT_EQ(ctx.substitutionValue, c.value);
    }
    ConversionContext plain;
    ASSERT_EQ(InitConversionContext(&plain), E::Ok);
    // Without a descriptor the setter refuses even a value that passes above.
    EXPECT_EQ(SetSubstitutionValue(&plain, 0x3F), E::InvalidArgument);
}

TEST(ConversionContextTest, SubstitutionBytesAndFromChar) {
    ConversionContext ctx;
    ASSERT_EQ(InitCharsetContext(&ctx, GetCharsetIso8859_1()), E::Ok);
    // Five elements keep the pointer valid for the call that passes length 5. That length exceeds
    // the four-byte limit and clears the bytes stored before. The zero inside the array is
    // accepted, unlike a zero inside a packed value.
    const uint8_t bytes[] = {'a', 'b', 0, 'c', 'd'};
    ASSERT_EQ(SetSubstitutionBytes(&ctx, bytes, 4), E::Ok);
    EXPECT_EQ(ctx.substitutionBytes[0], 'a');
    EXPECT_EQ(ctx.substitutionBytes[1], 'b');
    EXPECT_EQ(ctx.substitutionBytes[2], 0);
    EXPECT_EQ(SetSubstitutionBytes(&ctx, bytes, 5), E::InvalidArgument);
    EXPECT_EQ(ctx.substitutionBytes[0], 0);

    // The character is encoded through the context's charset: U+00E9 is the single byte 0xE9 in
    // ISO 8859-1, while U+20AC has no code there, which fails and clears both the bytes and the
    // packed value.
    ASSERT_EQ(SetSubstitutionFromChar(&ctx, 0xE9), E::Ok);
    EXPECT_EQ(ctx.substitutionBytes[0], 0xE9);
    EXPECT_EQ(ctx.substitutionValue, 0xE9u);
    EXPECT_EQ(SetSubstitutionFromChar(&ctx, 0x20AC), E::Unmappable);
    EXPECT_EQ(ctx.substitutionBytes[0], 0);
    EXPECT_EQ(ctx.substitutionValue, 0u);
    // The same code point gives IllegalSequence from SetReplacementChar, so callers cannot expect
    // one status from both setters.
    EXPECT_EQ(SetSubstitutionFromChar(&ctx, 0x110000), E::InvalidInput);

    // The checked setter keeps the substitution bytes in step with the character.
    ASSERT_EQ(SetReplacementCharChecked(&ctx, 0x3F), E::Ok);
    EXPECT_EQ(ctx.replacementChar, 0x3Fu);
    EXPECT_EQ(ctx.substitutionBytes[0], 0x3F);
}

TEST(ConversionContextTest, UnicodeHandlerSlotsPerPair) {
    UnicodeErrorHandlerTable table;
    InitUnicodeHandlerTable(&table);
    using F = UnicodeForm;
    // UCS-2 sources raise only IllegalSequence.
    EXPECT_EQ(SetUnicodeHandler(&table, F::Ucs2, F::Utf8, E::InvalidInput, SkipHandler),
              E::InvalidArgument);
    EXPECT_EQ(SetUnicodeHandler(&table, F::Ucs2, F::Utf8, E::IllegalSequence, SkipHandler), E::Ok);
    EXPECT_EQ(GetUnicodeHandler(&table, F::Ucs2, F::Utf8, E::IllegalSequence), SkipHandler);
    // The handler set for UCS-2 to UTF-8 must not show up for another destination, since a pair
    // has slots of its own.
    EXPECT_EQ(GetUnicodeHandler(&table, F::Ucs2, F::Ucs2, E::IllegalSequence), nullptr);
    // OutOfRange exists for UTF-8 to UCS-2, not for UTF-8 to UTF-8.
    EXPECT_EQ(SetUnicodeHandler(&table, F::Utf8, F::Utf8, E::OutOfRange, SkipHandler),
              E::InvalidArgument);
    // AllErrors fills every kind the pair supports in one call, which the two lookups below
    // confirm for OutOfRange and InvalidInput.
    EXPECT_EQ(SetUnicodeHandler(&table, F::Utf8, F::Ucs2, E::AllErrors, IgnoreHandler), E::Ok);
    EXPECT_EQ(GetUnicodeHandler(&table, F::Utf8, F::Ucs2, E::OutOfRange), IgnoreHandler);
    EXPECT_EQ(GetUnicodeHandler(&table, F::Utf8, F::Ucs2, E::InvalidInput), IgnoreHandler);

    // Exactly 48 slots are used, all set by the all-pairs setters and none beyond.
    ASSERT_EQ(SetAllUnicodeHandlersSkip(&table, E::AllErrors), E::Ok);
    int used = 0;
    // The walk covers the whole array, so a handler stored outside the slots in use would push the
    // count above 48.
    for (ErrorHandler h : table.slots) {
        used += h != nullptr ? 1 : 0;
    }
    EXPECT_EQ(used, 48);
    ASSERT_EQ(SetAllUnicodeHandlersSubstitute(&table, E::IllegalSequence), E::Ok);
    // The substitute handler is picked by the destination form, as it has to write in that
    // encoding; the source UTF-16 plays no part in the choice.
    EXPECT_EQ(GetUnicodeHandler(&table, F::Utf16, F::Utf8, E::IllegalSequence),
              SubstituteHandlerFor(F::Utf8));
    EXPECT_EQ(SetAllUnicodeHandlersClear(&table, E::Truncated), E::InvalidArgument);
}

TEST(ConversionContextTest, CharsetHandlerGroups) {
    ErrorHandlerTable table;
    InitErrorHandlerTable(&table);
    // Decoding needs two halves per error, a producer for the value and a writer for the Unicode
    // form, and the group setter must fill both.
    ASSERT_EQ(SetDecodeHandlersSubstitute(&table, E::AllErrors), E::Ok);
    for (ValueHandler p : table.decodeProducers) {
        EXPECT_EQ(p, SubstituteValueProducer);
    }
    for (ErrorHandler w : table.decodeWriters) {
        EXPECT_NE(w, nullptr);
    }
    ASSERT_EQ(SetDecodeHandlersClear(&table, E::Unmappable), E::Ok);
    // Index 2 is the Unmappable entry in the producer array, and in the consumer array below.
    EXPECT_EQ(table.decodeProducers[2], nullptr);
    // The charset tables have no slot for these kinds: IllegalSequence is refused for decode
    // producers, OutOfRange for encode consumers and decode writers.
    EXPECT_EQ(SetDecodeProducer(&table, E::IllegalSequence, SkipValueHandler), E::InvalidArgument);
    EXPECT_EQ(SetEncodeConsumer(&table, E::OutOfRange, SkipValueHandler), E::InvalidArgument);
    ASSERT_EQ(SetEncodeHandlersSkip(&table, E::Unmappable), E::Ok);
    EXPECT_EQ(table.encodeConsumers[2], SkipValueHandler);
    // Readers lie in rows of three error kinds per Unicode form, so form * 3 + 2 is the Unmappable
    // reader of that form. Skipping installs it along with the consumer.
    EXPECT_EQ(table.encodeReaders[static_cast<int>(UnicodeForm::Utf16) * 3 + 2],
              EncodeReaderFor(UnicodeForm::Utf16));
    EXPECT_EQ(SetDecodeWriter(&table, UnicodeForm::Utf8, E::OutOfRange, SkipHandler),
              E::InvalidArgument);
}

TEST(ConversionContextTest, ResultRecordHelpers) {
    ConversionResult r;
    std::memset(&r, 0xFF, sizeof r);
    InitResultRecord(&r, 2, 1, E::Truncated);
    EXPECT_EQ(r.sourceUnitSize, 2);
    EXPECT_EQ(r.destinationUnitSize, 1);
    EXPECT_EQ(r.status, E::Truncated);
    EXPECT_EQ(r.charsRead, 0u);
    // A null record must be tolerated, as a context without a result record is allowed.
    InitResultRecord(nullptr, 1, 1, E::Ok);

    ConversionContext ctx;
    ASSERT_EQ(InitConversionContext(&ctx), E::Ok);
    // The status passed in is returned unchanged, with or without a record, so a caller can record
    // and return in one statement.
    EXPECT_EQ(RecordResult(&ctx, 1, 1, E::InvalidInput), E::InvalidInput);  // no record: fine
    ASSERT_EQ(SetResultRecord(&ctx, &r), E::Ok);
    const struct {
        uint32_t type;
        uint8_t size;
    } types[] = {{8, 1}, {16, 2}, {19, 2}, {20, 1}, {32, 4}, {35, 4}, {36, 1}};
    // The unit type selects the source unit size in bytes: the rows for 16 and 19 give 2, those
    // for 32 and 35 give 4, and the values just after, 20 and 36, fall back to 1.
    for (const auto& t : types) {
        EXPECT_EQ(RecordResultForUnitType(&ctx, E::InvalidArgument, t.type), E::InvalidArgument);
        EXPECT_EQ(r.sourceUnitSize, t.size) << t.type;
        EXPECT_EQ(r.destinationUnitSize, 1);
    }
}

TEST(ConversionContextTest, ErrorNames) {
    // The CJK table walkers compare statuses through these names, so a status used in their tables
    // needs a name that no other status shares.
    EXPECT_STREQ(ConversionErrorName(E::Unmappable), "Unmappable");
    EXPECT_STREQ(ConversionErrorName(E::OutputTooSmall), "OutputTooSmall");
    EXPECT_STREQ(ConversionErrorName(static_cast<E>(0x805C0002)), "Unknown");
}

}  // namespace
}  // namespace charconv
