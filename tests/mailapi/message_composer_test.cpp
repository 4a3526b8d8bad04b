// The composed document of a builder, written into memory and read back with
// the MIME reader: header order, no Bcc line, group lines, the Content-Type
// rule, the parts and the writer charset.
#include "mailapi/message_composer.h"

#include "mailapi/group_headers.h"

#include "mime/header_reader.h"
#include "mime/mime_tables.h"
#include "mime/part_reader.h"
#include "mime/part_writer.h"

#include "platform/rtc/rtc.h"
#include "platform/testing/clock_seam.h"
#include "platform/testing/kernel_seam.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mailapi {
namespace {

// These tests fill a builder, compose it into a memory buffer and check the resulting text, mostly
// by reading it back with the MIME reader. The fixture's Compose runs the two steps in their
// required order: PrepareOutgoingMessage checks the builder and fills the prepared message, then
// WriteOutgoingMessage writes that message out. A fixed tick makes the date and the message ID
// predictable. The writer's default charset is shared by the whole process, so the fixture sets it
// both before and after each test.
constexpr int32_t kUtf8 = MAILAPI_STRING_MODE_UTF8;
// The send mode that adds the group lines; the tests use mode 0 for a send without them.
constexpr int32_t kGrouped = -1;

class ComposerTest : public testing::Test {
  protected:
    void SetUp() override {
        builder_ = std::make_unique<MailApiMessageBuilder>();
        BuilderClear(b());
        ASSERT_EQ(mime::SetDefaultCharset(0), 1);
    }
    // A compose can change this default from the builder's charset, and clearing the builder would
    // not put it back.
    void TearDown() override { (void)mime::SetDefaultCharset(0); }

    MailApiMessageBuilder* b() { return builder_.get(); }

    // The default address has an @ because a send is refused without one. A failed ASSERT in here
    // ends only this helper.
    void From(const char* address = "alice@example.com") {
        ASSERT_EQ(BuilderSetAddress(b(), &b()->from, address, "Alice", kUtf8), MAILAPI_OK);
    }

    // Prepares and writes into memory: the result, and the text in *text.
    int32_t Compose(int32_t sendMode, std::string* text, uint32_t capacity = 1 << 22) {
        // The result goes into a member, so that a test can still look at the prepared message ID
        // after the call. If this step fails, *text keeps what it held before.
        int32_t rc = PrepareOutgoingMessage(b(), sendMode, kTick, &prepared_);
        if (rc != MAILAPI_OK) {
            return rc;
        }
        // Filled afresh for each call, so nothing from an earlier compose can show up in the text.
        buffer_.assign(capacity, '\0');
        mime::DataDescriptor out{};
        out.kind = mime::kDataMemory;
        out.capacity = capacity;
        out.data = buffer_.data();
        rc = WriteOutgoingMessage(prepared_, &out);
        // The text is taken even when the write failed, and out.length, not a terminator, says
        // where it ends.
        text->assign(buffer_.data(), out.length);
        return rc;
    }

    // The names of the top-level header lines, in order (continuations
    // joined).
    static std::vector<std::string> HeaderNames(const std::string& text) {
        std::vector<std::string> names;
        // The search finds the line break that ends the last header line, and the + 2 keeps that
        // break while dropping the blank line and the body.
        std::istringstream lines(text.substr(0, text.find("\r\n\r\n") + 2));
        std::string line;
        while (std::getline(lines, line)) {
            // A line that starts with a space or a tab continues the header before it and has no
            // name of its own.
            if (!line.empty() && line[0] != ' ' && line[0] != '\t') {
                names.push_back(line.substr(0, line.find(':')));
            }
        }
        return names;
    }

    // Returns the field's value as the MIME reader finds it, or the text (none) if the read fails,
    // so that a missing field can be told from an empty one.
    static std::string Field(const std::string& text, const char* name) {
        mime::DataDescriptor message{};
        message.kind = mime::kDataMemory;
        message.length = static_cast<uint32_t>(text.size());
        message.capacity = message.length;
        // The descriptor is used for input and output alike and takes a non-const pointer, hence
        // the cast.
        message.data = const_cast<char*>(text.data());
        char value[4096] = {};
        mime::DataDescriptor out{};
        out.kind = mime::kDataMemory;
        // One byte less than the array, so that the zeroed last byte remains as a terminator.
        out.capacity = sizeof value - 1;
        out.data = value;
        if (mime::GetHeaderField(&out, &message, name, 0) != 1) {
            return "(none)";
        }
        return std::string(value, out.length);
    }

