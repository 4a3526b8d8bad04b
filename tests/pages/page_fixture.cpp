/*
 * Builds the module globals once per test program, and gives each test a loaded plug-in, a clear
 * registry and a frozen clock. Posted events collect in the recording observer until a test takes
 * them, and nothing is drawn until the test runs a frame by hand.
 */
#include "tests/pages/page_fixture.h"

#include <ostream>

#include "core/dialog_globals.h"
#include "core/dialog_plugin.h"
#include "core/image_cache.h"
#include "core/image_queue_gate.h"
#include "core/page_registry.h"
#include "pages/page_library.h"
#include "platform/oru/oru_host.h"
#include "platform/testing/clock_seam.h"
#include "platform/testing/ui_seam.h"

namespace pagestest {

std::ostream& operator<<(std::ostream& out, const PostedEvent& e) {
    return out << "{0x" << std::hex << e.code << std::dec << ", " << e.argument1 << ", "
               << e.argument2 << ", payload " << e.payloadKind << "}";
}

// The cast is unchecked, so this observer may only be attached to sources that send notifications.
void RecordingObserver::OnNotify(const common::Value& value) {
    const auto& n = static_cast<const common::Notification&>(value);
    events_.push_back(PostedEvent{n.GetCode(), n.GetArg1(), n.GetArg2(), n.GetPayloadKind()});
}

std::vector<PostedEvent> RecordingObserver::Take() {
    std::vector<PostedEvent> out;
    out.swap(events_);
    return out;
}

std::vector<uint32_t> RecordingObserver::TakeCodes() {
    std::vector<uint32_t> codes;
    for (const PostedEvent& e : Take()) {
        codes.push_back(e.code);
    }
    return codes;
}

void PageTest::SetUp() {
    // The lambda runs for the first test only and stops at the first step that fails. The code is
    // kept, so every later test fails its set-up too.
    static const int32_t built = [] {
        int32_t rc = core::StartImageCacheGlobals();
        rc = rc != 0 ? rc : core::StartDialogGlobals();
        return rc != 0 ? rc : pages::StartPageGlobals();
    }();
    ASSERT_EQ(built, 0);
    qeltest::FreezeClock(qeltest::TickOf(2026, 3, 1, 12, 0, 0));
    ASSERT_EQ(OruHost_LoadPlugin(core::kDialogPluginName, resources_), kOruOk);
    (void)core::OpenDialogImageQueue();
    // The registry's flags outlive pages: every test starts with them clear.
    common::Result result;
    core::ResetPageRegistry(result);
    core::SetPageActive(false);
}

void PageTest::TearDown() {
    // Injected faults and the queued host events are cleared so that neither reaches the next
    // test.
    qeltest::ResetUiFaults();
    core::CloseDialogImageQueue();
    (void)OruHost_UnloadPlugin(core::kDialogPluginName);
    OruHost_TakeEvents();
    qeltest::ResetClock();
}

OruPlugin* PageTest::Plugin() const {
    return core::FindDialogPlugin();
}

void PageTest::Frame(int32_t count) {
    ASSERT_EQ(OruHost_Frame(count), kOruOk);
}

void PageTest::Tick(uint32_t milliseconds) {
    OruHost_AdvanceTime(milliseconds);
    Frame();
}

}  // namespace pagestest
