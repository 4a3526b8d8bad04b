// The SendMessage job over the fake mail API: the builder calls for data
// messages, invitations and other kinds, the invitation notices, the
// Message-ID forms, the cancelled answer (5) with and without a cancel, and
// every way it fails.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "content_job_fixture.h"
#include "core/message_param.h"
#include "platform/testing/hx_seam.h"

namespace mailer_test {
namespace {

using mailer::kSendMessageFinished;

// The angle brackets are part of the value on purpose of the notice checks, which expect the same
// text without them.
constexpr char kMessageId[] = "<1F2E.0000ABCD@example.net>";
// At namespace scope the bytes outlive every message that is given a pointer to them. The length
// shows up again as the 1024 in the expected AddAttachmentData line.
const std::vector<uint8_t> kData(1024, 0x42);

// A kind other than the default marks a destination: those built with 1 are expected neither among
// the recipients nor among the notices.
common::Destination To(const char* onlineId, const char* label, int32_t kind = 0) {
    common::Destination destination{OruString(onlineId), OruString(label)};
    destination.SetKind(kind);
    return destination;
}

core::MessageParam Message(int32_t kind) {
    core::MessageParam message;
    message.SetKind(kind);
    message.SetSender(To("alice", "alice@label.example"));
    common::DestinationList destinations;
    destinations.GetVector().PushBack(To("bob", "bob@example.net"));
    destinations.GetVector().PushBack(To("xavier", "xavier", 1));
    destinations.GetVector().PushBack(To("carol", "carol@example.net"));
    message.SetDestinations(destinations);
    message.SetSubject(Oru_Utf8ToWString("Hi"));
    message.SetBody(Oru_Utf8ToWString("Body \xC3\xA9"));
    message.SetTitleId(OruString("QELX00001"));
    message.SetCommunicationId(OruString("QELX00001_00"));
    message.SetContentId(OruString("content-1"));
    message.SetTitleName(Oru_Utf8ToWString("Caf\xC3\xA9"));
    return message;
}

// Two progress rows, 3 with 0 and 4 with 50 in data0, come before the final answer, which alone
// carries the Message-ID. A job that took a progress row for the answer would end too early and
// without an ID.
FakeAnswer Sent(const std::string& messageId, int32_t result = 0) {
    FakeAnswer answer = Answer(result, 100);
    for (int32_t progress : {3, 4}) {
        FakeRow row;
        row.result = progress;
        row.data0 = progress == 3 ? 0 : 50;
        answer.rows.push_back(row);
    }
    answer.payload = Bytes(messageId);
    return answer;
}

class SendMessageTest : public ContentJobTest {
  protected:
    void SetUp() override {
        ContentJobTest::SetUp();
        ASSERT_TRUE(qeltest::WriteHxDirectory("domain\texample.net\nself\talice\nuser\talice\t1\n"));
    }
    SeenEvent Send(const core::MessageParam& message) {
        // The recorder collects events over the whole test, so the count is taken before the send
        // and one more is awaited. Otherwise a second send in a loop would return the previous
        // event.
        const size_t before = recorder_.Count(kSendMessageFinished);
        EXPECT_TRUE(Proxy().SendMessage(message).IsOk());
        EXPECT_TRUE(recorder_.WaitFor(kSendMessageFinished, before + 1));
        return recorder_.Last(kSendMessageFinished);
    }
    // The builder's and the send's calls as "NAME TEXT".
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const FakeCall& call : Fake().Calls()) {
            lines.push_back(call.text.empty() ? call.name : call.name + " " + call.text);
        }
        return lines;
    }
};