    // Fixed, so that its 14 hex digits can be looked for in the message ID.
    static constexpr uint64_t kTick = 0xE3238F169F8FB9ull;
    std::unique_ptr<MailApiMessageBuilder> builder_;
    PreparedMessage prepared_{};
    std::string buffer_;
};

TEST_F(ComposerTest, HeaderLinesInTheirOrderAndNoBccLine) {
    From();
    ASSERT_EQ(BuilderAddRecipient(b(), 0, "bob@example.com", "Bob", kUtf8), MAILAPI_OK);
    // The Bcc recipient is the sender's own address and is added between two To recipients. This
    // shows that the lists stay apart, and gives the search below an address that may appear only
    // in the From line.
    ASSERT_EQ(BuilderAddRecipient(b(), 2, "alice@example.com", nullptr, kUtf8), MAILAPI_OK);
    ASSERT_EQ(BuilderAddRecipient(b(), 0, "carol@example.com", nullptr, kUtf8), MAILAPI_OK);
    ASSERT_EQ(BuilderAddRecipient(b(), 1, "dave@example.com", nullptr, kUtf8), MAILAPI_OK);
    ASSERT_EQ(BuilderSetAddress(b(), &b()->replyTo, "reply@example.com", nullptr, kUtf8),
              MAILAPI_OK);
    ASSERT_EQ(BuilderAddHeader(b(), "X-GrpMsg-MessageKind", "7", kUtf8), MAILAPI_OK);
    ASSERT_EQ(BuilderSetSubject(b(), "Hello", kUtf8), MAILAPI_OK);
    ASSERT_EQ(BuilderAddBody(b(), "body", kUtf8), MAILAPI_OK);
    std::string text;
    ASSERT_EQ(Compose(kGrouped, &text), MAILAPI_OK);
    // The caller's own header follows the subject, the group lines follow the caller's, and the
    // two content lines close the header.
    EXPECT_EQ(HeaderNames(text),
              (std::vector<std::string>{"MIME-Version", "Date", "Message-ID", "From", "To", "Cc",
                                        "Reply-To", "Subject", "X-GrpMsg-MessageKind",
                                        "X-GrpMsg-Platform", "X-GrpMsg-SystemVersion",
                                        "X-GrpMsg-SenderOpenQVID", "X-GrpMsg-MemberList",
                                        "X-GrpMsg-Envelope", "Content-Type",
                                        "Content-Transfer-Encoding"}));
    EXPECT_EQ(Field(text, "To"), "\"Bob\" <bob@example.com>, carol@example.com");
    EXPECT_EQ(Field(text, "Bcc"), "(none)");
    // The search starts at the To line because the From line before it rightly holds this address.
    EXPECT_EQ(text.find("alice@example.com", text.find("To:")), std::string::npos);
    // The sender and the To recipients are listed; dave, who is only in Cc, is not.
    EXPECT_EQ(Field(text, "X-GrpMsg-MemberList"), "alice,bob,carol");
    EXPECT_EQ(Field(text, "X-GrpMsg-SystemVersion"), "1.670011");
    EXPECT_EQ(Field(text, "X-GrpMsg-Platform"), "vexa");
    EXPECT_EQ(Field(text, "X-GrpMsg-Envelope"), "user");
}

TEST_F(ComposerTest, DateAndMessageIdComeFromTheTick) {
    From();
    // The offset is in minutes: 9 * 60 = 540 gives the +0900 checked below.
    qeltest::SetTimeZoneOffset(9 * 60);
    std::string text;
    ASSERT_EQ(Compose(0, &text), MAILAPI_OK);
    char date[64];
    // The expected date is formatted before the clock is reset, so that it uses the same offset as
    // the composed one.
    ASSERT_EQ(Rtc_FormatMailDate(date, sizeof date, &kTick), 0);
    qeltest::ResetClock();
    EXPECT_EQ(Field(text, "Date"), date);
    EXPECT_NE(std::string(date).find("+0900"), std::string::npos);
    const std::string id = Field(text, "Message-ID");
    // The ID opens with <, the tick's 14 hex digits and a dot, 16 characters in all. Eight more
    // characters follow, so the sender's domain starts at 24.
    EXPECT_EQ(id.substr(0, 16), "<E3238F169F8FB9.");
    EXPECT_EQ(id.size(), 16u + 8 + std::strlen("@example.com>"));
    EXPECT_EQ(id.substr(24), "@example.com>");
    // The prepared message carries the same ID with its length, so a caller can have it without
    // parsing the text.
    EXPECT_EQ(std::string(prepared_.messageId, prepared_.messageIdLength), id);
}

TEST_F(ComposerTest, GroupLinesOnlyInModeMinusOneAndNeverTwice) {
    From("b@x");
    ASSERT_EQ(BuilderAddRecipient(b(), 0, "a@y", nullptr, kUtf8), MAILAPI_OK);
    ASSERT_EQ(BuilderAddRecipient(b(), 0, "b@z", nullptr, kUtf8), MAILAPI_OK);
    // The caller sets one of the group lines before the send, and that value has to win over the
    // composer's own.
    ASSERT_EQ(BuilderAddHeader(b(), "X-GrpMsg-Envelope", "mine", kUtf8), MAILAPI_OK);
    std::string text;
    ASSERT_EQ(Compose(0, &text), MAILAPI_OK);
    EXPECT_EQ(Field(text, "X-GrpMsg-Platform"), "(none)");
    // A send in mode 0 leaves the builder's header list as it was, with the caller's one line.
    EXPECT_EQ(b()->headerCount, 1u);

    LibKernelOpenId id{};
    for (uint8_t k = 0; k < 16; ++k) {
        // The bytes run from A0 to AF, so each is different and a swapped or dropped one would
        // show in the 32 lowercase digits expected below.
        id.data[k] = static_cast<uint8_t>(0xA0 + k);
    }
    qeltest::SetOpenId(&id);
    ASSERT_EQ(Compose(kGrouped, &text), MAILAPI_OK);
    qeltest::SetOpenId(nullptr);
    EXPECT_EQ(Field(text, "X-GrpMsg-Envelope"), "mine");
    // Searching from one character past the first match finds a second line if there is one.
    EXPECT_EQ(text.find("X-GrpMsg-Envelope", text.find("X-GrpMsg-Envelope") + 1),
              std::string::npos);
    // The sender b@x and the recipient b@z share the name b, which is listed once.
    EXPECT_EQ(Field(text, "X-GrpMsg-MemberList"), "a,b");
    EXPECT_EQ(Field(text, "X-GrpMsg-SenderOpenQVID"), "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    // A second send finds the lines and adds none.
    const uint32_t lines = b()->headerCount;
    ASSERT_EQ(Compose(kGrouped, &text), MAILAPI_OK);
    EXPECT_EQ(b()->headerCount, lines);
}

TEST_F(ComposerTest, ASendNeedsAFromAddressWithAnAtSign) {
    std::string text;
    EXPECT_EQ(Compose(kGrouped, &text), MAILAPI_ERROR_INVALID_ARGUMENT);
    // The builder itself accepts an address without an @; it is the send that refuses it, as the
    // message ID takes its domain from the sender.
    From("alice");
    EXPECT_EQ(Compose(kGrouped, &text), MAILAPI_ERROR_INVALID_ARGUMENT);
    // The sender is checked before the group lines are added, so a refused send leaves no lines in
    // the builder.
    EXPECT_EQ(b()->headerCount, 0u);
}

// The composer writes its own Content-Type unless the caller's multipart
// one names a boundary over two parts or more: any other caller line would
// stand twice.
TEST_F(ComposerTest, ACallersContentTypeMustNotStandTwice) {
    // Parts are bodies plus data: the boundary rows pass with 1 + 1 or 2 + 0 and fail with one
    // part or none. The boundary may be quoted or not, but a multipart value that names none fails
    // even over two parts. Without a caller's line any number of parts will do, even zero.
    const struct {
        const char* value;
        uint32_t bodies;
        uint32_t data;
        int32_t result;
    } cases[] = {
        {nullptr, 0, 0, MAILAPI_OK},
        {nullptr, 2, 1, MAILAPI_OK},
        {"text/plain", 0, 0, MAILAPI_ERROR_MIME},
        {"text/plain", 1, 0, MAILAPI_ERROR_MIME},
        {"multipart/mixed; boundary=\"caller-boundary\"", 1, 0, MAILAPI_ERROR_MIME},
        {"multipart/mixed; boundary=\"caller-boundary\"", 0, 0, MAILAPI_ERROR_MIME},
        {"multipart/mixed; boundary=\"caller-boundary\"", 1, 1, MAILAPI_OK},
        {"multipart/related; boundary=caller-boundary", 2, 0, MAILAPI_OK},
        {"multipart/mixed", 2, 0, MAILAPI_ERROR_MIME},
        {"application/octet-stream", 1, 1, MAILAPI_ERROR_MIME},
    };
    static const char kData[] = "0123456789";
    for (const auto& c : cases) {
        BuilderClear(b());
        From();
        if (c.value != nullptr) {
            ASSERT_EQ(BuilderAddHeader(b(), "Content-Type", c.value, kUtf8), MAILAPI_OK);
        }
        for (uint32_t k = 0; k < c.bodies; ++k) {
            ASSERT_EQ(BuilderAddBody(b(), "text", kUtf8), MAILAPI_OK);
        }
        for (uint32_t k = 0; k < c.data; ++k) {
            ASSERT_EQ(BuilderAddAttachmentData(b(), 5, kData, 10, "d.dat", kUtf8), MAILAPI_OK);
        }
        std::string text;
        const std::string what = std::string(c.value ? c.value : "none") + " over " +
                                 std::to_string(c.bodies + c.data);
        EXPECT_EQ(Compose(0, &text), c.result) << what;
        if (c.result == MAILAPI_OK) {
            const size_t first = text.find("Content-Type:");
            // A later Content-Type is allowed only after the first blank line, where it belongs to
            // a part and not to the message.
            EXPECT_EQ(text.find("Content-Type:", first + 1) == std::string::npos ||
                          text.find("Content-Type:", first + 1) > text.find("\r\n\r\n"),
                      true)
                << what;
            if (c.value != nullptr) {
                // The caller's boundary must really separate the parts: both the opening delimiter
                // and the closing one, with its two extra dashes, have to be there.
                EXPECT_NE(text.find("--caller-boundary\r\n"), std::string::npos) << what;
                EXPECT_NE(text.find("--caller-boundary--\r\n"), std::string::npos) << what;
            }
        }
    }
    // The caller's name in another case is the same field.
    BuilderClear(b());
    From();
    ASSERT_EQ(BuilderAddHeader(b(), "content-type", "text/plain", kUtf8), MAILAPI_OK);
    std::string text;
    EXPECT_EQ(Compose(0, &text), MAILAPI_ERROR_MIME);
}

struct ReadPart {
    uint32_t type;
    std::u16string name;
    std::string bytes;
};

// Reads each attachment of a composed message back with its type, name and bytes. If the parts
// cannot be counted the list comes back empty, so callers should check its size before they index
// it.
std::vector<ReadPart> Attachments(const std::string& text) {
    mime::DataDescriptor message{};
    message.kind = mime::kDataMemory;
    message.length = static_cast<uint32_t>(text.size());
    message.capacity = message.length;
    message.data = const_cast<char*>(text.data());
    uint32_t parts = 0;
    uint32_t attachments = 0;
    std::vector<ReadPart> out;
    if (mime::CountParts(&parts, &attachments, &message) != 1) {
        return out;
    }
    // The index counts attachments only, so bodies are not visited.
    for (uint32_t k = 0; k < attachments; ++k) {
        ReadPart part;
        char16_t name[256] = {};
        mime::DataDescriptor nameOut{};
        nameOut.kind = mime::kDataMemory;
        // Two bytes less than the array, which leaves one zero UTF-16 unit at the end.
        nameOut.capacity = sizeof name - 2;
        nameOut.data = name;
        EXPECT_EQ(mime::GetAttachmentName(&nameOut, &message, k), 1);
        // The call that reads the name also delivers the part's media type, in the descriptor's
        // tag.
        part.type = nameOut.tag;
        // The length is in bytes, so it is halved: the nine characters of notes.txt come back as
        // 18 bytes.
        part.name.assign(name, nameOut.length / 2);
        std::string bytes(1 << 20, '\0');
        mime::DataDescriptor data{};
        data.kind = mime::kDataMemory;
        data.capacity = static_cast<uint32_t>(bytes.size());
        data.data = bytes.data();
        EXPECT_EQ(mime::ExtractAttachment(&data, &message, k), 1);
        // The buffer is 1 MiB long; only the bytes that were extracted are kept.
        part.bytes = bytes.substr(0, data.length);
        out.push_back(part);
    }
    return out;
}

TEST_F(ComposerTest, AttachmentsGoOutNamedWithTheirBytes) {
    // The variable has to be set: a string cannot be built from a null pointer. The app0: paths
    // below name the files that are created under its app0 directory.
    const std::string root = std::getenv("QEL_ROOT");
    std::filesystem::create_directories(root + "/app0/dir");
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before the compose reads it.
    std::ofstream(root + "/app0/dir/notes.txt", std::ios::binary) << "plain text\r\nfile";
    std::ofstream(root + "/app0/dir/pic.JPG", std::ios::binary) << "\xff\xd8jpegbytes";
    // The explicit length is needed because the first byte is a zero, which would otherwise end
    // the string at once.
    std::ofstream(root + "/app0/top.bin", std::ios::binary) << std::string("\0\1\2", 3);
    static const char kData[] = "\x89PNG data";
    From();
    ASSERT_EQ(BuilderAddBody(b(), "first body", kUtf8), MAILAPI_OK);
    // With no name given, the last component of the path is used, so the reader sees notes.txt
    // without dir.
    ASSERT_EQ(BuilderAddAttachmentFile(b(), "app0:dir/notes.txt", nullptr, kUtf8), MAILAPI_OK);
    // The given name replaces the one from the path; being outside ASCII, it also tests that an
    // encoded name survives the round trip.
    ASSERT_EQ(BuilderAddAttachmentFile(b(), "app0:dir/pic.JPG", "写真.jpg", kUtf8), MAILAPI_OK);
    ASSERT_EQ(BuilderAddAttachmentFile(b(), "app0:top.bin", nullptr, kUtf8), MAILAPI_OK);
    // The - 1 leaves out the literal's terminator, which would otherwise be sent as a data byte.
    ASSERT_EQ(BuilderAddAttachmentData(b(), 4, kData, sizeof kData - 1, "icon.png", kUtf8),
              MAILAPI_OK);
    std::string text;
    ASSERT_EQ(Compose(0, &text), MAILAPI_OK);
    const std::vector<ReadPart> parts = Attachments(text);
    // The body is not counted as an attachment. The ASSERT matters, as the lines below index four
    // entries.
    ASSERT_EQ(parts.size(), 4u);
    // The text file: its bytes, named, as application/octet-stream.
    EXPECT_EQ(parts[0].type, mime::kMediaOctetStream);
    EXPECT_EQ(parts[0].name, u"notes.txt");
    EXPECT_EQ(parts[0].bytes, "plain text\r\nfile");
    EXPECT_EQ(parts[1].type, mime::kMediaImageJpeg);
    EXPECT_EQ(parts[1].name, u"写真.jpg");
    EXPECT_EQ(parts[1].bytes, "\xff\xd8jpegbytes");
    EXPECT_EQ(parts[2].type, mime::kMediaOctetStream);
    EXPECT_EQ(parts[2].name, u"top.bin");
    EXPECT_EQ(parts[2].bytes, std::string("\0\1\2", 3));
    EXPECT_EQ(parts[3].type, mime::kMediaImagePng);
    EXPECT_EQ(parts[3].name, u"icon.png");
    EXPECT_EQ(parts[3].bytes, "\x89PNG data");
}

TEST_F(ComposerTest, TheBuildersCharsetBecomesTheWriters) {
    From();
    ASSERT_EQ(BuilderSetCharset(b(), "utf-8"), MAILAPI_OK);
    std::string text;
    EXPECT_EQ(Compose(0, &text), MAILAPI_OK);
    // The builder stores these names without judging them; the refusal comes only at the compose.
    for (const char* unnamed : {"ISO-2022-JP", "Shift_JIS", "US-ASCII", "", "no-such"}) {
        BuilderClear(b());
        From();
        ASSERT_EQ(BuilderSetCharset(b(), unnamed), MAILAPI_OK);
        EXPECT_EQ(Compose(0, &text), MAILAPI_ERROR_MIME) << unnamed;
        // A refused charset must leave the writer's shared default alone, or it would affect later
        // messages.
        EXPECT_EQ(mime::DefaultCharset(), mime::kCharsetUtf8);
    }
}

TEST_F(ComposerTest, AMemoryOutputThatFillsUpIsAFullArena) {
    From();
    ASSERT_EQ(BuilderAddBody(b(), "some body text", kUtf8), MAILAPI_OK);
    std::string text;
    // The header lines alone are longer than 64 bytes, so the output fills up early. A full output
    // is reported with the same code as a full arena.
    EXPECT_EQ(Compose(0, &text, 64), MAILAPI_ERROR_ARENA_FULL);
}

TEST_F(ComposerTest, ArenaRoomRunsOutOnTheSendsOwnLines) {
    From();
    // Leave room for fewer than the Date line and its terminator.
    StringArena& arena = b()->arena;
    // The sender is set first, while there is room for its copies. The commit takes two bytes on
    // top of its size, so 18 remain.
    ASSERT_EQ(ArenaCommit(arena.freeBytes - 20, &arena), 0);
    std::string text;
    EXPECT_EQ(Compose(0, &text), MAILAPI_ERROR_ARENA_FULL);
}

}  // namespace
}  // namespace mailapi
