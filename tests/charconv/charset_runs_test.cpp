// The stream driver decodes ordinary characters of Shift_JIS, GB 18030 and EUC-KR in runs;
// whatever the room, the limits or the bytes, a stream call must give what the one-character
// decoder gives character by character.
#include "charconv/charset_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charconv/charset_streams.h"
#include "charconv/euc_kr.h"
#include "charconv/gb18030.h"
#include "charconv/shift_jis.h"

namespace charconv {
namespace {

using E = ConversionError;

struct Reference {
    std::u16string text;         // every character before the first error or NUL
    std::vector<uint32_t> ends;  // byte offset after each character
    E status = E::Ok;
};

Reference DecodeOneByOne(const CharsetDescriptor* d, const std::string& bytes) {
    Reference r;
    uint32_t pos = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    while (pos < n) {
        uint32_t consumed = 0;
        uint32_t cp = 0;
        const E s = DecodeWithDescriptor(d, p + pos, n - pos, &consumed, &cp);
        if (s != E::Ok) {
            r.status = s;
            break;
        }
        if (cp == 0) {
            break;
        }
        if (cp > 0xFFFF) {
            r.status = E::OutOfRange;
            break;
        }
        r.text += static_cast<char16_t>(cp);
        pos += consumed;
        r.ends.push_back(pos);
    }
    return r;
}

void ExpectSameAsOneByOne(const CharsetDescriptor* d, const std::string& bytes) {
    const Reference ref = DecodeOneByOne(d, bytes);
    const auto* src = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    ASSERT_NE(detail::FindCharsetDecodeRun(d), nullptr);
    for (uint32_t room = 0; room <= ref.text.size() + 1; ++room) {
        SCOPED_TRACE(room);
        ConversionContext ctx;
        ASSERT_EQ(InitCharsetContext(&ctx, d), E::Ok);
        std::vector<char16_t> out(room + 1, u'\xFFFF');
        uint32_t consumed = 0;
        uint32_t written = 0;
        const E s =
            ConvertCharsetToUcs2Counted(&ctx, src, n, &consumed, out.data(), room, &written);
        const uint32_t fit = std::min<uint32_t>(room, ref.text.size());
        EXPECT_EQ(std::u16string(out.data(), written), ref.text.substr(0, fit));
        EXPECT_EQ(consumed, fit == 0 ? 0 : ref.ends[fit - 1]);
        if (room < ref.text.size()) {
            EXPECT_EQ(s, E::OutputTooSmall);
        } else {
            EXPECT_EQ(s, ref.status);
        }
        EXPECT_EQ(out[room], u'\xFFFF');  // nothing written past the room
    }
    // The counting call and a character limit.
    ConversionContext ctx;
    ASSERT_EQ(InitCharsetContext(&ctx, d), E::Ok);
    uint32_t consumed = 0;
    uint32_t needed = 0;
    const E m = MeasureCharsetToUcs2(&ctx, src, n, &consumed, &needed);
    EXPECT_EQ(m, ref.status);
    EXPECT_EQ(needed, ref.text.size());
    if (ref.text.size() > 2) {
        ASSERT_EQ(SetConversionLimits(&ctx, 2, 0), E::Ok);
        std::vector<char16_t> out(ref.text.size() + 1);
        uint32_t written = 0;
        EXPECT_EQ(ConvertCharsetToUcs2Counted(&ctx, src, n, &consumed, out.data(),
                                              static_cast<uint32_t>(out.size()), &written),
                  E::Ok);
        EXPECT_EQ(written, 2u);
        EXPECT_EQ(consumed, ref.ends[1]);
    }
}

TEST(CharsetRunsTest, ShiftJisRunsMatchTheDecoder) {
    JapaneseCharsetDescriptor d{};
    BuildShiftJisDescriptor(&d);
    // ASCII, hiragana, 1-29 (Microsoft form), kanji, katakana, row 13 and an IBM character
    // (the general path), then a bad trail.
    ExpectSameAsOneByOne(&d, "ab\x82\xA0\x81\x5C\x93\xFA\xB1\x87\x40\xFA\x40x\x81\x20z");
    ExpectSameAsOneByOne(&d, "\x93\xFA\x96\x7B\xF0\x40");  // ends in a user-defined code
    ExpectSameAsOneByOne(&d, "\x93\xFA\x96");              // ends inside a code
}

TEST(CharsetRunsTest, GbRunsMatchTheDecoder) {
    GbCharsetDescriptor d{};
    BuildGbDescriptor(&d);
    ExpectSameAsOneByOne(&d, "a\xB0\xA1\x81\x40\xA1\xA3\x81\x30\x81\x30\xAA\xA1z\x80");
    ExpectSameAsOneByOne(&d, "\xB0\xA1\x81\x30\x81");
    GbCharsetDescriptor gb2312 = d;
    gb2312.options = kGb2312Options;
    EXPECT_EQ(detail::FindCharsetDecodeRun(&gb2312), nullptr);
}

TEST(CharsetRunsTest, EucKrRunsMatchTheDecoder) {
    EucKrCharsetDescriptor d{};
    BuildEucKrDescriptor(&d);
    ExpectSameAsOneByOne(&d, "a\xB0\xA1\xCA\xA1\xA1\xA1\x85\xC9\xA1");
    ExpectSameAsOneByOne(&d, "\xB0\xA1\x0E");
    ExpectSameAsOneByOne(&d, std::string("\xB0\xA1\x00\xB0\xA1", 5));  // a NUL ends the text
}

}  // namespace
}  // namespace charconv
