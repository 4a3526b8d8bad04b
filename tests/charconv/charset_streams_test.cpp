/*
 * Runs the charset stream calls on short inputs and checks status, output and consumed count
 * together. The fixture holds one context with a result record attached; Use sets up both for a
 * descriptor, and the Decode and Encode helpers pass bytes through the dispatcher with a number
 * that selects the unit form of the text side. Policies, replacement values and handler tables are
 * set on this shared context, so within a test a setting holds for the following calls until it is
 * changed. Other tests call the UCS-2 entries directly, where text is counted in 16-bit units
 * instead of bytes.
 */
#include "charconv/charset_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "charconv/single_byte.h"

namespace charconv {
namespace {

using E = ConversionError;
using Bytes = std::vector<uint8_t>;

class CharsetStreamsTest : public testing::Test {
  protected:
    // May be called again inside a test to change the charset. A failed ASSERT here leaves only
    // this helper, not the test that called it.
    void Use(const CharsetDescriptor* d) {
        ASSERT_EQ(InitCharsetContext(&ctx_, d), E::Ok);
        ASSERT_EQ(SetResultRecord(&ctx_, &result_), E::Ok);
    }
    void SetUp() override { Use(GetCharsetWindows1252()); }

    struct Out {
        E status;
        Bytes bytes;
        uint32_t consumed;
    };
    // Decode through the dispatcher into ample room; bytes as the unit type lays them out.
    Out Decode(const Bytes& in, uint32_t unitType, uint32_t size = 256) {
        // Four zero bytes, one NUL of the widest unit, follow the input, but the length passed on
        // doesn't count them.
        Bytes src = in;
        src.insert(src.end(), 4, 0);
        Bytes out(size + 8, 0xEE);
        uint32_t consumed = 0;
        uint32_t written = 0;
        E s = ConvertDecode(&ctx_, src.data(), static_cast<uint32_t>(in.size()), &consumed,
                            unitType, out.data(), size, &written);
        // Cuts the buffer to the reported length, so comparing bytes checks the written count as
        // well as the content.
        out.resize(written);
        return {s, out, consumed};
    }
    // The input must already be laid out as unitType demands; consumed comes back in bytes, not
    // units.
    Out Encode(const Bytes& in, uint32_t unitType, uint32_t size = 256) {
        Bytes src = in;
        src.insert(src.end(), 4, 0);
        Bytes out(size + 8, 0xEE);
        uint32_t consumed = 0;
        uint32_t written = 0;
        E s = ConvertEncode(&ctx_, unitType, src.data(), static_cast<uint32_t>(in.size()),
                            &consumed, out.data(), size, &written);
        out.resize(written);
        return {s, out, consumed};
    }

