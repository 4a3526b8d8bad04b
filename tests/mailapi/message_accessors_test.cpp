// The received-message accessors on messages stored as the resident service
// stores them: header fields, the parts of a level, buffers, saving, the
// database's copy under a lock and a part fetched from the service.
#include "tests/mailapi/receive_fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/testing/write_failure_seam.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace mailapi {
namespace {

// Gives each test an open session and ways to store a message and load it as a handle.
class MessageAccessorsTest : public ReceiveFixture {
  protected:
    void SetUp() override {
        ReceiveFixture::SetUp();
        // Opened after the base set-up. Without a session gtest skips the test's body, so tests
        // use session_ unchecked.
        session_ = OpenSession();
        ASSERT_NE(session_, 0);
    }
    void TearDown() override {
        // A test that returns early at an assertion could leave a write failure armed; it is
        // cleared before the base tears down.
        qeltest::ClearWriteFailures();
        ReceiveFixture::TearDown();
    }

    // Adds the fixture's text to the store and loads it by the unique id it got. The check is not
    // fatal, as the function returns a value, so on a failure the caller gets handle 0.
    MailApiMessageHandle Stored(const char* fixture) {
        const std::string uid = AddEml(Fixture(fixture));
        MailApiMessageHandle message = Load(session_, uid);
        EXPECT_NE(message, 0) << fixture;
        return message;
    }

    // The accessors hand out const void* because the string mode decides the encoding; this reads
    // the text as zero-terminated bytes, so it does not suit UTF-16. Null becomes a visible text
    // instead of a crash.
    static std::string Text(const void* text) {
        return text == nullptr ? "<null>" : static_cast<const char*>(text);
    }

