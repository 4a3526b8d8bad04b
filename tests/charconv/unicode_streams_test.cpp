/*
 * Checks the conversions between UTF-8, UTF-16 and UCS-2 that walk whole strings under a
 * conversion context. The context carries the byte-order-mark mode, the UTF-16 byte order, the
 * error policies, a handler table, the limits and a result record, so most tests first set part of
 * it and then convert. A bad character ends the call unless a policy or handler deals with it.
 * Counting and writing entries are compared with each other, and random text is compared with a
 * simple model. Settings stay in the context between calls, which is why tests clear them between
 * steps.
 */
#include "charconv/unicode_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "charconv/utf8_codec.h"

namespace charconv {
namespace {

using E = ConversionError;
using U16 = std::u16string;

// Thanks to the added byte an empty text still has a valid pointer, and its length 0, read as "up
// to the NUL", ends at once.
std::vector<uint8_t> Bytes(const std::string& s) {
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);  // a terminator for length-0 calls; not part of the text
    return b;
}

uint32_t Len(const std::string& s) {
    return static_cast<uint32_t>(s.size());
}

struct Ucs2Run {
    E status;
    U16 text;
    uint32_t consumed;
};

// Converts with room for size units including the closing NUL, so at most size - 1 units of text
// come back. The text and consumed count are returned on failure too, because the tests check what
// was converted before the error.
Ucs2Run Utf8ToUcs2(ConversionContext* ctx, const std::string& s, uint32_t size = 256) {
    std::vector<uint8_t> b = Bytes(s);
    std::vector<char16_t> out(size + 1, u'#');
    uint32_t consumed = 0;
    uint32_t written = 0;
    E st = ConvertUtf8ToUcs2String(ctx, b.data(), Len(s), &consumed, out.data(), size, &written);
    return {st, U16(out.data(), written), consumed};
}

class UnicodeStreamsTest : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
        // half-prepared context.
        ASSERT_EQ(InitConversionContext(&ctx_), E::Ok);
        ASSERT_EQ(SetResultRecord(&ctx_, &result_), E::Ok);
    }
    ConversionContext ctx_;
    ConversionResult result_{};
};

TEST_F(UnicodeStreamsTest, FirstBadCharacterEndsTheCallWithoutHandlers) {
    // The consumed count of 2 points at the bad character, not past it. C0 80 (overlong) and ED A0
    // 80 (a surrogate) are IllegalSequence, whereas F0 9F 98 80 is well-formed, but U+1F600 is too
    // large for one UCS-2 unit, hence OutOfRange. The literals are split because a hex escape
    // would otherwise swallow the following letters "cd" as digits.
    const struct {
        std::string in;
        E status;
        U16 text;
        uint32_t consumed;
    } cases[] = {
        {"ab\x80"
         "cd",
         E::InvalidInput, u"ab", 2},
        {"ab\xC0\x80"
         "cd",
         E::IllegalSequence, u"ab", 2},
        {"ab\xED\xA0\x80"
         "cd",
         E::IllegalSequence, u"ab", 2},
        {"ab\xF0\x9F\x98\x80"
         "cd",
         E::OutOfRange, u"ab", 2},
        {"ab\xE2\x82", E::Truncated, u"ab", 2},
        {"ab\xE2\x28"
         "cd",
         E::InvalidInput, u"ab", 2},
        {"h\xC3\xA9llo \xE6\x97\xA5", E::Ok, u"h\u00E9llo \u65E5", 10},
        {"ab", E::Ok, u"ab", 2},
        {"", E::Ok, u"", 0},
    };
    for (const auto& c : cases) {
        Ucs2Run r = Utf8ToUcs2(&ctx_, c.in);
        EXPECT_EQ(r.status, c.status) << c.in;
        EXPECT_EQ(r.text, c.text) << c.in;
        EXPECT_EQ(r.consumed, c.consumed) << c.in;
        // The record repeats the returned status, for success as well as for errors.
        EXPECT_EQ(result_.status, c.status);
    }
}

