// What runs on the settable clock: property transitions, delayed visibility,
// animations and their callbacks.
#include <cmath>

#include "tests/platform/ui_fixture.h"

namespace uitest {
namespace {

constexpr uint32_t kSendPage = 0x4b62de31;
constexpr uint32_t kFrameTemplate = 0x14c127b0;

class UiTimingTest : public UiTest {
  protected:
    // No frame runs after the widget is created. The layout test depends on this, because it
    // expects the first layout event from its own first frame.
    void SetUp() override {
        UiTest::SetUp();
        page_ = OpenPage(kSendPage);
        widget_ = OruWidget::Create(OruWidgetKind::kA, page_, OruIdParam(0x7100u));
        ASSERT_NE(widget_, nullptr);
    }
    OruPage* page_ = nullptr;
    OruWidget* widget_ = nullptr;
};

TEST_F(UiTimingTest, TheTransitionBitSelectsTransitionOrAtOnce) {
    // A single run of 1000 ms; the third argument is the number of runs, and -1 there repeats
    // without end.
    OruTransition record(0, 0.0f, 1, 1000.0f);
    struct Case {
        uint32_t option;
        const OruTransition* record;
        OruVector4 at500;  // value after 500 ms
    };
    // The two option values differ only in the bit 0x10000000. With it and a record, 500 of 1000
    // ms take the turn from 0 to half of -4, which is -2. If either the bit or the record is
    // missing, the full -4 is there at once.
    const Case cases[] = {
        {0x10006, &record, OruVector4(0, 0, -4, 0)},      // no bit: at once, record ignored
        {0x10010006, &record, OruVector4(0, 0, -2, 0)},   // halfway
        {0x10010006, nullptr, OruVector4(0, 0, -4, 0)},   // bit without record: at once
    };
    for (const Case& c : cases) {
        // Puts the rotation back to 0 before each case, so that the halfway value does not depend
        // on where the case before it ended.
        ASSERT_EQ(widget_->SetRotation(OruVector4(0, 0, 0, 0)), kOruOk);
        ASSERT_EQ(widget_->SetRotation(OruVector4(0, 0, -4, 0), 2, c.record, c.option), kOruOk);
        Tick(500);
        EXPECT_EQ(widget_->GetRotation(), c.at500) << std::hex << c.option;
    }
    EXPECT_EQ(widget_->SetProperty(0x10002, OruVector4()), kOruErrorInvalidArgument);
}

TEST_F(UiTimingTest, ARepeatingTransitionRunsUntilThePropertyIsSetAgain) {
    OruTransition spin(0, 0.0f, -1, 1000.0f);
    ASSERT_EQ(widget_->SetRotation(OruVector4(0, 0, -6.0f, 0), 2, &spin, 0x10010006), kOruOk);
    OruHostPendingWork work;
    ASSERT_EQ(OruHost_GetPendingWork(&work), kOruOk);
    // A repeating transition is counted apart from timers, which stay at 0 here; a transition with
    // an end is counted as a timer in the next test.
    EXPECT_EQ(work.repeating, 1) << "a repeating turn never ends by itself";
    EXPECT_EQ(work.timers, 0);
    for (int second = 0; second < 3; ++second) {
        // A quarter of the 1000 ms turn gives -6 * 0.25 = -1.5. The 750 ms that follow complete
        // the turn, so each pass of the loop starts at the beginning of a new one and must read
        // the same value.
        Tick(250);
        EXPECT_FLOAT_EQ(widget_->GetRotation().z, -1.5f) << "turn " << second;
        Tick(750);
        EXPECT_TRUE(widget_->HasTransition());
    }
    // Setting it at once stops the turning where the new value says.
    ASSERT_EQ(widget_->SetRotation(OruVector4(0, 0, -6.283f, 0), 0, nullptr, 0x10006), kOruOk);
    // Another quarter turn goes by to show that the value stays put once the transition is gone.
    Tick(250);
    EXPECT_FLOAT_EQ(widget_->GetRotation().z, -6.283f);
    EXPECT_FALSE(widget_->HasTransition());
}

TEST_F(UiTimingTest, TheEndCallbackRunsOnceAndNeverForADestroyedOrReplacedTransition) {
    OruTransition fade(0, 0.0f, 1, 100.0f);
    Recorder& ended = NewRecorder();
    ASSERT_EQ(widget_->SetProperty(kOruPropertyOpacity | kOruPropertyTransition,
                                   OruVector4(0, 0, 0, 0), 2, &fade, new RecordingCallback(&ended)),
              kOruOk);
    // The fade lasts 100 ms: nothing is reported at 50, the callback runs at 100, and a further
    // 100 ms bring no second call. When it is over, the timer is gone and the callback has been
    // deleted.
    Tick(50);
    EXPECT_TRUE(ended.codes.empty());
    OruHostPendingWork work;
    ASSERT_EQ(OruHost_GetPendingWork(&work), kOruOk);
    EXPECT_EQ(work.timers, 1);
    Tick(50);
    EXPECT_EQ(ended.codes, std::vector<uint32_t>{kOruEventAnimationEnd});
    ASSERT_EQ(OruHost_GetPendingWork(&work), kOruOk);
    EXPECT_EQ(work.timers, 0);
    Tick(100);
    EXPECT_EQ(ended.codes.size(), 1u) << "once";
    EXPECT_EQ(ended.destroyed, 1);

    Recorder& replaced = NewRecorder();
    ASSERT_EQ(widget_->SetProperty(kOruPropertyOpacity | kOruPropertyTransition,
                                   OruVector4(1, 0, 0, 0), 2, &fade, new RecordingCallback(&replaced)),
              kOruOk);
    Tick(50);
    // Setting the opacity directly at 50 ms replaces the running fade. The clock then moves to
    // 150, past the point where the fade would have ended, and the callback must have been deleted
    // without being called.
    widget_->SetOpacity(0.5f);
    Tick(100);
    EXPECT_TRUE(replaced.codes.empty());
    EXPECT_EQ(replaced.destroyed, 1) << "a replaced transition drops its callback";

    Recorder& gone = NewRecorder();
    ASSERT_EQ(widget_->SetProperty(kOruPropertyOpacity | kOruPropertyTransition,
                                   OruVector4(0, 0, 0, 0), 2, &fade, new RecordingCallback(&gone)),
              kOruOk);
    // Destroys the widget while its fade is pending, so widget_ must not be used after this line.
    // The recorder belongs to the fixture and can still be read when the 100 ms have long passed.
    widget_->Destroy();
    Tick(200);
    EXPECT_TRUE(gone.codes.empty());
    EXPECT_EQ(gone.destroyed, 1);
}

// Show and hide at once and after a delay, as the pages do it: the widget's
// own state change and the framework's transition with the same delay.
TEST_F(UiTimingTest, ShowAndHideTakeEffectAtOnceOrExactlyAfterTheirDelay) {
    struct Case {
        const char* what;
        bool startVisible;
        bool show;
        float delayMs;
        bool withRecord;
    };
    const Case cases[] = {
        {"hide at once", true, false, 0.0f, false},
        {"show at once", false, true, 0.0f, false},
        {"hide after 2000", true, false, 2000.0f, true},
        {"show after 2200", false, true, 2200.0f, true},
    };
    // The start state is set without a delay, so each case begins from a known state whatever the
    // one before it left behind.
    for (const Case& c : cases) {
        widget_->SetVisibleState(c.startVisible, 0.0f);
        OruTransition record(0, 0.0f, -1, 0.0f);
        Recorder& done = NewRecorder();
        // The state change and the transition are given the same delay, and the checks below
        // expect the visibility and the callback to follow together.
        widget_->SetVisibleState(c.show, c.delayMs);
        ASSERT_EQ(widget_->StartVisibilityTransition(c.show, 2, c.withRecord ? &record : nullptr,
                                                     new RecordingCallback(&done), c.delayMs),
                  kOruOk);
        // Without a delay the visibility has changed before any frame runs, while the callback is
        // expected only after the next frame.
        if (c.delayMs == 0.0f) {
            EXPECT_EQ(widget_->IsVisible(), c.show) << c.what;
            Frame();
            EXPECT_EQ(done.codes.size(), 1u) << c.what;
            continue;
        }
        // Stops one millisecond short of the delay. For 2000 ms, nothing may have changed at 1999,
        // and one more tick must bring both the new visibility and the callback.
        Tick(static_cast<uint32_t>(c.delayMs) - 1);
        EXPECT_EQ(widget_->IsVisible(), c.startVisible) << c.what << " at t - 1";
        EXPECT_TRUE(done.codes.empty()) << c.what;
        Tick(1);
        EXPECT_EQ(widget_->IsVisible(), c.show) << c.what << " at t";
        EXPECT_EQ(done.codes, std::vector<uint32_t>{kOruEventAnimationEnd}) << c.what;
    }
}

TEST_F(UiTimingTest, VisibilityFollowsTheAncestorsAndALaterChangeReplacesAPendingOne) {
    OruWidget* child = OruWidget::Create(OruWidgetKind::kB, widget_, OruIdParam(0x7101u));
    widget_->SetVisibleState(false, 0.0f);
    // IsShown gives the child's own state, which is untouched; IsVisible also takes the ancestors
    // into account.
    EXPECT_TRUE(child->IsShown());
    EXPECT_FALSE(child->IsVisible()) << "a hidden parent hides its children";
    widget_->SetVisibleState(true, 0.0f);
    // The hide is due after 500 ms, but showing the child at once cancels it. The clock goes to
    // 600 so that a hide still pending would have taken effect.
    child->SetVisibleState(false, 500.0f);
    child->SetVisibleState(true, 0.0f);
    Tick(600);
    EXPECT_TRUE(child->IsVisible()) << "the pending hide was replaced";
}

TEST_F(UiTimingTest, AnimationsEndWithTheirEventAfterTheirLength) {
    ASSERT_EQ(Plugin()->ApplyTemplate(page_, OruIdParam(kFrameTemplate)), kOruOk);
    Recorder& recorder = NewRecorder();
    widget_->AddEventCallback(kOruEventAnimationEnd, new RecordingCallback(&recorder), 0);
    struct Case {
        int32_t id;
        uint32_t length;
    };
    const Case cases[] = {{2, 200}, {4, 200}, {5, 150}, {10, 250}};
    for (const Case& c : cases) {
        EXPECT_EQ(widget_->GetAnimationLength(c.id), static_cast<float>(c.length));
        ASSERT_EQ(widget_->PlayAnimation(c.id), kOruOk);
        // One recorder serves all four animations, so each case compares with the count before it.
        // For a length of 200, no event may come by 199 ms and exactly one at 200.
        size_t before = recorder.codes.size();
        Tick(c.length - 1);
        EXPECT_EQ(recorder.codes.size(), before) << c.id;
        Tick(1);
        EXPECT_EQ(recorder.codes.size(), before + 1) << c.id;
    }
    // Id 3 is not among the animations played above, and playing it reports a missing resource and
    // does not succeed silently.
    EXPECT_EQ(widget_->PlayAnimation(3), kOruErrorNoSuchResource);
}

TEST_F(UiTimingTest, LayoutEventsComeAtTheFirstLayoutAndOnceAFrameAfterASizeChange) {
    Recorder& recorder = NewRecorder();
    widget_->AddEventCallback(kOruEventLayout, new RecordingCallback(&recorder), 0);
    Frame();
    EXPECT_EQ(recorder.codes.size(), 1u) << "first layout";
    Frame(2);
    EXPECT_EQ(recorder.codes.size(), 1u) << "nothing changed";
    widget_->SetSize(OruVector4(10, 10, 0, 0));
    // Two sizes are set before the frame, and together they raise one event: the count goes from 1
    // to 2, not to 3.
    widget_->SetSize(OruVector4(20, 10, 0, 0));
    Frame();
    EXPECT_EQ(recorder.codes.size(), 2u) << "one event for the frame's changes";
    OruWidget* text = OruWidget::Create(OruWidgetKind::kB, page_, OruIdParam(0x7102u));
    Recorder& textEvents = NewRecorder();
    text->AddEventCallback(kOruEventLayout, new RecordingCallback(&textEvents), 0);
    Frame();
    text->SetText(u"abcd\nef");
    // The longer line has 4 units, 4 * 12 = 48, and the two lines make 2 * 26 = 52. The size is
    // already right before a frame has run; the event about it comes with the next frame.
    EXPECT_EQ(text->GetSize(), OruVector4(48, 52, 0, 0)) << "12 px a unit, 26 a line";
    Frame();
    // One event is from the first layout and one from the new text.
    EXPECT_EQ(textEvents.codes.size(), 2u) << "a text that follows its text reports its new size";
}

}  // namespace
}  // namespace uitest
