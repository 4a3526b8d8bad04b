/*
 * Fills raw mail API rows, passes them through ConvertMessageInfo and checks the MessageRecord
 * that comes out, for full rows, rows whose online id comes from a label, and malformed rows. Row
 * supplies the starting values that tests then alter. The last test sends a row through a job's
 * OnReply and shows which payloads are posted and when a reply record can still reach the row.
 */
#include "mailer/message_info_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mailer/mailer_job.h"
#include "mailer_fixture.h"
#include "platform/testing/clock_seam.h"

namespace mailer_test {
namespace {

// N comes from the array, and the zero fill plus the N - 1 limit keeps the text terminated; a
// longer text is cut.
template <size_t N>
void Put(char (&buffer)[N], const char* text) {
    std::memset(buffer, 0, N);
    std::strncpy(buffer, text, N - 1);
}

// A row as the mail API fills it.
struct Row {
    mailapi::MailMessageInfo info;
    // These strings own the text that info.subject and info.to[0].name point at, so the Row must
    // outlive the use of info, and a copied Row would still point into the first one.
    std::string subject;
    std::string toName;

    Row() {
        // Whatever is not set below stays zero: otherCount is 0 and senderAddress is null, which
        // the tests rely on.
        std::memset(&info, 0, sizeof info);
        Put(info.uniqueIdBuffer, "1234");
        Put(info.dateTextBuffer, "2024-02-29T23:59:58Z");
        Put(info.senderBuffer, "alice");
        Put(info.previewBuffer, "line one\nline two");
        Put(info.groupIdBuffer, "g-77");
        Put(info.titleIdBuffer, "QTVR40210");
        Put(info.communicationIdBuffer, "QELX00001_00");
        Put(info.titleNameBuffer, "\xE6\x97\xA5\xE6\x9C\xAC");  // "日本"
        Put(info.contentIdBuffer, "content-1");
        Put(info.expiryBuffer, "2024-03-10T00:00:00Z");
        Put(info.sourceBuffer, "server");
        subject = "Hello \xC3\xA9";  // "Hello é"
        info.subject = subject.c_str();
        info.toCount = 2;
        info.memberCount = 2;
        Put(info.to[0].buffer, "bob");
        Put(info.to[1].buffer, "carol");
        toName = "Bob B.";
        info.to[0].name = toName.c_str();
        info.flags = 0x82;
        info.size = 4096;
        info.kindCode = 4;
        info.messageTypeId = 3;
        info.isAvatarUrl = 1;
        info.existsMyselfInTo = 1;
    }
};

class RowConversionTest : public ::testing::Test {
  protected:
    // The offset is in minutes: 540 is nine hours east, so the expected dates do not depend on the
    // machine's zone.
    void SetUp() override { qeltest::SetTimeZoneOffset(540); }
    void TearDown() override { qeltest::ResetClock(); }
};

TEST_F(RowConversionTest, EveryFieldOfARow) {
    Row row;
    core::MessageRecord record;
    mailer::ConvertMessageInfo(row.info, record);
    EXPECT_STREQ(record.GetKey().Get().GetText(), "1234");
    // 23:59:58 UTC shown nine hours east, milliseconds 0.
    EXPECT_EQ(record.GetDate(), common::DateTimeValue(2024, 3, 1, 8, 59, 58, 0));
    // Midnight UTC plus nine hours stays on 10 March, while the date above crosses from 29
    // February to 1 March.
    EXPECT_EQ(record.GetExpiryDate(), common::DateTimeValue(2024, 3, 10, 9, 0, 0, 0));
    EXPECT_STREQ(record.GetSender().GetOnlineId().GetText(), "alice");
    EXPECT_TRUE(record.GetSender().GetLabel().IsEmpty());
    ASSERT_EQ(record.GetDestinations().Count(), 2);
    EXPECT_STREQ(record.GetDestinations().GetVector()[0].GetOnlineId().GetText(), "bob");
    EXPECT_STREQ(record.GetDestinations().GetVector()[0].GetLabel().GetText(), "Bob B.");
    EXPECT_STREQ(record.GetDestinations().GetVector()[1].GetOnlineId().GetText(), "carol");
    EXPECT_EQ(record.GetOtherDestinations().Count(), 0);
    EXPECT_EQ(record.GetSubject(), OruWString(u"Hello \u00e9"));
    EXPECT_EQ(record.GetBody(), OruWString(u"line one\nline two"));
    EXPECT_EQ(record.GetTitleName(), OruWString(u"\u65e5\u672c"));
    EXPECT_EQ(record.GetMailFlags(), 0x82u);
    EXPECT_EQ(record.GetSize(), 4096);
    EXPECT_STREQ(record.GetGroupId().GetText(), "g-77");
    EXPECT_EQ(record.GetMessageKindCode(), 4);
    EXPECT_EQ(record.GetKind(), 7);
    EXPECT_STREQ(record.GetTitleId().GetText(), "QTVR40210");
    EXPECT_STREQ(record.GetCommunicationId().GetText(), "QELX00001_00");
    EXPECT_STREQ(record.GetContentId().GetText(), "content-1");
    EXPECT_STREQ(record.GetSource().GetText(), "server");
    EXPECT_EQ(record.GetIsAvatarUrl(), 1);
    EXPECT_EQ(record.GetExistMyselfTo(), 1);
}

// An invitation or data message whose sender or member has no online id
// takes the part of its label before the '@'; other kinds keep it empty.
TEST_F(RowConversionTest, OnlineIdsFromLabels) {
    struct Case {
        uint32_t kindCode;
        const char* label;
        const char* onlineId;
    };
    const Case cases[] = {
        {4, "dave@mail.example", "dave"},  // invitation
        {7, "erin@x", "erin"},             // data message
        {9, "dave@mail.example", ""},      // kind 6
        {4, "no-at-sign", ""},
        {4, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kindCode);
        Row row;
        row.info.kindCode = c.kindCode;
        // An empty online id is what makes the conversion look at the label. to[1] lies inside the
        // row's toCount of 2, so it is converted as well.
        Put(row.info.senderBuffer, "");
        row.info.senderAddress = c.label;
        Put(row.info.to[1].buffer, "");
        row.info.to[1].name = c.label;
        core::MessageRecord record;
        mailer::ConvertMessageInfo(row.info, record);
        EXPECT_STREQ(record.GetSender().GetOnlineId().GetText(), c.onlineId);
        EXPECT_STREQ(record.GetSender().GetLabel().GetText(), c.label);
        EXPECT_STREQ(record.GetDestinations().GetVector()[1].GetOnlineId().GetText(), c.onlineId);
        // A member that already has an online id keeps it, whatever the kind.
        EXPECT_STREQ(record.GetDestinations().GetVector()[0].GetOnlineId().GetText(), "bob");
    }
}

TEST_F(RowConversionTest, HostileRowsStayInsideTheRecord) {
    Row row;
    // Buffers without a terminator, counts beyond the tables, texts that
    // are not dates, a null subject.
    std::memset(row.info.uniqueIdBuffer, 'u', sizeof row.info.uniqueIdBuffer);
    std::memset(row.info.sourceBuffer, 's', sizeof row.info.sourceBuffer);
    std::memset(row.info.to[16].buffer, 'm', sizeof row.info.to[16].buffer);
    // Both counts have to be cut to 17 entries; 0xFFFFFFFF would be -1 if read as signed, and must
    // end at 17 as well.
    row.info.toCount = 40;
    row.info.otherCount = 0xFFFFFFFFu;
    Put(row.info.dateTextBuffer, "yesterday");
    Put(row.info.expiryBuffer, "");
    row.info.subject = nullptr;
    std::memset(row.info.previewBuffer, 0xFF, sizeof row.info.previewBuffer);
    core::MessageRecord record;
    mailer::ConvertMessageInfo(row.info, record);
    // No terminator is found in these buffers, so the conversion has to stop by itself, at 17
    // characters for the key, 7 for the source and 20 for the last member.
    EXPECT_EQ(record.GetKey().Get().GetLength(), 17);
    EXPECT_EQ(record.GetSource().GetLength(), 7);
    EXPECT_EQ(record.GetDestinations().Count(), 17);
    EXPECT_EQ(record.GetDestinations().GetVector()[16].GetOnlineId().GetLength(), 20);
    EXPECT_EQ(record.GetOtherDestinations().Count(), 17);
    EXPECT_EQ(record.GetDate(), common::DateTimeValue());
    EXPECT_EQ(record.GetExpiryDate(), common::DateTimeValue());
    EXPECT_TRUE(record.GetSubject().IsEmpty());
    // 0xFF never occurs in UTF-8, so each byte is replaced singly and 1538 characters mean 1538
    // bytes were read.
    EXPECT_EQ(record.GetBody().GetLength(), 1538) << "each bad byte one U+FFFD";
}

class RowReplyTest : public MailerTest {};

// Rows reach the job through OnReply, which converts them while the event
// lives; a payload that is not a whole record is dropped before any post.
TEST_F(RowReplyTest, OnlyWholeRowsArePosted) {
    mailer::MailerJobEnvironment environment;
    environment.api = &FakeMailApi::Operations();
    struct RowJob : mailer::TgoMailerJob {
        explicit RowJob(const mailer::MailerJobEnvironment& e) : TgoMailerJob(2, "RowJob", 0, e) {}
    } job(environment);
    // OnReply drops a reply whose request id is not recorded and answers 0, which would look the
    // same as a refused row, so the id has to be added first.
    job.AddRequest(31, mailer::kOpcodeGetMessagesInfo);
    Row row;
    struct Case {
        const void* payload;
        uint32_t length;
        int32_t data0;
        // Dropping a payload counts as success: OnReply answers 0 for it, and only an attempted
        // post answers kJobNoEventQueue here.
        bool posted;
    };
    const Case cases[] = {
        {&row.info, sizeof row.info, 21, true},       // a row
        {&row.info, sizeof row.info - 1, 21, false},  // a cut row
        {&row.info, 20, 21, false},                   // another record's size
        {nullptr, 0, 0, true},                        // the final event
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        mailapi::MailApiEvent event{};
        event.requestId = 31;
        event.opcode = mailer::kOpcodeGetMessagesInfo;
        event.data0 = c.data0;
        event.payload = reinterpret_cast<uintptr_t>(c.payload);
        event.payloadLength = c.length;
        // The job has not started, so a post answers "no event queue".
        EXPECT_EQ(job.OnReply(mailer::TgoMailerReplyRecord(event)).GetCode(),
                  c.posted ? mailer::kJobNoEventQueue : 0);
    }
    // A copy of the record no longer reaches the row.
    mailapi::MailApiEvent event{};
    event.requestId = 31;
    event.opcode = mailer::kOpcodeGetMessagesInfo;
    event.data0 = 1;
    event.payload = reinterpret_cast<uintptr_t>(&row.info);
    event.payloadLength = sizeof row.info;
    // The record built straight from the event keeps the row's address; copying clears it, because
    // the row is only valid while the event lives.
    const mailer::TgoMailerReplyRecord live(event);
    const mailer::TgoMailerReplyRecord copy(live);
    EXPECT_EQ(live.GetLivePayload(), &row.info);
    EXPECT_EQ(copy.GetLivePayload(), nullptr);
    // Both records answer the same length, so the length does not tell whether the row can still
    // be reached.
    EXPECT_EQ(copy.GetPayloadLength(), live.GetPayloadLength());
}

}  // namespace
}  // namespace mailer_test
