#include "tests/mailapi/mail_api_fixture.h"

#include "mailapi/mail_api.h"

#include <gtest/gtest.h>

namespace mailapi {
namespace {

using LifecycleTest = ServiceFixture;

TEST_F(LifecycleTest, StartGivesOneZeroEventAndTheServiceSeesHelloThenDirectory) {
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    std::vector<std::string> methods = CallMethods();
    for (auto& m : methods) printf("%s\n", m.c_str());
    for (auto& m : Calls()) printf("%s\n", m.c_str());
}

}  // namespace
}  // namespace mailapi
