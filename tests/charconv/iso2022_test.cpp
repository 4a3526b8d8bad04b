/*
 * Checks the ISO-2022-JP conversion at two levels. The fixture tests build a descriptor, start a
 * context from it and pass whole texts through the counted, string and measuring entries, while
 * the engine tests set the register state by hand and call the item decoder and the designation
 * writer directly. The context carries the designated sets between calls: a call starts from the
 * cleared state unless the continuation marks say otherwise, so the order of marking and
 * converting matters in the split tests. Expected values are literal bytes, so a lost escape or
 * return to ASCII shows up as a difference.
 */
#include "charconv/iso2022.h"

#include <gtest/gtest.h>

#include <string>

namespace charconv {
namespace {

using E = ConversionError;

// GoogleTest builds a new fixture for each test, so no shift state passes between tests. Within
// one test the Decode and Encode calls share ctx_, which is what the continuation tests rely on.
class Iso2022JpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildIso2022JpDescriptor(&d_);
        // A fatal failure here keeps the test body from running with an unusable context.
        ASSERT_EQ(InitIso2022Context(&ctx_, &d_), E::Ok);
    }

    struct Decoded {
        E status;
        uint32_t consumed;
        std::u16string text;
    };
    // The room is counted in 16-bit units and must not exceed 64, the size of the local buffer.
    // The text is cut by the reported count, not at a NUL, so a wrong count shows in the
    // comparison.
    Decoded Decode(const std::string& bytes, uint32_t room = 64) {
        char16_t out[64] = {};
        uint32_t consumed = 0;
        uint32_t written = 0;
        const E s = ConvertIso2022ToUcs2Counted(
            &ctx_, reinterpret_cast<const uint8_t*>(bytes.data()),
            static_cast<uint32_t>(bytes.size()), &consumed, out, room, &written);
        return {s, consumed, std::u16string(out, written)};
    }

    struct Encoded {
        E status;
        uint32_t consumed;
        std::string bytes;
    };
    // Here the room is counted in bytes, again with 64 as the upper bound.
    Encoded Encode(const std::u16string& text, uint32_t room = 64) {
        uint8_t out[64] = {};
        uint32_t consumed = 0;
        uint32_t written = 0;
        const E s = ConvertUcs2ToIso2022Counted(
            &ctx_, text.data(), static_cast<uint32_t>(text.size()), &consumed, out, room, &written);
        return {s, consumed, std::string(reinterpret_cast<char*>(out), written)};
    }

    JapaneseCharsetDescriptor d_{};
    ConversionContext ctx_{};
};

TEST_F(Iso2022JpTest, DescriptorHasNoGenericCalls) {
    uint32_t consumed = 0;
    uint32_t cp = 0;
    const uint8_t a = 'A';
    EXPECT_EQ(DecodeWithDescriptor(&d_, &a, 1, &consumed, &cp), E::NoDescriptor);
    uint8_t out[4];
    uint32_t written = 0;
    EXPECT_EQ(EncodeWithDescriptor('A', &d_, out, 4, &written), E::NoDescriptor);
    // A copy loses its configuration, so the fixture's descriptor stays whole.
    JapaneseCharsetDescriptor noConfig = d_;
    noConfig.iso2022Config = nullptr;
    ConversionContext ctx;
    EXPECT_EQ(InitIso2022Context(&ctx, &noConfig), E::NoDescriptor);
}

