// A whole dialog in the test's process: the module's globals, the script
// pages, a fake mailer proxy answering from its own worker, the dialog's
// plug-in loaded, a real UI thread, the work area of slot 5 and the caller's
// blocks in the low 2 GiB. The exports are called on the test's thread, as
// the host calls them; the pages' words and dumps run on the UI thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/dialog_records.h"
#include "fake_mailer_proxy.h"
#include "tools/host/host_memory.h"

namespace core {

class DialogFlowTest : public testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The work area's DialogParam words and fields.
    void SetMode(int32_t mode, int32_t subMode = 0, int32_t option = 0);
    // A send request with these destination records (null array when
    // `records` is false), and the optional parts.
    void SetSendRequest(const std::vector<std::string>& to, const char* subject = nullptr,
                        uint16_t expiryMinutes = 0);
    void SetListKey(const char* key);
    // A get-data request with the key and buffers of these sizes (0: null).
    void SetDataRequest(const char* key, uint32_t previewCapacity, uint32_t dataCapacity);
    void SetTable(const std::vector<std::string>& ids);
    void SetBody(const std::u16string& body);
    void SetStatus(int32_t status);

    // The exports, on this thread.
    void Open();
    void WakeUp();
    void Finish();
    void Shutdown();
    // Open and wake up, then settle.
    void Start();

    // Raises a script word on the UI thread and settles; false when no page
    // takes it.
    bool Raise(const std::string& word, bool mailerToo = true);
    // Waits until the UI thread, the image jobs and (unless a job is meant
    // to stay silent) the fake mailer are idle; at most 10 s.
    void Settle(bool mailerToo = true);
    // The open pages' dump lines, read on the UI thread.
    std::vector<std::string> Pages();
    std::string PageOf(const char* kind);
    // The script pages' Open, Update and Close log since the last call.
    std::vector<std::string> TakeLog();
    // The plug-in requests seen (1 finish, 2 friend list, 3 log list).
    std::vector<int32_t> Requests();

    // Work-area words after the exports wrote them.
    int32_t ResultCode();
    uint32_t FinishCode();
    uint32_t Word(size_t offset);
    const uint8_t* Area() const { return area_; }

    FakeMailerProxy* Mailer() { return FakeMailerProxy::Current(); }

    host::LowMemory memory_;
    uint8_t* area_ = nullptr;
    uint8_t* preview_ = nullptr;
    uint8_t* data_ = nullptr;
    bool shutDown_ = false;
};

// The account directory of the network platform stand-in: self "me" and the
// users alice, bob, carol, dave (number i), domain "example.org".
void WriteHxDirectory(const std::string& extraLines = "");

}  // namespace core
