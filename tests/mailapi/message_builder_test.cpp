// The message builder's operations on a record of its own (no library
// start): limits, refusals, the arena, the kind table, the attachment
// devices, and the group-line values.
#include "mailapi/message_builder.h"

#include "mailapi/attachment_devices.h"
#include "mailapi/group_headers.h"
#include "mailapi/string_arena.h"

#include "mime/part_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace mailapi {
namespace {

// These tests call the message builder's operations directly on a record that the fixture owns and
// clears before each test. A typical case makes one call, compares its result code, then reads the
// record's counts and pointers to see that a refusal added nothing. The table-driven tests clear
// the record again for each row, because the rows would otherwise share its lists and its arena.
// The list of attachment devices lives outside the record, so the fixture resets it separately.
// The attachment kinds and the group-line values are plain functions and are tested without a
// builder.
constexpr int32_t kUtf8 = MAILAPI_STRING_MODE_UTF8;

class BuilderTest : public testing::Test {
  protected:
    void SetUp() override {
        builder_ = std::make_unique<MailApiMessageBuilder>();
        // The operations work on a record that has been cleared: this call sets the magic and
        // makes the whole arena free.
        BuilderClear(builder_.get());
    }
    // BuilderClear has no part in the device list, so a list set by one test would still be in
    // force in the next one.
    void TearDown() override { ResetAttachmentFileDevices(); }

    // Leaves `left` bytes free in the arena.
    void FillArena(uint32_t left) {
        StringArena& arena = builder_->arena;
        // A commit takes two bytes more than the size it is given, hence the extra 2: to leave 16
        // of F free bytes it commits F - 18. The arena must have at least `left` + 2 bytes free,
        // or the unsigned subtraction wraps. A failed ASSERT here ends only this helper, not the
        // test that called it.
        ASSERT_EQ(ArenaCommit(arena.freeBytes - left - 2, &arena), 0);
        ASSERT_EQ(arena.freeBytes, left);
    }

    MailApiMessageBuilder* b() { return builder_.get(); }

