/*
 * Loads the plug-in under a frozen clock before each test, and afterwards closes dialogs, drains
 * input locks and unloads it before the clock is reset. Pages and script commands in between go
 * through the host.
 */
#include "tests/platform/ui_fixture.h"

#include "platform/testing/clock_seam.h"
#include "platform/testing/ui_seam.h"

namespace uitest {

void UiTest::SetUp() {
    qeltest::FreezeClock(qeltest::TickOf(2026, 3, 1, 12, 0, 0));
    ASSERT_EQ(OruHost_LoadPlugin(kPlugin, QEL_TEST_RESOURCES), kOruOk);
    OruHost_TakeEvents();
}

void UiTest::TearDown() {
    qeltest::ResetUiFaults();
    // The bad flag is set because the last close finds no dialog, and that answer ends the loop.
    while (Run("dialog close", true) == "ok") {
    }
    while (OruInputLock::GetCount() > 0) {
        OruInputLock::Release();
    }
    (void)OruHost_UnloadPlugin(kPlugin);
    OruHost_TakeEvents();
    qeltest::ResetClock();
}

// A deque keeps earlier references valid when it grows at the end, so a test can hold several
// recorders at once.
Recorder& UiTest::NewRecorder() { return recorders_.emplace_back(); }

OruPage* UiTest::OpenPage(uint32_t id) {
    OruPageOption option;
    option.mode = 2;
    OruPage* page = Plugin()->CreatePage(OruIdParam(id), option);
    EXPECT_NE(page, nullptr);
    Frame();
    return page;
}

std::string UiTest::Run(const std::string& command, bool bad) {
    std::string answer;
    int32_t status = OruHost_Execute(command, &answer);
    if (!bad) {
        EXPECT_EQ(status, 0) << command << " -> " << answer;
    }
    return answer;
}

}  // namespace uitest
