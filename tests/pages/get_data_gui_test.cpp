// The get-data page on the real registry and the committed resources: when
// its two events go out, in each order of page creation and the mailer
// becoming ready.
#include <memory>
#include <string>
#include <vector>

#include "core/dialog_plugin.h"
#include "core/gui_page.h"
#include "core/page_registry.h"
#include "pages/get_data_gui.h"
#include "pages/widget_helpers.h"
#include "platform/oru/oru_host.h"
#include "tests/pages/page_fixture.h"

namespace pagestest {
namespace {

constexpr uint32_t kRequestStart = core::kEventRequestStart;
constexpr uint32_t kGetDataStart = core::kEventGetDataStart;

class GetDataGuiTest : public PageTest {
  protected:
    // The observer is attached before the page opens, so an event sent during Open itself would be
    // recorded too. The result starts at -1, so the check for 0 holds only if Open wrote its
    // outcome.
    void Open(const core::BgColor& colour = core::BgColor{0.1f, 0.2f, 0.3f, 1.0f}) {
        page_ = std::make_unique<pages::TgoGetDataGui>(nullptr);
        page_->AddObserver(&observer_);
        core::GetDataPageArgument argument;
        argument.colour = colour;
        common::Result result(-1);
        page_->Open(result, argument);
        EXPECT_EQ(result.GetCode(), 0);
    }
    void Close() {
        common::Result result(-1);
        page_->Close(result);
        EXPECT_EQ(result.GetCode(), 0);
    }

    RecordingObserver observer_;
    std::unique_ptr<pages::TgoGetDataGui> page_;
};

TEST_F(GetDataGuiTest, EachOrderOfSetUpAndMailerReadySendsRequestStartOnceAndGetDataStartAfterIt) {
    enum Step { kOpen, kReady, kFrame };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // The codes after each step.
        std::vector<std::vector<uint32_t>> codes;
    };
    // Row i of codes is what arrived during step i alone, since TakeCodes empties the recorder
    // each time. In the second case the broadcast comes before any page exists: opening sends
    // nothing, and the first frame sends both codes, request start first. In the third the
    // broadcast reaches a registered page at once, and get-data start goes out again behind
    // request start when the frame sets the page up.
    const Case cases[] = {
        {"set-up first, then two broadcasts",
         {kOpen, kFrame, kReady, kReady},
         {{}, {kRequestStart}, {kGetDataStart}, {kGetDataStart}}},
        {"ready before the page was opened",
         {kReady, kOpen, kFrame, kFrame},
         {{}, {}, {kRequestStart, kGetDataStart}, {}}},
        {"ready between the registration and the set-up",
         {kOpen, kReady, kFrame},
         {{}, {kGetDataStart}, {kRequestStart, kGetDataStart}}},
    };
    for (const Case& c : cases) {
        common::Result result;
        // The registry remembers a broadcast, which the second case relies on, so it must be
        // cleared here or the first case's ready would leak into it.
        core::ResetPageRegistry(result);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            switch (c.steps[i]) {
                case kOpen:
                    Open();
                    break;
                case kReady:
                    core::NotifyPagesShown();
                    break;
                case kFrame:
                    Frame();
                    break;
            }
            EXPECT_EQ(observer_.TakeCodes(), c.codes[i]) << c.what << ", step " << i;
        }
        // The next case's Open replaces page_, so the old page is closed and given a frame first.
        Close();
        Frame();
    }
}

TEST_F(GetDataGuiTest, TheEventsCarryAnEmptyMessageAndMinusOne) {
    Open();
    Frame();
    core::NotifyPagesShown();
    // Each entry reads code, first argument, second argument, payload kind; both events carry -1
    // twice and payload kind 3.
    EXPECT_EQ(observer_.Take(),
              (std::vector<PostedEvent>{{kRequestStart, -1, -1, 3}, {kGetDataStart, -1, -1, 3}}));
    Close();
}

TEST_F(GetDataGuiTest, TheBackgroundTakesTheColourAndUpdateChangesNothing) {
    Open(core::BgColor{0.25f, 0.5f, 0.75f, 0.5f});
    Frame();
    OruWidget* plane = pages::FindTypedChild<OruWidgetTypeA>(
        pages::FindPageRoot(*page_), pages::TgoGetDataGui::kBackgroundPlane);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetColor(), OruVector4(0.25f, 0.5f, 0.75f, 0.5f));
    (void)observer_.Take();

    // Both fields differ from what Open received, so an Update that stored or applied either one
    // would show in the checks below: the plane would turn red or the command would read 3 instead
    // of 0.
    core::GetDataPageArgument other;
    other.command = 3;
    other.colour = core::BgColor{1, 0, 0, 1};
    common::Result result(-1);
    page_->Update(result, other);
    EXPECT_EQ(result.GetCode(), 0);
    Frame();
    EXPECT_TRUE(observer_.Take().empty());
    EXPECT_EQ(plane->GetColor(), OruVector4(0.25f, 0.5f, 0.75f, 0.5f));
    EXPECT_EQ(page_->GetArgument().command, 0);
    Close();
}

TEST_F(GetDataGuiTest, AClosedPageHearsNoBroadcastAndIsGoneFromTheRegistry) {
    Open();
    Frame();
    EXPECT_EQ(core::GetRegisteredPageCount(), 1);
    Close();
    EXPECT_EQ(core::GetRegisteredPageCount(), 0);
    (void)observer_.Take();
    // The set-up events were drained just above, so anything recorded from here on could only come
    // from this broadcast or the frame after it.
    core::NotifyPagesShown();
    Frame();
    EXPECT_TRUE(observer_.Take().empty());
    EXPECT_EQ(pages::FindPageRoot(*page_), nullptr);
}

TEST_F(GetDataGuiTest, WithoutThePlugInThePageRegistersButNothingIsBuilt) {
    // SetUp loaded the plug-in, so it has to be unloaded before Open. TearDown unloads it again
    // and ignores the result.
    ASSERT_EQ(OruHost_UnloadPlugin(core::kDialogPluginName), kOruOk);
    Open();
    Frame();
    EXPECT_EQ(core::GetRegisteredPageCount(), 1);
    EXPECT_TRUE(observer_.Take().empty());
    Close();
    EXPECT_EQ(core::GetRegisteredPageCount(), 0);
}

}  // namespace
}  // namespace pagestest
