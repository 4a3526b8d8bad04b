/*
 * Runs a dialog from start to end for the tests, playing both the host that calls the exports and
 * the caller that owns the work area. SetUp installs the fakes, loads the plug-in, starts the UI
 * thread and registers the area; the setters then write mode, requests and table into it, and they
 * have to run before Open for the dialog to see them. Open, WakeUp, Finish and Shutdown call the
 * exports on the test's thread, and Settle lets the work they start run out. Results are read from
 * the area as raw words, whereas pages and their log are fetched on the UI thread.
 */
#include "dialog_flow_fixture.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#include "core/dialog_controller.h"
#include "core/dialog_globals.h"
#include "core/dialog_plugin.h"
#include "core/image_cache.h"
#include "core/image_job_queue.h"
#include "core/plugin_exports.h"
#include "core/trace.h"
#include "platform/commondialog/commondialog_host.h"
#include "platform/oru/oru_host.h"
#include "platform/testing/appmgr_app_seam.h"
#include "tools/host/script_pages/script_pages.h"
#include "dialog_test_globals.h"

namespace core {

namespace {

// Guards the list below, because the handler may run on another thread than the test that reads
// it.
std::mutex g_requestLock;
std::vector<int32_t> g_requests;

// The handler is registered without a context pointer, which is why the list lives at namespace
// scope and SetUp has to empty it for each test.
void OnRequest(OruPlugin*, int32_t code, void*) {
    std::lock_guard<std::mutex> guard(g_requestLock);
    g_requests.push_back(code);
}

// Runs a capturing callable through an interface that takes a plain function and one pointer: the
// captureless lambda unpacks the box. Box and callable are on this stack, so the call must not
// return before the callback has run. A failed ASSERT leaves only this function; the caller goes
// on with its default values.
template <class F>
void OnUi(F&& f) {
    struct Box {
        F* f;
    } box{&f};
    ASSERT_EQ(OruHost_RunOnUi([](void* b) { (*static_cast<Box*>(b)->f)(); }, &box), kOruOk);
}

}  // namespace

// Replaces the whole file, so lines a test added do not last into the next SetUp. QEL_ROOT must be
// set, since a string cannot be built from a null pointer.
void WriteHxDirectory(const std::string& extraLines) {
    const std::string root = std::getenv("QEL_ROOT");
    // The result is ignored because the directory already exists from the second call on.
    mkdir((root + "/hx").c_str(), 0755);
    std::ofstream out(root + "/hx/directory");
    out << "domain\texample.org\n"
        << "self\tme\n"
        << "commid\tQELX00001\t7\n"
        << "user\tme\t100\n"
        << "user\talice\t1\n"
        << "user\tbob\t2\n"
        << "user\tcarol\t3\n"
        << "user\tdave\t4\n"
        << extraLines;
}

void DialogFlowTest::SetUpTestSuite() {
    ASSERT_EQ(StartDialogTestGlobals(), 0);
}

void DialogFlowTest::SetUp() {
    // The default answers are static and outlive a test, so they are reset before the proxy is
    // installed.
    FakeMailerProxy::ResetDefaults();
    FakeMailerProxy::Install();
    script_pages::InstallScriptPages();
    qeltest::ResetAppState();
    WriteHxDirectory();
    {
        std::lock_guard<std::mutex> guard(g_requestLock);
        g_requests.clear();
    }
    OruHost_SetPluginRequestHandler(&OnRequest, nullptr);
    ASSERT_EQ(OruHost_LoadPlugin(kDialogPluginName, nullptr), kOruOk);
    ASSERT_EQ(OruUiThread_Start(), kOruOk);
    area_ = memory_.Allocate(kWorkAreaSize);
    ASSERT_NE(area_, nullptr);
    ASSERT_EQ(CommonDialogHost_SetWorkArea(kDialogSlot, area_, kWorkAreaSize), 0);
    (void)script_pages::TakeLog();
}

// Tests may leave their dialog open; it is shut down here while the UI thread and the plug-in are
// still there. The request handler and the work area go last.
void DialogFlowTest::TearDown() {
    if (!shutDown_) {
        Shutdown();
    }
    (void)OruUiThread_Stop();
    (void)OruHost_UnloadPlugin(kDialogPluginName);
    OruHost_SetPluginRequestHandler(nullptr, nullptr);
    (void)CommonDialogHost_SetWorkArea(kDialogSlot, nullptr, 0);
}

// Writes all three words, so leaving out the sub mode or option sets it to 0 instead of keeping an
// earlier value.
void DialogFlowTest::SetMode(int32_t mode, int32_t subMode, int32_t option) {
    StoreU32(area_ + DialogParam::kModeOffset, static_cast<uint32_t>(mode));
    StoreU32(area_ + DialogParam::kSubModeOffset, static_cast<uint32_t>(subMode));
    StoreU32(area_ + DialogParam::kSendOptionOffset, static_cast<uint32_t>(option));
}

// With no destinations the request still exists, but its array and count words are not written.
// The blocks come from memory_ because the request holds 32-bit addresses.
void DialogFlowTest::SetSendRequest(const std::vector<std::string>& to, const char* subject,
                                    uint16_t expiryMinutes) {
    uint8_t* request = memory_.Allocate(SendRequestView::kSize);
    if (!to.empty()) {
        uint8_t* records = memory_.Allocate(to.size() * kHxIdSize);
        for (size_t i = 0; i < to.size(); ++i) {
            // At most 16 bytes are copied, so a 16-character id fills its field without a
            // terminating zero.
            std::memcpy(records + i * kHxIdSize, to[i].data(), to[i].size() < 16 ? to[i].size() : 16);
        }
        StoreU32(request + SendRequestView::kHxIdArrayOffset, host::LowMemory::AddressOf(records));
        StoreU32(request + SendRequestView::kCountOffset, static_cast<uint32_t>(to.size()));
    }
    if (subject != nullptr) {
        StoreU32(request + SendRequestView::kSubjectOffset,
                 host::LowMemory::AddressOf(memory_.Copy(subject, std::strlen(subject), true)));
    }
    StoreU16(request + SendRequestView::kExpiryOffset, expiryMinutes);
    StoreU32(area_ + DialogParam::kSendRequestOffset, host::LowMemory::AddressOf(request));
}

void DialogFlowTest::SetListKey(const char* key) {
    StoreU32(area_ + DialogParam::kListKeyOffset,
             host::LowMemory::AddressOf(memory_.Copy(key, std::strlen(key), true)));
}

void DialogFlowTest::SetDataRequest(const char* key, uint32_t previewCapacity, uint32_t dataCapacity) {
    uint8_t* request = memory_.Allocate(DataRequestView::kSize);
    std::memcpy(request, key, std::strlen(key) < 72 ? std::strlen(key) : 72);
    // A capacity word without its buffer stays: the dialog must not trust it.
    preview_ = previewCapacity > 0 ? memory_.Allocate(previewCapacity) : nullptr;
    data_ = dataCapacity > 0 ? memory_.Allocate(dataCapacity) : nullptr;
    StoreU32(request + DataRequestView::kPreviewOffset, host::LowMemory::AddressOf(preview_));
    // A call with sizes 0 and 64 gives no preview buffer but a capacity word of 100, and a data
    // buffer with its true 64.
    StoreU32(request + DataRequestView::kPreviewCapacityOffset, previewCapacity > 0 ? previewCapacity : 100);
    StoreU32(request + DataRequestView::kDataOffset, host::LowMemory::AddressOf(data_));
    StoreU32(request + DataRequestView::kDataCapacityOffset, dataCapacity > 0 ? dataCapacity : 100);
    StoreU32(area_ + DialogParam::kDataRequestOffset, host::LowMemory::AddressOf(request));
}

// "bob[x]" stores "bob" and an 'x' at the mark offset. Records are not cleared first, so a shorter
// id over a longer one would keep the old tail; clear the area before a second table.
void DialogFlowTest::SetTable(const std::vector<std::string>& ids) {
    for (size_t i = 0; i < ids.size() && i < kHxIdCount; ++i) {
        std::string id = ids[i];
        uint8_t* record = area_ + kWorkHxIdOffset + i * kHxIdSize;
        if (id.size() > 3 && id.compare(id.size() - 3, 3, "[x]") == 0) {
            id.resize(id.size() - 3);
            record[kHxIdMarkOffset] = 'x';
        }
        std::memcpy(record, id.data(), id.size() < 16 ? id.size() : 16);
    }
}

// Writes no terminator and drops units past kBodyUnits, so the text ends only where the area was
// already zero.
void DialogFlowTest::SetBody(const std::u16string& body) {
    for (size_t i = 0; i < body.size() && i < kBodyUnits; ++i) {
        StoreU16(area_ + kWorkBodyOffset + 2 * i, static_cast<uint16_t>(body[i]));
    }
}

void DialogFlowTest::SetStatus(int32_t status) {
    StoreU32(area_ + kWorkStatusOffset, static_cast<uint32_t>(status));
}

void DialogFlowTest::Open() {
    PluginOpen();
}

void DialogFlowTest::WakeUp() {
    PluginWakeUp();
}

void DialogFlowTest::Finish() {
    PluginFinish();
}

void DialogFlowTest::Shutdown() {
    PluginShutdown();
    shutDown_ = true;
}

void DialogFlowTest::Start() {
    Open();
    WakeUp();
    Settle();
}

bool DialogFlowTest::Raise(const std::string& word, bool mailerToo) {
    bool taken = false;
    OnUi([&] { taken = script_pages::Raise(word); });
    Settle(mailerToo);
    return taken;
}

// One idle look is not enough, since finishing work in one place can queue more in another. Three
// idle rounds in a row are needed and a busy one starts the count again. Running into the deadline
// is not reported; the test's own checks have to notice.
void DialogFlowTest::Settle(bool mailerToo) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int quiet = 0;
    while (Clock::now() < deadline && quiet < 3) {
        const bool idle = OruUiThread_RunUntilIdle(1000000) == kOruOk &&
                          (!mailerToo || Mailer() == nullptr || Mailer()->WaitIdle(1000)) && GetImageJobCount() == 0 &&
                          OruCallQueue::MainQueue()->GetPendingCount() == 0;
        quiet = idle ? quiet + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::vector<std::string> DialogFlowTest::Pages() {
    std::vector<std::string> lines;
    OnUi([&] { lines = script_pages::DescribeOpenPages(); });
    return lines;
}

// The space after the kind makes the match exact, so "msg" would not find a "msgto" page. The
// first match wins, and "" means no such page is open.
std::string DialogFlowTest::PageOf(const char* kind) {
    const std::string prefix = std::string("page ") + kind + " ";
    for (const std::string& line : Pages()) {
        if (line.rfind(prefix, 0) == 0) {
            return line;
        }
    }
    return "";
}

std::vector<std::string> DialogFlowTest::TakeLog() {
    std::vector<std::string> log;
    OnUi([&] { log = script_pages::TakeLog(); });
    return log;
}

std::vector<int32_t> DialogFlowTest::Requests() {
    std::lock_guard<std::mutex> guard(g_requestLock);
    return g_requests;
}

// The word is read as signed, so a stored 0xFFFFFFFF comes back as -1.
int32_t DialogFlowTest::ResultCode() {
    return static_cast<int32_t>(Word(kWorkResultCode));
}

uint32_t DialogFlowTest::FinishCode() {
    return Word(kWorkResultFinishCode);
}

uint32_t DialogFlowTest::Word(size_t offset) {
    return LoadU32(area_ + offset);
}

}  // namespace core