    MailApiSessionHandle session_ = 0;
};

// Two bytes per unit in the machine's own byte order, without a terminator, to compare with the
// byte lengths the accessors give.
std::string Utf16Bytes(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// Asks the kernel layer, since "ux0:" paths are device paths and not paths of the host.
bool Exists(const char* devicePath) {
    LibKernelFileStat stat{};
    return LibKernel_GetFileStat(devicePath, &stat) == 0;
}

TEST_F(MessageAccessorsTest, HeaderFieldsComeUnfoldedAndAddressesDecoded) {
    const MailApiMessageHandle message = Stored("folded_headers.eml");
    const char* value = nullptr;
    ASSERT_EQ(QelWubMailApi_GetHeader(message, "subject", &value), 0);
    // Unfolding takes out the line break and leaves the white space: the tab here and the three
    // blanks below stay.
    EXPECT_STREQ(value, "A subject that goes on and on, folded\tonce more");
    ASSERT_EQ(QelWubMailApi_GetHeader(message, "X-Note", &value), 0);
    EXPECT_STREQ(value, "first   second");
    EXPECT_EQ(QelWubMailApi_GetHeader(message, "X-Absent", &value), MAILAPI_ERROR_GENERAL);

    const void* name = nullptr;
    const char* address = nullptr;
    ASSERT_EQ(QelWubMailApi_GetFrom(message, &name, &address), 0);
    // The comma belongs to the display name and does not split the address.
    EXPECT_EQ(Text(name), "Friend, One");
    EXPECT_STREQ(address, "friend01@hx.example");
    // The From address is not used in place of a missing Reply-To.
    EXPECT_EQ(QelWubMailApi_GetReplyTo(message, &name, &address), MAILAPI_ERROR_GENERAL);

    // Kind 2 is valid but has no recipients, so its count is 0; kind 3 is outside the range and is
    // an error.
    const struct {
        int32_t kind;
        int32_t count;
    } counts[] = {{0, 2}, {1, 1}, {2, 0}, {3, MAILAPI_ERROR_INVALID_ARGUMENT}};
    for (const auto& c : counts) {
        EXPECT_EQ(QelWubMailApi_GetRecipientCount(message, c.kind), c.count) << c.kind;
    }
    ASSERT_EQ(QelWubMailApi_GetRecipient(message, 1, 0, &name, &address), 0);
    // The name is decoded to UTF-8, where é is the two bytes c3 a9.
    EXPECT_EQ(Text(name), "Caf\xc3\xa9");
    EXPECT_STREQ(address, "cafe@hx.example");
    ASSERT_EQ(QelWubMailApi_GetRecipient(message, 0, 1, &name, &address), 0);
    EXPECT_EQ(Text(name), "Bob");
    // Three failures with three codes: an index past the last recipient, a negative index, and a
    // kind the message has no recipients of.
    EXPECT_EQ(QelWubMailApi_GetRecipient(message, 0, 2, &name, &address), MAILAPI_ERROR_MIME);
    EXPECT_EQ(QelWubMailApi_GetRecipient(message, 0, -1, &name, &address),
              MAILAPI_ERROR_INVALID_INDEX);
    EXPECT_EQ(QelWubMailApi_GetRecipient(message, 2, 0, &name, &address), MAILAPI_ERROR_GENERAL);
}

TEST_F(MessageAccessorsTest, PartIndexesOfALevelAndItsChildren) {
    const MailApiMessageHandle message = Stored("nested_alternative.eml");
    ASSERT_EQ(QelWubMailApi_GetPartCount(message), 2);
    EXPECT_EQ(QelWubMailApi_GetAttachmentCount(message), 1);
    // Index -1 is the level itself and 0 and 1 are its children, so this level is of type 6 and
    // holds a type 7 and a type 4. -2 is refused here, although SelectPart takes it.
    const struct {
        int32_t index;
        int32_t result;
        int32_t type;
    } top[] = {
        {-1, 0, 6},
        {0, 0, 7},
        {1, 0, 4},
        {2, MAILAPI_ERROR_INVALID_INDEX, 0},
        {-2, MAILAPI_ERROR_INVALID_INDEX, 0},
    };
    for (const auto& c : top) {
        int32_t type = -100;
        EXPECT_EQ(QelWubMailApi_GetPartType(message, c.index, &type), c.result) << c.index;
        // The type is compared only after a success; -100 is no valid type and would show a call
        // that left it unset.
        if (c.result == 0) {
            EXPECT_EQ(type, c.type) << c.index;
        }
    }
    // The part exists but has no children to go into, so the error differs from that of an index
    // out of range.
    EXPECT_EQ(QelWubMailApi_SelectPart(message, 1), MAILAPI_ERROR_GENERAL);  // image/png
    EXPECT_EQ(QelWubMailApi_SelectPart(message, 2), MAILAPI_ERROR_INVALID_INDEX);
    EXPECT_EQ(QelWubMailApi_SelectPart(message, -3), MAILAPI_ERROR_INVALID_INDEX);

    // From here on indexes count within the selected part: -1 now gives type 7, which was index 0
    // one level up.
    ASSERT_EQ(QelWubMailApi_SelectPart(message, 0), 0);
    EXPECT_EQ(QelWubMailApi_GetPartCount(message), 2);
    EXPECT_EQ(QelWubMailApi_GetAttachmentCount(message), 0);
    int32_t type = 0;
    ASSERT_EQ(QelWubMailApi_GetPartType(message, -1, &type), 0);
    EXPECT_EQ(type, 7);
    const void* text = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(QelWubMailApi_GetPartText(message, 1, &text, &length), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(text), length), "<b>html inside</b>");
    // The body text follows the selected level as well, and here finds the plain part next to the
    // html one.
    ASSERT_EQ(QelWubMailApi_GetBodyText(message, &text), 0);
    EXPECT_EQ(Text(text), "plain inside");

    // -2 leaves the nested level, and the counts are those from before the selection.
    ASSERT_EQ(QelWubMailApi_SelectPart(message, -2), 0);
    EXPECT_EQ(QelWubMailApi_GetPartCount(message), 2);
    EXPECT_EQ(QelWubMailApi_GetAttachmentCount(message), 1);
    // This level has no text part of its own, and the nested one is not searched for it.
    EXPECT_EQ(QelWubMailApi_GetBodyText(message, &text), MAILAPI_ERROR_GENERAL);
}

TEST_F(MessageAccessorsTest, ABodyWithoutItsClosingDelimiterIsReadToItsEnd) {
    const MailApiMessageHandle message = Stored("no_closing_delimiter.eml");
    EXPECT_EQ(QelWubMailApi_GetPartCount(message), 2);
    EXPECT_EQ(QelWubMailApi_GetAttachmentCount(message), 1);
    const void* text = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(QelWubMailApi_GetPartText(message, 1, &text, &length), 0);
    // The CRLF before a delimiter belongs to the delimiter. None follows here, so the last CRLF
    // counts as part content.
    EXPECT_EQ(std::string(static_cast<const char*>(text), length), "last part bytes\r\n");
    const void* name = nullptr;
    int32_t type = 0;
    // Attachments are numbered apart from parts: attachment 0 is part 1 of this message.
    ASSERT_EQ(QelWubMailApi_GetAttachmentInfo(message, 0, &name, &type), 0);
    EXPECT_EQ(Text(name), "last.bin");
    EXPECT_EQ(type, 5);
}

TEST_F(MessageAccessorsTest, AFailedCountIsKeptAndAnsweredByEveryPartAccessor) {
    // The header names the boundary zz but the body never uses it, so the parts cannot be counted.
    const MailApiMessageHandle message = Load(
        session_, AddEml("From: friend01@hx.example\r\nTo: alice@hx.example\r\nSubject: x\r\n"
                         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=zz\r\n\r\n"
                         "no delimiter line at all\r\n"));
    ASSERT_NE(message, 0);
    int32_t type = 0;
    const void* text = nullptr;
    uint32_t length = 0;
    // The second round asks again after the failure: the same error has to come back, not a count
    // of 0 or a success.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(QelWubMailApi_GetPartCount(message), MAILAPI_ERROR_MIME);
        EXPECT_EQ(QelWubMailApi_GetAttachmentCount(message), MAILAPI_ERROR_MIME);
        EXPECT_EQ(QelWubMailApi_GetPartType(message, 0, &type), MAILAPI_ERROR_MIME);
        EXPECT_EQ(QelWubMailApi_GetPartText(message, 0, &text, &length), MAILAPI_ERROR_MIME);
    }
    const char* value = nullptr;
    // Only the part accessors are affected; header fields can still be read.
    EXPECT_EQ(QelWubMailApi_GetHeader(message, "Subject", &value), 0);
}

