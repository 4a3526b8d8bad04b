// The proxy with the real mail API against mailresidentd: Initialize and
// Terminate, a second Initialize, and the service missing, killed or
// restarted while the mail API starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mailer/mailer_globals.h"
#include "mailer/mailer_proxy.h"
#include "mailer_fixture.h"
#include "plugin/module_globals.h"
#include "tests/support/resident_process.h"

namespace mailer_test {
namespace {

using mailer::kInitializeFinished;
using mailer::kTerminateFinished;

// Limit for one wait, not for a whole test: Initialize and ShutDown each get the full 20 seconds.
constexpr auto kStartBound = std::chrono::seconds(20);

// Each test gets its own service process, recorder and proxy. The proxy is given the address of
// recorder_ and is a raw pointer, so TearDown deletes it while recorder_, the module globals and
// the service still exist.
class ResidentProxyTest : public ::testing::Test {
  protected:
    // The order matters: the account is made before the service starts on that root, and the
    // module globals run before the proxy is built. A failed ASSERT here skips the test body but
    // TearDown still runs, and proxy_ is then null, which delete accepts.
    void SetUp() override {
        // One store per root (a root serves the tests of one process).
        if (access((service_.root() + "/mail0/messages.db").c_str(), F_OK) != 0) {
            ASSERT_TRUE(qeltest::ResidentProcess::MakeAccount(service_.root(), "mail0", "alice"));
        }
        ASSERT_TRUE(service_.Start()) << service_.error();
        ASSERT_EQ(plugin::StartModuleGlobals(), 0);
        const DialogParamBytes parameters(2);
        mailer::MailerSettings settings;
        settings.watch = false;
        proxy_ = new mailer::TgoMailerProxy(
            parameters.bytes, mailer::MakeCommunicationIdRecord("QELX00001_00"),
            mailer::DefaultMailApiOperations(), mailer::DefaultMailerJobTable(), settings);
        // Registered before Open, so no event of the opened proxy can go unrecorded.
        proxy_->AddObserver(&recorder_);
        ASSERT_TRUE(proxy_->Open().IsOk());
    }
    void TearDown() override {
        delete proxy_;
        plugin::StopModuleGlobals();
        (void)service_.Stop();
    }
    // Terminate answers 0x4002 with 0 and Close returns.
    void ShutDown() {
        // Counted before Terminate is called, so an earlier 0x4002 can't satisfy the wait: with
        // one already recorded, the wait is for the second.
        const size_t before = recorder_.Count(kTerminateFinished);
        ASSERT_TRUE(proxy_->Terminate().IsOk());
        ASSERT_TRUE(recorder_.WaitFor(kTerminateFinished, before + 1, kStartBound));
        EXPECT_EQ(recorder_.Last(kTerminateFinished).result, 0);
        EXPECT_TRUE(proxy_->Close().IsOk());
        EXPECT_EQ(proxy_->GetActiveJobCount(), 0);
    }
    // The methods the service was called with, in order.
    std::vector<std::string> Methods() {
        std::string out;
        EXPECT_EQ(service_.Ctl({"calls"}, &out), 0) << out;
        std::istringstream lines(out);
        std::vector<std::string> methods;
        // The second word of a line is the method: "x 0x8c mail0" gives "0x8c". A line of fewer
        // than two words, such as "ok", adds nothing.
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string service;
            std::string method;
            if (fields >> service >> method && line != "ok") {
                methods.push_back(method);
            }
        }
        return methods;
    }

    qeltest::ResidentProcess service_;
    EventRecorder recorder_;
    mailer::TgoMailerProxy* proxy_ = nullptr;
};

TEST_F(ResidentProxyTest, InitializeAndTerminateAnswerZero) {
    ASSERT_TRUE(proxy_->Initialize(false).IsOk());
    ASSERT_TRUE(recorder_.WaitFor(kInitializeFinished, 1, kStartBound));
    const SeenEvent initialized = recorder_.Last(kInitializeFinished);
    EXPECT_EQ(initialized.result, 0);
    EXPECT_EQ(initialized.errorOpcode, 0u);
    EXPECT_EQ(initialized.errorCode, 0);
    EXPECT_TRUE(proxy_->IsInitialized());

    // Every wake-up queues another Initialize: it answers at once, without
    // a second hello to the service.
    ASSERT_TRUE(proxy_->Initialize(false).IsOk());
    ASSERT_TRUE(recorder_.WaitFor(kInitializeFinished, 2, kStartBound));
    EXPECT_EQ(recorder_.Last(kInitializeFinished).result, 0);
    // The list covers both Initialize calls, so a second start would lengthen it. It is read
    // before ShutDown, which keeps any calls made while terminating out of it.
    EXPECT_EQ(Methods(), (std::vector<std::string>{"0x0", "0x8c"}));
    ShutDown();
    EXPECT_FALSE(proxy_->IsInitialized());
}

// The service stops only after SetUp has opened the proxy, so it is Initialize that meets its
// absence. ShutDown still expects Terminate to answer 0 after the failed start.
TEST_F(ResidentProxyTest, NoServiceGivesAFailureThenACleanShutDown) {
    (void)service_.Stop();
    ASSERT_TRUE(proxy_->Initialize(false).IsOk());
    ASSERT_TRUE(recorder_.WaitFor(kInitializeFinished, 1, kStartBound));
    const SeenEvent initialized = recorder_.Last(kInitializeFinished);
    EXPECT_LT(initialized.result, 0);
    EXPECT_NE(initialized.errorCode, 0) << "the mail API's own failure";
    ShutDown();
}

TEST_F(ResidentProxyTest, TheServiceLostDuringTheStart) {
    struct Case {
        const char* what;
        bool kill;  // else `ctl restart proxy`
    };
    const Case cases[] = {{"killed", true}, {"proxy restarted", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The killed case leaves no service behind, so the next case starts it again.
        if (!service_.Running()) {
            ASSERT_TRUE(service_.Start()) << service_.error();
        }
        // Without this, the 0x4001 of the first case would satisfy the second case's wait for a
        // count of 1.
        recorder_.Clear();
        std::string out;
        // Holds back the first call of the start, listed as 0x0 by Methods, so that the service is
        // lost while Initialize is still waiting for its answer.
        ASSERT_EQ(service_.Ctl({"delay", "0x00", "1500"}, &out), 0) << out;
        ASSERT_TRUE(proxy_->Initialize(false).IsOk());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (c.kill) {
            service_.Kill();
        } else {
            ASSERT_EQ(service_.Ctl({"restart", "proxy", "100"}, &out), 0) << out;
        }
        ASSERT_TRUE(recorder_.WaitFor(kInitializeFinished, 1, kStartBound));
        // Goes into the test report. After a proxy restart either outcome is accepted, so only the
        // arrival of the event is asserted; a killed service must give a negative result.
        RecordProperty(c.kill ? "killed_result" : "restarted_result",
                       recorder_.Last(kInitializeFinished).result);
        if (c.kill) {
            EXPECT_LT(recorder_.Last(kInitializeFinished).result, 0);
        }
        ShutDown();
        // ShutDown closed the proxy, so it is opened again for the next case.
        ASSERT_TRUE(proxy_->Open().IsOk());
    }
}

}  // namespace
}  // namespace mailer_test