// Without a context every entry refuses the call and leaves the caller's outputs alone.
TEST_F(Iso2022JpTest, NoContextIsRefusedUntouched) {
    const uint8_t bytes[] = {'A', 0};
    const char16_t text[] = {u'A', 0};
    char16_t units[4] = {u'x', u'x', u'x', u'x'};
    uint8_t out[4] = {'x', 'x', 'x', 'x'};
    // The 7s and the 'x' fillers differ from anything a conversion of this single 'A' would store,
    // so a stray write is noticed.
    uint32_t consumed = 7;
    uint32_t count = 7;
    EXPECT_EQ(MeasureIso2022ToUcs2(nullptr, bytes, 1, &consumed, &count), E::InvalidArgument);
    EXPECT_EQ(ConvertIso2022ToUcs2String(nullptr, bytes, 1, &consumed, units, 4, &count),
              E::InvalidArgument);
    EXPECT_EQ(ConvertIso2022ToUcs2Counted(nullptr, bytes, 1, &consumed, units, 4, &count),
              E::InvalidArgument);
    EXPECT_EQ(MeasureUcs2ToIso2022(nullptr, text, 1, &consumed, &count), E::InvalidArgument);
    EXPECT_EQ(ConvertUcs2ToIso2022String(nullptr, text, 1, &consumed, out, 4, &count),
              E::InvalidArgument);
    EXPECT_EQ(ConvertUcs2ToIso2022Counted(nullptr, text, 1, &consumed, out, 4, &count),
              E::InvalidArgument);
    EXPECT_EQ(consumed, 7u);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(units[0], u'x');
    EXPECT_EQ(out[0], 'x');
}

TEST_F(Iso2022JpTest, Decodes) {
    const struct {
        std::string bytes;
        E status;
        // Counts input bytes up to the last finished item. The first case gives 9: two escapes of
        // 3, a kanji of 2 and the A. A failing item is left out together with the escapes directly
        // before it, so "A\x1B$B\x30" gives 1 although its designation was complete. A designation
        // that ends the text is counted; a NUL that ends it is not.
        uint32_t consumed;
        std::u16string text;
    } cases[] = {
        {"\x1B$B\x30\x21\x1B(BA", E::Ok, 9, u"\u4E9CA"},
        {"\x1B$@\x30\x21", E::Ok, 5, u"\u4E9C"},  // JIS C 6226-1978
        {"\x1B(J\x5C\x7E", E::Ok, 5, u"\\~"},     // Roman decodes as ASCII
        {"\x1B(I\x31", E::Ok, 4, u"\uFF71"},
        {"\x1B$B\x21\x3D", E::Ok, 5, u"\u2015"},  // Microsoft form
        {"A\x1B(B", E::Ok, 4, u"A"},              // ends in a designation
        {"\x1B$B", E::Ok, 3, u""},
        {"\x1B%G\x1B%@A", E::Ok, 7, u"A"},  // ESC % items consume and move on
        {"\x1B"
         "0A",
         E::Ok, 3,
         u"\x1B"
         u"0A"},                                          // private control function passed on
        {"\x1B$(D\x30\x21", E::IllegalSequence, 0, u""},  // unknown set empties G0
        {"\x1B$", E::Truncated, 0, u""},
        {"A\x1B$B\x30", E::Truncated, 1, u"A"},
        {"A\xB1", E::InvalidInput, 1, u"A"},  // no 8-bit form
        {"\x1B\x28\x80", E::InvalidInput, 0, u""},
        {"\x1B$B\x30\x7F", E::InvalidInput, 0, u""},
        {"\x1B$B\x29\x21", E::Unmappable, 0, u""},  // row 9
        {std::string("AB\0C", 4), E::Ok, 2, u"AB"},
    };
    // All cases run through one context without a continuation mark. The case after the bare
    // "\x1B$B" still reads its A as ASCII, so each call has to begin from the initial state.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const Decoded d = Decode(c.bytes);
        // Comparing the names makes a mismatch print readable text.
        EXPECT_STREQ(ConversionErrorName(d.status), ConversionErrorName(c.status));
        EXPECT_EQ(d.consumed, c.consumed);
        EXPECT_EQ(d.text, c.text);
    }
}

TEST_F(Iso2022JpTest, EscapeFlagDropsPassedSequences) {
    // Without this flag the same input yields ESC, '0' and 'A', as the table in Decodes expects.
    ASSERT_EQ(SetEscapeStripping(&ctx_, 1), E::Ok);
    const Decoded d = Decode(
        "\x1B"
        "0A");
    EXPECT_EQ(d.status, E::Ok);
    EXPECT_EQ(d.text, u"A");
}

