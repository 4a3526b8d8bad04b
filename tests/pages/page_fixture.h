// What the pages' tests share: the plug-in loaded from a resource file on a
// frozen clock, the module globals the pages stand on (registry, image
// cache, the pages' own) built once per test program, frames run by hand on
// the test thread, and an observer that records the events a page posts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/notification.h"
#include "common/observable.h"
#include "platform/oru/oru.h"

namespace pagestest {

// One event as the dialog controller would receive it.
struct PostedEvent {
    uint32_t code;
    int32_t argument1;
    int32_t argument2;
    int32_t payloadKind;
    bool operator==(const PostedEvent&) const = default;
};
std::ostream& operator<<(std::ostream& out, const PostedEvent& e);

class RecordingObserver : public common::ObserverInterface {
  public:
    void OnNotify(const common::Value& value) override;
    std::vector<PostedEvent> Take();
    std::vector<uint32_t> TakeCodes();

  private:
    std::vector<PostedEvent> events_;
};

class PageTest : public testing::Test {
  protected:
    // The committed resources; a test class may name another file.
    explicit PageTest(const char* resources = QEL_COMMITTED_RESOURCES) : resources_(resources) {}
    void SetUp() override;
    void TearDown() override;

    OruPlugin* Plugin() const;
    void Frame(int32_t count = 1);
    void Tick(uint32_t milliseconds);

  private:
    const char* resources_;
};

}  // namespace pagestest