    std::unique_ptr<MailApiMessageBuilder> builder_;
};

TEST_F(BuilderTest, ClearingSetsTheMagicAndAnEmptyArena) {
    // The record is made dirty first, so that the clear has a charset pointer, used arena bytes
    // and a cancel flag to undo.
    ASSERT_EQ(BuilderSetCharset(b(), "UTF-8"), MAILAPI_OK);
    b()->cancel = 1;
    BuilderClear(b());
    EXPECT_EQ(b()->magic, MAILAPI_MAGIC_BUILDER);
    EXPECT_EQ(b()->cancel, 0);
    EXPECT_EQ(b()->charset, nullptr);
    EXPECT_EQ(b()->arena.freeBytes, kArenaSize);
}

// Each list refuses the entry past its limit and keeps what it had.
TEST_F(BuilderTest, ListsRefuseTheEntryPastTheirLimit) {
    // Static storage lets the lambdas below use the array without a capture, and only a lambda
    // without captures converts to the plain function pointers in the table.
    static const char kData[] = "data";
    const struct {
        const char* what;
        uint32_t limit;
        // The index makes the entries of a list differ, as in to0@x, to1@x and so on; the
        // callbacks that have no use for it ignore it.
        int32_t (*add)(MailApiMessageBuilder*, uint32_t);
        uint32_t (*count)(const MailApiMessageBuilder*);
    } cases[] = {
        {"To", 17,
         [](MailApiMessageBuilder* m, uint32_t k) {
             return BuilderAddRecipient(m, 0, ("to" + std::to_string(k) + "@x").c_str(), "T",
                                        kUtf8);
         },
         [](const MailApiMessageBuilder* m) { return m->recipients[0].count; }},
        {"Bcc", 17,
         [](MailApiMessageBuilder* m, uint32_t k) {
             // Each recipient kind has a list and a limit of its own: kind 0 is counted in
             // recipients[0], kind 2 in recipients[2].
             return BuilderAddRecipient(m, 2, ("bcc" + std::to_string(k) + "@x").c_str(), nullptr,
                                        kUtf8);
         },
         [](const MailApiMessageBuilder* m) { return m->recipients[2].count; }},
        {"body", 2, [](MailApiMessageBuilder* m, uint32_t) { return BuilderAddBody(m, "b", kUtf8); },
         [](const MailApiMessageBuilder* m) { return m->bodyCount; }},
        {"header", 15,
         [](MailApiMessageBuilder* m, uint32_t k) {
             return BuilderAddHeader(m, ("X-H" + std::to_string(k)).c_str(), "v", kUtf8);
         },
         [](const MailApiMessageBuilder* m) { return m->headerCount; }},
        {"attachment", 10,
         [](MailApiMessageBuilder* m, uint32_t k) {
             // Files and data share one list. Even indexes add a file and odd ones add data, so
             // the ten accepted entries are five of each and the refused eleventh is a file.
             return k % 2 == 0 ? BuilderAddAttachmentFile(m, "app0:a.png", nullptr, kUtf8)
                               : BuilderAddAttachmentData(m, 5, kData, 4, "d.dat", kUtf8);
         },
         [](const MailApiMessageBuilder* m) { return m->attachmentCount; }},
    };
    for (const auto& c : cases) {
        BuilderClear(b());
        for (uint32_t k = 0; k < c.limit; ++k) {
            ASSERT_EQ(c.add(b(), k), MAILAPI_OK) << c.what << " " << k;
        }
        // The loop used indexes 0 to limit - 1, so this is the first entry too many. The code must
        // be the list's and not the arena's, which means that a full list of these short entries
        // has to fit the arena.
        EXPECT_EQ(c.add(b(), c.limit), MAILAPI_ERROR_LIST_FULL) << c.what;
        EXPECT_EQ(c.count(b()), c.limit) << c.what;
    }
}

TEST_F(BuilderTest, ArgumentsThatCannotBeSentAreRefused) {
    const std::string longest(kMaxAddressLength, 'a');
    // One character over the limit, paired with `longest`, so that the two rows pin the length
    // check from both sides.
    const std::string tooLong(kMaxAddressLength + 1, 'a');
    // An address ends up in a header line, where a comma starts another address, angle brackets
    // delimit one and a line break starts another header. The rows therefore expect a refusal for
    // such characters, and for a tab, wherever they stand in the address.
    const struct {
        const char* address;
        int32_t result;
    } addresses[] = {
        {"a@example.com", MAILAPI_OK},
        {longest.c_str(), MAILAPI_OK},
        {tooLong.c_str(), MAILAPI_ERROR_INVALID_ARGUMENT},
        {nullptr, MAILAPI_ERROR_INVALID_ARGUMENT},
        {"", MAILAPI_ERROR_INVALID_ARGUMENT},
        {"a@x.org, evil@y.org", MAILAPI_ERROR_INVALID_ARGUMENT},
        {"a@x.org>", MAILAPI_ERROR_INVALID_ARGUMENT},
        {"<a@x.org", MAILAPI_ERROR_INVALID_ARGUMENT},
        {"a@x.org\r\nBcc: e@y.org", MAILAPI_ERROR_INVALID_ARGUMENT},
        {"a@x\t.org", MAILAPI_ERROR_INVALID_ARGUMENT},
    };
    for (const auto& c : addresses) {
        BuilderClear(b());
        EXPECT_EQ(BuilderAddRecipient(b(), 1, c.address, "N", kUtf8), c.result)
            << (c.address ? c.address : "(null)");
        // The single-address setter must judge an address just as the recipient list does, so both
        // calls share one expected result.
        EXPECT_EQ(BuilderSetAddress(b(), &b()->from, c.address, nullptr, kUtf8), c.result);
        EXPECT_EQ(b()->recipients[1].count, c.result == MAILAPI_OK ? 1u : 0u);
        EXPECT_EQ(b()->from.set, c.result == MAILAPI_OK ? 1u : 0u);
    }
    // The kinds in use are 0, 1 and 2; the values just outside that range must be refused before
    // they index the recipient lists.
    EXPECT_EQ(BuilderAddRecipient(b(), 3, "a@x", nullptr, kUtf8), MAILAPI_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(BuilderAddRecipient(b(), -1, "a@x", nullptr, kUtf8), MAILAPI_ERROR_INVALID_ARGUMENT);
    // The cast gives the braced list a single element type: a bare nullptr beside string literals
    // would stop the type deduction of the loop.
    for (const char* name : {(const char*)nullptr, "", "Bad:Name", "Bad\r\nName", "Bad\nName"}) {
        EXPECT_EQ(BuilderAddHeader(b(), name, "v", kUtf8), MAILAPI_ERROR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(b()->headerCount, 0u);
    EXPECT_EQ(BuilderSetSubject(b(), nullptr, kUtf8), MAILAPI_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(BuilderSetCharset(b(), nullptr), MAILAPI_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(BuilderAddBody(b(), nullptr, kUtf8), MAILAPI_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(BuilderAddBodyAsIs(b(), nullptr), MAILAPI_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(BuilderAddAttachmentData(b(), 2, nullptr, 4, nullptr, kUtf8),
              MAILAPI_ERROR_INVALID_ARGUMENT);
    // A valid pointer with length 0 is refused just like a null pointer with length 4, so an empty
    // attachment cannot be added from memory.
    EXPECT_EQ(BuilderAddAttachmentData(b(), 2, "x", 0, nullptr, kUtf8),
              MAILAPI_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(b()->bodyCount + b()->attachmentCount, 0u);
    // A text that is not UTF-8 cannot be converted.
    EXPECT_EQ(BuilderSetSubject(b(), "\xff\xfe", kUtf8), MAILAPI_ERROR_GENERAL);
    // The null subject and the one that could not be converted have both failed since the last
    // clear, and neither may leave a line behind.
    EXPECT_EQ(b()->subjectLine, nullptr);
}

// A copy that does not fit the arena is -16 and adds nothing, whichever
// operation makes it; what fits exactly is taken.
TEST_F(BuilderTest, AFullArenaRefusesEveryCopy) {
    const struct {
        const char* what;
        int32_t (*op)(MailApiMessageBuilder*);
    } cases[] = {
        {"recipient",
         [](MailApiMessageBuilder* m) { return BuilderAddRecipient(m, 0, "abc@x", nullptr, kUtf8); },
        },
        {"from", [](MailApiMessageBuilder* m) {
             return BuilderSetAddress(m, &m->from, "abc@x", nullptr, kUtf8);
         }},
        {"subject", [](MailApiMessageBuilder* m) { return BuilderSetSubject(m, "s", kUtf8); },
        },
        {"header", [](MailApiMessageBuilder* m) { return BuilderAddHeader(m, "X-A", "v", kUtf8); },
        },
        {"charset", [](MailApiMessageBuilder* m) { return BuilderSetCharset(m, "UTF-8"); }},
        {"body", [](MailApiMessageBuilder* m) { return BuilderAddBody(m, "b", kUtf8); }},
        {"file", [](MailApiMessageBuilder* m) {
             return BuilderAddAttachmentFile(m, "app0:a.png", nullptr, kUtf8);
         }},
    };
    for (const auto& c : cases) {
        // Even the shortest text here needs four bytes: the body "b" is one UTF-16 unit of two
        // bytes plus two more. Three free bytes are thus too few for each operation in the table.
        for (uint32_t left : {0u, 1u, 2u, 3u}) {
            // The clear has to come before the fill, since it gives back the bytes that the
            // previous round committed.
            BuilderClear(b());
            FillArena(left);
            const int32_t rc = c.op(b());
            EXPECT_EQ(rc, MAILAPI_ERROR_ARENA_FULL) << c.what << " with " << left << " left";
            // The counts are unsigned, so a sum of zero shows that no list gained an entry and
            // that the sender was not marked as set.
            EXPECT_EQ(b()->recipients[0].count + b()->headerCount + b()->bodyCount +
                          b()->attachmentCount + b()->from.set,
                      0u)
                << c.what;
            EXPECT_EQ(b()->subjectLine, nullptr);
            EXPECT_EQ(b()->charset, nullptr);
        }
    }
    // The subject line "Subject: s" (10 bytes) after its UTF-16 copy (2 + 2
    // bytes, even address): exactly the room for both.
    BuilderClear(b());
    FillArena(16);
    EXPECT_EQ(BuilderSetSubject(b(), "s", kUtf8), MAILAPI_OK);
    EXPECT_STREQ(b()->subjectLine, "Subject: s");
    // The UTF-16 copy takes 4 bytes and the line takes 10 + 2, which uses up all 16.
    EXPECT_EQ(b()->arena.freeBytes, 0u);
}

TEST_F(BuilderTest, TextsAreKeptAsUtf16AndLinesEncoded) {
    ASSERT_EQ(BuilderSetAddress(b(), &b()->from, "a@x", "山田", kUtf8), MAILAPI_OK);
    EXPECT_EQ(std::u16string(b()->from.name), u"山田");
    EXPECT_EQ(BuilderSetAddress(b(), &b()->replyTo, "r@x", nullptr, kUtf8), MAILAPI_OK);
    // A missing display name stays a null pointer and does not become an empty string.
    EXPECT_EQ(b()->replyTo.name, nullptr);
    ASSERT_EQ(BuilderSetSubject(b(), "first", kUtf8), MAILAPI_OK);
    // A second subject replaces the first one; unlike headers and bodies, subjects do not pile up
    // in a list.
    ASSERT_EQ(BuilderSetSubject(b(), "日本語", kUtf8), MAILAPI_OK);
    // The three characters are nine bytes in UTF-8, which Base64 turns into the twelve characters
    // between the markers.
    EXPECT_STREQ(b()->subjectLine, "Subject: =?UTF-8?B?5pel5pys6Kqe?=");
    ASSERT_EQ(BuilderAddHeader(b(), "X-Empty", nullptr, kUtf8), MAILAPI_OK);
    // A null value is accepted, unlike a null name, and leaves the name, the colon and a space.
    EXPECT_STREQ(b()->headers[0], "X-Empty: ");
    const char16_t kWide[] = u"wide text";
    ASSERT_EQ(BuilderAddBodyAsIs(b(), kWide), MAILAPI_OK);
    // This compares addresses, not text: the body is kept as the caller's own pointer, so the
    // caller's buffer must live until the message has been written.
    EXPECT_EQ(b()->bodies[0], kWide);
    ASSERT_EQ(BuilderAddBody(b(), "", kUtf8), MAILAPI_OK);
    // An empty body still counts as an entry, whereas a null one is refused.
    EXPECT_EQ(std::u16string(b()->bodies[1]), u"");
}

TEST_F(BuilderTest, HeaderNamesAreComparedExactly) {
    ASSERT_EQ(BuilderAddHeader(b(), "X-GrpMsg-Envelope", "mine", kUtf8), MAILAPI_OK);
    EXPECT_TRUE(BuilderHasHeader(b(), "X-GrpMsg-Envelope"));
    EXPECT_FALSE(BuilderHasHeader(b(), "x-grpmsg-envelope"));
    // A shared beginning is not enough: the whole name has to match, as well as its case.
    EXPECT_FALSE(BuilderHasHeader(b(), "X-GrpMsg-Env"));
}

TEST(AttachmentKindTest, KindsOfFilesAndData) {
    // The kind follows from the text after the last dot of the file name, in either case. So
    // a.png.bin is plain data, and the dot in dir.png/file does not count because it belongs to
    // the directory.
    const struct {
        const char* path;
        uint32_t kind;
    } files[] = {
        {"app0:notes.txt", mime::kPartSourceText},
        {"app0:PHOTO.JPEG", mime::kPartSourceJpeg},
        {"app0:a.jpg", mime::kPartSourceJpeg},
        {"app0:a.Gif", mime::kPartSourceGif},
        {"app0:icon.png", mime::kPartSourcePng},
        {"app0:a.tar.gz", mime::kPartSourceData},
        {"app0:a.jpegs", mime::kPartSourceData},
        {"app0:a.png.bin", mime::kPartSourceData},
        {"app0:noext", mime::kPartSourceData},
        {"app0:dir.png/file", mime::kPartSourceData},
        {"app0:trailing.", mime::kPartSourceData},
    };
    for (const auto& c : files) {
        EXPECT_EQ(AttachmentFileKind(c.path), c.kind) << c.path;
    }
    // Numbers 2 to 4 choose a picture type. The others tried here, -1 among them, fall back to
    // plain data and are not reported as errors.
    const struct {
        int32_t kind;
        uint32_t source;
    } data[] = {{2, mime::kPartSourceJpeg}, {3, mime::kPartSourceGif},
                {4, mime::kPartSourcePng},  {5, mime::kPartSourceData},
                {1, mime::kPartSourceData}, {-1, mime::kPartSourceData}};
    for (const auto& c : data) {
        EXPECT_EQ(AttachmentDataKind(c.kind), c.source) << c.kind;
    }
}

TEST_F(BuilderTest, AttachmentFilesComeOnlyFromTheCallersDevices) {
    // The device is the text before the colon and is matched with its case, so APP0 is not app0.
    // An allowed device does not help a path that contains .. or a line break. A path with no
    // device, an empty path and a null one all get the folder error, not the argument error.
    const struct {
        const char* path;
        int32_t result;
    } cases[] = {
        {"app0:icon.png", MAILAPI_OK},
        {"ux0:data/save.bin", MAILAPI_OK},
        {"ud0:x", MAILAPI_OK},
        {"uma0:x", MAILAPI_OK},
        {"imc0:x", MAILAPI_OK},
        {"host0:x", MAILAPI_OK},
        {"app0:dir/../icon.png", MAILAPI_ERROR_INVALID_FOLDER},
        {"app0:..", MAILAPI_ERROR_INVALID_FOLDER},
        {"app0:a\nb", MAILAPI_ERROR_INVALID_FOLDER},
        {"ur0:mail/messages.db", MAILAPI_ERROR_INVALID_FOLDER},
        {"os0:kernel", MAILAPI_ERROR_INVALID_FOLDER},
        {"vs0:x", MAILAPI_ERROR_INVALID_FOLDER},
        {"vd0:x", MAILAPI_ERROR_INVALID_FOLDER},
        {"sa0:x", MAILAPI_ERROR_INVALID_FOLDER},
        {"tm0:x", MAILAPI_ERROR_INVALID_FOLDER},
        {"pd0:x", MAILAPI_ERROR_INVALID_FOLDER},
        {"mail0:0000000/1.eml", MAILAPI_ERROR_INVALID_FOLDER},
        {"wd0:/p1/rcpt.dat", MAILAPI_ERROR_INVALID_FOLDER},
        {"APP0:icon.png", MAILAPI_ERROR_INVALID_FOLDER},
        {"/etc/passwd", MAILAPI_ERROR_INVALID_FOLDER},
        {"icon.png", MAILAPI_ERROR_INVALID_FOLDER},
        {":icon.png", MAILAPI_ERROR_INVALID_FOLDER},
        {"", MAILAPI_ERROR_INVALID_FOLDER},
        {nullptr, MAILAPI_ERROR_INVALID_FOLDER},
    };
    for (const auto& c : cases) {
        BuilderClear(b());
        EXPECT_EQ(BuilderAddAttachmentFile(b(), c.path, nullptr, kUtf8), c.result)
            << (c.path ? c.path : "(null)");
        EXPECT_EQ(b()->attachmentCount, c.result == MAILAPI_OK ? 1u : 0u);
    }

    // Setting a list replaces the previous one: cache0 becomes usable, while app0, accepted above,
    // is now refused.
    const char* const mine[] = {"ux0", "cache0"};
    ASSERT_EQ(SetAttachmentFileDevices(mine, 2), MAILAPI_OK);
    EXPECT_EQ(BuilderAddAttachmentFile(b(), "cache0:a.png", nullptr, kUtf8), MAILAPI_OK);
    EXPECT_EQ(BuilderAddAttachmentFile(b(), "app0:a.png", nullptr, kUtf8),
              MAILAPI_ERROR_INVALID_FOLDER);
    // The system's devices never join the list; a refused list changes nothing.
    for (const char* system : {"ur0", "os0", "vs0", "vd0", "sa0", "tm0", "pd0", "wd0"}) {
        // The allowed app0 stands beside the system device to show that one bad entry refuses the
        // whole list.
        const char* const list[] = {"app0", system};
        EXPECT_EQ(SetAttachmentFileDevices(list, 2), MAILAPI_ERROR_INVALID_ARGUMENT) << system;
    }
    // Refused for a capital letter, a colon, an empty name and a length of 16 characters.
    const char* const malformed[] = {"App0", "a:b", "", "abcdefghijklmnop"};
    for (const char* device : malformed) {
        EXPECT_EQ(SetAttachmentFileDevices(&device, 1), MAILAPI_ERROR_INVALID_ARGUMENT) << device;
    }
    EXPECT_EQ(SetAttachmentFileDevices(nullptr, 1), MAILAPI_ERROR_INVALID_ARGUMENT);
    // Accepted because the list with cache0, set before all those refused calls, is still in
    // force.
    EXPECT_EQ(BuilderAddAttachmentFile(b(), "cache0:b.png", nullptr, kUtf8), MAILAPI_OK);
    // A null list is valid only with a count of 0, and it takes the caller's list out of force, so
    // cache0 is refused again below.
    ASSERT_EQ(SetAttachmentFileDevices(nullptr, 0), MAILAPI_OK);
    EXPECT_EQ(BuilderAddAttachmentFile(b(), "cache0:c.png", nullptr, kUtf8),
              MAILAPI_ERROR_INVALID_FOLDER);
}

TEST(GroupValuesTest, SystemVersionText) {
    // The hex digits are read as decimal ones. The top byte is the major number without a leading
    // zero, and two digits always follow the point. The low four digits appear only when they are
    // not all zero: 0x01670011 gives 1.670011, but 0x01600000 gives 1.60.
    const struct {
        uint32_t version;
        const char* text;
    } cases[] = {
        {0x01670011, "1.670011"}, {0x01600000, "1.60"},  {0x10000000, "10.00"},
        {0x00000000, "0.00"},     {0x12345678, "12.345678"}, {0x03650000, "3.65"},
    };
    for (const auto& c : cases) {
        char text[16];
        SystemVersionText(c.version, text);
        EXPECT_STREQ(text, c.text) << std::hex << c.version;
    }
}

TEST(GroupValuesTest, MemberList) {
    const std::string sixteen(16, 'm');
    // A member is the part of an address before the @, or the whole text if there is none; an
    // empty part, as in @y, is left out. The sender joins the recipients, duplicates merge and the
    // order is by character code, so B comes before a. For carol with bob, alice and bob the
    // result is alice,bob,carol.
    const struct {
        const char* from;
        std::vector<std::string> to;
        std::string members;
    } cases[] = {
        {"b@x", {"a@y", "b@z"}, "a,b"},
        {"carol@x", {"bob@y", "alice@z", "bob@w"}, "alice,bob,carol"},
        {"noat", {"@y", "b@z"}, "b,noat"},
        {"a@x", {}, "a"},
        {"B@x", {"a@x"}, "B,a"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> to;
        for (const std::string& address : c.to) {
            to.push_back(address.c_str());
        }
        // The extra byte holds the terminator, which the returned length does not count.
        char text[kMaxMemberList + 1];
        EXPECT_EQ(MemberList(c.from, to.data(), static_cast<uint32_t>(to.size()), text),
                  c.members.size());
        EXPECT_EQ(std::string(text), c.members) << c.from;
    }
    // 17 members of 16 characters and their 16 commas fill 288 bytes
    // exactly; one more character is cut.
    std::vector<std::string> addresses;
    for (int k = 0; k < 16; ++k) {
        // Fourteen m's and two letters make 16 characters. The letters run from aa for 0 to bf for
        // 15, so no two names are equal and none is merged away.
        addresses.push_back(sixteen.substr(2) + static_cast<char>('a' + k / 10) +
                            static_cast<char>('a' + k % 10) + "@x");
    }
    std::vector<const char*> to;
    // The pointers are taken only after the list is complete, because growing the vector can move
    // the strings and leave earlier pointers dangling.
    for (const std::string& address : addresses) {
        to.push_back(address.c_str());
    }
    char text[kMaxMemberList + 1];
    EXPECT_EQ(MemberList("zzzzzzzzzzzzzzzz@x", to.data(), 16, text), 288u);
    EXPECT_EQ(MemberList("zzzzzzzzzzzzzzzzz@x", to.data(), 16, text), 288u);
    // The sender sorts last, after 16 names and 16 commas, which is 256 + 16 = 272 characters. Of
    // its 17 letters, 16 remain; the returned 288 is the length written, not the length wanted.
    EXPECT_EQ(std::string(text).substr(272), "zzzzzzzzzzzzzzzz");
}

}  // namespace
}  // namespace mailapi