TEST_F(MessageAccessorsTest, HtmlIsConvertedFromItsOwnCharsetAndUnknownTypesAreIndexTwelve) {
    const MailApiMessageHandle html = Stored("html_charsets.eml");
    // Part 1 is read in mode 1 and then in mode 0 through the same handle, so the text has to be
    // converted for the mode of the moment and not kept from the first read.
    const struct {
        int32_t mode;
        int32_t index;
        std::string bytes;
    } cases[] = {
        {1, 0, "<p>plain ascii</p>"},
        {1, 1, "<p>utf-8 \xc3\xa9t\xc3\xa9</p>"},
        {0, 1, Utf16Bytes(u"<p>utf-8 \u00e9t\u00e9</p>")},
        {2, 1, "<p>utf-8 ?t?</p>"},
    };
    for (const auto& c : cases) {
        // The mode belongs to the library and not to the message, so it applies to handles that
        // are already open.
        ASSERT_EQ(QelWubMailApi_SetStringMode(c.mode), 0);
        const void* text = nullptr;
        uint32_t length = 0;
        const int32_t rc = QelWubMailApi_GetPartText(html, c.index, &text, &length);
        if (c.mode == 2) {
            // Shift_JIS has no "é": the conversion fails, nothing is made up.
            EXPECT_EQ(rc, MAILAPI_ERROR_GENERAL);
            continue;
        }
        ASSERT_EQ(rc, 0) << c.mode << " " << c.index;
        // The length is in bytes, not characters: the sixteen characters of part 1 take 18 bytes
        // in UTF-8 and 32 in UTF-16.
        EXPECT_EQ(std::string(static_cast<const char*>(text), length), c.bytes)
            << c.mode << " " << c.index;
    }
    // Back to UTF-8 for the reads below.
    ASSERT_EQ(QelWubMailApi_SetStringMode(1), 0);
    const char* charset = nullptr;
    ASSERT_EQ(QelWubMailApi_GetPartCharset(html, 0, &charset), 0);
    EXPECT_STREQ(charset, "us-ascii");
    ASSERT_EQ(QelWubMailApi_GetPartCharset(html, 1, &charset), 0);
    // The call succeeds with a null charset, so a caller has to check the pointer as well as the
    // result.
    EXPECT_EQ(charset, nullptr);

    const MailApiMessageHandle odd = Stored("unknown_media_type.eml");
    std::vector<int32_t> types;
    for (int32_t k = 0; k < QelWubMailApi_GetPartCount(odd); ++k) {
        int32_t type = -1;
        EXPECT_EQ(QelWubMailApi_GetPartType(odd, k, &type), 0);
        types.push_back(type);
    }
    // The type in the middle is unknown and maps to 12, yet it still counts as a part and keeps
    // its place.
    EXPECT_EQ(types, (std::vector<int32_t>{0, 12, 5}));
    EXPECT_EQ(QelWubMailApi_GetAttachmentCount(odd), 1);
}

