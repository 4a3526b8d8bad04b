// The send against mailresidentd: its events, the four files and the
// request the service gets, the refusals that send nothing, the late cancel,
// and the builder operations' started and magic tests.
#include "tests/mailapi/send_fixture.h"

#include "mailapi/derived_paths.h"
#include "mailapi/envelope_files.h"
#include "mailapi/message_builder.h"
#include "mailapi/send_request.h"
#include "mailapi/service_records.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace mailapi {
namespace {

using SendTest = SendFixture;

// Follows one send from the call to its traces: the events, the files in the attachment folder,
// the request the service received and the delivered row. NewMessage supplies the From and the To
// recipients; the one recipient added here is the Bcc, so that its way can be told apart from
// theirs.
TEST_F(SendTest, EventsFilesAndTheRequestOfASend) {
    MailApiBuilderHandle builder = NewMessage();
    ASSERT_EQ(QelWubMailApi_AddRecipient(builder, 2, "alice@example.com", "alice"), MAILAPI_OK);
    // The three texts and the 7 come back below from separate fields of the request. The third
    // text has 17 characters on purpose, one more than its field lets through.
    const SendOutcome sent = Send(builder, -1, 30000, "first text", "second", "third-text-longer",
                                  7);
    ASSERT_TRUE(sent.ended);
    // Started, at least one progress and the final event make three. The loop below compares k + 1
    // with the size instead of taking one from it, so an unsigned size cannot wrap; with three
    // events it visits just index 1.
    ASSERT_GE(sent.events.size(), 3u);
    EXPECT_EQ(sent.events.front().result, MAILAPI_RESULT_SEND_STARTED);
    for (size_t k = 1; k + 1 < sent.events.size(); ++k) {
        EXPECT_EQ(sent.events[k].result, MAILAPI_RESULT_SEND_PROGRESS);
        EXPECT_GE(sent.events[k].data0, 1);
        EXPECT_LE(sent.events[k].data0, 100);
    }
    EXPECT_EQ(sent.final.result, MAILAPI_OK);
    EXPECT_EQ(sent.final.data0, 100);
    for (const MailApiEvent& event : sent.events) {
        EXPECT_EQ(event.opcode, MAILAPI_OP_SEND_MESSAGE);
    }

    // The final event names the Message-ID exactly as the header has it.
    const std::string message = ReadFile("sendMsg.eml");
    ASSERT_EQ(sent.messageId.front(), '<');
    ASSERT_EQ(sent.messageId.back(), '>');
    // The line breaks on both sides make this match a whole header line, so an id with extra text
    // before or after it would not pass.
    EXPECT_NE(message.find("\r\nMessage-ID: " + sent.messageId + "\r\n"), std::string::npos);
    // Alice was added as Bcc, so her address belongs in rcpt.dat, checked below, while the message
    // that every recipient sees has no Bcc line.
    EXPECT_EQ(message.find("\r\nBcc:"), std::string::npos);
    // Mode 0600 lets the owner read and write and gives group and others no access; the files hold
    // addresses and the message itself.
    for (const char* name : {"sendMsg.eml", "connect.dat", "from.dat", "rcpt.dat"}) {
        EXPECT_EQ(FileMode(name), 0600u) << name;
    }
    // Mode -1 gives two connect records, where the mode 0 test below expects the same file to be
    // there but empty.
    EXPECT_EQ(ReadFile("connect.dat").size(), 2 * kConnectRecordSize);
    EXPECT_EQ(ReadFile("from.dat").size(), kFromRecordSize);
    // Two To and one Bcc, To first.
    const std::string rcpt = ReadFile("rcpt.dat");
    // Three records of 764 bytes make 2292. The size is asserted first because the next two lines
    // point into the string: the address starts 8 bytes into a record, so the third one is at 2 *
    // 764 + 8 = 1536. Both comparisons also need the NUL after the address.
    ASSERT_EQ(rcpt.size(), 2292u);
    EXPECT_STREQ(rcpt.c_str() + 8, "bob@example.com");
    EXPECT_STREQ(rcpt.c_str() + 2 * kRcptRecordSize + 8, "alice@example.com");

    const std::vector<std::vector<uint8_t>> requests = InputsOf("0x200");
    ASSERT_EQ(requests.size(), 1u);
    const std::vector<uint8_t>& r = requests[0];
    // An assertion rather than an expectation, since the reads below index the bytes at fixed
    // offsets up to the end of the record.
    ASSERT_EQ(r.size(), kSendRequestSize);
    EXPECT_EQ(Word(r, 0), 0u);
    // The request carries the id under which the events were reported, which ties the service's
    // work to the caller's request.
    EXPECT_EQ(Word(r, 4), sent.requestId);
    // The service is given the folder by its ur0: path, while the library's own paths to its files
    // start with wd0:/p and the process id, as the derived paths test shows. The file names travel
    // separately, without a directory.
    const std::string directory = "ur0:temp/attach/p" + std::to_string(Threadmgr_GetProcessId());
    EXPECT_EQ(Text(r, kSendDirectoryOffset, 256), directory);
    EXPECT_EQ(Text(r, kSendConnectNameOffset, 65), "connect.dat");
    EXPECT_EQ(Text(r, kSendFromNameOffset, 65), "from.dat");
    EXPECT_EQ(Text(r, kSendRcptNameOffset, 65), "rcpt.dat");
    EXPECT_EQ(Text(r, kSendMessageNameOffset, 65), "sendMsg.eml");
    EXPECT_EQ(Text(r, kSendText1Offset, 512), "first text");
    EXPECT_EQ(r[kSendFlagOffset], 7);
    EXPECT_EQ(Text(r, kSendText2Offset, 512), "second");
    // The 17 characters of "third-text-longer" arrive as the first 16; a text that is too long is
    // cut and does not fail the send.
    EXPECT_EQ(Text(r, kSendText3Offset, 19), "third-text-longe");
    EXPECT_EQ(MailRows("mail1", 1, 10000), 1);
}

TEST_F(SendTest, ModeZeroLeavesConnectEmptyAndAddsNoGroupLines) {
    const SendOutcome sent = Send(NewMessage(), 0);
    ASSERT_TRUE(sent.ended);
    EXPECT_EQ(sent.final.result, MAILAPI_OK);
    EXPECT_EQ(ReadFile("connect.dat"), "");
    // The empty text read above does not by itself tell an empty file from a missing one. Mode 0
    // still has to create the file, because the request names it.
    EXPECT_TRUE(FileExists("connect.dat"));
    EXPECT_EQ(ReadFile("sendMsg.eml").find("X-GrpMsg-"), std::string::npos);
}

// Refusals before any file is written: nothing there, nothing sent.
TEST_F(SendTest, RefusedSendsWriteNothing) {
    const struct {
        const char* what;
        // The fills capture nothing, which is what lets the lambdas convert to a plain function
        // pointer. An ASSERT that fails inside one returns from that lambda alone, and the loop
        // then still goes on to the send.
        void (*fill)(MailApiBuilderHandle);
        int32_t result;
    } cases[] = {
        {"no From",
         [](MailApiBuilderHandle b) {
             ASSERT_EQ(QelWubMailApi_AddRecipient(b, 0, "bob@example.com", nullptr), MAILAPI_OK);
         },
         MAILAPI_ERROR_INVALID_ARGUMENT},
        {"From without @",
         [](MailApiBuilderHandle b) {
             // SetFrom accepts an address without an @; the refusal comes later, when the send
             // checks the message.
             ASSERT_EQ(QelWubMailApi_SetFrom(b, "alice", nullptr), MAILAPI_OK);
         },
         MAILAPI_ERROR_INVALID_ARGUMENT},
        {"second Content-Type",
         [](MailApiBuilderHandle b) {
             ASSERT_EQ(QelWubMailApi_SetFrom(b, "alice@example.com", nullptr), MAILAPI_OK);
             // Adding the header succeeds as well. The clash shows when the message is put
             // together, hence the MIME error instead of an argument error. No recipient is set
             // here either, and that does not change the result.
             ASSERT_EQ(QelWubMailApi_AddHeader(b, "Content-Type", "text/plain"), MAILAPI_OK);
         },
         MAILAPI_ERROR_MIME},
        {"unnamed charset",
         [](MailApiBuilderHandle b) {
             ASSERT_EQ(QelWubMailApi_SetFrom(b, "alice@example.com", nullptr), MAILAPI_OK);
             ASSERT_EQ(QelWubMailApi_SetCharset(b, "ISO-2022-JP"), MAILAPI_OK);
         },
         MAILAPI_ERROR_MIME},
    };
    for (const auto& c : cases) {
        // Each row needs a builder free of what the row before it set. A Content-Type left over
        // from the third row would otherwise explain the MIME error of the fourth.
        MailApiBuilderHandle builder = 0;
        ASSERT_EQ(QelWubMailApi_CreateMessage(&builder, nullptr), MAILAPI_OK);
        c.fill(builder);
        const SendOutcome sent = Send(builder);
        ASSERT_TRUE(sent.ended) << c.what;
        EXPECT_EQ(sent.final.result, c.result) << c.what;
        for (const char* name : {"sendMsg.eml", "connect.dat", "from.dat", "rcpt.dat"}) {
            EXPECT_FALSE(FileExists(name)) << c.what << ": " << name;
        }
    }
    // Looked at once after the loop, so it covers the sends of all four rows.
    EXPECT_TRUE(InputsOf("0x200").empty());
}

// A cancel after the send has ended only marks the builder: the next send
// from it ends at once with 5, and a new message sends again.
TEST_F(SendTest, ALateCancelEndsTheNextSendOfTheSameBuilder) {
    MailApiBuilderHandle builder = NewMessage();
    ASSERT_EQ(Send(builder).final.result, MAILAPI_OK);
    // The builder is still named as the sending message after its send has ended, which is why the
    // cancel on the next line finds something to mark and answers OK.
    EXPECT_EQ(QelWubMailApi_GetSendingMessage(), builder);
    EXPECT_EQ(QelWubMailApi_CancelSend(), MAILAPI_OK);
    const SendOutcome again = Send(builder);
    ASSERT_TRUE(again.ended);
    // One event means that not even the started event is reported; the cancel mark is seen before
    // any work begins.
    ASSERT_EQ(again.events.size(), 1u);
    EXPECT_EQ(again.final.result, MAILAPI_RESULT_CANCELLED);
    // The count is still that of the first send, and no 0x201 went out: the late cancel stayed
    // inside the library.
    EXPECT_EQ(InputsOf("0x200").size(), 1u);
    EXPECT_TRUE(InputsOf("0x201").empty());
    EXPECT_EQ(Send(NewMessage()).final.result, MAILAPI_OK);
    EXPECT_EQ(InputsOf("0x200").size(), 2u);
}

TEST_F(SendTest, HandlesOfBuilders) {
    EXPECT_EQ(QelWubMailApi_CreateMessage(nullptr, nullptr), MAILAPI_ERROR_INVALID_ARGUMENT);
    auto storage = std::make_unique<MailApiMessageBuilder>();
    MailApiBuilderHandle mine = 0;
    ASSERT_EQ(QelWubMailApi_CreateMessage(&mine, storage.get()), MAILAPI_OK);
    MailApiBuilderHandle again = 0;
    // Creating a message twice in the same storage gives the same handle, so the handle follows
    // the storage and not the call. The built-in builder, chosen with a null storage, has a handle
    // of its own.
    ASSERT_EQ(QelWubMailApi_CreateMessage(&again, storage.get()), MAILAPI_OK);
    EXPECT_EQ(again, mine);
    MailApiBuilderHandle builtIn = 0;
    ASSERT_EQ(QelWubMailApi_CreateMessage(&builtIn, nullptr), MAILAPI_OK);
    EXPECT_NE(builtIn, mine);
    for (MailApiBuilderHandle bad : {0, -1, 1, 255, 1000}) {
        EXPECT_EQ(QelWubMailApi_SetFrom(bad, "a@b", nullptr), MAILAPI_ERROR_INVALID_HANDLE);
        EXPECT_EQ(QelWubMailApi_AddBody(bad, "x"), MAILAPI_ERROR_INVALID_HANDLE);
    }
    // A send of a handle without its magic: one event, -5.
    const SendOutcome sent = Send(1);
    // The bad handle is reported through the event of an accepted request, unlike a send after
    // Stop, which gets the request id 0 and no request at all.
    ASSERT_TRUE(sent.ended);
    ASSERT_EQ(sent.events.size(), 1u);
    EXPECT_EQ(sent.final.result, MAILAPI_ERROR_INVALID_HANDLE);
    // The caller's storage sends like the built-in builder.
    ASSERT_EQ(QelWubMailApi_SetFrom(mine, "alice@example.com", nullptr), MAILAPI_OK);
    ASSERT_EQ(QelWubMailApi_AddRecipient(mine, 0, "bob@example.com", nullptr), MAILAPI_OK);
    EXPECT_EQ(Send(mine).final.result, MAILAPI_OK);
}

TEST_F(SendTest, TheDerivedPathsLieInTheAttachmentFolder) {
    const std::string local = "wd0:/p" + std::to_string(Threadmgr_GetProcessId());
    EXPECT_EQ(std::string(MailApiPhotoPath()), local + "/photo.jpg");
    EXPECT_EQ(std::string(MailApiIndexIconPath()), local + "/indexIcon.png");
    EXPECT_EQ(std::string(StartPaths().message), local + "/sendMsg.eml");
    EXPECT_EQ(std::string(StartPaths().rcpt), local + "/rcpt.dat");
    // Stop empties the paths. The getters must still return a pointer to an empty string, because
    // building a std::string from a null pointer is undefined.
    QelWubMailApi_Stop();
    EXPECT_EQ(std::string(MailApiPhotoPath()), "");
    EXPECT_EQ(std::string(StartPaths().connect), "");
}

TEST(DerivedPathsTest, EveryPathFitsOrTheDirectoryIsRefused) {
    // "/indexIcon.png" is the longest name: 14 bytes after the directory.
    const std::string fits(255 - 14, 'd');
    DerivedPaths paths{};
    ASSERT_EQ(BuildDerivedPaths(fits.c_str(), &paths), MAILAPI_OK);
    EXPECT_EQ(std::string(paths.indexIcon), fits + "/indexIcon.png");
    EXPECT_EQ(std::string(paths.indexIcon).size(), 255u);
    EXPECT_EQ(std::string(paths.message), fits + "/sendMsg.eml");
    EXPECT_EQ(std::string(paths.photo), fits + "/photo.jpg");
    const std::string tooLong(256 - 14, 'd');
    EXPECT_EQ(BuildDerivedPaths(tooLong.c_str(), &paths), MAILAPI_ERROR_GENERAL);
    // One letter more makes 256 for the icon path. The shorter names would still have fitted,
    // "/rcpt.dat" with 251, but the directory is refused as a whole. The struct still held the
    // paths of the successful call, so the empty strings show that a failure clears every one of
    // them.
    for (const char* path : {paths.photo, paths.indexIcon, paths.message, paths.connect,
                             paths.from, paths.rcpt}) {
        EXPECT_STREQ(path, "");
    }
    EXPECT_EQ(BuildDerivedPaths("", &paths), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(BuildDerivedPaths(nullptr, &paths), MAILAPI_ERROR_GENERAL);
}

TEST_F(SendTest, OperationsRefuseBeforeTheStart) {
    // The builder is made while the library runs, so the errors below come from the stopped
    // library and not from a handle that was never given out.
    MailApiBuilderHandle builder = NewMessage();
    QelWubMailApi_Stop();
    MailApiBuilderHandle none = 0;
    uint64_t tick = 0;
    int32_t value = 0;
    EXPECT_EQ(QelWubMailApi_CreateMessage(&none, nullptr), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_SetFrom(builder, "a@b", nullptr), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_AddRecipient(builder, 0, "a@b", nullptr), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_SetReplyTo(builder, "a@b", nullptr), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_SetSubject(builder, "s"), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_AddHeader(builder, "X", "v"), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_SetCharset(builder, "UTF-8"), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_AddBody(builder, "b"), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_AddBodyAsIs(builder, u"b"), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_AddAttachmentFile(builder, "app0:a", nullptr), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_AddAttachmentData(builder, 2, "x", 1, nullptr),
              MAILAPI_ERROR_GENERAL);
    // Operations that return a request id have no room for an error code; 0 stands for the
    // refusal, here and for the invite below.
    EXPECT_EQ(QelWubMailApi_SendMessage(builder, -1, nullptr, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(QelWubMailApi_SetTimeBase(), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_GetTimeBase(&tick), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_SetFetchInterval(1, 0), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_GetFetchInterval(&value, 0), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_SetResidentValue(1), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_SearchInvite(0), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_SendInvite("<a@b>", "bob"), 0u);
    EXPECT_EQ(QelWubMailApi_CancelSend(), MAILAPI_ERROR_GENERAL);
}

}  // namespace
}  // namespace mailapi
