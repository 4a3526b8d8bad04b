// The input the host injects: the events each command raises, the refusals,
// input locks, frame events and forwarded events.
#include <functional>

#include "tests/platform/ui_fixture.h"

namespace uitest {
namespace {

constexpr uint32_t kMsgToPage = 0xe3fabbca;

class UiInjectionTest : public UiTest {
  protected:
    // The base SetUp has to come first, since opening a page needs the loaded plug-in. The
    // templates are applied before the text box is looked up by its id.
    void SetUp() override {
        UiTest::SetUp();
        page_ = OpenPage(kMsgToPage);
        for (uint32_t t : {0x724b1f4eu, 0xe5a84bc9u, 0x17f9d2ccu, 0xb3d9ad2bu}) {
            ASSERT_EQ(Plugin()->ApplyTemplate(page_, OruIdParam(t)), kOruOk);
        }
        // The cast is unchecked, so this id must belong to a widget of type D; only a missing
        // child is caught by the assertion below.
        box_ = static_cast<OruWidgetTypeD*>(page_->FindChild(OruIdParam(0x9534c5c0u)));
        ASSERT_NE(box_, nullptr);
        OruTextInputOption option;
        option.fields[4] = 1;
        box_->SetInputOption(option);
        // Makes the box editable. The refusal test sets the same flag back to 0 and then expects
        // "refused readonly".
        box_->SetInputFlag(0, 1);
        // Created after the templates, so it comes behind their children; the expected events name
        // it by its path 9.
        check_ = OruWidget::Create(OruWidgetKind::kG, page_, OruIdParam(0x7201u));
        Frame();
        // Drops the events raised while the page was built, so that the first Events() call in a
        // test returns only what the test itself caused.
        Events();
    }
    OruPage* page_ = nullptr;
    OruWidgetTypeD* box_ = nullptr;
    OruWidget* check_ = nullptr;
};

TEST_F(UiInjectionTest, EachInjectionRaisesItsEvents) {
    struct Case {
        std::string command;
        std::string answer;
        std::vector<std::string> events;
    };
    // Paths: the cancel button is child 2 of the root, OK 3, the box 7, the check box 9.
    const Case cases[] = {
        {"press 0x4d5e4140", "ok", {"0x10000008 3"}},
        {"tap 0x9534c5c0", "ok", {"0x1000000c 7", "0x00100001 7"}},
        {"type 0x9534c5c0 alice", "ok", {}},
        {"commit 0x9534c5c0", "ok", {"0x1000000b 7", "0x00100001 7"}},
        {"next 0x9534c5c0", "ok", {"0x00020004 7"}},
        {"focus 0x4d5e4140", "ok", {"0x0002000d 3"}},
        {"focus 0x78fd099d", "ok", {"0x0002000f 3", "0x0002000d 2"}},
        {"press 0x7201", "ok", {"0x10000008 9", "0x1000000b 9"}},
    };
    // The cases share one page and depend on their order. The second focus command expects
    // 0x0002000f for child 3 because the case before it gave child 3 the focus. Taking the events
    // after each command keeps one case's events out of the next.
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.command), c.answer) << c.command;
        EXPECT_EQ(Events(), c.events) << c.command;
    }
    // The typed text is still there after commit, next and the focus changes.
    EXPECT_EQ(Run("get 0x9534c5c0 text"), "alice");
    // A single press was injected into the check box, so it ends up checked.
    EXPECT_EQ(static_cast<OruWidgetTypeG*>(check_)->IsChecked(), 1);
}

TEST_F(UiInjectionTest, InputIsRefusedWhenDisabledHiddenLockedOrCovered) {
    OruWidget* ok = page_->FindChild(OruIdParam(0x4d5e4140u));
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> undo;
        std::string answer;
    };
    // Each case puts one obstacle in the way and knows how to remove it. The lambdas capture by
    // reference, so they act on the widgets of this very test.
    const Case cases[] = {
        {"disabled", [&] { ok->SetEnabledFlag(false); }, [&] { ok->SetEnabledFlag(true); },
         "refused disabled"},
        {"disabled parent", [&] { page_->SetEnabledFlag(false); },
         [&] { page_->SetEnabledFlag(true); }, "refused disabled"},
        {"hidden", [&] { ok->SetVisibleState(false, 0); }, [&] { ok->SetVisibleState(true, 0); },
         "refused hidden"},
        {"locked", [] { OruInputLock::Acquire(); }, [] { OruInputLock::Release(); },
         "refused locked"},
        {"a dialog open", [&] { Run("dialog B Stop?"); }, [&] { Run("dialog close"); },
         "refused covered"},
        {"a popup over the page",
         [&] {
             // The popup is opened on layer 16, and a frame is run so that it is in place before
             // the press is tried. Both commands to the page beneath must then answer "refused
             // covered".
             OruPageOption option;
             option.layer = 16;
             Plugin()->CreatePage(OruIdParam("page_popup_list_view0"), option);
             Frame();
         },
         [&] { Plugin()->ClosePage(OruIdParam("page_popup_list_view0"), OruPageOption()); },
         "refused covered"},
    };
    for (const Case& c : cases) {
        c.arrange();
        EXPECT_EQ(Run("press 0x4d5e4140"), c.answer) << c.what;
        EXPECT_EQ(Run("tap 0x4d5e4140"), c.answer) << c.what;
        c.undo();
        // The press after the undo proves that the obstacle alone caused the refusal and that
        // nothing of it remains for the next case.
        EXPECT_EQ(Run("press 0x4d5e4140"), "ok") << "after " << c.what;
    }
    EXPECT_EQ(Run("type 0x4d5e4140 x"), "refused readonly") << "a button takes no text";
    // Takes back the editable flag from SetUp; the same command succeeds on this box in the other
    // tests.
    box_->SetInputFlag(0, 0);
    EXPECT_EQ(Run("type 0x9534c5c0 x"), "refused readonly") << "a box that is not editable";
}