TEST_F(MessageAccessorsTest, APartAloneInItsMultipartIsFoundAsAPart) {
    const MailApiMessageHandle inside = Stored("one_part_multipart.eml");
    // The multipart is not replaced by its only child: the child is part 0 of a level with one
    // part.
    EXPECT_EQ(QelWubMailApi_GetPartCount(inside), 1);
    int32_t type = 0;
    ASSERT_EQ(QelWubMailApi_GetPartType(inside, 0, &type), 0);
    EXPECT_EQ(type, 5);

    const MailApiMessageHandle alone = Stored("single_part_attachment.eml");
    // A lone attachment is numbered in both series, as part 0 and as attachment 0.
    EXPECT_EQ(QelWubMailApi_GetPartCount(alone), 1);
    EXPECT_EQ(QelWubMailApi_GetAttachmentCount(alone), 1);
    ASSERT_EQ(QelWubMailApi_GetPartType(alone, 0, &type), 0);
    EXPECT_EQ(type, 5);
    const void* name = nullptr;
    ASSERT_EQ(QelWubMailApi_GetAttachmentInfo(alone, 0, &name, &type), 0);
    // The name is given exactly as the message has it, directories included. The save below does
    // not use it: it writes to the path it is passed.
    EXPECT_EQ(Text(name), "../../etc/passwd");
    ASSERT_EQ(LibKernel_MakeDir("ux0:saved", 0), 0);
    ASSERT_EQ(QelWubMailApi_SaveAttachment(alone, 0, "ux0:saved/attachment-0"), 0);
    LibKernelFileStat stat{};
    ASSERT_EQ(LibKernel_GetFileStat("ux0:saved/attachment-0", &stat), 0);
    // The decoded size, not that of the encoded text.
    EXPECT_EQ(stat.size, 10u);
    EXPECT_EQ(QelWubMailApi_SaveAttachment(alone, 1, "ux0:saved/attachment-1"),
              MAILAPI_ERROR_INVALID_INDEX);
    // The index is valid here, so the empty path alone causes the error.
    EXPECT_EQ(QelWubMailApi_SaveAttachment(alone, 0, ""), MAILAPI_ERROR_INVALID_FOLDER);
}

// A message of a ten-character text part and a ten-byte data part.
std::string TwoPartMessage() {
    // The sixteen base64 characters, two of them padding, decode to the ten bytes 0 to 9.
    return "From: friend01@hx.example\r\nTo: alice@hx.example\r\nSubject: buffers\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n0123456789\r\n"
           "--b\r\nContent-Type: application/octet-stream\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\nAAECAwQFBgcICQ==\r\n--b--\r\n";
}