TEST_F(UnicodeStreamsTest, CountingUtf8StopsAtTheNul) {
    const uint8_t text[] = {0x61, 0x62, 0x63, 0x00, 0x64};
    uint32_t consumed = 0;
    uint32_t needed = 0;
    // Length 0 means "up to the NUL", so the three bytes before it are counted and the NUL is not.
    EXPECT_EQ(ConvertUtf8(&ctx_, text, 0, &consumed, &needed), E::Ok);
    EXPECT_EQ(needed, 3u);
    EXPECT_EQ(consumed, 3u);
    // A NUL ends the text also when a length is given.
    EXPECT_EQ(ConvertUtf8(&ctx_, text, 5, &consumed, &needed), E::Ok);
    EXPECT_EQ(needed, 3u);
    EXPECT_EQ(ConvertUtf8(&ctx_, nullptr, 5, &consumed, &needed), E::NullSource);
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(ConvertUtf8(&ctx_, text, 5, &consumed, nullptr), E::InvalidArgument);
    // Cutting at a character boundary: the count covers the complete characters.
    const uint8_t cut[] = {0x61, 0xE6, 0x97};
    // The call works without a context as well.
    EXPECT_EQ(ConvertUtf8(nullptr, cut, 3, &consumed, &needed), E::Truncated);
    EXPECT_EQ(needed, 1u);
}

TEST_F(UnicodeStreamsTest, OverflowKeepsCountingAndFillsTheRecord) {
    std::vector<uint8_t> b = Bytes("abcd");
    // Three units leave room for two characters and the NUL.
    char16_t out[3] = {u'#', u'#', u'#'};
    uint32_t consumed = 0;
    uint32_t written = 0;
    EXPECT_EQ(ConvertUtf8ToUcs2String(&ctx_, b.data(), 4, &consumed, out, 3, &written),
              E::OutputTooSmall);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], u'b');
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(consumed, 2u);
    EXPECT_EQ(result_.sourceUnitSize, 1);
    EXPECT_EQ(result_.destinationUnitSize, 2);
    EXPECT_EQ(result_.status, E::OutputTooSmall);
    // The walk goes on to the end of the text after the output is full. The record therefore tells
    // the whole need, 4 units without the NUL, while consumed and charsConsumed stay at 2, the
    // point to resume from. A second buffer for the string entry would need 4 + 1 units.
    EXPECT_EQ(result_.sourceUnitsWalked, 4u);
    EXPECT_EQ(result_.destinationUnitsNeeded, 4u);
    EXPECT_EQ(result_.charsRead, 4u);
    EXPECT_EQ(result_.charsConverted, 4u);
    EXPECT_EQ(result_.charsConsumed, 2u);
    EXPECT_EQ(result_.charsWritten, 2u);
    EXPECT_EQ(result_.lastChar, static_cast<uint32_t>('d'));
    EXPECT_EQ(result_.lastCharUnits, 1);

    // Size 0 writes nothing at all, not even the NUL.
    EXPECT_EQ(ConvertUtf8ToUcs2String(&ctx_, b.data(), 4, &consumed, out, 0, &written),
              E::OutputTooSmall);
    // This is still the "a" from the call before.
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(ConvertUtf8ToUcs2String(&ctx_, b.data(), 4, &consumed, nullptr, 9, &written),
              E::NoOutputBuffer);
    EXPECT_EQ(consumed, 0u);
    // The counted entry takes exactly the needed room.
    EXPECT_EQ(ConvertUtf8ToUcs2Counted(&ctx_, b.data(), 4, &consumed, out, 3, &written),
              E::OutputTooSmall);
    // The counted entry adds no NUL, so four units suffice for four characters where the string
    // entry needs five.
    char16_t exact[4];
    EXPECT_EQ(ConvertUtf8ToUcs2Counted(&ctx_, b.data(), 4, &consumed, exact, 4, &written), E::Ok);
    EXPECT_EQ(written, 4u);
}

