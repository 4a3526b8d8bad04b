/*
 * Checks the launch data built from an accepted message: a fixed-layout byte record and a launch
 * text. The record tests read raw offsets, so they pin the position, width and cut of each field
 * they touch. Sender numbers come from a directory file that the first test writes under QEL_ROOT,
 * which must be set.
 */
#include "core/game_launch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace core {
namespace {

// The two dates differ in every part, so a swapped or shifted field shows up in the checks.
MessageParam Accepted(const std::u16string& body, const std::string& key) {
    MessageParam m;
    m.SetKind(kMessageKindData);
    m.SetKey(common::StringKey(OruString(key.c_str())));
    m.SetBody(OruWString(body.c_str()));
    m.SetDate(common::DateTimeValue(2026, 12, 24, 18, 30, 15, 250));
    m.SetExpiryDate(common::DateTimeValue(2027, 1, 2, 3, 4, 5, 6));
    m.SetSender(common::Destination(OruString("alice"), OruString()));
    return m;
}

TEST(GameLaunchTest, MessageRecordFields) {
    const std::string root = std::getenv("QEL_ROOT");
    mkdir((root + "/hx").c_str(), 0755);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // record is built. 258 is 0x0102, whose two bytes differ, so a swapped or one-byte store would
    // be caught.
    std::ofstream(root + "/hx/directory") << "domain\texample.org\nself\tme\nuser\tme\t5\nuser\talice\t258\n";

    const ResultMessageRecord r = BuildResultMessageRecord(Accepted(u"hi", "1001"));
    EXPECT_STREQ(reinterpret_cast<const char*>(r.bytes), "1001");
    const uint16_t date[] = {2026, 12, 24, 18, 30, 15};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(LoadU16(r.bytes + 72 + 2 * i), date[i]);
    }
    // Six 16-bit parts from 72 end at 84, where the milliseconds take 32 bits. The expiry date
    // repeats this layout from 252, so its milliseconds are at 264.
    EXPECT_EQ(LoadU32(r.bytes + 84), 250u);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.bytes + 88), "alice");
    EXPECT_EQ(LoadU16(r.bytes + 88 + 24), 258);  // the account's number
    EXPECT_STREQ(reinterpret_cast<const char*>(r.bytes + 124), "hi");
    EXPECT_EQ(LoadU16(r.bytes + 252), 2027);
    EXPECT_EQ(LoadU32(r.bytes + 264), 6u);
    for (size_t i = 268; i < 300; ++i) {
        ASSERT_EQ(r.bytes[i], 0) << i;
    }

    // An unknown sender leaves its identity zero.
    MessageParam stranger = Accepted(u"x", "k");
    stranger.SetSender(common::Destination(OruString("nobody"), OruString()));
    const ResultMessageRecord s = BuildResultMessageRecord(stranger);
    // All 36 bytes of the sender field stay zero, the name included, not just the number.
    for (size_t i = 88; i < 124; ++i) {
        ASSERT_EQ(s.bytes[i], 0) << i;
    }
}

TEST(GameLaunchTest, BodyAndKeyCuts) {
    struct Case {
        const char* what;
        std::u16string body;
        size_t bytes;  // bytes at offset 124 before the zeros
    } cases[] = {
        {"short body with its terminator", u"hello", 5},
        {"125 characters and the terminator fit", std::u16string(125, u'a'), 125},
        {"200 characters: 126 bytes, no terminator", std::u16string(200, u'a'), 126},
        // 124 ASCII, then a 3-byte character that would straddle byte 126.
        {"a character across the cut is left out", std::u16string(124, u'a') + u"\u3042", 124},
        {"a character that ends at the cut stays", std::u16string(123, u'a') + u"\u3042b", 126},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ResultMessageRecord r = BuildResultMessageRecord(Accepted(c.body, "k"));
        const uint8_t* body = r.bytes + ResultMessageRecord::kBodyOffset;
        for (size_t i = 0; i < c.bytes; ++i) {
            ASSERT_NE(body[i], 0) << i;
        }
        for (size_t i = c.bytes; i < 128; ++i) {
            ASSERT_EQ(body[i], 0) << i;
        }
    }
    const std::string longKey(72, 'k');
    // A 76-character key is cut to the 72 bytes of its field.
    const ResultMessageRecord r = BuildResultMessageRecord(Accepted(u"", longKey + "tail"));
    EXPECT_EQ(std::memcmp(r.bytes, longKey.data(), 72), 0);
    // 2026 is 0x07EA, so the low byte 0xEA comes directly after the key.
    EXPECT_EQ(r.bytes[72], static_cast<uint8_t>(2026 & 0xFF));  // the date follows, no terminator
}

TEST(GameLaunchTest, LaunchTextByKind) {
    MessageParam m;
    m.SetTitleId(OruString("QELT10000"));
    m.SetCommunicationId(OruString("QELX00001_07"));
    m.SetKey(common::StringKey(OruString("1001")));
    m.SetKind(kMessageKindData);
    EXPECT_EQ(std::string(FormatLaunchText(m).GetText()),
              "qvgm:play?hxcommid=QELX00001_07&titleid=QELT10000&type=APP_DATA_MESSAGE&uid=1001");
    // The ids and the key are still set, so the kind alone makes the text empty.
    m.SetKind(0);
    EXPECT_TRUE(FormatLaunchText(m).IsEmpty());
}

}  // namespace
}  // namespace core
