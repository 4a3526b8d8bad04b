/*
 * Checks how raw header values become text in the library's current string mode, and how address
 * lists are split. The decoders take their room from a string arena handed in by the caller, so it
 * is reset before each table case. The string mode is shared state outside the fixture: it is set
 * before decoding and put back to UTF-16 after each test.
 */
#include "mailapi/header_decoding.h"

#include "mailapi/mail_api.h"
#include "mailapi/string_mode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace mailapi {
namespace {

class HeaderDecodingTest : public testing::Test {
  protected:
    void SetUp() override {
        ArenaReset(arena_.get());
        ASSERT_EQ(SetStringModes(MAILAPI_STRING_MODE_UTF8), 0);
    }
    void TearDown() override { (void)SetStringModes(MAILAPI_STRING_MODE_UTF16); }

    // Turns a missing display name into "(null)" so that it can stand in the table. It stops at
    // the first zero byte, so it suits UTF-8 results but not UTF-16 ones.
    static std::string Narrow(const void* text) {
        return text == nullptr ? "(null)" : std::string(static_cast<const char*>(text));
    }

    std::unique_ptr<StringArena> arena_ = std::make_unique<StringArena>();
};

TEST_F(HeaderDecodingTest, SubjectDecodesEncodedWordsIntoTheStringMode) {
    const struct {
        const char* value;
        int32_t mode;
        // Built with an explicit length for UTF-16, where "plain" takes 10 bytes and every second
        // one is zero.
        std::string expected;
    } cases[] = {
        {"=?UTF-8?B?5pel5pys?= mail", MAILAPI_STRING_MODE_UTF8, "\xe6\x97\xa5\xe6\x9c\xac mail"},
        {"=?UTF-8?Q?caf=C3=A9?=", MAILAPI_STRING_MODE_UTF8, "caf\xc3\xa9"},
        {"=?UTF-8?B?5pel5pys?=", MAILAPI_STRING_MODE_SJIS, "\x93\xfa\x96\x7b"},
        {"plain", MAILAPI_STRING_MODE_UTF16, std::string("p\0l\0a\0i\0n\0", 10)},
    };
    for (const auto& c : cases) {
        ArenaReset(arena_.get());
        ASSERT_EQ(SetStringModes(c.mode), 0);
        const void* subject = nullptr;
        ASSERT_EQ(DecodeSubject(&subject, c.value, arena_.get()), 0) << c.value;
        ASSERT_NE(subject, nullptr);
        // Compares by length because a C string comparison would stop after the "p" of the UTF-16
        // case.
        EXPECT_EQ(std::string(static_cast<const char*>(subject), c.expected.size()), c.expected)
            << c.value;
    }
}

TEST_F(HeaderDecodingTest, AnEmptySubjectIsNull) {
    // Starts as non-null so that a call which leaves the pointer untouched fails the test.
    const void* subject = "x";
    ASSERT_EQ(DecodeSubject(&subject, "", arena_.get()), 0);
    EXPECT_EQ(subject, nullptr);
}

TEST_F(HeaderDecodingTest, AFullArenaGivesMinus16) {
    // Leaves 8 bytes free, too few for the 31 characters of the subject or the 19 of the address.
    ASSERT_EQ(ArenaCommit(kArenaSize - 8, arena_.get()), 0);
    const void* subject = nullptr;
    EXPECT_EQ(DecodeSubject(&subject, "a subject longer than six bytes", arena_.get()), -16);
    const char* address = nullptr;
    const void* name = nullptr;
    EXPECT_EQ(DecodeAddress("someone@example.com", &address, &name, arena_.get()), -16);
}

TEST_F(HeaderDecodingTest, AddressesSplitIntoAddrSpecAndDisplayName) {
    const struct {
        const char* list;
        // Counts from 0, so index 2 in a list of two addresses is past the end and gives -60.
        uint32_t index;
        int32_t result;
        const char* address;
        const char* name;
    } cases[] = {
        {"\"Bob\" <bob@example.com>", 0, 0, "bob@example.com", "Bob"},
        {"bob@example.com", 0, 0, "bob@example.com", "(null)"},
        {"a@x, \"C, D\" <c@y>", 1, 0, "c@y", "C, D"},
        {"=?UTF-8?B?5pel5pys?= <n@x>", 0, 0, "n@x", "\xe6\x97\xa5\xe6\x9c\xac"},
        {"a@x, b@y", 2, -60, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        ArenaReset(arena_.get());
        const char* address = nullptr;
        const void* name = nullptr;
        ASSERT_EQ(DecodeNthAddress(c.list, c.index, &address, &name, arena_.get()), c.result)
            << c.list;
        // The failing case has null expectations, which must not reach the string comparison
        // below.
        if (c.result == 0) {
            EXPECT_STREQ(address, c.address) << c.list;
            EXPECT_EQ(Narrow(name), c.name) << c.list;
        }
    }
    // The comma inside the quotes does not separate addresses, so three commas still mean three
    // entries.
    EXPECT_EQ(CountListAddresses("a@x, \"C, D\" <c@y>, e@z"), 3);
    EXPECT_EQ(CountListAddresses(""), 0);
}

}  // namespace
}  // namespace mailapi
