// The message-information record: filled from one answer row, cut at
// character boundaries, and copied so that the copy points at its own buffers.
#include "mailapi/message_info.h"
#include "mailapi/string_mode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace mailapi {
namespace {

// SetStringModes outlives the test that calls it, so TearDown puts UTF-16 back.
// ACopyPointsAtItsOwnBuffers sets no mode itself and would otherwise run in whatever mode the test
// before it left.
class MessageInfoTest : public testing::Test {
  protected:
    void TearDown() override { (void)SetStringModes(MAILAPI_STRING_MODE_UTF16); }

    // A row whose cells are all null but the ones given.
    struct Row {
        const char* cells[kMessageInfoColumns] = {};
        Row& Set(const char* column, const char* value) {
            // The cell keeps the caller's pointer, so the text must live as long as the row is
            // used. A name that matches no column changes nothing and raises no error.
            for (int k = 0; k < kMessageInfoColumns; ++k) {
                if (std::strcmp(kMessageInfoColumnNames[k], column) == 0) {
                    cells[k] = value;
                }
            }
            return *this;
        }
    };

    StringArena arena_;
};

TEST_F(MessageInfoTest, CutsKeepWholeCharactersInEveryMode) {
    const std::string utf8 = "ab\xc3\xa9\xe6\x97\xa5";  // a b é 日
    const std::string sjis =
        "ab\x82\xa0"
        "c";  // a b あ c
    // The length of 8 is given because the text holds zero bytes. Its units are little-endian:
    // 0x0061, the surrogate pair 0xD83D 0xDE00, then 0x0062.
    const std::string utf16(
        "a\0\x3d\xd8\x00\xde"
        "b\0",
        8);  // a 😀 b
    // With room 6 the UTF-8 text keeps 4 bytes, because the three-byte character would need bytes
    // 4 to 6. In UTF-16, room 4 would end on a lone high surrogate, so only 2 bytes stay; room 7
    // drops the odd byte and keeps 6.
    const struct {
        const std::string* text;
        int32_t mode;
        uint32_t room;
        uint32_t kept;
    } cases[] = {
        {&utf8, 1, 8, 7},  {&utf8, 1, 6, 4},  {&utf8, 1, 3, 2},  {&utf8, 1, 4, 4},
        {&sjis, 2, 3, 2},  {&sjis, 2, 4, 4},  {&sjis, 2, 5, 5},  {&utf16, 0, 5, 2},
        {&utf16, 0, 4, 2}, {&utf16, 0, 6, 6}, {&utf16, 0, 7, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutAtCharacter(reinterpret_cast<const uint8_t*>(c.text->data()),
                                 static_cast<uint32_t>(c.text->size()), c.room, c.mode),
                  c.kept)
            << c.mode << " " << c.room;
    }
}

TEST_F(MessageInfoTest, PreviewLinesEndWithLfAndLongTextsAreCutAtACharacter) {
    std::string preview;
    // 1,534 fillers put the first three-byte character at bytes 1,534 to 1,536, one byte past the
    // room, so the UTF-8 cut falls back to 1,534.
    while (preview.size() < 1534) {
        preview += "x";
    }
    preview += "\xe6\x97\xa5\xe6\x97\xa5";  // 日日 across the 1,536-byte room
    // The title is 386 bytes long. The test expects 384 of them, so the third two-byte character
    // goes as a whole.
    std::string title(380, 't');
    title += "\xc3\xa9\xc3\xa9\xc3\xa9";
    Row row;
    row.Set("UID", "12345678901234567")  // one character too many for its field
        .Set("Preview", "one\r\ntwo\r\n")
        .Set("X_GrpMsg_TitleName", title.c_str())
        .Set("GroupId", "42")
        .Set("X_GrpMsg_ExpiredDate", "")
        .Set("DateTime", "63931680000000000");
    ASSERT_EQ(SetStringModes(MAILAPI_STRING_MODE_UTF8), 0);
    MailMessageInfo info;
    ASSERT_EQ(FillMailMessageInfo(&info, row.cells, &arena_), 0);
    EXPECT_STREQ(info.uniqueId, "");
    EXPECT_STREQ(static_cast<const char*>(info.preview), "one\ntwo\n");
    EXPECT_EQ(std::strlen(static_cast<const char*>(info.titleName)), 380u + 4u);
    EXPECT_STREQ(info.expiryDate, "");
    // The cell counts microseconds from 0001-01-01: 63,931,680,000 seconds are 739,950 whole days,
    // which lands on 2026-12-01 at midnight.
    EXPECT_STREQ(info.dateText, "2026-12-01T00:00:00Z");
    EXPECT_EQ(info.subject, nullptr);

    row.Set("Preview", preview.c_str());
    ASSERT_EQ(FillMailMessageInfo(&info, row.cells, &arena_), 0);
    EXPECT_EQ(std::strlen(static_cast<const char*>(info.preview)), 1534u);

    ASSERT_EQ(SetStringModes(MAILAPI_STRING_MODE_UTF16), 0);
    // The row is unchanged; the string mode in force during the fill decides how its texts are
    // stored.
    ASSERT_EQ(FillMailMessageInfo(&info, row.cells, &arena_), 0);
    const auto* units = static_cast<const char16_t*>(info.preview);
    size_t n = 0;
    while (units[n] != 0) {
        ++n;
    }
    EXPECT_EQ(n, 768u);  // 1,536 bytes of whole units
    EXPECT_EQ(units[767], u'x');
}

TEST_F(MessageInfoTest, ACopyPointsAtItsOwnBuffers) {
    Row row;
    row.Set("UID", "7").Set("From_", "friend01").Set("MemberList", "a,b").Set("GroupId", "3");
    MailMessageInfo source;
    ASSERT_EQ(FillMailMessageInfo(&source, row.cells, &arena_), 0);
    MailMessageInfo copy;
    CopyMailMessageInfo(&copy, &source);
    // Overwriting the source exposes any pointer in the copy that still leads into it, since the
    // comparisons below would then read 0x55 bytes.
    std::memset(&source, 0x55, sizeof source);
    EXPECT_STREQ(copy.uniqueId, "7");
    EXPECT_STREQ(copy.sender, "friend01");
    EXPECT_STREQ(copy.groupId, "3");
    EXPECT_STREQ(copy.to[1].text, "b");
    const auto* begin = reinterpret_cast<const char*>(&copy);
    const auto* end = begin + sizeof copy;
    // Fields whose cells were null are in the list too: their pointers must also lead into the
    // copy.
    for (const char* p : {copy.uniqueId, copy.dateText, copy.sender, copy.groupId, copy.titleId,
                          copy.communicationId, copy.expiryDate, copy.source, copy.to[0].text,
                          copy.other[16].text}) {
        EXPECT_TRUE(p >= begin && p < end);
    }
}

}  // namespace
}  // namespace mailapi
