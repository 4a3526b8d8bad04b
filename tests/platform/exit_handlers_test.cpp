/*
 * Checks that exit handlers run last registered first and only once, by having them append numbers
 * to gOrder. A run uses up the registered handlers, so a second run adds nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/oru/oru.h"

namespace {

std::vector<int> gOrder;

void Record(void* value) { gOrder.push_back(static_cast<int>(reinterpret_cast<intptr_t>(value))); }

void RegisterLate(void*) {
    gOrder.push_back(0);
    ASSERT_EQ(Oru_RegisterExitHandler(&Record, reinterpret_cast<void*>(9)), kOruOk);
}

TEST(ExitHandlersTest, RunInReverseOrderOfRegistrationOnce) {
    gOrder.clear();
    for (intptr_t k = 1; k <= 3; ++k) {
        ASSERT_EQ(Oru_RegisterExitHandler(&Record, reinterpret_cast<void*>(k)), kOruOk);
    }
    // Registered last, so it runs first, and the 9 it adds comes before 3, 2 and 1.
    ASSERT_EQ(Oru_RegisterExitHandler(&RegisterLate, nullptr), kOruOk);
    EXPECT_EQ(Oru_RegisterExitHandler(nullptr, nullptr), kOruErrorInvalidArgument);
    Oru_RunExitHandlers();
    // A handler registered while running still runs, in the same pass.
    EXPECT_EQ(gOrder, (std::vector<int>{0, 9, 3, 2, 1}));
    Oru_RunExitHandlers();
    EXPECT_EQ(gOrder.size(), 5u);
}

}  // namespace
