// The page scaffolding on the real registry and the UI stand-in: a probe
// page's handler table wired when the framework builds the page, widget
// events routed to its member functions, removals, the broadcasts a page
// sees, and the widget helpers (typed look-up, enable, hide and show on the
// clock).
#include <string>
#include <vector>

#include "core/gui_page.h"
#include "core/page_registry.h"
#include "pages/page_event_dispatcher.h"
#include "pages/page_posting.h"
#include "pages/widget_helpers.h"
#include "platform/oru/oru_host.h"
#include "tests/pages/page_fixture.h"

namespace pagestest {
namespace {

constexpr uint32_t kProbePage = 0x70b3e001u;
constexpr uint32_t kBarePage = 0x70b3e002u;
constexpr uint32_t kButtonA = 0x70b3e010u;
constexpr uint32_t kButtonB = 0x70b3e011u;
constexpr uint32_t kPlane = 0x70b3e012u;
constexpr uint32_t kText = 0x70b3e013u;
constexpr uint32_t kTemplate = 0x70b3e020u;
constexpr uint32_t kTemplateButton = 0x70b3e021u;
// No widget of the built probe page has this hash. Its record shows that a handler is kept even
// when there is no widget to attach a callback to.
constexpr uint32_t kMissing = 0x70b3e0ffu;

// A page with a handler table; it logs what reaches it.
class ProbePage : public core::TgoGuiBase, public pages::TgoPageEventDispatcher<ProbePage> {
  public:
    // A null table selects kTable, so a test passes one only when it wants other records. The page
    // id is a parameter so that two probes can be registered side by side.
    explicit ProbePage(uint32_t pageId = kProbePage, const Record* table = nullptr)
        : core::TgoGuiBase("QelTgoProbeGui"),
          pageId_(pageId),
          table_(table != nullptr ? table : kTable) {}

    // Only registers the page; the framework builds it in a later frame. The registry gets a plain
    // `this`, so a test that opens a page closes it before the object goes out of scope.
    void Open(common::Result& result, const core::PageArgument&) override {
        core::RegisterPage(result, this);
    }
    void Close(common::Result& result) override { core::UnregisterPage(result, this); }
    void Update(common::Result& result, const core::PageArgument&) override { result.SetCode(0); }
    void GetPageName(OruIdParam& out) const override { out = OruIdParam(pageId_); }
    const Record* GetHandlerTable() const override { return table_; }
    // Gives the dispatcher the object typed as ProbePage, the class whose member functions the
    // records point to.
    ProbePage* GetHandlerOwner() override { return this; }

    // Logs the record count before adding a handler of its own, so with kTable the line says 4
    // although the page ends up with 5 records.
    void OnPageCreated(uintptr_t, OruPage* page, uintptr_t, uintptr_t) override {
        log.push_back("setup records=" + std::to_string(GetHandlerRecords().Count()) +
                      " ready=" + std::to_string(pages::IsMailerReady()));
        // The template is applied first because it brings in the button that the next call
        // attaches to. Without a page, or if the template fails, no handler is added and the count
        // stays at the table's.
        if (page != nullptr &&
            page->GetPlugin()->ApplyTemplate(page, OruIdParam(kTemplate)) == kOruOk) {
            AddHandler(page, pages::MakeWidgetId(kTemplateButton), kOruEventPress,
                       &ProbePage::OnTemplateButton, 0);
        }
    }
    void OnPageEventA(uint32_t, OruPage*, OruEvent*) override { log.push_back("page-event-a"); }
    void OnShown() override { log.push_back("shown"); }

    void OnPressA(uint32_t code, OruWidget* widget, OruEvent*, uintptr_t) {
        Log("press-a", code, widget);
    }
    void OnFocusA(uint32_t code, OruWidget* widget, OruEvent*, uintptr_t) {
        Log("focus-a", code, widget);
    }
    // Named only by the repeated record of button A. A "second-a" line in the log would mean that
    // the repeat had replaced the first record or been added beside it.
    void OnSecondPressA(uint32_t code, OruWidget* widget, OruEvent*, uintptr_t) {
        Log("second-a", code, widget);
    }
    void OnMissing(uint32_t code, OruWidget* widget, OruEvent*, uintptr_t) {
        Log("missing", code, widget);
    }
    void OnTemplateButton(uint32_t code, OruWidget* widget, OruEvent*, uintptr_t) {
        Log("template", code, widget);
    }
    // Virtual on purpose: the record holds &ProbePage::OnPressB, and a call through that member
    // pointer still picks the override of the object's real class.
    virtual void OnPressB(uint32_t code, OruWidget* widget, OruEvent*, uintptr_t) {
        Log("press-b", code, widget);
    }

