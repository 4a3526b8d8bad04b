// Whole dialogs through the exports with this library's pages in the
// module's place (the get-data page, the message dialog, the destination
// check against the network platform stand-in) and the script pages for the
// rest, a fake mailer and the UI thread; frames are run by hand so that the
// order of page creation and the mailer's readiness is the test's.
#include <string>
#include <vector>

#include "core/dialog_plugin.h"
#include "core/dialog_records.h"
#include "mailer/mailer_proxy_interface.h"
#include "pages/page_library.h"
#include "platform/oru/oru_host.h"
#include "tests/core/dialog_flow_fixture.h"
#include "tools/pagetool/dialog_call_recorder.h"

namespace core {
namespace {

int32_t CallsNamed(FakeMailerProxy* mailer, const std::string& prefix) {
    int32_t count = 0;
    for (const std::string& call : mailer->Calls()) {
        count += call.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

std::vector<std::string> CreatedTexts() {
    std::vector<std::string> texts;
    for (const pagetool::DialogCreate& c : pagetool::TakeDialogCreates()) {
        texts.push_back(c.text);
    }
    return texts;
}

class RealPagesFlowTest : public DialogFlowTest {
  protected:
    static void SetUpTestSuite() {
        DialogFlowTest::SetUpTestSuite();
        static const int32_t built = pages::StartPageGlobals();
        ASSERT_EQ(built, 0);
    }
    void SetUp() override {
        DialogFlowTest::SetUp();
        // The plug-in's texts, which the message dialog shows.
        ASSERT_EQ(OruHost_UnloadPlugin(kDialogPluginName), kOruOk);
        ASSERT_EQ(OruHost_LoadPlugin(kDialogPluginName, QEL_COMMITTED_RESOURCES), kOruOk);
        pages::InstallPages();
        (void)pagetool::TakeDialogCreates();
    }
    // Frames until the pages are built and every post has been handled.
    void SettleWithFrames() {
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(OruHost_RunUntilIdle(), kOruOk);
            Settle();
        }
    }
};

TEST_F(RealPagesFlowTest, TheDataIsAskedForOnceWhetherTheMailerIsReadyBeforeOrAfterThePageIsBuilt) {
    for (bool readyFirst : {true, false}) {
        SCOPED_TRACE(readyFirst ? "ready before the set-up" : "ready after the set-up");
        FakeMailerProxy::Answer slow;
        slow.delayMs = 300;
        if (!readyFirst) {
            FakeMailerProxy::SetDefaultAnswer(mailer::kJobTypeInitialize, slow);
        }
        SetMode(kModeGetData, 1, 1);
        SetDataRequest("3003", 4, 64);
        Open();
        Mailer()->SetDetail("hello", "DATA");
        WakeUp();
        if (readyFirst) {
            Settle();  // the mailer answers; no frame has built the page yet
            EXPECT_EQ(CallsNamed(Mailer(), "GetMessageDetail"), 0);
        } else {
            ASSERT_EQ(OruHost_RunUntilIdle(), kOruOk);  // built: RequestStart
        }
        SettleWithFrames();
        EXPECT_EQ(CallsNamed(Mailer(), "GetMessageDetail(3003,4,64,1)"), 1);
        EXPECT_EQ(Requests(), std::vector<int32_t>{1});
        Finish();
        EXPECT_EQ(ResultCode(), 4);
        EXPECT_EQ(Word(kWorkResultDataLength), 4u);
        Shutdown();
        FakeMailerProxy::ResetDefaults();
        TearDown();
        SetUp();
    }
}

TEST_F(RealPagesFlowTest, ASendIsCheckedAgainstThePlatformAndShowsItsDialogs) {
    SetMode(kModeSend, 2);
    SetSendRequest({"alice", "bob"}, "Come and play");
    Start();
    ASSERT_TRUE(Raise("submit"));
    SettleWithFrames();
    EXPECT_EQ(CallsNamed(Mailer(), "SendMessage(2)"), 1);
    const std::vector<std::string> texts = CreatedTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Please wait..."), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Sending..."), texts.end());
    Finish();
    EXPECT_EQ(ResultCode(), 0);
    Shutdown();
    const char* first = reinterpret_cast<const char*>(Area() + kWorkHxIdOffset);
    EXPECT_EQ(std::string(first, strnlen(first, 16)), "alice");
}

TEST_F(RealPagesFlowTest, AnUnknownIdIsNamedInTheDialogAndNothingIsSent) {
    SetMode(kModeSend, 2);
    SetSendRequest({"alice", "zed"});
    Start();
    ASSERT_TRUE(Raise("submit"));
    SettleWithFrames();
    EXPECT_EQ(CallsNamed(Mailer(), "SendMessage"), 0);
    const std::vector<std::string> texts = CreatedTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "These online IDs do not exist:\n  zed\n");
    EXPECT_EQ(OruHost_Answer(2), "result 2");
    SettleWithFrames();
    EXPECT_EQ(Pages(), std::vector<std::string>{"page send command=1 option=0 to=alice,zed"});
    EXPECT_EQ(CallsNamed(Mailer(), "SendMessage"), 0);
}

}  // namespace
}  // namespace core