TEST_F(UnicodeStreamsTest, ByteOrderMarkModes) {
    const std::string marked =
        "\xEF\xBB\xBF"
        "a\xEF\xBB\xBF"
        "b";
    // Mode 0 removes every mark, mode 1 passes them all through, mode 2 removes just a leading
    // one, and mode 3 makes sure that the output starts with exactly one.
    const struct {
        uint32_t mode;
        std::string in;
        U16 out;
    } cases[] = {
        {0, marked, u"ab"},
        {1, marked, u"\uFEFFa\uFEFFb"},
        {2, marked, u"a\uFEFFb"},
        {3, marked, u"\uFEFFa\uFEFFb"},  // the leading mark is taken as the one written
        {3, "ab", u"\uFEFFab"},
        {2, "ab", u"ab"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SetBomMode(&ctx_, c.mode), E::Ok);
        Ucs2Run r = Utf8ToUcs2(&ctx_, c.in);
        EXPECT_EQ(r.status, E::Ok);
        EXPECT_EQ(r.text, c.out) << "mode " << c.mode << " " << c.in;
        // Marks that are dropped from the output still count as consumed input.
        EXPECT_EQ(r.consumed, Len(c.in));
        // The counting entry agrees with what the string entry writes.
        std::vector<uint8_t> b = Bytes(c.in);
        uint32_t needed = 0;
        uint32_t consumed = 0;
        ASSERT_EQ(MeasureUtf8ToUcs2(&ctx_, b.data(), Len(c.in), &consumed, &needed), E::Ok);
        // A mark that is added counts as well: in mode 3, "ab" needs 3 units.
        EXPECT_EQ(needed, c.out.size());
    }
    // The mark comes first also when the first character is bad and handled, exactly once.
    ASSERT_EQ(SetBomMode(&ctx_, 3), E::Ok);
    ASSERT_EQ(SetPolicy(&ctx_, E::OutOfRange, 3), E::Ok);
    EXPECT_EQ(Utf8ToUcs2(&ctx_,
                         "\xF0\x9F\x98\x80"
                         "a")
                  .text,
              u"\uFEFF\uFFFDa");
    // The substitution policy would otherwise stay in force for the calls below.
    ASSERT_EQ(ClearPolicies(&ctx_), E::Ok);
    // A call that continues the previous one treats modes 2 and 3 as 1.
    ASSERT_EQ(SetBomMode(&ctx_, 3), E::Ok);
    ASSERT_EQ(SetContinuingFlag(&ctx_), E::Ok);
    // The flag outlives this call and also governs the mode 2 case below, until it is cleared.
    EXPECT_EQ(Utf8ToUcs2(&ctx_, "ab").text, u"ab");
    ASSERT_EQ(SetBomMode(&ctx_, 2), E::Ok);
    EXPECT_EQ(Utf8ToUcs2(&ctx_, marked).text, u"\uFEFFa\uFEFFb");
    // UTF-8 output gets the mark as EF BB BF.
    ASSERT_EQ(ClearContinuation(&ctx_), E::Ok);
    ASSERT_EQ(SetBomMode(&ctx_, 3), E::Ok);
    const char16_t ab[] = u"ab";
    uint8_t out[8] = {};
    uint32_t consumed = 0;
    uint32_t written = 0;
    ASSERT_EQ(ConvertUcs2ToUtf8String(&ctx_, ab, 2, &consumed, out, 8, &written), E::Ok);
    // Three bytes of mark and two letters make 5; the comparison of 6 bytes includes the closing
    // NUL.
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(std::memcmp(out,
                          "\xEF\xBB\xBF"
                          "ab",
                          6),
              0);
}

