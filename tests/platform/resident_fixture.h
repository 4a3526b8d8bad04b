// A root with two accounts (mail0 "alice", mail1 "bob"), mailresidentd on
// it, and clients that call its two services as the mail client does.
#pragma once

#include "platform/rolk/rolk.h"
#include "platform/rolk/rolk_frame.h"
#include "platform/testing/appmgr_seam.h"
#include "tests/support/resident_process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace qeltest {

using Bytes = std::vector<uint8_t>;

// The outcome of one call at two levels. When the call could not be started or waited for, only rc
// is set and result stays 0, so check rc before reading a result of 0 as success.
struct Answer {
    int32_t rc = 0;      // the request library's code
    int32_t result = 0;  // the service's result
    Bytes bytes;
    // A word that does not fit entirely reads as 0. With 6 bytes, Word(0) is loaded, but Word(1)
    // would need 8.
    uint32_t Word(size_t index) const {
        return index * 4 + 4 <= bytes.size() ? rolk::LoadWord(bytes.data() + index * 4) : 0;
    }
};

// Builds a zero-filled record that starts with the given words: Words({1, 3}, 1056) is 1056 bytes
// with 1 at offset 0 and 3 at offset 4. A size smaller than the words themselves is ignored.
inline Bytes Words(std::initializer_list<uint32_t> words, size_t size = 0) {
    Bytes out(std::max(size, words.size() * 4), 0);
    size_t k = 0;
    for (uint32_t w : words) {
        rolk::StoreWord(out.data() + 4 * k++, w);
    }
    return out;
}

// Writes the text with its NUL and grows the record if needed. Growth changes the length the
// service sees, so tests of exact sizes must write inside the record.
inline void PutText(Bytes& bytes, size_t offset, const std::string& text) {
    if (bytes.size() < offset + text.size() + 1) {
        bytes.resize(offset + text.size() + 1, 0);
    }
    std::memcpy(bytes.data() + offset, text.c_str(), text.size() + 1);
}

inline void PutWord(Bytes& bytes, size_t offset, uint32_t value) {
    if (bytes.size() < offset + 4) {
        bytes.resize(offset + 4, 0);
    }
    rolk::StoreWord(bytes.data() + offset, value);
}

inline uint32_t Pid() {
    return static_cast<uint32_t>(::getpid());
}

// A connected client of one service, named by the account's device.
class ServiceClient {
  public:
    // The account is chosen through the mount point, which has to be set before the client is
    // created and connected; it is put back to mail0: at the end.
    ServiceClient(bool resident, const std::string& device) {
        SetMailMountPoint((device + ":").c_str());
        // The service name is 12 characters and a NUL, so it ends well before the word at offset
        // 24.
        Bytes block(kRolkParamBlockSize, 0);
        std::strcpy(reinterpret_cast<char*>(block.data()), resident ? "QelWubMailRs" : "QelMailProxy");
        rolk::StoreWord(block.data() + 24, 0xF00);
        rolk::StoreWord(block.data() + 28, 0xF00);
        rolk::StoreWord(block.data() + kRolkParamMaxCalls, 5);
        rolk::StoreWord(block.data() + kRolkParamNotifications, resident ? 1 : 0);
        // The client lives in memory supplied here, sized from the same block. It must outlast the
        // client and be freed with the same alignment.
        memory_ = ::operator new(Rolk_GetClientWorkSize(block.data()), std::align_val_t(64));
        if (Rolk_CreateClient(&client_, block.data(), 0, memory_) == kRolkOk) {
            connected = client_->Connect(0, 0, nullptr);
        }
        SetMailMountPoint("mail0:");
    }
    // The connection is aborted first, then the client destroyed, and only then is the memory
    // under it released.
    ~ServiceClient() {
        if (client_ != nullptr) {
            client_->AbortAndDisconnect();
            (void)client_->Destroy();
        }
        ::operator delete(memory_, std::align_val_t(64));
    }
    // Starts the call, waits for its end and fetches the result, stopping at the first step that
    // fails. The timeout is given in milliseconds and multiplied by 1000 for the library, so 20000
    // becomes 20000000.
    Answer Call(uint32_t method, const Bytes& input, uint32_t outSize = 1608,
                uint32_t timeoutMs = 20000) {
        Answer answer;
        uint32_t id = 0;
        RolkCallOptions options{0, 1};
        answer.rc = client_->StartCall(method, input.data(), static_cast<uint32_t>(input.size()),
                                       &id, &options);
        if (answer.rc != kRolkOk) {
            return answer;
        }
        uint32_t bits = 0, timeout = timeoutMs * 1000;
        answer.rc = client_->Wait(0, 1, 5, &bits, &timeout);
        if (answer.rc != kRolkOk) {
            return answer;
        }
        // The buffer offers outSize bytes and is then cut to the length received, so bytes.size()
        // shows how much the service answered.
        answer.bytes.resize(outSize);
        uint32_t length = 0;
        answer.rc = client_->FetchResult(id, &answer.result, answer.bytes.data(), &length, outSize);
        answer.bytes.resize(length);
        return answer;
    }
    int32_t Notification(uint32_t timeoutMs) {
        uint8_t buffer[256];
        uint32_t length = 0, timeout = timeoutMs * 1000;
        return client_->ReceiveNotification(0, buffer, &length, sizeof buffer, &timeout);
    }
    RolkClient* get() { return client_; }
    int32_t connected = kRolkErrorNotConnected;