TEST_F(Iso2022JpTest, Encodes) {
    const struct {
        std::u16string text;
        E status;
        // A designation is written only when the set changes, so two kanji in a row share one, and
        // a text that ends outside ASCII gets ESC ( B appended. U+2014 and U+2015 share the bytes
        // 21 3D, so U+2014 comes back as U+2015. On failure the bytes hold the text before the
        // refused unit.
        std::string bytes;
    } cases[] = {
        {u"\u65E5A", E::Ok, "\x1B$B\x46\x7C\x1B(BA"},
        {u"\u65E5", E::Ok, "\x1B$B\x46\x7C\x1B(B"},
        {u"A\u65E5\u672C", E::Ok, "A\x1B$B\x46\x7C\x4B\x5C\x1B(B"},
        {u"\uFF71", E::Ok, "\x1B(I\x31\x1B(B"},
        {u"\u2015\u2014", E::Ok, "\x1B$B\x21\x3D\x21\x3D\x1B(B"},
        {u"\uFEFFA", E::Ok, "A"},
        // An ESC of the input is applied: the kanji after it needs no designation of its own.
        {u"\x1B$B\u65E5", E::Ok, "\x1B$B\x46\x7C\x1B(B"},
        {u"A\x0E", E::OutOfRange, "A"},
        {u"A\u00A0", E::Unmappable, "A"},
        {u"A\xD800", E::IllegalSequence, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const Encoded e = Encode(c.text);
        EXPECT_STREQ(ConversionErrorName(e.status), ConversionErrorName(c.status));
        EXPECT_EQ(e.bytes, c.bytes);
    }
}

TEST_F(Iso2022JpTest, CountedRoomForTheReturn) {
    uint32_t consumed = 0;
    uint32_t needed = 0;
    const char16_t text[] = u"\u65E5";
    ASSERT_EQ(MeasureUcs2ToIso2022(&ctx_, text, 1, &consumed, &needed), E::Ok);
    // Three bytes of designation, two of character and three for the return to ASCII.
    EXPECT_EQ(needed, 8u);
    const Encoded tooSmall = Encode(u"\u65E5", 5);  // 5 bytes of character, 3 reserved
    EXPECT_EQ(tooSmall.status, E::OutputTooSmall);
    EXPECT_EQ(tooSmall.consumed, 0u);
    EXPECT_EQ(tooSmall.bytes, "");
    const Encoded exact = Encode(u"\u65E5", 8);
    EXPECT_EQ(exact.status, E::Ok);
    EXPECT_EQ(exact.bytes, "\x1B$B\x46\x7C\x1B(B");

    // The string entry keeps one byte for its NUL.
    uint8_t out[9] = {};
    uint32_t written = 0;
    EXPECT_EQ(ConvertUcs2ToIso2022String(&ctx_, text, 1, &consumed, out, 9, &written), E::Ok);
    EXPECT_EQ(written, 8u);
    EXPECT_EQ(out[8], 0);
}

// The caller marks the text as continued before the first call, so no return is written; that
// first call then starts from the cleared state and designates what it needs.
TEST_F(Iso2022JpTest, ContinuedEncodeKeepsTheState) {
    ASSERT_EQ(SetContinueNext(&ctx_), E::Ok);
    const Encoded first = Encode(u"\u65E5");
    EXPECT_EQ(first.bytes, "\x1B$B\x46\x7C");  // no return: the next call continues
    // The two-byte set is still designated, so the character needs no escape.
    const Encoded second = Encode(u"\u672C");
    EXPECT_EQ(second.bytes, "\x4B\x5C");
    ASSERT_EQ(ClearContinuation(&ctx_), E::Ok);
    // The last piece must continue from the two-byte set: its A needs ESC ( B first, where a
    // cleared state would give a plain "A".
    ASSERT_EQ(SetContinuing(&ctx_), E::Ok);
    const Encoded last = Encode(u"A");
    EXPECT_EQ(last.bytes, "\x1B(BA");
}

// Feeding a text in two pieces, the second from where the first stopped, gives what one call
// gives, wherever the text is cut.
TEST_F(Iso2022JpTest, SplitAtEveryOffset) {
    const std::string text =
        "AB\x1B$B\x46\x7C\x4B\x5C\x38\x6C\x1B(I\x31\x32\x1B(Jx\x1B$@\x30\x21\x1B(B \x1B"
        "0z";
    const Decoded whole = Decode(text);
    ASSERT_EQ(whole.status, E::Ok);
    // Both pieces are non-empty at every cut.
    for (uint32_t cut = 1; cut < text.size(); ++cut) {
        SCOPED_TRACE(cut);
        // The previous round left its end state and a continuation mark in the context.
        ASSERT_EQ(InitIso2022Context(&ctx_, &d_), E::Ok);
        const Decoded head = Decode(text.substr(0, cut));
        // Truncated is expected when the cut falls inside an escape or a two-byte character. With
        // a cut at 6 the head is "AB", ESC $ B and 0x46; it consumes 2, so the tail reads the
        // designation again.
        ASSERT_TRUE(head.status == E::Ok || head.status == E::Truncated)
            << ConversionErrorName(head.status);
        // Has to come before the tail is decoded. With a cut at 5 the head consumes the
        // designation, and the tail starts with 46 7C, which is a kanji only if that set is kept.
        ASSERT_EQ(SetContinueNext(&ctx_), E::Ok);
        const Decoded tail = Decode(text.substr(head.consumed));
        ASSERT_EQ(tail.status, E::Ok);
        EXPECT_EQ(head.text + tail.text, whole.text);
    }
}

TEST_F(Iso2022JpTest, OverflowLeavesTheStateForTheNextCall) {
    const std::string text = "\x1B$B\x46\x7C\x4B\x5C";
    const Decoded head = Decode(text, 1);
    ASSERT_EQ(SetContinueNext(&ctx_), E::Ok);
    EXPECT_EQ(head.status, E::OutputTooSmall);
    // The escape and the first kanji; the second kanji found no room and stays unread.
    EXPECT_EQ(head.consumed, 5u);
    EXPECT_EQ(head.text, u"\u65E5");
    // These two bytes carry no escape, so they decode to one kanji only from the kept state.
    const Decoded tail = Decode(text.substr(head.consumed));
    EXPECT_EQ(tail.status, E::Ok);
    EXPECT_EQ(tail.text, u"\u672C");
}

TEST(Iso2022EngineTest, GenericEscapesChangeRegistersAndShifts) {
    JapaneseCharsetDescriptor d{};
    BuildIso2022JpDescriptor(&d);
    ConversionContext ctx{};
    ASSERT_EQ(InitIso2022Context(&ctx, &d), E::Ok);
    // Puts the registers of configuration 1 in place, the starting point for the escapes below.
    ctx.iso2022 = GetIso2022Config(1)->initial;
    uint32_t consumed = 0;
    uint32_t code = 0;
    uint32_t escapeLength = 0;
    const Iso2022Set* set = nullptr;
    // ESC ) X clears G1; SO then invokes the empty G1.
    const uint8_t shifted[] = {0x1B, ')', 'X', 0x0E, 'A'};
    EXPECT_EQ(DecodeIso2022(&ctx, shifted, 5, kIso2022Byte, &consumed, &set, &code, &escapeLength),
              E::IllegalSequence);
    // The engine counts the refused character too: three bytes of escape, SO and the A. The shift
    // made by SO also outlasts the failure, which is why the next input begins with SI.
    EXPECT_EQ(consumed, 5u);
    EXPECT_EQ(ctx.iso2022.gl, 1);
    // SI returns to G0; ESC n invokes G2; ESC | sets GR to G3.
    const uint8_t back[] = {0x0F, 0x1B, '|', 'A'};
    EXPECT_EQ(DecodeIso2022(&ctx, back, 4, kIso2022Byte, &consumed, &set, &code, &escapeLength),
              E::Ok);
    EXPECT_EQ(set, GetIso2022SetAscii());
    EXPECT_EQ(ctx.iso2022.gr, 3);
    // ESC SP with a second intermediate is refused.
    const uint8_t bad[] = {0x1B, ' ', '!', 'F'};
    EXPECT_EQ(DecodeIso2022(&ctx, bad, 4, kIso2022Byte, &consumed, &set, &code, &escapeLength),
              E::InvalidInput);
    // 16-bit units, as the encoder reads its input.
    const char16_t units[] = {0x1B, '$', 'B', 0x3021};
    // The length is in units, not bytes, and stops before 0x3021, so the call sees a lone
    // designation and succeeds with no character.
    EXPECT_EQ(DecodeIso2022(&ctx, units, 3, kIso2022Unit16, &consumed, &set, &code, &escapeLength),
              E::Ok);
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(ctx.iso2022.g[0], GetIso2022SetJis1983());
}

TEST(Iso2022EngineTest, ItemsInTheirUnitForms) {
    JapaneseCharsetDescriptor d{};
    BuildIso2022JpDescriptor(&d);
    ConversionContext ctx{};
    ASSERT_EQ(InitIso2022Context(&ctx, &d), E::Ok);
    ctx.iso2022 = GetIso2022Config(1)->initial;
    uint32_t consumed = 0;
    uint32_t cp = 0;
    uint32_t written = 0;
    uint16_t units[4] = {};
    const uint8_t kanji[] = {0x1B, '$', 'B', 0x30, 0x21};
    // An ordinary character comes back through cp, and nothing goes to the unit buffer.
    EXPECT_EQ(DecodeIso2022Item(&ctx, kanji, 5, &consumed, &cp, units, 4, kIso2022Unit16, &written),
              E::Ok);
    EXPECT_EQ(consumed, 5u);
    EXPECT_EQ(cp, 0x4E9Cu);
    EXPECT_EQ(written, 0u);
    // A private control function, written as 16-bit units shifted left by 8.
    const uint8_t privateUse[] = {0x1B, '0'};
    EXPECT_EQ(DecodeIso2022Item(&ctx, privateUse, 2, &consumed, &cp, units, 4,
                                kIso2022Unit16Swapped, &written),
              E::Ok);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(units[0], 0x1B00);
    EXPECT_EQ(units[1], 0x3000);
    // The sequence takes two units and there is room for one.
    EXPECT_EQ(
        DecodeIso2022Item(&ctx, privateUse, 2, &consumed, &cp, units, 1, kIso2022Byte, &written),
        E::OutputTooSmall);
    // An escape sequence held in the program's text, copied out as bytes and applied.
    const char16_t text[] = {0x1B, '(', 'B'};
    uint8_t bytes[4] = {};
    EXPECT_EQ(ReadIso2022EscapeItem(&ctx, text, 3, kIso2022Unit16, &consumed, bytes, 4, &written),
              E::Ok);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), written), "\x1B(B");
    // The kanji decoded above had left the JIS set in G0, so this shows that the copied escape was
    // also applied.
    EXPECT_EQ(ctx.iso2022.g[0], GetIso2022SetAscii());
}