TEST_F(UnicodeStreamsTest, Utf16ByteOrderMarkDetection) {
    // Read as little-endian, these bytes are the units 0xFFFE and 0x4100. With detection on, the
    // first one flips the order, and the rest is read as U+0041. With detection off both units
    // come out as they are and the order stays 1.
    const uint8_t in[] = {0xFE, 0xFF, 0x00, 0x41};
    const struct {
        uint32_t inputOrder;  // 0 big-endian, 1 little-endian
        uint32_t detection;
        uint32_t mode;
        U16 out;
        uint32_t orderAfter;
    } cases[] = {
        {0, 1, 2, u"A", 0},       {0, 1, 1, u"\uFEFFA", 0},
        {1, 1, 1, u"\uFEFFA", 0},  // read as U+FFFE: flips to big-endian, counts as a mark
        {1, 1, 2, u"A", 0},       {1, 0, 1, u"\uFFFE\u4100", 1},
        {0, 0, 1, u"\uFEFFA", 0},
    };
    for (const auto& c : cases) {
        // A flip changes the order kept in the context, so each case starts from a new one.
        ASSERT_EQ(InitConversionContext(&ctx_), E::Ok);
        ASSERT_EQ(SetUtf16ByteOrder(&ctx_, c.inputOrder, 3), E::Ok);
        ASSERT_EQ(SetBomDetection(&ctx_, c.detection), E::Ok);
        ASSERT_EQ(SetBomMode(&ctx_, c.mode), E::Ok);
        char16_t out[8] = {};
        uint32_t consumed = 0;
        uint32_t written = 0;
        // The source length counts 16-bit units, not bytes: 2 stands for the four bytes of the
        // array.
        ASSERT_EQ(ConvertUtf16ToUcs2String(&ctx_, in, 2, &consumed, out, 8, &written), E::Ok);
        EXPECT_EQ(U16(out, written), c.out) << c.inputOrder << c.detection << c.mode;
        EXPECT_EQ(consumed, 2u);
        EXPECT_EQ(ctx_.currentUtf16Order, c.orderAfter);
    }
    // A pair is OutOfRange for UCS-2 output; an unpaired unit IllegalSequence.
    const uint8_t pair[] = {0xD8, 0x3D, 0xDE, 0x00};
    const uint8_t lone[] = {0x00, 0x41, 0xDE, 0x00};
    ASSERT_EQ(InitConversionContext(&ctx_), E::Ok);
    ASSERT_EQ(SetUtf16ByteOrder(&ctx_, 0, 3), E::Ok);
    uint32_t needed = 0;
    uint32_t consumed = 0;
    EXPECT_EQ(MeasureUtf16ToUcs2(&ctx_, pair, 2, &consumed, &needed), E::OutOfRange);
    EXPECT_EQ(MeasureUtf16ToUcs2(&ctx_, lone, 2, &consumed, &needed), E::IllegalSequence);
    // The "A" before the unpaired unit is still counted.
    EXPECT_EQ(needed, 1u);
}

TEST_F(UnicodeStreamsTest, OverflowLeavesTheOrderWhereTheOutputStopped) {
    // Little-endian input; a swapped mark in the middle flips it, but the output fills first.
    const uint8_t in[] = {0x41, 0x00, 0x42, 0x00, 0xFE, 0xFF, 0x00, 0x43};
    ASSERT_EQ(SetUtf16ByteOrder(&ctx_, 1, 3), E::Ok);
    char16_t out[3];
    uint32_t consumed = 0;
    uint32_t written = 0;
    EXPECT_EQ(ConvertUtf16ToUcs2String(&ctx_, in, 4, &consumed, out, 3, &written),
              E::OutputTooSmall);
    EXPECT_EQ(consumed, 2u);
    // The walk past the full output meets the swapped mark, yet the flip must not remain in the
    // context. With order 0 kept, the resumed call would read FE FF as a proper mark in the wrong
    // state of the conversion.
    EXPECT_EQ(ctx_.currentUtf16Order, 1u);
    // Resuming at the consumed position with the kept order reads the rest correctly.
    ASSERT_EQ(SetContinuingFlag(&ctx_), E::Ok);
    char16_t rest[4];
    // Two consumed units are four bytes, hence in + 4.
    EXPECT_EQ(ConvertUtf16ToUcs2String(&ctx_, in + 4, 2, &consumed, rest, 4, &written), E::Ok);
    EXPECT_EQ(U16(rest, written), u"\uFEFFC");
}