    std::vector<std::string> log;

  private:
    // Writes the handler's name, then the event code and the widget's hash with eight hex digits
    // each, for example "press-a 0x10000008 0x70b3e010". The tests compare these strings exactly.
    // The widget must not be null.
    void Log(const char* what, uint32_t code, OruWidget* widget) {
        char text[64];
        std::snprintf(text, sizeof text, "%s 0x%08x 0x%08x", what, code, widget->GetHash());
        log.push_back(text);
    }

    static const Record kTable[];
    uint32_t pageId_;
    const Record* table_;
};

// The table carries no length, so the record with the null handler ends it and has to stay last.
// Of the five records before it, the repeated press on button A is dropped, which leaves four.
const ProbePage::Record ProbePage::kTable[] = {
    {kButtonA, kOruEventPress, &ProbePage::OnPressA, 0},
    {kButtonA, kOruEventFocusIn, &ProbePage::OnFocusA, 0},
    // The same widget and event again: the first record stays.
    {kButtonA, kOruEventPress, &ProbePage::OnSecondPressA, 0},
    {kButtonB, kOruEventPress, &ProbePage::OnPressB, 0},
    {kMissing, kOruEventPress, &ProbePage::OnMissing, 0},
    {0, 0, nullptr, 0},
};

// The handler named by a virtual member pointer is the override's.
class DerivedProbe : public ProbePage {
  public:
    void OnPressB(uint32_t, OruWidget*, OruEvent*, uintptr_t) override {
        log.push_back("derived-b");
    }
};

// The host looks widgets up by text, so the hash is written as "0x" and eight digits with leading
// zeros. That is ten characters and the terminator, which fits the buffer.
std::string Hex(uint32_t hash) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", hash);
    return text;
}

// Returns the host's answer. "ok" says that the press was carried out, not that a handler ran: a
// widget without a record answers "ok" too, so the tests also look at the page's log.
std::string Press(uint32_t hash) {
    return OruHost_Press(OruHost_FindWidget(Hex(hash)));
}

class ScaffoldingTest : public PageTest {
  protected:
    ScaffoldingTest() : PageTest(QEL_PROBE_RESOURCES) {}

    // The frame after the registration is what builds the page. On return the table has been
    // walked and the log holds the set-up's lines, which most tests clear before they act.
    void Open(ProbePage& page) {
        common::Result result;
        page.Open(result, core::PageArgument());
        Frame();
    }
    // Runs a frame after unregistering so that the page is really taken down; from then on
    // FindPageRoot finds nothing for it.
    void Close(ProbePage& page) {
        common::Result result;
        page.Close(result);
        Frame();
    }
};

TEST_F(ScaffoldingTest, TheTableIsWiredWhenThePageIsBuiltAndItsEventsReachTheirHandlers) {
    ProbePage page;
    common::Result result;
    // Calls the page directly instead of the Open helper, which would run the frame as well and
    // leave no moment to see that registering alone builds nothing.
    page.Open(result, core::PageArgument());
    EXPECT_TRUE(page.log.empty()) << "nothing before the framework builds the page";
    Frame();
    // Four records (the repeated one is not added), the missing widget's
    // included; the set-up runs after the walk, then the page event A that
    // the dispatcher routes.
    ASSERT_GE(page.log.size(), 2u);
    EXPECT_EQ(page.log[0], "setup records=4 ready=0");
    EXPECT_EQ(page.log[1], "page-event-a");
    page.log.clear();

    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything and reach
        // their widgets through the constants.
        std::string (*act)();
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"press A reaches its first handler only",
         [] { return Press(kButtonA); },
         {"press-a 0x10000008 0x70b3e010"}},
        {"focus A reaches the other record of the same widget",
         [] { return OruHost_Focus(OruHost_FindWidget(Hex(kButtonA))); },
         {"focus-a 0x0002000d 0x70b3e010"}},
        {"a record added by the set-up",
         [] { return Press(kTemplateButton); },
         {"template 0x10000008 0x70b3e021"}},
        {"a widget without a record", [] { return Press(kPlane); }, {}},
        {"a record's widget with another event",
         [] { return OruHost_Tap(OruHost_FindWidget(Hex(kButtonA))); },
         {}},
    };
    // The whole log is compared, so a second handler running for the same event fails a case just
    // as a missing one does. Clearing it at the end keeps one case's lines out of the next.
    for (const Case& c : cases) {
        EXPECT_EQ(c.act(), "ok") << c.what;
        EXPECT_EQ(page.log, c.log) << c.what;
        page.log.clear();
    }
    Close(page);
}

