/*
 * Checks the callback object that passes a framework event on to a plain function together with a
 * user value fixed at construction. Record copies its arguments into gCalls, which the test reads
 * back. A disabled callback answers with an error code and a callback without a function answers
 * 0, and neither calls anything.
 */
#include "common/function_callback.h"

#include <gtest/gtest.h>

#include <vector>

namespace common {
namespace {

struct Call {
    uint32_t code;
    OruWidget* widget;
    OruEvent* event;
    uintptr_t user;
};
std::vector<Call> gCalls;

void Record(uint32_t code, OruWidget* widget, OruEvent* event, uintptr_t user) {
    gCalls.push_back({code, widget, event, user});
}

TEST(FunctionCallbackTest, InvokeRule) {
    gCalls.clear();
    OruEvent event(0x10000008);
    auto* widget = reinterpret_cast<OruWidget*>(&event);  // only compared, never used
    FunctionCallback* callback = new FunctionCallback(&Record, 0xfeedu);
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(callback->GetFlags(), FunctionCallback::kMade);
    EXPECT_EQ(callback->GetFunction(), &Record);

    // Invoked through the base interface, the way the framework sees it.
    OruCallback* framework = callback;
    EXPECT_EQ(framework->Invoke(0x10000008, widget, &event), 0);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].code, 0x10000008u);
    EXPECT_EQ(gCalls[0].widget, widget);
    EXPECT_EQ(gCalls[0].event, &event);
    EXPECT_EQ(gCalls[0].user, 0xfeedu);

    // Adding the bit to the present flags keeps kMade set.
    callback->SetFlags(callback->GetFlags() | FunctionCallback::kDisabled);
    // The result is signed and this code has its top bit set, so it is cast before being compared
    // with the unsigned constant.
    EXPECT_EQ(static_cast<uint32_t>(framework->Invoke(1, widget, &event)), 0x80af4101u);
    EXPECT_EQ(static_cast<uint32_t>(framework->Invoke(0, nullptr, nullptr)), 0x80af4101u);
    EXPECT_EQ(gCalls.size(), 1u) << "a disabled callback calls nothing";

    // The widget deletes its callbacks through the framework's interface.
    delete framework;

    FunctionCallback empty(nullptr, 1);
    EXPECT_EQ(empty.Invoke(1, widget, &event), 0);
    EXPECT_EQ(empty.GetFunction(), nullptr);
}

}  // namespace
}  // namespace common