TEST_F(UnicodeStreamsTest, Ucs2ToUtf16AndUtf8) {
    const char16_t text[] = {0x0041, 0x65E5, 0xFFFD, 0};
    // The second argument is the input order and the third the output order; 0 gives the
    // big-endian bytes compared below.
    ASSERT_EQ(SetUtf16ByteOrder(&ctx_, 3, 0), E::Ok);
    uint8_t out[16] = {};
    uint32_t consumed = 0;
    uint32_t written = 0;
    // The output size and written count units here: 8 units fill the 16-byte buffer, and the
    // comparison of 8 bytes covers three units and the NUL.
    ASSERT_EQ(ConvertUcs2ToUtf16String(&ctx_, text, 0, &consumed, out, 8, &written), E::Ok);
    EXPECT_EQ(written, 3u);
    const uint8_t be[] = {0x00, 0x41, 0x65, 0xE5, 0xFF, 0xFD, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(out, be, sizeof be), 0);

    ASSERT_EQ(ConvertUcs2ToUtf8String(&ctx_, text, 3, &consumed, out, 16, &written), E::Ok);
    // One byte for A and three each for U+65E5 and U+FFFD.
    EXPECT_EQ(written, 7u);
    EXPECT_EQ(std::memcmp(out, "A\xE6\x97\xA5\xEF\xBF\xBD", 8), 0);

    // A surrogate pair in UCS-2 is two errors: the first unit ends the call.
    const char16_t pair[] = {0x0041, 0xD83D, 0xDE00, 0};
    EXPECT_EQ(ConvertUcs2ToUtf8String(&ctx_, pair, 3, &consumed, out, 16, &written),
              E::IllegalSequence);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(consumed, 1u);
    ASSERT_EQ(SetPolicy(&ctx_, E::IllegalSequence, 2), E::Ok);
    // With the skipping policy both halves are dropped, one error after the other, so all 3 units
    // are consumed but just the "A" is written.
    EXPECT_EQ(ConvertUcs2ToUtf8String(&ctx_, pair, 3, &consumed, out, 16, &written), E::Ok);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(consumed, 3u);
}

TEST_F(UnicodeStreamsTest, PoliciesPerErrorKind) {
    // Policy 1 keeps the value as decoded, so C0 81 gives U+0001; policy 2 drops the bad
    // character; policy 3 writes the replacement. In "a\xC3(b" only the C3 is replaced, because
    // the "(" that broke the sequence is read again as a character.
    const struct {
        ConversionError kind;
        uint32_t policy;
        std::string in;
        E status;
        U16 out;
    } cases[] = {
        {E::InvalidInput, 2,
         "a\x80"
         "b",
         E::Ok, u"ab"},
        {E::InvalidInput, 3,
         "a\x80"
         "b",
         E::Ok, u"a\uFFFDb"},
        {E::InvalidInput, 3, "a\xC3(b", E::Ok, u"a\uFFFD(b"},
        {E::IllegalSequence, 1,
         "a\xED\xA0\x80"
         "b",
         E::Ok,
         u"a\xD800"
         u"b"},
        {E::IllegalSequence, 1,
         "a\xC0\x81"
         "b",
         E::Ok,
         u"a\x0001"
         u"b"},
        {E::IllegalSequence, 2,
         "a\xED\xA0\x80"
         "b",
         E::Ok, u"ab"},
        {E::OutOfRange, 3,
         "a\xF0\x9F\x98\x80"
         "b",
         E::Ok, u"a\uFFFDb"},
        {E::OutOfRange, 1,
         "a\xF0\x9F\x98\x80"
         "b",
         E::Ok, u"ab"},                                         // cannot be written: dropped
        {E::InvalidInput, 2, "a\xE2\x82", E::Truncated, u"a"},  // Truncated has no handler
        {E::Unmappable, 2,
         "a\x80"
         "b",
         E::InvalidInput, u"a"},  // another kind's policy
    };
    for (const auto& c : cases) {
        // Policies are kept per error kind, so one left from the previous case could handle an
        // error that this case expects to end the call.
        ASSERT_EQ(ClearPolicies(&ctx_), E::Ok);
        ASSERT_EQ(SetPolicy(&ctx_, c.kind, c.policy), E::Ok);
        Ucs2Run r = Utf8ToUcs2(&ctx_, c.in);
        EXPECT_EQ(r.status, c.status) << c.in;
        EXPECT_EQ(r.text, c.out) << c.in;
    }
}