TEST_F(ScaffoldingTest, AMissingWidgetKeepsItsRecordAndAVirtualHandlerIsTheOverride) {
    DerivedProbe page;
    Open(page);
    page.log.clear();
    // A widget of the missing hash, made later, got no callback when the
    // table was walked, but the event routed for it still finds its record.
    OruPage* root = pages::FindPageRoot(page);
    ASSERT_NE(root, nullptr);
    OruWidget* late = OruWidget::Create(OruWidgetKind::kC, root, OruIdParam(kMissing));
    ASSERT_NE(late, nullptr);
    // The late widget has no callback, so the test hands the event to the dispatcher itself. The
    // record is found by the widget's hash and the event code, not by a stored widget.
    EXPECT_EQ(page.OnWidgetEvent(kOruEventPress, late, nullptr, 0), 0);
    EXPECT_EQ(Press(kButtonB), "ok");
    EXPECT_EQ(page.log, (std::vector<std::string>{"missing 0x10000008 0x70b3e0ff", "derived-b"}));
    Close(page);
}

TEST_F(ScaffoldingTest, AnEmptyTableRegistersNothingAndTheSetUpStillRuns) {
    // The null handler ends the table at its first record, even though the hash and the event are
    // filled in. The page keeps only the pointer, so the array has to live at least as long as the
    // page.
    static const ProbePage::Record empty[] = {{kButtonA, kOruEventPress, nullptr, 0}};
    ProbePage page(kProbePage, empty);
    Open(page);
    ASSERT_FALSE(page.log.empty());
    EXPECT_EQ(page.log[0], "setup records=0 ready=0");
    page.log.clear();
    EXPECT_EQ(Press(kButtonA), "ok");
    EXPECT_TRUE(page.log.empty());
    Close(page);
}

TEST_F(ScaffoldingTest, ReopeningRebuildsTheRecordsAndRemovalsTakeTheCallbacksAway) {
    ProbePage page;
    Open(page);
    Close(page);
    page.log.clear();
    Open(page);
    // The first opening ended with five records, the template button's included, so a list that
    // survived Close would show at least five here.
    EXPECT_EQ(page.log[0], "setup records=4 ready=0") << "rebuilt, not appended";
    // The set-up added its own record on top of the table's.
    EXPECT_EQ(page.GetHandlerRecords().Count(), 5);
    page.log.clear();

    OruPage* root = pages::FindPageRoot(page);
    ASSERT_NE(root, nullptr);
    // Takes away every record of the widget whatever its event: button A has a press and a focus
    // record, so 5 becomes 3.
    page.RemoveHandlers(root, pages::MakeWidgetId(kButtonA));
    EXPECT_EQ(page.GetHandlerRecords().Count(), 3);
    // RemoveHandler without a record still removes the widget's routing.
    page.RemoveHandler(root, pages::MakeWidgetId(kButtonB), kOruEventFocusIn);
    EXPECT_EQ(page.GetHandlerRecords().Count(), 3);
    page.RemoveHandler(root, pages::MakeWidgetId(kButtonB), kOruEventPress);
    // What is left is the missing widget's record and the template button's.
    EXPECT_EQ(page.GetHandlerRecords().Count(), 2);
    EXPECT_EQ(Press(kButtonA), "ok");
    EXPECT_EQ(Press(kButtonB), "ok");
    EXPECT_EQ(OruHost_Focus(OruHost_FindWidget(Hex(kButtonA))), "ok");
    EXPECT_TRUE(page.log.empty());
    // The callbacks of other codes and widgets are untouched.
    EXPECT_EQ(Press(kTemplateButton), "ok");
    EXPECT_EQ(page.log, (std::vector<std::string>{"template 0x10000008 0x70b3e021"}));
    Close(page);
}

