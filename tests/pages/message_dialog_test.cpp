// The message dialog over the common GUI dialog library: what each kind asks
// the library for, what the user's answers become, progress, and the life of
// the library's dialog and of the callback object.
#include <memory>
#include <string>
#include <vector>

#include "core/dialog_plugin.h"
#include "core/gui_page.h"
#include "pages/message_dialog.h"
#include "pages/message_dialog_callback_object.h"
#include "platform/commongui/commongui_internal.h"
#include "platform/oru/oru_host.h"
#include "platform/testing/ui_seam.h"
#include "tests/common/allocation_fault.h"
#include "tests/pages/page_fixture.h"
#include "tools/pagetool/dialog_call_recorder.h"

namespace pagestest {
namespace {

class MessageDialogTest : public PageTest {
  protected:
    // The recorder of creates and closes is shared by the whole program, so whatever an earlier
    // test left there is dropped before counting starts.
    void SetUp() override {
        PageTest::SetUp();
        (void)pagetool::TakeDialogCreates();
        (void)pagetool::TakeDialogCloses();
    }

    // The caller owns the dialog, while the observer belongs to the fixture and so outlives every
    // dialog local to a test.
    std::unique_ptr<pages::TgoMessageDialog> Open(int32_t kind, int32_t code = 0,
                                                  const char* text = "") {
        auto dialog = std::make_unique<pages::TgoMessageDialog>();
        dialog->AddObserver(&observer_);
        OpenAgain(*dialog, kind, code, text);
        return dialog;
    }
    // Works on a dialog the caller built and attaches no observer. It expects code 0 even where
    // nothing can be shown: an unknown kind, a missing plug-in or a failed allocation is not
    // reported through the result.
    static void OpenAgain(pages::TgoMessageDialog& dialog, int32_t kind, int32_t code = 0,
                          const char* text = "") {
        core::MessageDialogArgument argument;
        argument.kind = kind;
        argument.code = code;
        argument.text = OruString(text);
        common::Result result(-1);
        dialog.Open(result, argument);
        EXPECT_EQ(result.GetCode(), 0);
    }
    static void Close(pages::TgoMessageDialog& dialog) {
        common::Result result(-1);
        dialog.Close(result);
        EXPECT_EQ(result.GetCode(), 0);
    }
    static void Update(pages::TgoMessageDialog& dialog, int32_t kind, int32_t value) {
        core::MessageDialogArgument argument;
        argument.kind = kind;
        argument.value = value;
        common::Result result(-1);
        dialog.Update(result, argument);
        EXPECT_EQ(result.GetCode(), 0);
    }
    // Finds the library's view by handle; -1 means the dialog is not open, which no progress set
    // in these tests can be mistaken for.
    static int32_t Progress(const pages::TgoMessageDialog& dialog) {
        for (const qelplatform::DialogView& view : qelplatform::OpenDialogs()) {
            if (view.handle == dialog.GetHandle()) {
                return view.progress;
            }
        }
        return -1;
    }