TEST_F(MessageAccessorsTest, BufferAnswersNeverWritePastTheBuffer) {
    const MailApiMessageHandle message = Load(session_, AddEml(TwoPartMessage()));
    ASSERT_NE(message, 0);
    // The buffer calls answer in UTF-16: ten digits take 20 bytes, and the terminator two more.
    const std::u16string digits = u"0123456789";
    const std::string text(reinterpret_cast<const char*>(digits.data()), 20);
    // The length is passed because the data starts with a zero, where a plain C string would end.
    const std::string data("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10);
    // Text keeps two bytes for its terminator and is cut to whole units: of 21 bytes 19 remain,
    // which rounds down to 18. A size of 2 would hold the terminator alone and is refused. Data
    // needs no terminator, so 9 bytes take 9.
    const struct {
        int32_t part;  // -1: GetBodyTextToBuffer
        uint32_t size;
        int32_t result;
        uint32_t length;
        std::string bytes;  // then zeros where room is left
    } cases[] = {
        {0, 2, MAILAPI_ERROR_INVALID_ARGUMENT, 0, ""},
        {0, 22, 0, 20, text},                                       // exact: the text and two zeros
        {0, 21, MAILAPI_RESULT_TRUNCATED, 18, text.substr(0, 18)},  // whole units only
        {-1, 22, 0, 20, text},
        {-1, 20, MAILAPI_RESULT_TRUNCATED, 18, text.substr(0, 18)},
        {1, 10, 0, 10, data},  // exact: no zero fits
        {1, 11, 0, 10, data},  // one zero
        {1, 9, MAILAPI_RESULT_TRUNCATED, 9, data.substr(0, 9)},
        {1, 3, MAILAPI_RESULT_TRUNCATED, 3, data.substr(0, 3)},
    };
    for (const auto& c : cases) {
        // Sixteen guard bytes follow the size the call is told; a write past the end changes their
        // 0xAA.
        std::vector<uint8_t> buffer(c.size + 16, 0xAA);
        uint32_t length = 12345;
        const int32_t rc =
            c.part < 0 ? QelWubMailApi_GetBodyTextToBuffer(message, buffer.data(), c.size, &length)
                       : QelWubMailApi_GetPartTextToBuffer(message, c.part, buffer.data(), c.size,
                                                           &length);
        EXPECT_EQ(rc, c.result) << c.part << " " << c.size;
        for (uint32_t k = c.size; k < buffer.size(); ++k) {
            ASSERT_EQ(buffer[k], 0xAA) << "written at " << k << ", size " << c.size;
        }
        // A refused call has no length or bytes to compare.
        if (rc < 0) {
            continue;
        }
        EXPECT_EQ(length, c.length) << c.part << " " << c.size;
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), c.bytes);
        // At most two zeros are expected, and only where there is room: size 22 checks bytes 20
        // and 21, size 11 checks byte 10 alone, and size 10 checks none.
        for (uint32_t k = length; k < length + 2 && k < c.size; ++k) {
            EXPECT_EQ(buffer[k], 0) << "no zero at " << k << ", size " << c.size;
        }
    }
}

