/*
 * Checks how message templates are expanded, how sizes become short texts and how an error code is
 * appended to a message. Inputs and expected outputs for templates and sizes sit in tables, each
 * walked by one loop. The letter hook outlasts the call that sets it, so its test clears it again.
 */
#include "common/text_format.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

std::u16string Text(const OruWString& s) {
    return std::u16string(s.GetText(), s.GetLength());
}

TEST(TextFormatTest, ExpandMessageTemplate) {
    struct Case {
        const char16_t* templ;
        const char16_t* want;
    };
    const Case cases[] = {
        {u"no placeholders", u"no placeholders"},
        {u"", u""},
        {u"%1 and %2", u"one and two"},
        {u"%2%1", u"twoone"},
        {u"%9!", u"nine!"},
        {u"100%%", u"100%"},
        {u"%%1", u"%1"},
        {u"a%0b", u"ab"},
        {u"a%.b", u"ab"},
        {u"a% b", u"ab"},
        {u"a%Xb%zc", u"abc"},
        {u"ends%", u"ends"},
        {u"%", u""},
        {u"%3", u""},
        {u"\u3042%1\u3044", u"\u3042one\u3044"},
    };
    for (const Case& c : cases) {
        // A digit picks the argument by position, so %9 gives "nine" and %3 an empty text. In
        // "%%1" the pair becomes one percent sign first, which leaves the 1 as plain text.
        const OruWString got =
            ExpandMessageTemplate(c.templ, u"one", u"two", u"", u"", u"", u"", u"", u"", u"nine");
        EXPECT_EQ(Text(got), std::u16string(c.want)) << std::u16string(c.templ).size();
    }
    EXPECT_EQ(Text(ExpandMessageTemplate(nullptr)), u"");
    EXPECT_EQ(Text(ExpandMessageTemplate(u"%1", nullptr)), u"");
}

const char16_t* LetterText(char16_t letter) {
    return letter == u'X' ? u"<x>" : nullptr;
}

TEST(TextFormatTest, LetterHook) {
    // The hook stays set until it is replaced, hence the null further down; a null text from it,
    // as for y, adds nothing.
    SetTemplateLetterHook(&LetterText);
    EXPECT_EQ(Text(ExpandMessageTemplate(u"a%Xb%yc")), u"a<x>bc");
    SetTemplateLetterHook(nullptr);
    EXPECT_EQ(Text(ExpandMessageTemplate(u"a%Xb")), u"ab");
}

TEST(TextFormatTest, Sizes) {
    struct ByteCase {
        uint64_t bytes;
        const char16_t* want;
    };
    // Bytes round up: 1025 gives 2 KB, and 10238977, one past 9999 * 1024, gives 10 MB.
    const ByteCase bytes[] = {
        {0, u"0 KB"},
        {1, u"1 KB"},
        {1024, u"1 KB"},
        {1025, u"2 KB"},
        {10238976, u"9999 KB"},
        {10238977, u"10 MB"},
        {10484711424ull, u"9999 MB"},
        {10484711425ull, u"10 GB"},
        {UINT64_MAX, u"17179869184 GB"},
    };
    for (const ByteCase& c : bytes) {
        EXPECT_EQ(Text(FormatByteSize(c.bytes)), std::u16string(c.want)) << c.bytes;
    }
    struct KiloCase {
        uint32_t kilobytes;
        const char16_t* want;
    };
    // Kilobytes round down instead: 10000 / 1024 is about 9.77 and gives 9 MB.
    const KiloCase kilos[] = {
        {0, u"0 KB"},           {9999, u"9999 KB"},  {10000, u"9 MB"},
        {10238976, u"9999 MB"}, {10238977, u"9 GB"}, {UINT32_MAX, u"4095 GB"},
    };
    for (const KiloCase& c : kilos) {
        EXPECT_EQ(Text(FormatKilobyteSize(c.kilobytes)), std::u16string(c.want)) << c.kilobytes;
    }
}

TEST(TextFormatTest, AppendErrorCode) {
    OruWString text(u"Failed.");
    AppendErrorCode(text, 0x80102c82u);
    EXPECT_EQ(Text(text), u"Failed.\n(80102C82)");
    OruWString empty;
    AppendErrorCode(empty, 0x1u);
    EXPECT_EQ(Text(empty), u"\n(00000001)");
}

}  // namespace
}  // namespace common
