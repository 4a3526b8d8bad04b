// The dialog from open to shut down over fuzzed bytes: the work area (its
// parameters, destination table, body, colour and status), the send request
// with its records, subject and icon, the list key and the get-data request.
// The address fields the host owns point at the fuzzed blocks or are null,
// as the fuzzer's bits choose; everything else is the fuzzer's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "core/dialog_globals.h"
#include "core/dialog_plugin.h"
#include "core/dialog_records.h"
#include "core/image_cache.h"
#include "core/plugin_exports.h"
#include "core/trace.h"
#include "platform/commondialog/commondialog_host.h"
#include "platform/oru/oru_host.h"
#include "tests/core/fake_mailer_proxy.h"
#include "tools/host/host_memory.h"
#include "tools/host/script_pages/script_pages.h"

namespace {

// Runs one complete dialog session per input over blocks that are allocated once and reused. Start
// sets up the host and loads the plugin, Take deals the input out to the blocks in a fixed order,
// and SetAddress then links them by 32-bit addresses. The links and sizes are written after the
// fuzzed bytes, because they overwrite fields inside those same blocks.
host::LowMemory* g_memory = nullptr;
uint8_t* g_area = nullptr;
uint8_t* g_send = nullptr;
uint8_t* g_records = nullptr;
uint8_t* g_subject = nullptr;
uint8_t* g_key = nullptr;
uint8_t* g_data = nullptr;
uint8_t* g_preview = nullptr;
uint8_t* g_buffer = nullptr;

// Room for 20 records, which matches the send request's count being reduced modulo 21 to 0 through
// 20.
constexpr size_t kRecords = 20 * core::kHxIdSize;
constexpr size_t kText = 600;
constexpr size_t kBuffer = 256;

// The setup is done once per process; later inputs return at the first test and reuse the blocks.
bool Start() {
    static bool started = false;
    if (started) {
        return true;
    }
    started = true;
    const char* root = std::getenv("QEL_ROOT");
    if (root == nullptr) {
        // Must be a writable array, since mkdtemp replaces the X characters in place and returns
        // this same storage.
        static char pattern[] = "/tmp/dialog_fuzz.XXXXXX";
        root = mkdtemp(pattern);
        setenv("QEL_ROOT", root, 1);
    }
    mkdir((std::string(root) + "/hx").c_str(), 0755);
    std::ofstream(std::string(root) + "/hx/directory")
        << "domain\texample.org\nself\tme\nuser\tme\t1\nuser\talice\t2\n";
    // Static, so that the blocks the globals point to outlive this call.
    static host::LowMemory memory;
    g_memory = &memory;
    g_area = memory.Allocate(core::kWorkAreaSize);
    g_send = memory.Allocate(core::SendRequestView::kSize);
    g_records = memory.Allocate(kRecords);
    g_subject = memory.Allocate(kText);
    g_key = memory.Allocate(kText);
    g_data = memory.Allocate(core::DataRequestView::kSize);
    g_preview = memory.Allocate(kBuffer);
    g_buffer = memory.Allocate(kBuffer);
    if (g_buffer == nullptr || core::StartTraceGlobals() != 0 || core::StartImageCacheGlobals() != 0 ||
        core::StartDialogGlobals() != 0) {
        return false;
    }
    // The mailer proxy and the script pages are installed before the plugin is loaded below.
    core::FakeMailerProxy::Install();
    script_pages::InstallScriptPages();
    (void)CommonDialogHost_SetWorkArea(core::kDialogSlot, g_area, core::kWorkAreaSize);
    return OruUiThread_Start() == kOruOk && OruHost_LoadPlugin(core::kDialogPluginName, nullptr) == kOruOk;
}

// Takes up to `size` bytes from the input into `out` (zero-filled first).
void Take(const uint8_t*& data, size_t& left, uint8_t* out, size_t size) {
    // Clearing first keeps a short input from seeing bytes of the previous run. With 10 bytes left
    // and a size of 600, 10 are copied and 590 stay zero.
    std::memset(out, 0, size);
    const size_t n = left < size ? left : size;
    std::memcpy(out, data, n);
    // Both arguments are references, so the next call continues where this one stopped; once the
    // input is used up, blocks are just zero.
    data += n;
    left -= n;
}

// An absent block is stored as address 0, which is how the null cases arise.
void SetAddress(uint8_t* at, bool present, const void* block) {
    core::StoreU32(at, present ? host::LowMemory::AddressOf(block) : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Start() || size < 2) {
        return 0;
    }
    const uint8_t bits = data[0];
    const uint8_t words = data[1];
    data += 2;
    size -= 2;
    Take(data, size, g_area, core::kWorkAreaSize);
    Take(data, size, g_send, core::SendRequestView::kSize);
    Take(data, size, g_records, kRecords);
    Take(data, size, g_subject, kText);
    // The text may fill the whole block, so the last byte is forced to 0 to end it.
    g_subject[kText - 1] = 0;
    Take(data, size, g_key, kText);
    g_key[kText - 1] = 0;
    Take(data, size, g_data, core::DataRequestView::kSize);
    // Modes 0-5 mostly, so that every flow is reached.
    core::StoreU32(g_area + core::DialogParam::kModeOffset, words % 6);
    // Each bit switches one link on or off independently. With bits 0x09, the work area gets its
    // send request and that request gets its records, while the other links governed by bits are
    // null.
    SetAddress(g_area + core::DialogParam::kSendRequestOffset, bits & 0x01, g_send);
    SetAddress(g_area + core::DialogParam::kListKeyOffset, bits & 0x02, g_key);
    SetAddress(g_area + core::DialogParam::kDataRequestOffset, bits & 0x04, g_data);
    SetAddress(g_send + core::SendRequestView::kHxIdArrayOffset, bits & 0x08, g_records);
    SetAddress(g_send + core::SendRequestView::kSubjectOffset, bits & 0x10, g_subject);
    // The icon path shares the list key's block, so both fields can refer to the same text.
    SetAddress(g_send + core::SendRequestView::kIconPathOffset, bits & 0x20, g_key);
    SetAddress(g_send + core::SendRequestView::kDataOffset, bits & 0x40, g_buffer);
    // The caller's record count covers at most the records mapped.
    core::StoreU32(g_send + core::SendRequestView::kCountOffset,
                   core::LoadU32(g_send + core::SendRequestView::kCountOffset) % 21);
    // Modulo kBuffer + 1 allows 0 through 256, so a completely full buffer is included but never a
    // larger size.
    core::StoreU32(g_send + core::SendRequestView::kDataSizeOffset,
                   core::LoadU32(g_send + core::SendRequestView::kDataSizeOffset) % (kBuffer + 1));
    SetAddress(g_data + core::DataRequestView::kPreviewOffset, bits & 0x80, g_preview);
    // The top bit of words is used here while the whole byte also sets the mode: 0x87 is 135,
    // which gives mode 135 % 6 = 3 with this address present.
    SetAddress(g_data + core::DataRequestView::kDataOffset, words & 0x80, g_buffer);
    core::StoreU32(g_data + core::DataRequestView::kPreviewCapacityOffset,
                   core::LoadU32(g_data + core::DataRequestView::kPreviewCapacityOffset) % (kBuffer + 1));
    core::StoreU32(g_data + core::DataRequestView::kDataCapacityOffset,
                   core::LoadU32(g_data + core::DataRequestView::kDataCapacityOffset) % (kBuffer + 1));
    // Has to follow the Take that fills the work area, or the tag would hold fuzzed bytes.
    std::memset(g_area + core::kWorkOwnerTagOffset, 0, core::kOwnerTagSize);

    // The session is taken through to shutdown within each input, as the process and its globals
    // go on to serve the next one.
    core::PluginOpen();
    core::PluginWakeUp();
    (void)OruUiThread_RunUntilIdle(1000000);
    core::PluginFinish();
    core::PluginShutdown();
    return 0;
}