TEST_F(ScaffoldingTest, APageOpenedAfterTheMailerBecameReadyReadsTheFlagInstead) {
    ProbePage early;
    Open(early);
    // Reaches the pages registered at this moment, so `early` logs "shown". `late` opens
    // afterwards, gets no such broadcast and has to learn the same from IsMailerReady in its
    // set-up.
    core::NotifyPagesShown();
    // The second page id keeps this probe apart from `early`, which is still open. Both use
    // kTable, hence the same four records.
    ProbePage late(kBarePage);
    Open(late);
    ASSERT_FALSE(late.log.empty());
    EXPECT_EQ(late.log[0], "setup records=4 ready=1");
    EXPECT_EQ(std::count(late.log.begin(), late.log.end(), "shown"), 0);
    EXPECT_EQ(std::count(early.log.begin(), early.log.end(), "shown"), 1);
    Close(late);
    Close(early);
}

TEST_F(ScaffoldingTest, PostingHandsTheObserversOneEventWithMinusOneArguments) {
    ProbePage page;
    RecordingObserver observer;
    // The page is never opened in this test: posting goes straight to its observers and needs
    // neither the registry nor a frame.
    page.AddObserver(&observer);
    pages::PostEvent(page, core::kEventCancel);
    pages::PostEventWith(page, core::kEventAddDestination,
                         common::Destination(OruString("alice"), OruString()));
    EXPECT_EQ(observer.Take(), (std::vector<PostedEvent>{{core::kEventCancel, -1, -1, 0},
                                                         {core::kEventAddDestination, -1, -1, 5}}));
}

