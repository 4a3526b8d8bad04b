/*
 * Checks the mapping functions against tables of inputs and expected answers, covering media
 * types, folder attributes, message flags and the inbox name. A failing row prints its input.
 */
#include "mailapi/mail_maps.h"

#include <gtest/gtest.h>

namespace mailapi {
namespace {

TEST(MailMapsTest, PartTypeIndexOfEveryMediaType) {
    // Index 12 is shared by 0x1006, 0x2007 and 0, while 0x1007 takes 5, so the index does not
    // simply follow the number.
    const struct {
        uint32_t mediaType;
        int32_t index;
    } cases[] = {
        {0x1001, 0}, {0x1002, 1},  {0x1003, 2},  {0x1004, 3},  {0x1005, 4},
        {0x1006, 12}, {0x1007, 5}, {0x2001, 6},  {0x2002, 7},  {0x2003, 8},
        {0x2004, 9},  {0x2005, 10}, {0x2006, 11}, {0x2007, 12}, {0, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PartTypeIndex(c.mediaType), c.index) << std::hex << c.mediaType;
    }
}

TEST(MailMapsTest, FolderAttributeBits) {
    // Bits move one by one: 0x11 gives 0x02 | 0x01 = 0x03. 0x08 and 0x80 have no counterpart, so
    // 0xFF gives 0x3F.
    const struct {
        uint32_t store;
        uint32_t api;
    } cases[] = {
        {0x01, 0x02}, {0x02, 0x04}, {0x04, 0x08}, {0x08, 0}, {0x10, 0x01},
        {0x20, 0x10}, {0x40, 0x20}, {0x80, 0},    {0xFF, 0x3F}, {0x11, 0x03},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderAttributeBits(c.store), c.api) << std::hex << c.store;
    }
}

TEST(MailMapsTest, MessageFlagBits) {
    // Flag character 1 gives 4, character 4 gives 64 and character 5 gives 128; seen adds 2 and
    // deleted adds 8. "01000" with seen "1" is 4 + 2 = 6. A null in one of the three texts makes
    // the whole answer 0.
    const struct {
        const char* flags;
        const char* seen;
        const char* deleted;
        uint32_t bits;
    } cases[] = {
        {"01000", "1", "0", 6},
        {"011111", "0", "0", 4 | 16 | 32 | 64 | 128},
        {"100000", "0", "1", 8},  // character 0 is not used
        {"0000001", "0", "0", 0},  // nor characters past 5
        {"01", "0", "0", 4},       // a short text: the rest count as '0'
        {"0", "1", "0", 2},
        {"", "0", "0", 0},
        {"000001", "10", "11", 128 | 2 | 8},
        {"00001", "0", "0", 64},
        {nullptr, "1", "1", 0},
        {"01111", nullptr, "1", 0},
        {"01111", "1", nullptr, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageFlagBits(c.flags, c.seen, c.deleted), c.bits)
            << (c.flags ? c.flags : "(null)");
    }
}

TEST(MailMapsTest, InboxTest) {
    // Case is ignored but the whole name must match. "INB\0X" ends at its inner zero and reads as
    // "INB".
    const struct {
        const char* name;
        int32_t inbox;
    } cases[] = {
        {"INBOX", 1}, {"inbox", 1}, {"InBoX", 1}, {"INBOX2", 0}, {"INBO", 0},
        {"", 0},      {nullptr, 0}, {"INB\0X", 0}, {"Sent", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsInboxName(c.name), c.inbox) << (c.name ? c.name : "(null)");
    }
}

}  // namespace
}  // namespace mailapi
