#include "common/function_callback.h"

#include <gtest/gtest.h>

#include <vector>

namespace common {
namespace {

struct Call {
    void* a;
    void* b;
    void* c;
    uintptr_t user;
};
std::vector<Call> gCalls;

void Record(void* a, void* b, void* c, uintptr_t user) {
    gCalls.push_back({a, b, c, user});
}

TEST(FunctionCallbackTest, InvokeRule) {
    gCalls.clear();
    int x, y, z;
    FunctionCallback* callback = new FunctionCallback(&Record, 0xfeedu);
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(callback->GetFlags(), FunctionCallback::kMade);
    EXPECT_EQ(callback->GetFunction(), &Record);

    EXPECT_EQ(callback->Invoke(&x, &y, &z), 0u);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].a, &x);
    EXPECT_EQ(gCalls[0].b, &y);
    EXPECT_EQ(gCalls[0].c, &z);
    EXPECT_EQ(gCalls[0].user, 0xfeedu);

    callback->SetFlags(callback->GetFlags() | FunctionCallback::kDisabled);
    EXPECT_EQ(callback->Invoke(&x, &y, &z), 0x80af4101u);
    EXPECT_EQ(callback->Invoke(nullptr, nullptr, nullptr), 0x80af4101u);
    EXPECT_EQ(gCalls.size(), 1u) << "a disabled callback calls nothing";

    Callback* base = callback;
    delete base;

    FunctionCallback empty(nullptr, 1);
    EXPECT_EQ(empty.Invoke(&x, &y, &z), 0u);
    EXPECT_EQ(empty.GetFunction(), nullptr);
}

}  // namespace
}  // namespace common