TEST(Iso2022EngineTest, DesignationWriterReservesTheReturn) {
    Iso2022State state = GetIso2022Config(1)->initial;
    const Iso2022Config* cfg = GetIso2022Config(1);
    uint8_t out[16];
    uint32_t written = 0;
    // Row and cell sit in seven-bit fields, and adding 0x20 to each gives the bytes: 38 + 32 is
    // 0x46 and 92 + 32 is 0x7C.
    const uint32_t kanji = 1u << 14 | 38u << 7 | 92u;  // 1-38-92
    // Without a buffer the call still reports the size, 3 bytes of designation and 2 of character;
    // the reserved return is not part of it.
    EXPECT_EQ(WriteIso2022Designation(&state, cfg, kanji, nullptr, 0, &written), E::NoOutputBuffer);
    EXPECT_EQ(written, 5u);
    // Each try starts from the initial registers, so that it needs the designation again and the
    // count stays 5.
    state = cfg->initial;
    // The 5 bytes would fit, but 3 more must stay free for a later return to ASCII, so 8 is the
    // smallest room accepted.
    EXPECT_EQ(WriteIso2022Designation(&state, cfg, kanji, out, 7, &written), E::OutputTooSmall);
    EXPECT_EQ(written, 5u);
    state = cfg->initial;
    EXPECT_EQ(WriteIso2022Designation(&state, cfg, kanji, out, 8, &written), E::Ok);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), written), "\x1B$B\x46\x7C");
    // Control codes are refused in both ranges, below 0x20 and from 0x80 to 0x9F.
    EXPECT_EQ(WriteIso2022Designation(&state, cfg, 0x0F, out, 8, &written), E::OutOfRange);
    EXPECT_EQ(WriteIso2022Designation(&state, cfg, 0x85, out, 8, &written), E::OutOfRange);
}

}  // namespace
}  // namespace charconv
