// The common dialogs: handles, kinds and buttons, the listener's life, the
// progress widget, and the input an open dialog takes.
#include "platform/commongui/commongui.h"

#include "platform/testing/ui_seam.h"
#include "tests/platform/ui_fixture.h"

namespace uitest {
namespace {

// What the listeners have heard. It is kept outside them because a listener is deleted when its
// dialog closes, and the tests read the results and the count after that.
struct Heard {
    std::vector<std::pair<uint32_t, int32_t>> results;
    int deleted = 0;
};

// Writes each answer, and its own destruction, through a pointer it doesn't own, so the Heard must
// outlive it. One that is passed to a successful create must come from new, since the close
// deletes it.
class TestListener : public DialogResultListener {
  public:
    explicit TestListener(Heard* heard) : heard_(heard) {}
    ~TestListener() override { ++heard_->deleted; }
    void OnResult(uint32_t word, int32_t code) override { heard_->results.emplace_back(word, code); }

  private:
    Heard* heard_;
};

class CommonGuiTest : public UiTest {};

TEST_F(CommonGuiTest, EachKindAnswersItsButtonsAndTheBackKey) {
    struct Case {
        const CommonGuiDialogKind* kind;
        std::vector<int32_t> answered;
        std::vector<int32_t> refused;
        std::string render;
    };
    const Case cases[] = {
        {&CommonGuiDialog_DialogKindA, {3}, {2, 4, 5},
         "dialog A string=0x00000000 code=0x00000000 \"Wait\"\n"},
        {&CommonGuiDialog_DialogKindB, {4, 5, 3}, {2, 6},
         "dialog B string=0x00000000 code=0x00000000 \"Wait\" [Yes] [No]\n"},
        {&CommonGuiDialog_DialogKindC, {2, 3}, {4, 5, 0},
         "dialog C string=0x00000000 code=0x00000000 \"Wait\" [OK]\n"},
    };
    for (const Case& c : cases) {
        Heard heard;
        int32_t handle = CommonGuiDialog_CreateWithKind(Plugin(), u"", u"Wait", c.kind,
                                                        new TestListener(&heard));
        ASSERT_GT(handle, 0);
        EXPECT_EQ(OruHost_Render(), c.render);
        // The refused codes are tried first on the open dialog. If one of them reached the
        // listener, the size check below would count it: kind B must end with exactly three
        // results, for 4, 5 and 3.
        for (int32_t code : c.refused) {
            EXPECT_EQ(OruHost_Answer(code), "none") << c.kind->letter << " " << code;
        }
        // An answer doesn't close the dialog. Kind B takes three in a row on the same handle, and
        // its listener lives until the explicit close.
        for (int32_t code : c.answered) {
            EXPECT_EQ(OruHost_Answer(code), "result " + std::to_string(code));
        }
        ASSERT_EQ(heard.results.size(), c.answered.size());
        for (size_t i = 0; i < c.answered.size(); ++i) {
            // The word handed to the listener is the handle that the create returned.
            EXPECT_EQ(heard.results[i], (std::pair<uint32_t, int32_t>(handle, c.answered[i])));
        }
        EXPECT_EQ(CommonGuiDialog_Close(handle), 0);
        EXPECT_EQ(heard.deleted, 1) << "the library deletes the listener at close";
        EXPECT_EQ(OruHost_Answer(3), "none") << "nothing after the close";
        EXPECT_EQ(heard.results.size(), c.answered.size());
    }
}

TEST_F(CommonGuiTest, ARecordDialogShowsItsTextOrThePluginString) {
    CommonGuiDialogParam param;
    ASSERT_EQ(CommonGuiDialog_InitParam(&param), 0);
    param.errorCode = 0x80102c00u;
    param.stringId = 0xd248462cu;
    param.showErrorCode = 1;
    Heard heard;
    int32_t first = CommonGuiDialog_Create(Plugin(), &param, new TestListener(&heard), 0);
    ASSERT_GT(first, 0);
    // The record is changed while the first dialog is still open, yet the render below shows that
    // dialog with its old string id and error code. The second dialog has string id 0 and shows
    // the text instead.
    param.text = OruWString(u"abc");
    param.stringId = 0;
    param.errorCode = 0;
    int32_t second = CommonGuiDialog_Create(Plugin(), &param, new TestListener(&heard), 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(OruHost_Render(),
              "dialog record string=0xd248462c code=0x80102c00 \"This data cannot be used.\" [OK]\n"
              "dialog record string=0x00000000 code=0x00000000 \"abc\" [OK]\n");
    EXPECT_EQ(CommonGuiDialog_Close(second), 0);
    EXPECT_EQ(CommonGuiDialog_Close(first), 0);
    EXPECT_EQ(heard.deleted, 2);
}

TEST_F(CommonGuiTest, BadHandlesAnswerAnErrorAndChangeNothing) {
    Heard heard;
    int32_t handle = CommonGuiDialog_CreateWithKind(Plugin(), nullptr, u"x",
                                                    &CommonGuiDialog_DialogKindC,
                                                    new TestListener(&heard));
    ASSERT_GT(handle, 0);
    // Zero, a negative number, the id next to the open one and one far above it are each refused,
    // and the count stays 0 because the open dialog's listener isn't touched.
    for (int32_t bad : {0, -1, handle + 1, 1000}) {
        EXPECT_EQ(CommonGuiDialog_Close(bad), kCommonGuiErrorBadHandle) << bad;
        EXPECT_EQ(CommonGuiDialog_GetWidget(bad, 18), nullptr) << bad;
    }
    EXPECT_EQ(heard.deleted, 0);
    // On an open dialog the widget number decides: 17 answers null, 18 gives the progress widget.
    EXPECT_EQ(CommonGuiDialog_GetWidget(handle, 17), nullptr);
    OruWidget* progress = CommonGuiDialog_GetWidget(handle, 18);
    ASSERT_NE(progress, nullptr);
    progress->SetProgressValue(50, 0, 0);
    EXPECT_EQ(progress->GetProgressValue(), 50);
    EXPECT_EQ(CommonGuiDialog_Close(handle), 0);
    EXPECT_EQ(CommonGuiDialog_Close(handle), kCommonGuiErrorBadHandle) << "closed";
    EXPECT_EQ(heard.deleted, 1);
    // The freed id is given out again, so a handle kept after its close can come to name a later
    // dialog.
    int32_t again = CommonGuiDialog_CreateWithKind(Plugin(), nullptr, u"y",
                                                   &CommonGuiDialog_DialogKindC,
                                                   new TestListener(&heard));
    EXPECT_EQ(again, handle) << "handles are small ids, reused";
    EXPECT_EQ(CommonGuiDialog_Close(again), 0);
}

TEST_F(CommonGuiTest, AFailedCreateLeavesTheListenerToTheCaller) {
    Heard heard;
    // This listener lives on the stack, so a create that fails must not delete it. Ownership
    // passes only with a handle, which the deleted count of 0 at the end confirms.
    TestListener listener(&heard);
    qeltest::FailNextDialogCreates(1);
    EXPECT_EQ(CommonGuiDialog_CreateWithKind(Plugin(), nullptr, u"x",
                                             &CommonGuiDialog_DialogKindB, &listener),
              kCommonGuiErrorRefused);
    EXPECT_EQ(CommonGuiDialog_CreateWithKind(nullptr, nullptr, u"x",
                                             &CommonGuiDialog_DialogKindB, &listener),
              kCommonGuiErrorInvalidArgument);
    CommonGuiDialogParam param;
    EXPECT_EQ(CommonGuiDialog_Create(Plugin(), &param, nullptr, 0), kCommonGuiErrorInvalidArgument);
    EXPECT_EQ(CommonGuiDialog_Create(Plugin(), nullptr, &listener, 0),
              kCommonGuiErrorInvalidArgument);
    EXPECT_EQ(heard.deleted, 0);
    EXPECT_EQ(CommonGuiDialog_InitParam(nullptr), kCommonGuiErrorInvalidArgument);
}

// A listener whose answer closes its own dialog, as a state machine might.
class ClosingListener : public DialogResultListener {
  public:
    // Takes the address of the handle, not its value, because the listener has to exist before the
    // create that returns the handle.
    ClosingListener(Heard* heard, int32_t* handle) : heard_(heard), handle_(handle) {}
    ~ClosingListener() override { ++heard_->deleted; }
    void OnResult(uint32_t word, int32_t code) override {
        heard_->results.emplace_back(word, code);
        // The close succeeds inside the listener's own call, but the deletion must wait until that
        // call has returned: heard_ is still read on the next line.
        EXPECT_EQ(CommonGuiDialog_Close(*handle_), 0);
        EXPECT_EQ(heard_->deleted, 0) << "not deleted during its own call";
    }

  private:
    Heard* heard_;
    int32_t* handle_;
};

TEST_F(CommonGuiTest, AListenerMayCloseItsDialogFromItsAnswer) {
    Heard heard;
    // Declared before the create so that the listener's pointer to it is valid; the create's
    // result is stored here before the answer is given.
    int32_t handle = 0;
    handle = CommonGuiDialog_CreateWithKind(Plugin(), nullptr, u"x", &CommonGuiDialog_DialogKindC,
                                            new ClosingListener(&heard, &handle));
    ASSERT_GT(handle, 0);
    EXPECT_EQ(OruHost_Answer(2), "result 2");
    // The deletion that was put off during the call is done by the time the answer returns.
    EXPECT_EQ(heard.deleted, 1);
    EXPECT_EQ(OruHost_Render(), "");
}

}  // namespace
}  // namespace uitest
