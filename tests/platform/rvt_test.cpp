// The graphics library's calls and their bounded log.
#include "platform/rvt/rvt.h"

#include <gtest/gtest.h>

#include "platform/rvt/rvt_log.h"

namespace {

// Covers each call with good arguments and with each way of being refused, then compares the whole
// log at once.
TEST(RvtTest, CallsAreCheckedAndLoggedWithNamesAndSizes) {
    RvtLog_Clear();
    RvtContext context;
    RvtUniformBuffer buffer;
    RvtUniformHandle color;
    std::snprintf(color.name, sizeof(color.name), "Color");
    color.kind = 2;
    color.components = 4;
    RvtTexture texture{128, 64};
    const float values[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    struct Case {
        int32_t status;
        const char* entry;  // null: nothing logged
    };
    // The calls run while this array is being initialised, and braced initialisers are evaluated
    // in order, so the log order equals the row order. A range may end exactly at the handle's 4
    // components: offset 2 with 2 values fits, 2 with 3 does not.
    const Case cases[] = {
        {Rvt_SetUniformData(&buffer, &color, 0, 4, values), "uniform Color 0 4 1 0.5 0.25 1"},
        {Rvt_SetUniformData(&buffer, &color, 2, 2, values), "uniform Color 2 2 1 0.5"},
        {Rvt_SetUniformData(nullptr, &color, 0, 4, values), nullptr},
        {Rvt_SetUniformData(&buffer, nullptr, 0, 4, values), nullptr},
        {Rvt_SetUniformData(&buffer, &color, 0, 4, nullptr), nullptr},
        {Rvt_SetUniformData(&buffer, &color, 2, 3, values), nullptr},
        {Rvt_SetUniformData(&buffer, &color, 0, 0, values), nullptr},
        {Rvt_SetVertexStream(&context, 0, values, 20), "stream 0 20"},
        {Rvt_SetVertexStream(nullptr, 0, values, 20), nullptr},
        {Rvt_SetVertexStream(&context, 0, nullptr, 20), nullptr},
        {Rvt_SetFragmentTexture(&context, 1, &texture), "fragment-texture 1 128x64"},
        {Rvt_SetFragmentTexture(&context, 2, nullptr), "fragment-texture 2 none"},
        {Rvt_SetVertexTexture(&context, 0, &texture), "vertex-texture 0 128x64"},
        {Rvt_SetFragmentTexture(nullptr, 1, &texture), nullptr},
        {Rvt_SetVertexTexture(&context, 16, &texture), nullptr},
    };
    // Holds the entries of accepted calls only, so the exact comparison at the end also proves
    // that refused calls logged nothing.
    std::vector<std::string> want;
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, c.entry == nullptr ? kRvtErrorInvalidArgument : 0)
            << (c.entry == nullptr ? "refused call" : c.entry);
        if (c.entry != nullptr) {
            want.emplace_back(c.entry);
        }
    }
    EXPECT_EQ(RvtLog_Get(), want);
}

TEST(RvtTest, TheLogKeepsTheNewestEntries) {
    RvtLog_Clear();
    // The total is taken as a difference, so the test does not depend on whether clearing the log
    // resets it.
    uint64_t before = RvtLog_GetTotal();
    RvtContext context;
    const float data = 0.0f;
    // Each entry carries its own stride i, which identifies it. With 100 entries more than the
    // capacity, strides 0 to 99 drop out and 100 becomes the oldest one kept.
    for (uint32_t i = 0; i < kRvtLogCapacity + 100; ++i) {
        ASSERT_EQ(Rvt_SetVertexStream(&context, 0, &data, i), 0);
    }
    std::vector<std::string> log = RvtLog_Get();
    ASSERT_EQ(log.size(), kRvtLogCapacity);
    EXPECT_EQ(log.front(), "stream 0 100");
    EXPECT_EQ(log.back(), "stream 0 " + std::to_string(kRvtLogCapacity + 99));
    EXPECT_EQ(RvtLog_GetTotal() - before, kRvtLogCapacity + 100);
}

}  // namespace