TEST_F(SendMessageTest, TheBuilderCallsByKind) {
    struct Case {
        const char* what;
        core::MessageParam message;
        bool ownAddress;  // the network platform can give the own address
        std::vector<std::string> lines;
    };
    core::MessageParam data = Message(5);
    data.SetAttachmentMode(core::kAttachmentInMemory);
    data.SetAttachmentData(kData.data());
    data.SetAttachmentSize(static_cast<uint32_t>(kData.size()));
    data.SetExpiryDate(common::DateTimeValue(2027, 1, 2, 3, 4, 5, 0));
    core::MessageParam invitation = Message(7);
    invitation.SetAttachmentMode(core::kAttachmentFile);
    invitation.SetAttachmentPath(OruString("ur0:data/save.bin"));
    invitation.SetIconPath(OruString("ur0:data/icon.png"));
    // Month 13 is out of range, and the expected lines then hold no ExpiredDate header; the
    // message is still sent. The valid date of the data message appears as "Sat, 02 Jan 2027
    // 03:04:05 +0000".
    invitation.SetExpiryDate(common::DateTimeValue(2027, 13, 2, 3, 4, 5, 0));
    core::MessageParam other = Message(1);
    // The date is valid here, so its absence from the expected lines is due to the kind: kind 1
    // gets no group headers at all.
    other.SetExpiryDate(common::DateTimeValue(2027, 1, 2, 3, 4, 5, 0));
    const std::vector<std::string> groupHeaders = {
        "AddHeader X-GrpMsg-TitleID: QELX00001",
        "AddHeader X-GrpMsg-HXCommunicationID: QELX00001_00",
        "AddHeader X-GrpMsg-ContentID: content-1",
        "AddHeader X-GrpMsg-TitleName: Caf\xC3\xA9",
    };
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    // The number before the first bar separates the sender's own copy, 2, from the ordinary
    // recipients, 0. The copy comes first, and the others keep the order of the message's
    // destinations.
    const std::vector<std::string> toOwn = {
        "CreateMessage", "SetFrom alice@example.net|alice",
        "AddRecipient 2|alice@example.net|alice", "AddRecipient 0|bob@example.net|bob",
        "AddRecipient 0|carol@example.net|carol", "SetSubject Hi"};
    // The kind is translated on its way out: 5 becomes MessageKind 7 and 7 becomes 4. Only the
    // invitation is followed by notices, one for each unmarked destination, sent after the message
    // because they name the Message-ID its answer brings.
    const Case cases[] = {
        {"a data message with its data in memory and an expiry", data, true,
         join({toOwn,
               {"AddHeader X-GrpMsg-MessageKind: 7"},
               groupHeaders,
               {"AddHeader X-GrpMsg-ExpiredDate: Sat, 02 Jan 2027 03:04:05 +0000",
                "AddBody Body \xC3\xA9", "AddAttachmentData 5|1024|Attachment.dat",
                "SendMessage"}})},
        {"an invitation with a file, an icon and an expiry out of range", invitation, true,
         join({toOwn,
               {"AddHeader X-GrpMsg-MessageKind: 4"},
               groupHeaders,
               {"AddHeader X-GrpMsg-IndexIcon: 3", "AddBody Body \xC3\xA9",
                "AddAttachmentFile ur0:data/save.bin|-", "AddAttachmentFile ur0:data/icon.png|-",
                "SendMessage", "SendInvite 1F2E.0000ABCD@example.net|bob@example.net/vexa",
                "SendInvite 1F2E.0000ABCD@example.net|carol@example.net/vexa"}})},
        {"another kind: the sender's label, no copy, no group headers", other, true,
         {"CreateMessage", "SetFrom alice@label.example|alice",
          "AddRecipient 0|bob@example.net|bob", "AddRecipient 0|carol@example.net|carol",
          "SetSubject Hi", "AddBody Body \xC3\xA9", "SendMessage"}},
        {"no own address: the sender's label", Message(5), false,
         join({{"CreateMessage", "SetFrom alice@label.example|alice",
                "AddRecipient 2|alice@label.example|alice",
                "AddRecipient 0|bob@example.net|bob", "AddRecipient 0|carol@example.net|carol",
                "SetSubject Hi", "AddHeader X-GrpMsg-MessageKind: 7"},
               groupHeaders,
               {"AddBody Body \xC3\xA9", "SendMessage"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake().Reset();
        // Without the domain and user entries no own address can be formed, and both the From and
        // the copy fall back to the sender's label. The file is written again for each case,
        // replacing the one from SetUp.
        ASSERT_TRUE(qeltest::WriteHxDirectory(c.ownAddress ? "domain\texample.net\nself\talice\nuser\talice\t1\n"
                                                           : "self\talice\n"));
        Fake().Script(67, Sent(kMessageId));
        MakeContentProxy();
        const SeenEvent seen = Send(c.message);
        EXPECT_EQ(seen.result, 0);
        EXPECT_EQ(seen.errorOpcode, 0u);
        // Whole lists are compared, so the order of the builder calls counts too, as does the
        // absence of any extra call.
        EXPECT_EQ(Lines(), c.lines);
    }
}

TEST_F(SendMessageTest, NoticesGoOneAtATime) {
    Fake().Script(67, Sent(kMessageId));
    FakeAnswer slow = Answer(0);
    slow.delayMs = 300;
    // Opcode 79 is SendInvite. One script covers the first notice only, and the second gets the
    // fake's default answer without the delay.
    Fake().Script(79, slow);
    MakeContentProxy();
    ASSERT_TRUE(Proxy().SendMessage(Message(7)).IsOk());
    ASSERT_TRUE(Fake().WaitForCalls("SendInvite", 1));
    // Looking after 150 ms falls well inside the first notice's 300 ms, so a job that posted both
    // together would already show two calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(CountCalls("SendInvite"), 1u) << "the second waits for the first's answer";
    ASSERT_TRUE(recorder_.WaitFor(kSendMessageFinished));
    EXPECT_EQ(recorder_.Last(kSendMessageFinished).result, 0);
    EXPECT_EQ(Texts("SendInvite"),
              (std::vector<std::string>{"1F2E.0000ABCD@example.net|bob@example.net/vexa",
                                        "1F2E.0000ABCD@example.net|carol@example.net/vexa"}));
}

TEST_F(SendMessageTest, TheMessageIdANoticeNames) {
    struct Case {
        const char* what;
        const char* messageId;
        const char* noticeId;  // null: no notice, (79, -8)
    };
    const Case cases[] = {
        {"in angle brackets", "<a.b@example.net>", "a.b@example.net"},
        {"without the opening bracket", "a.b@example.net>", "a.b@example.net>"},
        {"without the closing bracket", "<a.b@example.net", "<a.b@example.net"},
        {"none", "", nullptr},
        {"only the brackets", "<>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake().Reset();
        Fake().Script(67, Sent(c.messageId));
        MakeContentProxy();
        core::MessageParam message = Message(7);
        common::DestinationList one;
        // A single destination gives exactly one notice, so the expected list holds just the form
        // of the ID under test.
        one.GetVector().PushBack(To("bob", "bob@example.net"));
        message.SetDestinations(one);
        const SeenEvent seen = Send(message);
        if (c.noticeId == nullptr) {
            EXPECT_EQ(seen.result, -2);
            EXPECT_EQ(seen.errorOpcode, 79u);
            EXPECT_EQ(seen.errorCode, -8);
            EXPECT_EQ(CountCalls("SendInvite"), 0u);
        } else {
            EXPECT_EQ(seen.result, 0);
            EXPECT_EQ(Texts("SendInvite"),
                      std::vector<std::string>{std::string(c.noticeId) + "|bob@example.net/vexa"});
        }
    }
}

TEST_F(SendMessageTest, FailuresEndTheJobWhereTheyHappen) {
    struct Case {
        const char* what;
        int32_t kind;
        std::vector<std::pair<uint32_t, FakeAnswer>> scripts;
        int32_t result;
        uint32_t errorOpcode;
        int32_t errorCode;
        const char* lastCall;
    };
    FakeAnswer refused;
    refused.refuse = true;
    // Each row makes one step fail and names the last call expected, which shows that nothing
    // follows the failure. A call that cannot be posted gives -1 with code 0; a failing answer
    // gives -2 with its own code. An answer of 5 counts as a cancel only if one was asked for, so
    // here it is a plain failure.
    const Case cases[] = {
        {"no builder", 5, {{56, Answer(-1)}}, -2, 56, -1, "CreateMessage"},
        {"the From refused", 5, {{57, Answer(-16)}}, -2, 57, -16, "SetFrom"},
        {"a recipient refused", 5, {{58, Answer(-17)}}, -2, 58, -17, "AddRecipient"},
        {"the subject refused", 5, {{60, Answer(-1)}}, -2, 60, -1, "SetSubject"},
        {"a header refused", 5, {{61, Answer(-17)}}, -2, 61, -17, "AddHeader"},
        {"the body refused", 5, {{63, Answer(-16)}}, -2, 63, -16, "AddBody"},
        {"the attachment path refused", 5, {{65, Answer(-4)}}, -2, 65, -4, "AddAttachmentFile"},
        {"the send cannot be posted", 5, {{67, refused}}, -1, 67, 0, "SendMessage"},
        {"the send fails", 7, {{67, Sent("", -41)}}, -2, 67, -41, "SendMessage"},
        {"a cancelled answer without a cancel is a failure", 7, {{67, Sent(kMessageId, 5)}}, -2,
         67, 5, "SendMessage"},
        {"the first notice fails: no second", 7, {{67, Sent(kMessageId)}, {79, Answer(-1)}}, -2,
         79, -1, "SendInvite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake().Reset();
        for (const auto& [opcode, answer] : c.scripts) {
            Fake().Script(opcode, answer);
        }
        MakeContentProxy();
        core::MessageParam message = Message(c.kind);
        message.SetAttachmentMode(core::kAttachmentFile);
        // The refusal in the attachment row comes from the script for opcode 65. In the later rows
        // the same path is accepted by the fake, and the job goes on to the send.
        message.SetAttachmentPath(OruString("ur0:../outside.bin"));
        const SeenEvent seen = Send(message);
        EXPECT_EQ(seen.result, c.result);
        EXPECT_EQ(seen.errorOpcode, c.errorOpcode);
        EXPECT_EQ(seen.errorCode, c.errorCode);
        EXPECT_EQ(Calls().back(), c.lastCall);
        // Two plain destinations would mean two notices, so at most one shows that the first
        // failure stops the rest.
        EXPECT_LE(CountCalls("SendInvite"), 1u);
    }
}

TEST_F(SendMessageTest, Cancels) {
    struct Case {
        const char* what;
        bool unanswered;  // the send ignores its cancel
        int32_t errorCode;
    };
    // Both cases end with -3 and differ in the code: 5 is the send's own answer to the cancel, and
    // 0 means that no answer came before the job gave up.
    const Case cases[] = {
        {"the send answers its cancel with 5", false, 5},
        {"the send never answers: given up after the bound", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake().Reset();
        // The two send settings below belong to the content fake, so it is reset along with the
        // mail fake for each case.
        Content().Reset();
        if (!c.unanswered) {
            FakeAnswer silent;
            silent.silent = true;
            Fake().Script(67, silent);
        }
        Content().SetSendUnanswered(c.unanswered);
        // The bound of 200 ms lies well below the one second allowed further down, so the
        // unanswered send can be given up in time.
        Content().SetSendAnswerBoundMs(200);
        MakeContentProxy();
        ASSERT_TRUE(Proxy().SendMessage(Message(7)).IsOk());
        ASSERT_TRUE(Fake().WaitForCalls("SendMessage", 1));
        const auto cancelled = std::chrono::steady_clock::now();
        (void)Proxy().CancelJob();
        ASSERT_TRUE(recorder_.WaitFor(kSendMessageFinished, 1, std::chrono::seconds(2)));
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(1));
        const SeenEvent seen = recorder_.Last(kSendMessageFinished);
        EXPECT_EQ(seen.result, -3);
        EXPECT_EQ(seen.errorCode, c.errorCode);
        EXPECT_EQ(CountCalls("CancelSend"), 1u);
        // The message is an invitation with two plain destinations, so without the cancel two
        // notices would have followed.
        EXPECT_EQ(CountCalls("SendInvite"), 0u);
    }
}

TEST_F(SendMessageTest, ACancelBeforeTheSendStartedCallsNothing) {
    // A list job holds the queue; Terminate cancels it and marks the send
    // queued behind it cancel-pending.
    FakeAnswer silent;
    silent.silent = true;
    // Opcode 19 answers GetMessagesInfo. Left silent, it keeps the list job at the head of the
    // queue until Terminate cancels it.
    Fake().Script(19, silent);
    MakeContentProxy();
    ASSERT_TRUE(Proxy().GetMessagesInfo(20).IsOk());
    ASSERT_TRUE(Proxy().SendMessage(Message(5)).IsOk());
    // The list job must be inside its request before Terminate is called, so that the send is
    // certain to be still waiting behind it.
    ASSERT_TRUE(Fake().WaitForCalls("GetMessagesInfo", 1));
    ASSERT_TRUE(Proxy().Terminate().IsOk());
    ASSERT_TRUE(recorder_.WaitFor(kSendMessageFinished));
    EXPECT_EQ(recorder_.Last(kSendMessageFinished).result, -3);
    ASSERT_TRUE(recorder_.WaitFor(mailer::kTerminateFinished));
    EXPECT_EQ(CountCalls("CreateMessage"), 0u);
    // The one CancelSend is the Terminate job's own.
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(CountCalls("CancelSend"), 1u);
    // The check protects the iterator arithmetic below, which steps back four entries from the
    // end.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              (std::vector<std::string>{"CancelReceive", "CancelSearch", "CancelSend", "Stop"}));
}

TEST_F(SendMessageTest, AnInvitationToMarkedDestinationsOnlySendsNoNotice) {
    Fake().Script(67, Sent(kMessageId));
    MakeContentProxy();
    core::MessageParam message = Message(7);
    common::DestinationList marked;
    // Both destinations have kind 1, so neither becomes a recipient or gets a notice. The message
    // still goes out, since the sender's copy remains as a recipient, and the job ends with 0
    // rather than an error.
    marked.GetVector().PushBack(To("xavier", "xavier", 1));
    marked.GetVector().PushBack(To("yvonne", "yvonne", 1));
    message.SetDestinations(marked);
    const SeenEvent seen = Send(message);
    EXPECT_EQ(seen.result, 0);
    EXPECT_EQ(CountCalls("SendMessage"), 1u);
    EXPECT_EQ(CountCalls("SendInvite"), 0u);
    EXPECT_EQ(Texts("AddRecipient"),
              std::vector<std::string>{"2|alice@example.net|alice"}) << "only the sender's copy";
}

}  // namespace
}  // namespace mailer_test
