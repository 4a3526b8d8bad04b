// A fixture for the framework's UI: the committed plug-in resources loaded,
// the clock frozen, frames run by hand on the test thread (no UI thread), and
// everything closed again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/oru/oru.h"
#include "platform/oru/oru_host.h"

namespace uitest {

inline constexpr const char* kPlugin = "hx_message_dialog_impl_plugin";

// A callback that counts its calls and the codes it saw; `destroyed` is set
// by its destructor (the widget deletes its callbacks).
struct Recorder {
    std::vector<uint32_t> codes;
    std::vector<OruWidget*> widgets;
    int destroyed = 0;
};

class UiTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    OruPlugin* Plugin() const { return OruPlugin::Find(kPlugin); }
    // Opens a page by its fixed id and runs the frame that builds it.
    OruPage* OpenPage(uint32_t id);
    // One script command; fails the test on a bad command unless `bad` is set.
    std::string Run(const std::string& command, bool bad = false);
    std::vector<std::string> Events() { return OruHost_TakeEvents(); }
    void Frame(int count = 1) { ASSERT_EQ(OruHost_Frame(count), kOruOk); }
    void Tick(uint32_t ms) {
        OruHost_AdvanceTime(ms);
        Frame();
    }
    // A recorder that outlives the widgets (it goes with the fixture, after
    // TearDown has closed every page).
    struct Recorder& NewRecorder();

  private:
    std::deque<struct Recorder> recorders_;
};

class RecordingCallback : public OruCallback {
  public:
    explicit RecordingCallback(Recorder* recorder) : recorder_(recorder) {}
    ~RecordingCallback() override { ++recorder_->destroyed; }
    int32_t Invoke(uint32_t code, OruWidget* widget, OruEvent*) override {
        recorder_->codes.push_back(code);
        recorder_->widgets.push_back(widget);
        return 0;
    }

  private:
    Recorder* recorder_;
};

}  // namespace uitest
