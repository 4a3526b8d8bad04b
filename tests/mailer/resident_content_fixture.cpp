/*
 * Sets up two mail accounts on one resident service and gives tests the means to drive both sides.
 * StartAll prepares the accounts, the directory and the service, then builds B's proxy in this
 * process; StartA adds A as a child process driven by text commands. B's results come back as
 * recorded events, A's as output lines. TearDown undoes whatever was started, with the service
 * last because both sides use it.
 */
#include "resident_content_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "mailer/mailer_globals.h"
#include "platform/testing/appmgr_seam.h"
#include "platform/testing/hx_seam.h"
#include "plugin/module_globals.h"

namespace mailer_test {

namespace {

// One record a line with tab-separated fields. The user names must match the accounts made in
// StartAll and the name given to SetHxSelf.
constexpr char kDirectory[] =
    "domain\texample.net\n"
    "user\talice\t1\n"
    "user\tbob\t2\n";

}  // namespace

// A final newline adds no empty entry, but blank lines inside the text are kept: "a\n\nb\n" gives
// "a", "" and "b". An empty text gives an empty vector.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A failed ASSERT returns from this method only, and the calling test goes on unless it checks for
// a fatal failure. Accounts and directory are written before the service starts, and B's identity
// is set before the module globals start.
void ResidentContentTest::StartAll(const ResidentOptions& options) {
    root_ = service_.root();
    ASSERT_FALSE(root_.empty());
    ASSERT_TRUE(qeltest::ResidentProcess::MakeAccount(root_, "mail0", "alice"));
    ASSERT_TRUE(
        qeltest::ResidentProcess::MakeAccount(root_, "mail1", "bob", options.bMessages));
    ASSERT_TRUE(qeltest::WriteHxDirectory(kDirectory));
    ASSERT_TRUE(service_.Start()) << service_.error();
    // This process is B.
    qeltest::SetMailMountPoint("mail1:");
    qeltest::SetHxSelf("bob");
    ASSERT_EQ(plugin::StartModuleGlobals(), 0);
    // Set only after a successful start, so TearDown stops the globals only if they run.
    globals_ = true;
    DialogParamBytes parameters(options.subMode);
    mailer::MailerSettings settings;
    settings.busyDelayMs = 100;
    settings.busyLimit = options.busyLimit;
    settings.inviteWaitMs = options.inviteWaitMs;
    settings.watch = options.watch;
    proxy_ = new mailer::TgoMailerProxy(
        parameters.bytes, mailer::MakeCommunicationIdRecord(kDriveCommunicationId),
        mailer::DefaultMailApiOperations(), mailer::DefaultMailerJobTable(), settings);
    proxy_->AddObserver(&recorder_);
    ASSERT_TRUE(proxy_->Open().IsOk());
    const SeenEvent started = Await([&] { return proxy_->Initialize(false); },
                                    mailer::kInitializeFinished, std::chrono::seconds(10));
    ASSERT_EQ(started.result, 0);
}

void ResidentContentTest::TearDown() {
    if (proxy_ != nullptr) {
        // After a test has called ShutDownB itself the proxy is no longer initialized, so
        // Terminate isn't sent twice.
        if (proxy_->IsInitialized()) {
            ShutDownB();
        }
        (void)proxy_->Close();
        delete proxy_;
        proxy_ = nullptr;
    }
    if (a_ != nullptr) {
        (void)a_->Finish();
        a_.reset();
    }
    if (globals_) {
        plugin::StopModuleGlobals();
    }
    (void)service_.Stop();
}

SeenEvent ResidentContentTest::Await(const std::function<common::Result()>& operation,
                                     uint32_t code, std::chrono::milliseconds limit) {
    // Counted before the operation runs, so an event that arrives before WaitFor is entered still
    // counts. With two earlier events of this code, the wait is for the third.
    const size_t before = recorder_.Count(code);
    EXPECT_TRUE(operation().IsOk());
    EXPECT_TRUE(recorder_.WaitFor(code, before + 1, limit))
        << "no 0x" << std::hex << code << " within " << std::dec << limit.count() << " ms";
    return recorder_.Last(code);
}

// The empty operation returns a default Result, which counts as OK. Counting begins at this call:
// an event that came earlier is not seen, so use Await when the trigger can be passed in.
SeenEvent ResidentContentTest::AwaitEvent(uint32_t code, std::chrono::milliseconds limit) {
    return Await([] { return common::Result(); }, code, limit);
}

std::vector<std::string> ResidentContentTest::CachedKeys() {
    mailer::MessageItemList list;
    EXPECT_TRUE(B().GetMailList(list).IsOk());
    std::vector<std::string> keys;
    for (const core::MessageItem& item : list.GetVector()) {
        keys.push_back(item.GetKey().Get().GetText());
    }
    return keys;
}

void ResidentContentTest::ShutDownB() {
    // One clock spans Terminate, its event and Close. An event after 1.5 s passes the wait, but a
    // Close of another 0.6 s then breaks the 2 s bound.
    const auto started = std::chrono::steady_clock::now();
    const size_t before = recorder_.Count(mailer::kTerminateFinished);
    ASSERT_TRUE(B().Terminate().IsOk());
    EXPECT_TRUE(recorder_.WaitFor(mailer::kTerminateFinished, before + 1, kCaseBound));
    EXPECT_TRUE(B().Close().IsOk());
    EXPECT_LT(std::chrono::steady_clock::now() - started, kCaseBound) << "the shut-down";
}

// Needs StartAll first, for root_ and the running service. The returned reference lasts until
// TearDown or another StartA, which replaces the child.
ChildProcess& ResidentContentTest::StartA(const std::vector<std::string>& extra) {
    a_ = std::make_unique<ChildProcess>();
    std::vector<std::string> arguments = {QEL_MAILERDRIVE_PATH, "--root", root_, "--account",
                                          "mail0",     "--no-watch", "--comm-id",
                                          kDriveCommunicationId, "--set", "busy-delay-ms=100"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    EXPECT_TRUE(a_->Start(arguments));
    EXPECT_TRUE(a_->Send("init"));
    EXPECT_EQ(a_->Take("event 0x4001", std::chrono::seconds(10)), "event 0x4001 0 0 0 0")
        << a_->Errors();
    return *a_;
}

// Needs StartA first. The result in the line isn't checked here; that is left to the caller.
std::string ResidentContentTest::SendWithA(const std::string& sendCommand,
                                           std::chrono::milliseconds limit) {
    EXPECT_TRUE(a_->Send(sendCommand));
    return a_->Take("event 0x4007", limit);
}

// The stream closes on return, so the file is complete when the caller gets the path. A second
// call with the same name replaces the contents.
std::string ResidentContentTest::WriteFile(const std::string& name,
                                           const std::vector<uint8_t>& bytes) {
    const std::string path = root_ + "/" + name;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string ResidentContentTest::Python(const std::string& script,
                                        const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {QEL_PYTHON3, "-c", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string out;
    EXPECT_EQ(qeltest::RunProgram(argv, &out), 0) << out;
    return out;
}

// The caller owns the child; TearDown finishes only A.
std::unique_ptr<ChildProcess> ResidentContentTest::StartPython(
    const std::string& script, const std::vector<std::string>& arguments) {
    auto child = std::make_unique<ChildProcess>();
    std::vector<std::string> argv = {QEL_PYTHON3, "-c", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    EXPECT_TRUE(child->Start(argv));
    return child;
}

std::string ResidentContentTest::Ctl(const std::vector<std::string>& words) {
    std::string out;
    EXPECT_EQ(service_.Ctl(words, &out), 0) << out;
    return out;
}

std::vector<std::string> ResidentContentTest::Methods(const std::string& device) {
    std::vector<std::string> methods;
    for (const std::string& line : SplitLines(Ctl({"calls"}))) {
        std::istringstream fields(line);
        std::string service;
        std::string method;
        std::string from;
        // The third word names the calling device: for "mail1", a line "x 0x1 mail1" gives "0x1",
        // while lines of mail0 or with fewer than three words are skipped.
        if (fields >> service >> method >> from && from == device) {
            methods.push_back(method);
        }
    }
    return methods;
}

}  // namespace mailer_test