TEST_F(MessageAccessorsTest, AFailedOrShortWriteLeavesNoFile) {
    std::string big(200000, 'x');
    for (size_t k = 0; k < big.size(); ++k) {
        big[k] = static_cast<char>('a' + k % 26);
    }
    std::string b64;
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Takes whole groups of three only, so no padding is needed: of the 200000 bytes 199998 are
    // encoded, the size checked at the end.
    for (size_t k = 0; k + 2 < big.size(); k += 3) {
        // Three bytes form a 24-bit value that is read six bits at a time from the top: "abc" is
        // 0x616263 and gives "YWJj".
        const uint32_t v = uint8_t(big[k]) << 16 | uint8_t(big[k + 1]) << 8 | uint8_t(big[k + 2]);
        for (int s = 18; s >= 0; s -= 6) {
            b64 += kAlphabet[(v >> s) & 63];
        }
        // Breaks lines after 76 characters. With its CRLF a line takes 78, so the remainder is 76
        // at the end of each line, and groups of four meet it exactly.
        if (b64.size() % 78 == 76) {
            b64 += "\r\n";
        }
    }
    const std::string eml =
        "From: friend01@hx.example\r\nTo: alice@hx.example\r\nSubject: big\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nsee the data\r\n"
        "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"big.bin\"\r\n\r\n" +
        b64 + "\r\n--b--\r\n";
    const MailApiMessageHandle message = Load(session_, AddEml(eml));
    ASSERT_NE(message, 0);
    ASSERT_EQ(LibKernel_MakeDir("ux0:out", 0), 0);
    // The number of bytes that can be written before the failure: none, a part of the file, and
    // all but the last of its 199998 bytes.
    const struct {
        const char* path;
        uint64_t room;
        bool attachment;
    } cases[] = {
        {"ux0:out/part.bin", 0, false},
        {"ux0:out/part.bin", 70000, false},
        {"ux0:out/attachment-0", 199997, true},
    };
    for (const auto& c : cases) {
        // Armed for this one path, and before the save that has to run into it.
        ASSERT_TRUE(qeltest::FailWritesAfter(c.path, c.room));
        const int32_t rc = c.attachment ? QelWubMailApi_SaveAttachment(message, 0, c.path)
                                        : QelWubMailApi_SavePartToFile(message, 1, c.path);
        EXPECT_EQ(rc, MAILAPI_ERROR_MIME) << c.path << " " << c.room;
        // What was written before the failure must be gone, not left as a cut file.
        EXPECT_FALSE(Exists(c.path)) << c.path << " " << c.room;
        // The next row arms its own failure, and the save after the loop uses the last row's path
        // again and has to succeed.
        qeltest::ClearWriteFailures();
    }
    ASSERT_EQ(QelWubMailApi_SaveAttachment(message, 0, "ux0:out/attachment-0"), 0);
    LibKernelFileStat stat{};
    ASSERT_EQ(LibKernel_GetFileStat("ux0:out/attachment-0", &stat), 0);
    EXPECT_EQ(stat.size, 199998u);
}

TEST_F(MessageAccessorsTest, ALockedFileIsReadFromTheDatabaseCopyWhenItFits) {
    const std::string base =
        "From: friend01@hx.example\r\nTo: alice@hx.example\r\nSubject: locked\r\n\r\n";
    // The copy is used up to 8192 bytes; one byte more and the load fails instead of giving a cut
    // message.
    const struct {
        size_t size;
        int32_t result;
    } cases[] = {{8192, 0}, {8193, MAILAPI_ERROR_GENERAL}};
    for (const auto& c : cases) {
        // The filler leaves room for the CRLF, so the message has exactly the wanted size.
        std::string eml = base + std::string(c.size - base.size() - 2, 'y') + "\r\n";
        ASSERT_EQ(eml.size(), c.size);
        // The message is stored with a short body and only its database copy is then made long, so
        // the body's length tells which of the two was read.
        const std::string uid = AddEml(base + "short\r\n");
        // The text goes into the statement within single quotes, so it must not hold one itself.
        ASSERT_TRUE(Sql("UPDATE Eml SET Message = '" + eml + "' WHERE UID = '" + uid + "'"));
        ASSERT_EQ(Ctl({"hold-lock", "mail0", uid}), "ok\n");
        // 99 is a value no row expects, so a load that leaves the result unset is noticed.
        int32_t result = 99;
        const MailApiMessageHandle message = Load(session_, uid, 0, &result);
        EXPECT_EQ(result, c.result) << c.size;
        if (result == 0) {
            const void* body = nullptr;
            ASSERT_EQ(QelWubMailApi_GetBodyText(message, &body), 0);
            // The filler and its CRLF; the stored body, "short" with its CRLF, would give 7.
            EXPECT_EQ(std::strlen(static_cast<const char*>(body)), c.size - base.size());
        }
    }
}

