// The content jobs end to end: mailresidentd a child on the test's root,
// account A ("alice", device mail0) driven by a mailerdrive child without its
// watch, account B ("bob", device mail1, made with listable and unlistable
// messages) driven by a mailer proxy in this process over the real mail API.
// Every operation and the shut-down are held to the bound of the end-to-end
// cases (2 s); the busy delay is 100 ms.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "mailer/mailer_proxy.h"
#include "mailer_fixture.h"
#include "tests/support/resident_process.h"

namespace mailer_test {

inline constexpr auto kCaseBound = std::chrono::seconds(2);
inline constexpr char kDriveCommunicationId[] = "QELX00001_00";

struct ResidentOptions {
    unsigned bMessages = 40;  // made by mailstore create
    int32_t subMode = 2;
    bool watch = false;
    uint32_t inviteWaitMs = 1000;
    uint32_t busyLimit = 5;
};

class ResidentContentTest : public ::testing::Test {
  protected:
    void TearDown() override;

    // The accounts, the network directory, the service and B's proxy
    // (opened, its mail API started: 0x4001 with 0).
    void StartAll(const ResidentOptions& options = ResidentOptions());
    // Runs one proxy operation and waits for the next event of that code
    // (failing after the limit); the event.
    SeenEvent Await(const std::function<common::Result()>& operation, uint32_t code,
                    std::chrono::milliseconds limit = kCaseBound);
    // Waits for the next event of code without an operation.
    SeenEvent AwaitEvent(uint32_t code, std::chrono::milliseconds limit = kCaseBound);
    // B's cached list: keys in order.
    std::vector<std::string> CachedKeys();
    // Terminate, its 0x4002 and Close within the bound.
    void ShutDownB();

    // A, a mailerdrive child on mail0 without its watch, its mail API
    // started.
    ChildProcess& StartA(const std::vector<std::string>& extra = {});
    // Sends with A and returns its 0x4007 line.
    std::string SendWithA(const std::string& sendCommand,
                          std::chrono::milliseconds limit = std::chrono::seconds(5));

    // A host file under the root holding these bytes; its path.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
    // python3 with the script and arguments: its standard output (the test
    // fails on a non-zero exit).
    std::string Python(const std::string& script, const std::vector<std::string>& arguments = {});
    // python3 with the script and arguments, running beside the test.
    std::unique_ptr<ChildProcess> StartPython(const std::string& script,
                                              const std::vector<std::string>& arguments = {});
    // `ctl` with these words; its output.
    std::string Ctl(const std::vector<std::string>& words);
    // The methods the service was called with for a device, in order, since
    // the last clear ("0x1" ...).
    std::vector<std::string> Methods(const std::string& device);

    std::string AccountFolder(const char* device) const { return root_ + "/" + device; }

    mailer::TgoMailerProxy& B() { return *proxy_; }

    std::string root_;
    qeltest::ResidentProcess service_;
    EventRecorder recorder_;
    mailer::TgoMailerProxy* proxy_ = nullptr;
    std::unique_ptr<ChildProcess> a_;
    bool globals_ = false;
};

// Lines of a text.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace mailer_test