TEST_F(UnicodeStreamsTest, HandlerTableAndSubstitution) {
    UnicodeErrorHandlerTable table;
    InitUnicodeHandlerTable(&table);
    ASSERT_EQ(SetAllUnicodeHandlersSubstitute(&table, E::AllErrors), E::Ok);
    // The context refers to the table and does not copy it, as handlers set after attaching take
    // effect in a later test. The table has to live as long as the context uses it.
    ASSERT_EQ(SetUnicodeHandlerTable(&ctx_, &table), E::Ok);
    EXPECT_EQ(Utf8ToUcs2(&ctx_, "x\xFFy").text, u"x\uFFFDy");
    // A replacement refused by the setter leaves 0: substitution then skips.
    EXPECT_EQ(SetReplacementChar(&ctx_, 0xD800), E::IllegalSequence);
    EXPECT_EQ(Utf8ToUcs2(&ctx_, "x\xFFy").text, u"xy");
    // A non-zero policy word takes precedence over the table.
    ASSERT_EQ(SetReplacementChar(&ctx_, u'?'), E::Ok);
    ASSERT_EQ(SetPolicy(&ctx_, E::InvalidInput, 2), E::Ok);
    EXPECT_EQ(Utf8ToUcs2(&ctx_, "x\xFFy").text, u"xy");
    ASSERT_EQ(ClearPolicies(&ctx_), E::Ok);
    // The substitute does not fit the room: it overflows like a character.
    Ucs2Run r = Utf8ToUcs2(&ctx_, "x\xFFy", 2);
    EXPECT_EQ(r.status, E::OutputTooSmall);
    EXPECT_EQ(r.text, u"x");
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(result_.destinationUnitsNeeded, 3u);
}

// Reports success without advancing. If the converter accepted that, it would meet the same bad
// byte again without end.
ConversionError ConsumeNothing(const void*, uint32_t, uint32_t* consumed, void*, uint32_t,
                               uint32_t*, ConversionContext* ctx) {
    ctx->pendingLength = 0;
    *consumed = 0;
    return E::Ok;
}

// Steps over the bad byte and the one after it and leaves nothing pending to write, which is why
// "b" is missing from the expected u"ac" below.
ConversionError ConsumeTwo(const void*, uint32_t, uint32_t* consumed, void*, uint32_t, uint32_t*,
                           ConversionContext* ctx) {
    ctx->pendingLength = 0;
    *consumed = 2;
    return E::Ok;
}

// Fails with a status that differs from the error it was called for, so the test can tell whose
// status is returned.
ConversionError Refuse(const void*, uint32_t, uint32_t*, void*, uint32_t, uint32_t*,
                       ConversionContext*) {
    return E::Unmappable;
}