TEST_F(MessageAccessorsTest, LoadsRefuseUniqueIdsTheyWouldCut) {
    // The first two are refused for their length, as 16 characters are the most an id may have.
    // "999999" fits and fails only because it is not found.
    const struct {
        const char* uid;
        int32_t result;
    } cases[] = {
        {"", MAILAPI_ERROR_INVALID_ID},
        {"12345678901234567", MAILAPI_ERROR_INVALID_ID},  // 17 characters
        {"999999", MAILAPI_ERROR_GENERAL},                // no such message
    };
    for (const auto& c : cases) {
        int32_t result = 99;
        EXPECT_EQ(Load(session_, c.uid, 0, &result), 0);
        EXPECT_EQ(result, c.result) << c.uid;
    }
    int32_t result = 99;
    // An unknown session has an error of its own, apart from those for a bad or missing id.
    EXPECT_EQ(Load(1000, "1", 0, &result), 0);
    EXPECT_EQ(result, MAILAPI_ERROR_INVALID_SESSION);
}

TEST_F(MessageAccessorsTest, AMissingPartIsFetchedWithProgressUnlessReadFromTheCacheOnly) {
    // Makes the service store the next message without all of its parts.
    Ctl({"partial", "on"});
    const std::string out = Ctl({"inject", "mail0", "--attachment"});
    // The cast makes the largest id the newest by number; compared as text, "9" would come after
    // "10".
    const std::string uid = SqlValue("SELECT max(cast(UID as int)) FROM Mail");
    ASSERT_FALSE(uid.empty()) << out;
    // Drops the calls made so far, so that those found below come from the loads.
    Ctl({"calls", "--clear"});

    // The 1 limits this handle to the local copy, so a missing part gives an error instead of a
    // fetch.
    const MailApiMessageHandle cached = Load(session_, uid, 1);
    ASSERT_NE(cached, 0);
    const int32_t parts = QelWubMailApi_GetPartCount(cached);
    ASSERT_GE(parts, 2);
    int32_t data = -1;
    // Stops at the first part that cannot be read, which is the missing one.
    for (int32_t k = 0; k < parts && data < 0; ++k) {
        const void* text = nullptr;
        uint32_t length = 0;
        if (QelWubMailApi_GetPartText(cached, k, &text, &length) == MAILAPI_ERROR_GENERAL) {
            data = k;
        }
    }
    ASSERT_GE(data, 0) << "no part missing from the local copy";
    for (const std::string& method : CallMethods()) {
        // 0xd is the call that fetches a part; reading through the first handle must not have made
        // it.
        EXPECT_NE(method, "0xd");
    }

    // A second handle on the same message, this time allowed to fetch.
    const MailApiMessageHandle message = Load(session_, uid, 0);
    ASSERT_NE(message, 0);
    const uint32_t id = QelWubMailApi_GetPartTextAsync(message, data);
    ASSERT_NE(id, 0u);
    // Progress events carry the same request id, so the wait ends only at the first event that is
    // not one.
    const std::vector<MailApiEvent> events = Until(id, [](const MailApiEvent& e) {
        return e.result != MAILAPI_RESULT_FETCH_PROGRESS &&
               e.result != MAILAPI_RESULT_SEND_PROGRESS;
    });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().result, 0);
    // The final event names its message by handle, which lets one callback serve several messages.
    EXPECT_EQ(events.back().data1, message);
    EXPECT_GT(events.back().payloadLength, 0u);
    // The final event and at least one of progress before it.
    EXPECT_GE(events.size(), 2u) << "no progress event";
    bool fetched = false;
    for (const std::string& method : CallMethods()) {
        fetched = fetched || method == "0xd";
    }
    EXPECT_TRUE(fetched);
    const void* text = nullptr;
    uint32_t length = 0;
    // After the fetch the plain accessor can read the part through the same handle, with the
    // length the event gave.
    EXPECT_EQ(QelWubMailApi_GetPartText(message, data, &text, &length), 0);
    EXPECT_EQ(length, events.back().payloadLength);
}

}  // namespace
}  // namespace mailapi