TEST_F(UiInjectionTest, InputLocksAreCounted) {
    // The count must not drop below zero. If it did, the two acquires that follow would not add up
    // to two: here it goes 0, 1, 2, then 1 after one release, which still locks, and 0 after the
    // second.
    OruInputLock::Release();  // without a hold: nothing
    EXPECT_EQ(OruInputLock::GetCount(), 0);
    OruInputLock::Acquire();
    OruInputLock::Acquire();
    OruInputLock::Release();
    EXPECT_EQ(Run("press 0x4d5e4140"), "refused locked");
    OruInputLock::Release();
    EXPECT_EQ(Run("press 0x4d5e4140"), "ok");
}

TEST_F(UiInjectionTest, TheTextBoxHoldsItsMaximumAndReportsItsState) {
    // All 26 letters are sent and the command still answers "ok"; the box keeps the first 16, a to
    // p.
    box_->SetMaxLength(16);
    EXPECT_EQ(Run("type 0x9534c5c0 abcdefghijklmnopqrstuvwxyz"), "ok");
    EXPECT_EQ(Run("get 0x9534c5c0 text"), "abcdefghijklmnop");
    uint32_t state[2];
    box_->GetInputState(state);
    EXPECT_EQ(state[0], 1u) << "it has the input";
    EXPECT_EQ(state[1], 1u) << "the entry is pending";
    // Finishing clears both parts of the state: the box no longer has the input and its entry is
    // no longer pending.
    box_->FinishInput();
    box_->GetInputState(state);
    EXPECT_EQ(state[0], 0u);
    EXPECT_FALSE(box_->IsInputPending());
}

TEST_F(UiInjectionTest, FrameEventsRunOnceAFrame) {
    OruWidget* frame = page_->FindChild(OruIdParam(0x4d5e4140u));
    Recorder& recorder = NewRecorder();
    // The registered code is 0x02000000 combined with 0x1234, and the callback receives it whole
    // as 0x02001234. Three frames therefore record that value three times.
    ASSERT_EQ(frame->RegisterCallback(0x02000000u | 0x1234u, new RecordingCallback(&recorder), 0.5f),
              kOruOk);
    Frame(3);
    EXPECT_EQ(recorder.codes, std::vector<uint32_t>(3, 0x02001234u));
    EXPECT_TRUE(Events().empty()) << "frame events are not listed";
}

TEST_F(UiInjectionTest, ForwardedEventsReachTheirTargetAfterTheDispatch) {
    OruWidget* from = page_->FindChild(OruIdParam(0x4d5e4140u));
    OruWidget* to = page_->FindChild(OruIdParam(0x78fd099du));
    Recorder& recorder = NewRecorder();
    to->AddEventCallback(0x10001, new RecordingCallback(&recorder), 0);
    // Posts a copy of the event to another widget from inside the dispatch. The target's recorder
    // has to be empty right after Post, which shows that the event was queued and not delivered on
    // the spot.
    struct Forwarding : OruCallback {
        OruWidget* target;
        Recorder* r;
        int32_t Invoke(uint32_t code, OruWidget* widget, OruEvent* event) override {
            OruForwardedEvent forwarded;
            // The seven words are copied because the forwarded event is a separate object from the
            // one being dispatched.
            for (int i = 0; i < 7; ++i) {
                forwarded.words[i] = event->words[i];
            }
            OruForwardQuery query;
            EXPECT_EQ(widget->GetDispatcher()->Post(target, forwarded, &query), kOruOk);
            EXPECT_TRUE(r->codes.empty()) << "not inside the dispatch";
            // Adds the handled bit to the flags already set, so the forwardable flag stays. The
            // test reads the bit through IsHandled once the dispatch is over.
            event->SetFlags(event->GetFlags() | (1u << OruEvent::kHandledShift));
            (void)code;
            return 0;
        }
    };
    auto* forwarding = new Forwarding();
    forwarding->target = to;
    forwarding->r = &recorder;
    from->AddEventCallback(0x10001, forwarding, 0);
    OruEvent event(0x10001, OruEvent::kFlagForwardable);
    from->RaiseEvent(0x10001, &event);
    // No frame is run between RaiseEvent and this check, so the posted event must have reached its
    // target by the time RaiseEvent returned.
    EXPECT_EQ(recorder.codes, std::vector<uint32_t>{0x10001u});
    EXPECT_TRUE(event.IsHandled());
}

}  // namespace
}  // namespace uitest