    ConversionContext ctx_;
    ConversionResult result_{};
};

// "h\u00E9\u20AC" in each unit type's layout.
struct UnitCase {
    uint32_t unitType;
    Bytes text;
};
const UnitCase kUnits[] = {
    {8, {'h', 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
    {16, {'h', 0, 0xE9, 0, 0xAC, 0x20}},  // the context's order: little-endian by default
    {17, {0, 'h', 0, 0xE9, 0x20, 0xAC}},
    {18, {'h', 0, 0xE9, 0, 0xAC, 0x20}},
    {19, {'h', 0, 0xE9, 0, 0xAC, 0x20}},
    {32, {'h', 0, 0, 0, 0xE9, 0, 0, 0, 0xAC, 0x20, 0, 0}},
    {33, {0, 0, 0, 'h', 0, 0, 0, 0xE9, 0, 0, 0x20, 0xAC}},
    {34, {'h', 0, 0, 0, 0xE9, 0, 0, 0, 0xAC, 0x20, 0, 0}},
    {35, {'h', 0, 0, 0, 0xE9, 0, 0, 0, 0xAC, 0x20, 0, 0}},
};

TEST_F(CharsetStreamsTest, EveryUnitTypeDecodesAndEncodesTheSameText) {
    // One-, two- and three-byte UTF-8 characters in a row: the text takes 6 bytes in UTF-8 and
    // UTF-16 and 12 in UTF-32, always from 3 charset bytes.
    const Bytes cp1252 = {'h', 0xE9, 0x80};
    for (const UnitCase& u : kUnits) {
        SCOPED_TRACE(u.unitType);
        Out d = Decode(cp1252, u.unitType);
        EXPECT_EQ(d.status, E::Ok);
        EXPECT_EQ(d.bytes, u.text);
        EXPECT_EQ(d.consumed, 3u);
        uint32_t needed = 0;
        uint32_t consumed = 0;
        ASSERT_EQ(MeasureDecode(&ctx_, cp1252.data(), 3, &consumed, u.unitType, &needed), E::Ok);
        EXPECT_EQ(needed, u.text.size());
        ASSERT_EQ(MeasureDecodeWithNul(&ctx_, cp1252.data(), 3, &consumed, u.unitType, &needed),
                  E::Ok);
        // The terminator is counted as one whole unit of the output form, so type 19 needs 6 + 2 =
        // 8 bytes.
        EXPECT_EQ(needed, u.text.size() + charconv::UnitSizeOf(u.unitType));

        Out e = Encode(u.text, u.unitType);
        EXPECT_EQ(e.status, E::Ok);
        EXPECT_EQ(e.bytes, cp1252);
        EXPECT_EQ(e.consumed, u.text.size());
        ASSERT_EQ(MeasureEncode(&ctx_, u.unitType, u.text.data(),
                                static_cast<uint32_t>(u.text.size()), &consumed, &needed),
                  E::Ok);
        EXPECT_EQ(needed, 3u);
        ASSERT_EQ(MeasureEncodeWithNul(&ctx_, u.unitType, u.text.data(),
                                       static_cast<uint32_t>(u.text.size()), &consumed, &needed),
                  E::Ok);
        // On the charset side the terminator is a single byte.
        EXPECT_EQ(needed, 4u);
        // The forced orders are put back after the call.
        EXPECT_EQ(ctx_.utf16Order, 0x11);
        EXPECT_EQ(ctx_.utf32Order, 0x11);
        EXPECT_EQ(ctx_.bomDetection, 1);
    }
}

TEST_F(CharsetStreamsTest, UnitLengthRules) {
    const Bytes two = {'a', 0, 'b', 0, 'c'};
    // One byte can't fill a 16-bit unit, so nothing is converted.
    Out o = Encode(Bytes{'a'}, 19);
    EXPECT_EQ(o.status, E::Truncated);
    EXPECT_TRUE(o.bytes.empty());
    // Starts at a wrong value, so the 4 expected below must come from the call.
    uint32_t consumed = 9;
    uint32_t needed = 0;
    // The two whole units are still measured, giving 4 bytes consumed and 2 needed; the odd fifth
    // byte turns the status into Truncated.
    EXPECT_EQ(MeasureEncode(&ctx_, 19, two.data(), 5, &consumed, &needed), E::Truncated);
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(needed, 2u);
    EXPECT_EQ(result_.status, E::Truncated);
    EXPECT_EQ(MeasureEncode(&ctx_, 19, two.data(), 4, &consumed, nullptr), E::InvalidArgument);
    EXPECT_EQ(MeasureEncode(&ctx_, 20, two.data(), 4, &consumed, &needed), E::InvalidArgument);
    EXPECT_EQ(MeasureEncode(nullptr, 19, two.data(), 4, &consumed, &needed), E::InvalidArgument);

    uint8_t out[4] = {0x55, 0x55, 0x55, 0x55};
    uint32_t written = 0;
    EXPECT_EQ(ConvertDecode(&ctx_, two.data(), 1, &consumed, 20, out, 4, &written),
              E::InvalidArgument);
    // A refused unit type still leaves an empty string in the output: the first byte is cleared
    // and the next one keeps its fill.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0x55);
}

TEST_F(CharsetStreamsTest, ByteOrderMarks) {
    // Every U+FEFF of the input is dropped when encoding.
    Use(GetCharsetUsAscii());
    // US-ASCII has no code for U+FEFF, so Ok shows that the mark was dropped before encoding. Its
    // two bytes still count as consumed.
    Out o = Encode(Bytes{0xFF, 0xFE, 'A', 0}, 19);
    EXPECT_EQ(o.status, E::Ok);
    EXPECT_EQ(o.bytes, Bytes{'A'});
    EXPECT_EQ(o.consumed, 4u);
    // UTF-16 with detection: a swapped mark switches the input order, then is dropped.
    o = Encode(Bytes{0xFE, 0xFF, 0, 'A', 0, 'B'}, 16);
    // In the default little-endian order FE FF reads as U+FFFE. That switches the order, so 00 41
    // becomes 'A'.
    EXPECT_EQ(o.bytes, (Bytes{'A', 'B'}));
    // Mode 3 writes one mark before the decoded text.
    ASSERT_EQ(SetBomMode(&ctx_, 3), E::Ok);
    // The mark takes the form of the requested unit: FE FF for big-endian UTF-16 here, EF BB BF
    // for UTF-8 below.
    o = Decode(Bytes{'h', 'i'}, 17);
    EXPECT_EQ(o.status, E::Ok);
    EXPECT_EQ(o.bytes, (Bytes{0xFE, 0xFF, 0, 'h', 0, 'i'}));
    o = Decode(Bytes{'h', 'i'}, 8);
    EXPECT_EQ(o.bytes, (Bytes{0xEF, 0xBB, 0xBF, 'h', 'i'}));
}

// Without a policy or handler the walk ends in front of the failing byte: for 61 81 62 one unit is
// written and one byte consumed. A NUL ends it the same way but with Ok, so the 0xFF behind it is
// never reached.
TEST_F(CharsetStreamsTest, DecodeStopsAtTheFirstBadByteWithoutHandlers) {
    const struct {
        const CharsetDescriptor* d;
        Bytes in;
        E status;
        size_t units;
        uint32_t consumed;
    } cases[] = {
        {GetCharsetWindows1252(), {'a', 0x81, 'b'}, E::Unmappable, 1, 1},
        {GetCharsetUsAscii(), {'a', 'b', 0x80}, E::InvalidInput, 2, 2},
        {GetCharsetIso8859_6(), {0xA1}, E::Unmappable, 0, 0},
        {GetCharsetIso8859_1(), {'a', 0, 0xFF}, E::Ok, 1, 1},  // the NUL ends the text
        {GetPlaceholderNone(), {'a'}, E::Unmappable, 0, 0},
    };
    for (const auto& c : cases) {
        Use(c.d);
        Out o = Decode(c.in, 19);
        EXPECT_EQ(o.status, c.status);
        // Type 19 writes two bytes for each unit.
        EXPECT_EQ(o.bytes.size(), 2 * c.units);
        EXPECT_EQ(o.consumed, c.consumed);
    }
}

TEST_F(CharsetStreamsTest, DecodeHandlers) {
    const Bytes in = {'a', 0x81, 'b'};
    // Policy 2 skips the bad byte and goes on with the next one.
    ASSERT_EQ(SetPolicy(&ctx_, E::Unmappable, 2), E::Ok);
    EXPECT_EQ(Decode(in, 19).bytes, (Bytes{'a', 0, 'b', 0}));
    ASSERT_EQ(SetPolicy(&ctx_, E::Unmappable, 1), E::Ok);  // ignore acts as skip for charsets
    EXPECT_EQ(Decode(in, 19).bytes, (Bytes{'a', 0, 'b', 0}));
    ASSERT_EQ(SetPolicy(&ctx_, E::Unmappable, 3), E::Ok);
    // Policy 3 writes U+FFFD, the replacement in force until one is set, in the layout of each
    // unit type.
    EXPECT_EQ(Decode(in, 19).bytes, (Bytes{'a', 0, 0xFD, 0xFF, 'b', 0}));
    EXPECT_EQ(Decode(in, 8).bytes, (Bytes{'a', 0xEF, 0xBF, 0xBD, 'b'}));
    EXPECT_EQ(Decode(in, 33).bytes, (Bytes{0, 0, 0, 'a', 0, 0, 0xFF, 0xFD, 0, 0, 0, 'b'}));

    // Through the handler table instead of the policy word.
    ASSERT_EQ(ClearPolicies(&ctx_), E::Ok);
    ErrorHandlerTable table;
    InitErrorHandlerTable(&table);
    ASSERT_EQ(SetDecodeHandlersSubstitute(&table, E::AllErrors), E::Ok);
    ASSERT_EQ(SetCharsetHandlerTable(&ctx_, &table), E::Ok);
    ASSERT_EQ(SetReplacementChar(&ctx_, u'?'), E::Ok);
    EXPECT_EQ(Decode(in, 19).bytes, (Bytes{'a', 0, '?', 0, 'b', 0}));
    // A substitute that UCS-2 cannot hold is OutOfRange.
    ASSERT_EQ(SetReplacementChar(&ctx_, 0x1F600), E::Ok);
    EXPECT_EQ(Decode(in, 19).status, E::OutOfRange);
    // UTF-32 has room for the same substitute: U+1F600 is stored little-endian as 00 F6 01 00.
    EXPECT_EQ(Decode(in, 35).bytes, (Bytes{'a', 0, 0, 0, 0x00, 0xF6, 0x01, 0, 'b', 0, 0, 0}));
    // The table is changed without being attached again and the next call follows it. The context
    // therefore reads the caller's table, which must stay alive while the context is in use.
    ASSERT_EQ(SetDecodeHandlersSkip(&table, E::Unmappable), E::Ok);
    EXPECT_EQ(Decode(in, 19).bytes, (Bytes{'a', 0, 'b', 0}));
}

TEST_F(CharsetStreamsTest, EncodeHandlersAndSubstitution) {
    Use(GetCharsetIso8859_1());
    const Bytes in = {'a', 0, 0xAC, 0x20, 'b', 0};  // a U+20AC b
    Out o = Encode(in, 19);
    EXPECT_EQ(o.status, E::Unmappable);
    EXPECT_EQ(o.bytes, Bytes{'a'});
    // Only 'a' counts as consumed, two bytes in this form; the failing character is left in the
    // input.
    EXPECT_EQ(o.consumed, 2u);
    ASSERT_EQ(SetSubstitutionValue(&ctx_, 0x3F3F), E::Ok);
    ASSERT_EQ(SetPolicy(&ctx_, E::Unmappable, 3), E::Ok);
    EXPECT_EQ(Encode(in, 19).bytes, (Bytes{'a', '?', '?', 'b'}));
    // The three UTF-8 bytes are one character and are replaced once, not byte by byte.
    EXPECT_EQ(Encode(Bytes{'a', 0xE2, 0x82, 0xAC, 'b'}, 8).bytes, (Bytes{'a', '?', '?', 'b'}));
    ASSERT_EQ(SetPolicy(&ctx_, E::Unmappable, 2), E::Ok);
    EXPECT_EQ(Encode(in, 19).bytes, (Bytes{'a', 'b'}));
    // A surrogate unit is IllegalSequence, with its own policy.
    const Bytes lone = {'a', 0, 0x00, 0xD8, 'b', 0};
    // The skip policy set for Unmappable is still active but doesn't cover this error, so the call
    // fails until IllegalSequence gets its own policy.
    EXPECT_EQ(Encode(lone, 19).status, E::IllegalSequence);
    ASSERT_EQ(SetPolicy(&ctx_, E::IllegalSequence, 3), E::Ok);
    EXPECT_EQ(Encode(lone, 19).bytes, (Bytes{'a', '?', '?', 'b'}));

    // The table form: substitution bytes through the reader of the source form.
    ASSERT_EQ(ClearPolicies(&ctx_), E::Ok);
    ErrorHandlerTable table;
    InitErrorHandlerTable(&table);
    ASSERT_EQ(SetEncodeHandlersSubstitute(&table, E::Unmappable), E::Ok);
    ASSERT_EQ(SetCharsetHandlerTable(&ctx_, &table), E::Ok);
    const uint8_t star = '*';
    ASSERT_EQ(SetSubstitutionBytes(&ctx_, &star, 1), E::Ok);
    // The single byte has taken the place of the earlier two-byte value.
    EXPECT_EQ(Encode(in, 19).bytes, (Bytes{'a', '*', 'b'}));
    EXPECT_EQ(Encode(Bytes{0, 'a', 0x20, 0xAC}, 17).bytes, (Bytes{'a', '*'}));
}

TEST_F(CharsetStreamsTest, EncodeOverflowAndCountingAgree) {
    Use(GetCharsetWindows1252());
    const std::u16string text = u"\u20ACabc\u00E9\u0178";
    uint32_t consumed = 0;
    uint32_t needed = 0;
    // Length 0 means that the text runs to its NUL. All six characters have one-byte codes, and
    // the terminator isn't counted.
    ASSERT_EQ(MeasureUcs2ToCharset(&ctx_, text.c_str(), 0, &consumed, &needed), E::Ok);
    EXPECT_EQ(needed, 6u);
    EXPECT_EQ(consumed, 6u);
    uint8_t out[8] = {};
    uint32_t written = 0;
    // Exactly the counted size: the counted entry succeeds, the string entry needs one more.
    EXPECT_EQ(ConvertUcs2ToCharsetCounted(&ctx_, text.c_str(), 0, &consumed, out, 6, &written),
              E::Ok);
    EXPECT_EQ(written, 6u);
    // The literal is split because a, b and c are hex digits: "\x80abc" would be read as one
    // escape.
    EXPECT_EQ(std::memcmp(out,
                          "\x80"
                          "abc\xE9\x9F",
                          6),
              0);
    // The string entry keeps one byte for the NUL, so room for 6 holds five characters and the NUL
    // at out[5]. Room for 7 takes the whole text.
    EXPECT_EQ(ConvertUcs2ToCharsetString(&ctx_, text.c_str(), 0, &consumed, out, 6, &written),
              E::OutputTooSmall);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(consumed, 5u);
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(result_.destinationUnitsNeeded, 6u);
    EXPECT_EQ(ConvertUcs2ToCharsetString(&ctx_, text.c_str(), 0, &consumed, out, 7, &written),
              E::Ok);
    EXPECT_EQ(ConvertUcs2ToCharsetString(nullptr, text.c_str(), 0, &consumed, out, 7, &written),
              E::InvalidArgument);
    EXPECT_EQ(ConvertUcs2ToCharsetString(&ctx_, nullptr, 0, &consumed, out, 7, &written),
              E::NullSource);
}

TEST_F(CharsetStreamsTest, ContextWithoutDescriptorFailsEveryCharacter) {
    ConversionContext plain;
    ASSERT_EQ(InitConversionContext(&plain), E::Ok);
    // Skipping unmappable characters must not hide the missing descriptor: both calls below still
    // fail with NoDescriptor.
    ASSERT_EQ(SetPolicy(&plain, E::Unmappable, 2), E::Ok);
    const uint8_t in[] = {'a', 0};
    char16_t out[4];
    uint32_t consumed = 0;
    uint32_t written = 0;
    EXPECT_EQ(ConvertCharsetToUcs2String(&plain, in, 1, &consumed, out, 4, &written),
              E::NoDescriptor);
    const char16_t text[] = u"a";
    uint8_t bytes[4];
    EXPECT_EQ(ConvertUcs2ToCharsetString(&plain, text, 1, &consumed, bytes, 4, &written),
              E::NoDescriptor);
    // The code point is checked before the descriptor, so a surrogate or an oversized value gets
    // its own error even with a null descriptor.
    EXPECT_EQ(EncodeWithDescriptor(0xD800, nullptr, bytes, 4, &written), E::IllegalSequence);
    EXPECT_EQ(EncodeWithDescriptor(0x80000000u, nullptr, bytes, 4, &written), E::InvalidInput);
}

// Claims success and a character but takes no byte, so a loop that advances by consumed would stay
// on the same byte forever.
ConversionError DecodeTakingNothing(const CharsetDescriptor*, const uint8_t*, uint32_t,
                                    uint32_t* consumed, uint32_t* codePoint) {
    *consumed = 0;
    *codePoint = 0x41;
    return E::Ok;
}

TEST_F(CharsetStreamsTest, DecoderThatTakesNothingCannotSpin) {
    const CharsetDescriptor d = {0x07000001, 0, DecodeTakingNothing, nullptr};
    Use(&d);
    const Bytes in = {'a', 'b'};
    Out o = Decode(in, 19);
    // The reported character is discarded too, so the output stays empty.
    EXPECT_EQ(o.status, E::BadStepCount);
    EXPECT_TRUE(o.bytes.empty());
    // Also with length 0, where only a NUL would end the walk.
    const uint8_t terminated[] = {'a', 'b', 0};
    uint32_t consumed = 0;
    uint32_t needed = 0;
    EXPECT_EQ(MeasureCharsetToUcs2(&ctx_, terminated, 0, &consumed, &needed), E::BadStepCount);
}

TEST_F(CharsetStreamsTest, GenericDescriptorCalls) {
    const uint8_t euro = 0x80;
    uint32_t consumed = 0;
    char16_t unit = 0;
    EXPECT_EQ(DecodeWithDescriptorToUcs2(GetCharsetWindows1252(), &euro, 1, &consumed, &unit),
              E::Ok);
    EXPECT_EQ(unit, u'\u20AC');
    EXPECT_EQ(DecodeWithDescriptorToUcs2(GetCharsetWindows1252(), &euro, 1, &consumed, nullptr),
              E::NoOutputBuffer);
    uint8_t utf8[4] = {};
    uint32_t written = 0;
    EXPECT_EQ(
        DecodeWithDescriptorToUtf8(GetCharsetWindows1252(), &euro, 1, &consumed, utf8, 4, &written),
        E::Ok);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(utf8[0], 0xE2);
    // A nonzero start shows that a failed call clears the code point instead of leaving the old
    // value.
    uint32_t cp = 5;
    EXPECT_EQ(DecodeWithDescriptor(nullptr, &euro, 1, &consumed, &cp), E::NoDescriptor);
    EXPECT_EQ(cp, 0u);
    EXPECT_EQ(consumed, 0u);
    uint8_t b = 0;
    // Only the low 16 bits are used: 0x120AC is encoded as U+20AC, the euro sign.
    EXPECT_EQ(EncodeWithDescriptor16(0x120AC, GetCharsetWindows1252(), &b, 1, &written), E::Ok);
    EXPECT_EQ(b, 0x80);
}

}  // namespace
}  // namespace charconv
