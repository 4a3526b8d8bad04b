// The GetMessage job over the fake mail API: the message it builds, SEEN only
// for an unseen message, the index icon, online ids completed from the labels
// of data messages and invitations only, and the proxy's message left alone
// when reading it fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content_job_fixture.h"

namespace mailer_test {
namespace {

using mailer::kGetMessageFinished;

constexpr char kIconPath[] = "wd0:attach/p42/indexIcon.png";

// The key inside the information is 1042 for every message built here, also for the one a later
// test stores under 1000. An indexIcon of 0 means that the message has no icon part.
FakeMessage MessageOf(uint32_t kindCode, uint32_t flags, uint32_t indexIcon = 0) {
    FakeMessage message;
    message.info = MakeInfo("1042", kindCode, flags, "see you\nat nine", "alice",
                            {"bob", "carol"});
    message.info.indexIcon = indexIcon;
    // These fields are fixed buffers filled without a bounds check, so a longer text put here must
    // still fit with its terminating NUL.
    std::strcpy(message.info.titleIdBuffer, "QELX00001");
    std::strcpy(message.info.communicationIdBuffer, "QELX00001_00");
    std::strcpy(message.info.titleNameBuffer, "Caf\xC3\xA9 Racer");
    std::strcpy(message.info.sourceBuffer, "user");
    std::strcpy(message.info.dateTextBuffer, "2026-12-20T08:15:30Z");
    message.subject = "Join \xE2\x86\x92 now";
    // Two parts, so an indexIcon of 1 or 2 names an existing one.
    message.parts = {FakePart{0, Bytes("see you")}, FakePart{4, Bytes("png")}};
    return message;
}

class GetMessageTest : public ContentJobTest {
  protected:
    void SetUp() override {
        ContentJobTest::SetUp();
        Content().SetIndexIconPath(kIconPath);
        Fake().SetDefault(30, Answer(0, 0, 9));
    }
    // Counts the finished events before the request and waits for one more. Without that, a second
    // Get on the same recorder could return at once with the event of the first. The count must be
    // read first, because the new event may arrive on another thread before the call returns.
    SeenEvent Get(const char* key) {
        const size_t before = recorder_.Count(kGetMessageFinished);
        EXPECT_TRUE(Proxy().GetMessage(OruString(key)).IsOk());
        EXPECT_TRUE(recorder_.WaitFor(kGetMessageFinished, before + 1));
        return recorder_.Last(kGetMessageFinished);
    }
};

// Checks the exact sequence of API calls together with every field of the message the proxy then
// holds.
TEST_F(GetMessageTest, BuildsTheMessageAndMarksOnlyAnUnseenOne) {
    struct Case {
        const char* what;
        FakeMessage message;
        std::vector<std::string> calls;
        std::vector<std::string> saved;  // SavePartToFile texts
        const char* iconPath;
        int32_t kind;
    };
    // The flag is set only after the information was read, since that is where the job learns
    // whether the message is unseen, and while the session is still open.
    const std::vector<std::string> marked = {"StartSession", "SelectFolder",  "GetMessage",
                                             "GetMessageInfo", "MailSetFlag", "StopSession"};
    const std::vector<std::string> seen = {"StartSession", "SelectFolder", "GetMessage",
                                           "GetMessageInfo", "StopSession"};
    // Only bit 0x02 decides about marking: flags 0x00 and 0x80 both lead to MailSetFlag, 0x02 does
    // not. The kind is translated from the code, 4 to 7 and 7 to 5, and the unlisted code 5
    // becomes 0. The icon number counts from one while the saved part counts from zero, so an
    // indexIcon of 2 gives a text starting with "1|".
    const Case cases[] = {
        {"an unseen invitation", MessageOf(4, 0x00), marked, {}, "", 7},
        {"a seen data message: no flag", MessageOf(7, 0x02), seen, {}, "", 5},
        {"an unseen message whose data was used", MessageOf(7, 0x80), marked, {}, "", 5},
        {"an index icon: its part saved",
         MessageOf(4, 0x02, 2),
         {"StartSession", "SelectFolder", "GetMessage", "GetMessageInfo", "SavePartToFile",
          "StopSession"},
         {std::string("1|") + kIconPath},
         kIconPath,
         7},
        {"a kind code outside the table", MessageOf(5, 0x02), seen, {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the recorded calls too; the comparison with the whole expected sequence relies on
        // starting from an empty record.
        Fake().Reset();
        Fake().SetDefault(30, Answer(0, 0, 9));
        Content().SetMessage("1042", c.message);
        MakeContentProxy();
        const SeenEvent finished = Get("1042");
        EXPECT_EQ(finished.result, 0);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(Texts("SavePartToFile"), c.saved);
        if (CountCalls("MailSetFlag") == 1) {
            // Index 4 is the place of MailSetFlag in the marked sequence, after the start, the
            // folder, the message and its information.
            EXPECT_EQ(Fake().Calls()[4].argument, 0x02) << "SEEN";
            EXPECT_EQ(Texts("MailSetFlag"), std::vector<std::string>{"1042"});
        }
        const core::MessageParam message = Proxy().GetCurrentMessage();
        EXPECT_STREQ(message.GetKey().Get().GetText(), "1042");
        EXPECT_EQ(message.GetKind(), c.kind);
        EXPECT_STREQ(message.GetIconPath().GetText(), c.iconPath);
        // The proxy's message keeps the flags as they were read. An unseen message marked by this
        // very job still shows 0x00 here, not 0x02.
        EXPECT_EQ(message.GetMailFlags(), c.message.info.flags);
        EXPECT_EQ(message.GetSubject(), Oru_Utf8ToWString("Join \xE2\x86\x92 now"));
        EXPECT_EQ(message.GetBody(), Oru_Utf8ToWString("see you\nat nine"));
        EXPECT_EQ(message.GetTitleName(), Oru_Utf8ToWString("Caf\xC3\xA9 Racer"));
        EXPECT_STREQ(message.GetSender().GetOnlineId().GetText(), "alice");
        // Fatal on purpose: the next line reads the element at index 1.
        ASSERT_EQ(message.GetDestinations().Count(), 2);
        EXPECT_STREQ(message.GetDestinations().GetVector()[1].GetOnlineId().GetText(), "carol");
        EXPECT_EQ(message.GetDate(), common::DateTimeValue(2026, 12, 20, 8, 15, 30, 0));
        EXPECT_STREQ(message.GetSource().GetText(), "user");
        EXPECT_STREQ(message.GetCommunicationId().GetText(), "QELX00001_00");
    }
}

TEST_F(GetMessageTest, OnlineIdsComeFromLabelsForDataMessagesAndInvitationsOnly) {
    struct Case {
        const char* what;
        uint32_t kindCode;
        const char* sender;
        const char* member;
    };
    const Case cases[] = {
        {"an invitation", 4, "bob", "carol"},
        {"a data message", 7, "bob", "carol"},
        {"kind 6", 9, "", ""},
        {"kind 0", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMessage message;
        // The first destination has no id and takes it from its member name. The second already
        // has "dave" and an empty member name, and must keep its id for every kind.
        message.info = MakeInfo("77", c.kindCode, 0x02, "", "", {"", "dave"});
        message.senderAddress = "bob@example.net";
        message.memberNames = {"carol@example.net", ""};
        Content().SetMessage("77", message);
        MakeContentProxy();
        ASSERT_EQ(Get("77").result, 0);
        const core::MessageParam got = Proxy().GetCurrentMessage();
        EXPECT_STREQ(got.GetSender().GetOnlineId().GetText(), c.sender);
        EXPECT_STREQ(got.GetSender().GetLabel().GetText(), "bob@example.net");
        ASSERT_EQ(got.GetDestinations().Count(), 2);
        EXPECT_STREQ(got.GetDestinations().GetVector()[0].GetOnlineId().GetText(), c.member);
        EXPECT_STREQ(got.GetDestinations().GetVector()[1].GetOnlineId().GetText(), "dave");
    }
}

// Loads one message successfully, then lets a second read fail, and expects the proxy to still
// hold the first. The job may therefore hand over its message only after every step has succeeded.
TEST_F(GetMessageTest, AFailedReadLeavesTheProxysMessageAsItWas) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, FakeAnswer>> scripts;
        const char* key;
        uint32_t errorOpcode;
        int32_t errorCode;
    };
    // The first case needs no script: an unknown key already makes opcode 23 answer -6.
    const Case cases[] = {
        {"no such message", {}, "9999", 23, -6},
        {"the information cannot be read", {{23, Answer(-30)}}, "1042", 23, -30},
        {"the icon cannot be saved", {{51, Answer(-4)}}, "1042", 51, -4},
    };
    Content().SetMessage("1000", MessageOf(4, 0x02));
    // Unseen and with an icon, so a successful read would save a part and set the flag. As the
    // icon failure must leave it unmarked, saving has to come before marking.
    Content().SetMessage("1042", MessageOf(4, 0x00, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeContentProxy();
        // This read must finish before the scripts are queued, otherwise it would use up the
        // failing answer meant for the next one.
        ASSERT_EQ(Get("1000").result, 0);
        for (const auto& [opcode, answer] : c.scripts) {
            Fake().Script(opcode, answer);
        }
        // The calls are not reset between cases here, so the test compares the count before and
        // after instead of expecting zero.
        const size_t before = CountCalls("MailSetFlag");
        const SeenEvent failed = Get(c.key);
        EXPECT_EQ(failed.result, -2);
        EXPECT_EQ(failed.errorOpcode, c.errorOpcode);
        EXPECT_EQ(failed.errorCode, c.errorCode);
        EXPECT_STREQ(Proxy().GetCurrentMessage().GetKey().Get().GetText(), "1000");
        EXPECT_EQ(CountCalls("MailSetFlag"), before) << "nothing marked";
        EXPECT_EQ(Calls().back(), "StopSession");
    }
}

}  // namespace
}  // namespace mailer_test
