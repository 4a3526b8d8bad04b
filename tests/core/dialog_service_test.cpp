// The dialog with the real mailer proxy against mailresidentd: the host's,
// the UI, the image and the mailer's threads through open, a flow and
// teardown (run under ThreadSanitizer too).
#include <sys/stat.h>

#include <chrono>
#include <memory>

#include "core/dialog_factories.h"
#include "dialog_flow_fixture.h"
#include "mailer/mailer_proxy_interface.h"
#include "plugin/module_globals.h"
#include "tests/support/resident_process.h"

namespace core {
namespace {

class DialogServiceTest : public DialogFlowTest {
  protected:
    static void SetUpTestSuite() {
        // The static local runs StartModuleGlobals once per process, and a repeated suite set-up
        // checks that same result again.
        static const int32_t rc = plugin::StartModuleGlobals();
        ASSERT_EQ(rc, 0);
    }
    void SetUp() override {
        DialogFlowTest::SetUp();
        MailerProxyFactory real;
        real.create = &mailer::CreateMailerProxy;
        real.destroy = &mailer::DestroyMailerProxy;
        // Set after the base SetUp, so this is the factory in force when a test opens the dialog,
        // whatever the base installed.
        SetMailerProxyFactory(real);
        const std::string root = std::getenv("QEL_ROOT");
        struct stat st;
        // The account is made only when its database is missing, so a later test on the same
        // QEL_ROOT reuses it.
        if (stat((root + "/mail0/messages.db").c_str(), &st) != 0) {
            ASSERT_TRUE(qeltest::ResidentProcess::MakeAccount(root, "mail0", "me"));
        }
        service_ = std::make_unique<qeltest::ResidentProcess>(root);
        ASSERT_TRUE(service_->Start()) << service_->error();
    }
    void TearDown() override {
        // The dialog goes down first, while the service it talks to can still answer. service_ is
        // null when SetUp failed before making it.
        DialogFlowTest::TearDown();
        if (service_ != nullptr) {
            (void)service_->Stop();
        }
    }

    std::unique_ptr<qeltest::ResidentProcess> service_;
};

#ifdef QEL_SERVICE_FLOW
TEST_F(DialogServiceTest, ListFlowAndTeardownAgainstTheService) {
    SetMode(kModeList, 2);
    Open();
    WakeUp();
    // The session comes up (the pages are shown), then the list is asked for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Running out of time does not fail here. The loop just ends, and the check after it fails if
    // the page still reads command=0 items=0.
    while (PageOf("list").find("command=0") != std::string::npos && std::chrono::steady_clock::now() < deadline) {
        Settle(false);
    }
    EXPECT_NE(PageOf("list"), "page list command=0 items=0");
    ASSERT_TRUE(Raise("list-cancel", false));
    EXPECT_EQ(Requests(), std::vector<int32_t>{1});
    Finish();
    EXPECT_EQ(ResultCode(), 3);
    // Only Shutdown is timed, not the flow before it.
    const auto started = std::chrono::steady_clock::now();
    Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

#else
TEST_F(DialogServiceTest, AServiceKilledMidDialogStillTearsDownInBounds) {
    SetMode(kModeSend, 1);
    SetSendRequest({"alice"});
    Open();
    WakeUp();
    Settle(false);
    // Killed after the dialog has opened and settled once, so both raised events and the teardown
    // run with no service behind the proxy.
    service_->Kill();
    ASSERT_TRUE(Raise("send-canceled", false));
    ASSERT_TRUE(Raise("entered", false));
    Finish();
    const auto started = std::chrono::steady_clock::now();
    Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}
#endif

}  // namespace
}  // namespace core