    RecordingObserver observer_;
};

TEST_F(MessageDialogTest, EachKindAsksTheLibraryForItsDialog) {
    // The library is asked in one of two ways. A kind create passes a descriptor letter and a
    // text, and a record create passes a filled record, so only the fields of the way in use are
    // compared.
    struct Case {
        int32_t kind;
        bool record;
        char descriptor;  // kind creates
        uint32_t code;    // record creates: the code shown, with its string id
        uint32_t stringId;
        const char* text;
    };
    constexpr uint32_t kCode = 0x80102c00u;
    // Every kind is opened with the same code and the text "abc", so a zero code in a row shows
    // that the kind ignores the code, and only kind 8 puts the text to use. Kind 0 has an empty
    // text but still creates a dialog.
    const Case cases[] = {
        {0, false, 0, 0, 0, ""},
        {1, false, 'A', 0, 0, "Please wait..."},
        {2, false, 'A', 0, 0, "Sending..."},
        {3, false, 'B', 0, 0, "Stop sending?"},
        {4, true, 0, kCode, 0x59d5975f, ""},
        {5, true, 0, kCode, 0xdb2420f4, ""},
        {6, true, 0, kCode, 0xffc2faab, ""},
        {7, true, 0, kCode, 0x2c7000cb, ""},
        {8, true, 0, 0, 0, "These online IDs do not exist:\nabc"},
        {9, true, 0, kCode, 0xc51aa4a4, ""},
        {10, true, 0, kCode, 0xd248462c, ""},
        {11, true, 0, 0, 0, "You can choose up to 16 players."},
        {12, true, 0, kCode, 0x07e31811, ""},
        {13, true, 0, kCode, 0x5514ba2d, ""},
        {14, true, 0, 0, 0, "The mail service could not be reached."},
        {15, true, 0, 0, 0,
         "The online ID is not valid.\n\n- Use 3 to 16 characters.\n- Begin with a letter.\n"
         "- Use letters, digits, \"_\" and \"-\"."},
    };
    for (const Case& c : cases) {
        auto dialog = Open(c.kind, static_cast<int32_t>(kCode), "abc");
        const std::vector<pagetool::DialogCreate> creates = pagetool::TakeDialogCreates();
        ASSERT_EQ(creates.size(), 1u) << "kind " << c.kind;
        const pagetool::DialogCreate& made = creates[0];
        EXPECT_EQ(made.record, c.record) << "kind " << c.kind;
        EXPECT_EQ(made.text, c.text) << "kind " << c.kind;
        // A positive result is the new dialog's handle, which the page must keep, since closing
        // and progress depend on it.
        EXPECT_GT(made.result, 0) << "kind " << c.kind;
        EXPECT_EQ(dialog->GetHandle(), made.result) << "kind " << c.kind;
        if (c.record) {
            EXPECT_EQ(made.errorCode, c.code) << "kind " << c.kind;
            EXPECT_EQ(made.stringId, c.stringId) << "kind " << c.kind;
            EXPECT_EQ(made.showErrorCode, c.code != 0 ? 1u : 0u) << "kind " << c.kind;
            // These seven fields are the same for every record create, whichever kind asked:
            // layout 6, button set 2, style 2, and of the rest only flagA1 is set.
            EXPECT_EQ(std::vector<uint32_t>({made.layout, made.buttonSet, made.style, made.flagA0,
                                             made.flagA1, made.valueA4, made.valueA8}),
                      std::vector<uint32_t>({6, 2, 2, 0, 1, 0, 0}))
                << "kind " << c.kind;
        } else {
            EXPECT_EQ(made.descriptor, c.descriptor) << "kind " << c.kind;
            EXPECT_EQ(made.title, "") << "kind " << c.kind;
        }
        Close(*dialog);
        EXPECT_EQ(dialog->GetHandle(), 0);
        // Exactly one close is expected, for the very handle that was created.
        EXPECT_EQ(pagetool::TakeDialogCloses(), std::vector<int32_t>{made.result});
        EXPECT_FALSE(qelplatform::AnyDialogOpen());
    }
}

TEST_F(MessageDialogTest, KindsOutsideTheTableShowNothing) {
    // The table ends at 15, so 16 is the first kind past it, with -1 and 1000 as values further
    // off on either side.
    for (int32_t kind : {16, -1, 1000}) {
        auto dialog = Open(kind);
        EXPECT_TRUE(pagetool::TakeDialogCreates().empty()) << kind;
        EXPECT_EQ(dialog->GetHandle(), 0);
        Update(*dialog, 2, 50);
        Close(*dialog);
        EXPECT_TRUE(pagetool::TakeDialogCloses().empty()) << "no handle, nothing to close";
    }
}

TEST_F(MessageDialogTest, AnswersBecomeEnteredOrCanceledWithTheLibrarysWord) {
    auto dialog = Open(3);
    const int32_t handle = dialog->GetHandle();
    struct Case {
        int32_t result;
        std::vector<PostedEvent> events;
    };
    // Results 2, 4 and 8 become entered, 3, 5 and 7 become canceled, and the others post nothing.
    // The library's word travels as the first argument, here 77. One dialog serves all the rows,
    // so an answer must not close it.
    const Case cases[] = {
        {2, {{core::kEventEntered, 77, -1, 0}}},
        {4, {{core::kEventEntered, 77, -1, 0}}},
        {8, {{core::kEventEntered, 77, -1, 0}}},
        {3, {{core::kEventCanceled, 77, -1, 0}}},
        {5, {{core::kEventCanceled, 77, -1, 0}}},
        {7, {{core::kEventCanceled, 77, -1, 0}}},
        {0, {}},
        {1, {}},
        {6, {}},
        {9, {}},
        {-1, {}},
    };
    const uint32_t word = 77;
    for (const Case& c : cases) {
        ASSERT_TRUE(pagetool::AnswerNewestDialog(c.result, &word));
        EXPECT_EQ(observer_.Take(), c.events) << "result " << c.result;
    }
    // Through the library: its own buttons, its handle as the word.
    EXPECT_EQ(OruHost_Answer(kCommonGuiResultYes), "result 4");
    EXPECT_EQ(OruHost_Answer(kCommonGuiResultNo), "result 5");
    EXPECT_EQ(observer_.Take(), (std::vector<PostedEvent>{{core::kEventEntered, handle, -1, 0},
                                                          {core::kEventCanceled, handle, -1, 0}}));
    Close(*dialog);
    EXPECT_FALSE(pagetool::AnswerNewestDialog(2, nullptr)) << "the listener went with the dialog";
    EXPECT_EQ(OruHost_Answer(kCommonGuiResultYes), "none");
    EXPECT_TRUE(observer_.Take().empty());
}

TEST_F(MessageDialogTest, ProgressReachesTheProgressWidgetOfKindTwoOnly) {
    auto dialog = Open(2);
    Update(*dialog, 2, 50);
    EXPECT_EQ(Progress(*dialog), 50);
    // An update of kind 1 is dropped although a kind 2 dialog is open, so the widget stays at 50
    // and does not move to 70.
    Update(*dialog, 1, 70);
    EXPECT_EQ(Progress(*dialog), 50);
    Update(*dialog, 2, 100);
    EXPECT_EQ(Progress(*dialog), 100);
    Close(*dialog);
    Update(*dialog, 2, 10);  // no handle: nothing
    Close(*dialog);
    // Close was called twice, but the first call cleared the handle, so the library saw a single
    // close.
    EXPECT_EQ(pagetool::TakeDialogCloses().size(), 1u);
}

TEST_F(MessageDialogTest, TheDestructorClosesADialogStillOpenAndASecondOpenReplacesTheFirst) {
    auto dialog = Open(1);
    const int32_t first = dialog->GetHandle();
    core::MessageDialogArgument argument;
    argument.kind = 2;
    common::Result result;
    dialog->Open(result, argument);
    // The list holds the first handle alone: the old dialog is closed when the second one opens,
    // and the new one stays open.
    EXPECT_EQ(pagetool::TakeDialogCloses(), std::vector<int32_t>{first});
    const int32_t second = dialog->GetHandle();
    ASSERT_GT(second, 0);
    // There is no Close before this, so the close recorded next can only come from the destructor.
    dialog.reset();
    EXPECT_EQ(pagetool::TakeDialogCloses(), std::vector<int32_t>{second});
    EXPECT_FALSE(qelplatform::AnyDialogOpen());
}

TEST_F(MessageDialogTest, WithoutThePlugInNothingIsShownAndNothingClosed) {
    ASSERT_EQ(OruHost_UnloadPlugin(core::kDialogPluginName), kOruOk);
    auto dialog = Open(1);
    EXPECT_TRUE(pagetool::TakeDialogCreates().empty());
    // Kind 1 has a text when the plug-in is loaded, so an empty one here shows that the text
    // cannot be built without it.
    EXPECT_EQ(pages::TgoMessageDialog::BuildDialogText(1, OruString()).GetLength(), 0);
    Close(*dialog);
    EXPECT_TRUE(pagetool::TakeDialogCloses().empty());
}

// Under LeakSanitizer a callback object the library never took would be
// reported at the end of the test's process.
TEST_F(MessageDialogTest, FailedAllocationsAndCreatesShowNothingAndLeakNothing) {
    {
        pages::TgoMessageDialog dialog;
        // Declared after the dialog, so the dialog is constructed before allocations begin to fail
        // and destroyed after they work again. Only Open runs under the failure, and the Refused
        // count proves that it did try to allocate.
        testing_support::ScopedAllocationFailure failing;
        OpenAgain(dialog, 8, 0, "abc");
        EXPECT_GT(failing.Refused(), 0);
        EXPECT_EQ(dialog.GetHandle(), 0);
    }
    EXPECT_TRUE(pagetool::TakeDialogCreates().empty());

    // Kind 1 goes through a kind create and kind 9 through a record create, so both ways of asking
    // the library meet a refusal.
    for (int32_t kind : {1, 9}) {
        qeltest::FailNextDialogCreates(1);
        auto dialog = Open(kind, static_cast<int32_t>(0x80102c00u));
        const std::vector<pagetool::DialogCreate> creates = pagetool::TakeDialogCreates();
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_EQ(creates[0].result, kCommonGuiErrorRefused);
        EXPECT_EQ(dialog->GetHandle(), 0);
        // A refused create must leave no listener behind, or this answer would reach one.
        EXPECT_FALSE(pagetool::AnswerNewestDialog(2, nullptr));
        Close(*dialog);
        EXPECT_TRUE(pagetool::TakeDialogCloses().empty());
    }
    EXPECT_FALSE(qelplatform::AnyDialogOpen());
}

TEST_F(MessageDialogTest, TheCallbackObjectHoldsItsObserverOnlyWhileItLives) {
    RecordingObserver observer;
    // The constructor registers the observer, hence the count of 1. The arguments of OnResult are
    // the word and then the result, so (5, 2) becomes entered with 5, (6, 7) canceled with 6, and
    // (7, 6) nothing.
    auto* listener = new pages::TgoMessageDialogCallbackObject(&observer);
    ASSERT_EQ(listener->GetObservers().Count(), 1);
    listener->OnResult(5, 2);
    listener->OnResult(6, 7);
    listener->OnResult(7, 6);
    EXPECT_EQ(observer.Take(), (std::vector<PostedEvent>{{core::kEventEntered, 5, -1, 0},
                                                         {core::kEventCanceled, 6, -1, 0}}));
    // The library deletes it through its listener face.
    DialogResultListener* face = listener;
    // Deleting through the base pointer runs the whole destructor only because the listener face
    // has a virtual one.
    delete face;
}

}  // namespace
}  // namespace pagestest
