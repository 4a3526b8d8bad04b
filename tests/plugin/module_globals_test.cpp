#include "plugin/module_globals.h"

#include "mailapi/mail_api_globals.h"

#include <gtest/gtest.h>

namespace plugin {
namespace {

// Module start builds every global of the list, module stop takes them all
// down, and the module can start again in the same process.
TEST(ModuleGlobalsTest, StartBuildsTheListAndStopTakesItDownAgain) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(StartModuleGlobals(), 0);
        EXPECT_TRUE(mailapi::MailApiGlobalsBuilt());
        EXPECT_NE(StartModuleGlobals(), 0);  // already built
        StopModuleGlobals();
        EXPECT_FALSE(mailapi::MailApiGlobalsBuilt());
    }
}

}  // namespace
}  // namespace plugin