TEST_F(ScaffoldingTest, WidgetsAreFoundOnlyWithTheClassExpected) {
    ProbePage page;
    Open(page);
    OruPage* root = pages::FindPageRoot(page);
    ASSERT_NE(root, nullptr);
    struct Case {
        uint32_t hash;
        const char* typeName;
        bool found;
    };
    // A look-up has to match both hash and class. The plane is there, but asking for it as
    // OruWidgetTypeC gives null, so a non-null result can be used as the type that was asked for.
    const Case cases[] = {
        {kButtonA, OruWidgetTypeC::GetTypeName(), true},
        {kPlane, OruWidgetTypeA::GetTypeName(), true},
        {kText, OruWidgetTypeB::GetTypeName(), true},
        {kPlane, OruWidgetTypeC::GetTypeName(), false},
        {kMissing, OruWidgetTypeC::GetTypeName(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pages::FindTypedChild(root, c.hash, c.typeName) != nullptr, c.found)
            << std::hex << c.hash;
    }
    // A null parent gives null instead of failing, so the result of FindPageRoot can be passed on
    // directly, as the hide and show tests do.
    EXPECT_EQ(pages::FindTypedChild(nullptr, kButtonA, OruWidgetTypeC::GetTypeName()), nullptr);

    OruWidget* button = pages::FindTypedChild<OruWidgetTypeC>(root, kButtonA);
    pages::DisableWidget(button);
    EXPECT_EQ(Press(kButtonA), "refused disabled");
    // The button is already disabled here. One enable after two disables is enough, which shows
    // that the calls set a state and do not count.
    pages::DisableWidget(button);
    pages::EnableWidget(button);
    EXPECT_EQ(Press(kButtonA), "ok");
    Close(page);
    EXPECT_EQ(pages::FindPageRoot(page), nullptr);
}

// A callback that counts how often a hide or show transition ended.
class CountingCallback : public OruCallback {
  public:
    // Keeps a pointer to the caller's counter, so the counter has to outlive every transition that
    // may still invoke the callback.
    explicit CountingCallback(int* count) : count_(count) {}
    int32_t Invoke(uint32_t, OruWidget*, OruEvent*) override {
        ++*count_;
        return 0;
    }

  private:
    int* count_;
};

TEST_F(ScaffoldingTest, HideAndShowTakeEffectAtTheirTimeOnTheClock) {
    ProbePage page;
    Open(page);
    OruWidget* plane = pages::FindTypedChild<OruWidgetTypeA>(pages::FindPageRoot(page), kPlane);
    ASSERT_NE(plane, nullptr);
    struct Case {
        const char* what;
        bool show;
        float durationMs;
        // In seconds, while the durations beside it are in milliseconds. The last row adds both:
        // 2000 ms + 0.2 s = 2200 ms. Only the hide branch passes a record and a callback, so the
        // show rows must leave both unset.
        float recordDelaySeconds;  // < 0: no record
        bool withCallback;
        uint32_t dueMs;
    };
    const Case cases[] = {
        {"hide at once", false, 0, -1, false, 0},
        {"show at once", true, 0, -1, false, 0},
        {"hide after 2200 ms", false, 2200, -1, true, 2200},
        {"show after 2200 ms", true, 2200, -1, false, 2200},
        {"hide after 2000 ms and a record's 0.2 s", false, 2000, 0.2f, true, 2200},
    };
    for (const Case& c : cases) {
        // From the opposite state, settled.
        if (c.show) {
            pages::HideWidget(plane);
        } else {
            pages::ShowWidget(plane);
        }
        // Lets the change to the opposite state take effect first; otherwise the checks before the
        // due time could not tell old from new.
        Frame();
        ASSERT_EQ(plane->IsVisible(), !c.show) << c.what;
        int ended = 0;
        OruCallback* callback = c.withCallback ? new CountingCallback(&ended) : nullptr;
        OruTransition record(0, c.recordDelaySeconds, 1, 0.0f);
        if (c.show) {
            pages::ShowWidget(plane, c.durationMs);
        } else {
            pages::HideWidget(plane, pages::kNoAnimation,
                              c.recordDelaySeconds < 0 ? nullptr : &record, callback, c.durationMs);
        }
        // The flag follows the request at once, whereas IsVisible keeps the old state until the
        // delay and the duration have passed.
        EXPECT_EQ(plane->GetShownFlag(), c.show) << c.what;
        if (c.dueMs > 0) {
            // Stops one millisecond early, at 2199 for a due time of 2200, where nothing may have
            // changed yet. The single tick that follows has to bring both the new state and the
            // callback.
            Tick(c.dueMs - 1);
            EXPECT_EQ(plane->IsVisible(), !c.show) << c.what << " at t - 1";
            EXPECT_EQ(ended, 0) << c.what << " at t - 1";
            Tick(1);
        } else {
            Frame();
        }
        EXPECT_EQ(plane->IsVisible(), c.show) << c.what << " at t";
        EXPECT_EQ(ended, c.withCallback ? 1 : 0) << c.what << " at t";
        // Another second on the clock would expose a callback that fires again after its
        // transition has ended.
        Tick(1000);
        EXPECT_EQ(ended, c.withCallback ? 1 : 0) << c.what << " once";
    }
    Close(page);
}

TEST_F(ScaffoldingTest, AnAnimatedHidePlaysTheAnimationAndKeepsItsId) {
    ProbePage page;
    Open(page);
    OruWidget* plane = pages::FindTypedChild<OruWidgetTypeA>(pages::FindPageRoot(page), kPlane);
    ASSERT_NE(plane, nullptr);
    // Empties the host's event list, so that the list read after the hide holds only what the hide
    // caused.
    OruHost_TakeEvents();
    pages::HideWidget(plane, 2, nullptr, nullptr, 0.0f);
    EXPECT_EQ(plane->GetAnimationId(), 2);
    EXPECT_FALSE(plane->GetShownFlag());
    Tick(200);
    bool ended = false;
    for (const std::string& e : OruHost_TakeEvents()) {
        // rfind with position 0 can match only at the start of the text, so this tests for a
        // prefix. The or keeps an earlier match while the loop reads on.
        ended = ended || e.rfind("0x01000064", 0) == 0;
    }
    EXPECT_TRUE(ended) << "the animation ran its 200 ms";
    EXPECT_FALSE(plane->IsVisible());
    Close(page);
}

}  // namespace
}  // namespace pagestest