  private:
    void* memory_ = nullptr;
    RolkClient* client_ = nullptr;
};

class ResidentFixture : public ::testing::Test {
  protected:
    // Both accounts exist before the service starts. QEL_ROOT must be set, since a std::string
    // cannot take a null pointer. If an assertion fails here, gtest skips the test body but still
    // calls TearDown.
    void SetUp() override {
        root = std::getenv("QEL_ROOT");
        ASSERT_TRUE(ResidentProcess::MakeAccount(root, "mail0", "alice", 3));
        ASSERT_TRUE(ResidentProcess::MakeAccount(root, "mail1", "bob"));
        ASSERT_TRUE(service.Start()) << service.error();
    }
    void TearDown() override { service.Stop(); }

    // A session of the device's account: its id.
    uint32_t OpenSession(ServiceClient& proxy) {
        // The record carries the attachment folder at offset 8 and the caller's pid at 1044, which
        // the service compares with the real caller. The session id is the second word of the
        // answer, and 0 if the call failed.
        Bytes record = Words({1, 3}, 1056);
        PutText(record, 8, "ur0:temp/attach/p" + std::to_string(Pid()));
        PutWord(record, 1044, Pid());
        Answer a = proxy.Call(0x01, record, 264);
        EXPECT_EQ(a.rc, kRolkOk);
        EXPECT_EQ(a.result, 0);
        return a.Word(1);
    }
    // expect is the exit status the control command should end with.
    std::string Ctl(const std::vector<std::string>& args, int expect = 0) {
        std::string out;
        EXPECT_EQ(service.Ctl(args, &out), expect) << out;
        return out;
    }
    // The first column of the first row of a query on the device's store.
    std::string Query(const std::string& device, const std::string& sql) {
        // Gives "(none)" when the store cannot be opened or no row comes back, and "(null)" for an
        // SQL NULL. The text belongs to the statement, so it is copied before sqlite3_finalize.
        // The busy timeout rides out the service's own writes.
        sqlite3* db = nullptr;
        std::string value = "(none)";
        if (sqlite3_open_v2((root + "/" + device + "/messages.db").c_str(), &db,
                            SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
                sqlite3_step(s) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(s, 0);
                value = text != nullptr ? reinterpret_cast<const char*>(text) : "(null)";
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return value;
    }

    std::string root;
    ResidentProcess service;
};

}  // namespace qeltest