TEST_F(UnicodeStreamsTest, HandlerStepCountsAreChecked) {
    UnicodeErrorHandlerTable table;
    InitUnicodeHandlerTable(&table);
    ASSERT_EQ(SetUnicodeHandlerTable(&ctx_, &table), E::Ok);
    using F = UnicodeForm;
    // The handler is set in a table that is already attached, and the next call must use it.
    ASSERT_EQ(SetUnicodeHandler(&table, F::Utf8, F::Ucs2, E::InvalidInput, ConsumeNothing), E::Ok);
    EXPECT_EQ(Utf8ToUcs2(&ctx_,
                         "a\x80"
                         "b")
                  .status,
              E::BadStepCount);
    // Consuming past the given length is refused...
    ASSERT_EQ(SetUnicodeHandler(&table, F::Utf8, F::Ucs2, E::InvalidInput, ConsumeTwo), E::Ok);
    // The bad byte is at position 1 of 2, so a step of 2 would end at 3, past the length. The "a"
    // converted before it is kept.
    Ucs2Run r = Utf8ToUcs2(&ctx_, "a\x80");
    EXPECT_EQ(r.status, E::BadStepCount);
    EXPECT_EQ(r.text, u"a");
    // ...but with length 0 ("up to the NUL") there is no length to exceed.
    std::vector<uint8_t> b = Bytes(
        "a\x80"
        "bc");
    char16_t out[8];
    uint32_t consumed = 0;
    uint32_t written = 0;
    EXPECT_EQ(ConvertUtf8ToUcs2String(&ctx_, b.data(), 0, &consumed, out, 8, &written), E::Ok);
    EXPECT_EQ(U16(out, written), u"ac");
    EXPECT_EQ(consumed, 4u);
    // A handler's own status ends the call.
    ASSERT_EQ(SetUnicodeHandler(&table, F::Utf8, F::Ucs2, E::InvalidInput, Refuse), E::Ok);
    EXPECT_EQ(Utf8ToUcs2(&ctx_,
                         "a\x80"
                         "b")
                  .status,
              E::Unmappable);
}

TEST_F(UnicodeStreamsTest, CharacterAndOutputLimits) {
    // The first number limits the characters, the second the output units, and 0 means no limit.
    // Reaching a limit is a normal end with status Ok, not an overflow.
    ASSERT_EQ(SetConversionLimits(&ctx_, 3, 0), E::Ok);
    Ucs2Run r = Utf8ToUcs2(&ctx_, "abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_EQ(r.status, E::Ok);
    EXPECT_EQ(r.text, u"abc");
    EXPECT_EQ(r.consumed, 3u);
    ASSERT_EQ(SetConversionLimits(&ctx_, 0, 20), E::Ok);
    r = Utf8ToUcs2(&ctx_,
                   "\xE6\x97\xA5"
                   "bcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_EQ(r.text.size(), 20u);
    // The first of the 20 characters takes 3 bytes and the other 19 take one each, 22 in all.
    EXPECT_EQ(r.consumed, 22u);
}

// An independent model of UTF-8 to UCS-2 built on the one-character codec.
Ucs2Run ModelUtf8ToUcs2(const std::vector<uint8_t>& in) {
    Ucs2Run r{E::Ok, U16(), 0};
    uint32_t pos = 0;
    while (pos < in.size()) {
        uint32_t len = 0;
        uint32_t cp = 0;
        // Passing the bytes that remain lets the codec report a sequence cut off by the end of the
        // text as Truncated.
        E s = DecodeUtf8Char(in.data() + pos, static_cast<uint32_t>(in.size()) - pos, &len, &cp);
        if (s == E::Ok && cp == 0) {
            break;
        }
        // The codec accepts characters above 0xFFFF, but UCS-2 output cannot, so the model has to
        // add this check itself.
        if (s == E::Ok && cp > 0xFFFF) {
            s = E::OutOfRange;
        }
        if (s != E::Ok) {
            r.status = s;
            break;
        }
        r.text.push_back(static_cast<char16_t>(cp));
        pos += len;
    }
    // After an error pos still stands at the bad character, which matches the consumed count of
    // the real converter.
    r.consumed = pos;
    return r;
}

TEST_F(UnicodeStreamsTest, RandomTextMatchesTheModelAndTheCount) {
    // A fixed seed gives the same texts in every run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    // The first ten pieces are good and the last seven are bad when they stand alone; the
    // selection below depends on that order. Neighbours can join, as E2 82 followed by 80 makes
    // U+2080, so the expected result comes from the model and not from the pieces. The model takes
    // EF BB BF as an ordinary character, so the context's initial mark mode must pass it through.
    const std::vector<std::string> pieces = {"a",
                                             "Z",
                                             " ",
                                             "\n",
                                             "0123456789abcdefghij",
                                             "\xC3\xA9",
                                             "\xD0\x96",
                                             "\xE6\x97\xA5",
                                             "\xE3\x81\x82",
                                             "\xEF\xBB\xBF",
                                             "\xF0\x9F\x98\x80",
                                             "\x80",
                                             "\xC0\x80",
                                             "\xED\xA0\x80",
                                             "\xE2\x82",
                                             "\xFF",
                                             "\xF8\x88\x80\x80\x80"};
    for (int round = 0; round < 2000; ++round) {
        std::string s;
        // No pieces at all is a possible outcome and tests the empty text.
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            // Mostly good text, so the fast path runs long before it meets a bad piece.
            const size_t k = rng() % 100 < 90 ? rng() % 10 : rng() % pieces.size();
            s += pieces[k];
        }
        std::vector<uint8_t> in(s.begin(), s.end());
        const Ucs2Run model = ModelUtf8ToUcs2(in);
        uint32_t needed = 0;
        uint32_t consumedCount = 0;
        std::vector<uint8_t> b = Bytes(s);
        const E counted = MeasureUtf8ToUcs2(&ctx_, b.data(), Len(s), &consumedCount, &needed);
        EXPECT_EQ(counted, model.status) << testing::PrintToString(in);
        EXPECT_EQ(needed, model.text.size());
        // The next call overwrites the record, so the count is saved for comparison.
        const uint32_t walked = result_.sourceUnitsWalked;
        // The counted need leaves out the NUL, hence the extra unit.
        const Ucs2Run written = Utf8ToUcs2(&ctx_, s, needed + 1);
        EXPECT_EQ(written.status, model.status);
        EXPECT_EQ(written.text, model.text) << testing::PrintToString(in);
        EXPECT_EQ(written.consumed, model.consumed);
        EXPECT_EQ(result_.sourceUnitsWalked, walked);
        EXPECT_EQ(result_.charsRead, model.text.size());
        EXPECT_EQ(result_.charsConsumed, model.text.size());
        // With half the room the writer stops exactly where the output does.
        const uint32_t half = static_cast<uint32_t>(model.text.size() / 2);
        const Ucs2Run cut = Utf8ToUcs2(&ctx_, s, half + 1);
        EXPECT_EQ(cut.text, model.text.substr(0, half));
        if (model.text.size() > half) {
            // Overflow wins over an error that comes later in the text, but the counted need still
            // ends at that error, like the model.
            EXPECT_EQ(cut.status, E::OutputTooSmall);
            EXPECT_EQ(result_.destinationUnitsNeeded, model.text.size());
        }
    }
}

TEST_F(UnicodeStreamsTest, Utf8ToUtf8CopiesAndIgnores) {
    // The overlong C0 80 is an error and not an end of text, even though its bits spell a NUL.
    const std::string s =
        "a\xC0\x80"
        "b\xF8\x88\x80\x80\x80";
    std::vector<uint8_t> b = Bytes(s);
    uint8_t out[16] = {};
    uint32_t consumed = 0;
    uint32_t written = 0;
    EXPECT_EQ(ConvertUtf8String(&ctx_, b.data(), Len(s), &consumed, out, 16, &written),
              E::IllegalSequence);
    EXPECT_EQ(written, 1u);
    ASSERT_EQ(SetPolicy(&ctx_, E::IllegalSequence, 1), E::Ok);
    EXPECT_EQ(ConvertUtf8String(&ctx_, b.data(), Len(s), &consumed, out, 16, &written), E::Ok);
    // Under policy 1 the bad bytes are copied unchanged: 1 + 2 + 1 + 5 = 9 bytes.
    EXPECT_EQ(written, Len(s));
    EXPECT_EQ(std::memcmp(out, s.data(), s.size()), 0);
}

}  // namespace
}  // namespace charconv
