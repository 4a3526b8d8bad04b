/*
 * Writes the small files that describe a send: the connect records, the From record, the recipient
 * records and empty files. Each writer opens its file through PrivateFile, which holds the
 * descriptor, repeats short writes and closes. Single-block files go through WriteWhole, while
 * WriteRcptFile keeps one file open and adds a record per recipient. The first failure ends a
 * writer and its code is the answer; a file already opened then stays on disk with what was
 * written so far.
 */
#include "mailapi/envelope_files.h"

#include "mailapi/mail_api.h"
#include "mailapi/message_builder.h"
#include "mailapi/service_records.h"

#include "platform/iofilemgr/iofilemgr.h"
#include "platform/kernel/kernel.h"

#include <cstring>

namespace mailapi {

namespace {

constexpr uint32_t kPrivateWriteFlags =
    kLibKernelOpenWrite | kLibKernelOpenCreate | kLibKernelOpenTruncate;
constexpr uint32_t kConnectKindFirst = 4;

// An open file for the writers: closed at the end of its scope unless the
// writer closed it to learn the close's result.
class PrivateFile {
  public:
    explicit PrivateFile(const char* path)
        : id_(LibKernel_OpenFile(path, kPrivateWriteFlags, kLibKernelModeOwnerOnly)) {}
    // Covers the early returns, where a failed write's code is what the caller gets and the
    // close's own result is dropped.
    ~PrivateFile() {
        if (id_ >= 0) {
            (void)Iofilemgr_Close(id_);
        }
    }
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // The open's code when it failed, else 0.
    [[nodiscard]] int32_t OpenResult() const { return id_ < 0 ? id_ : 0; }

    // Writes every byte: 0, the write's code, or -1 for a write that took
    // nothing.
    [[nodiscard]] int32_t WriteAll(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        size_t done = 0;
        while (done < size) {
            // A write may take less than asked: if 500 of 764 bytes go first, the next call starts
            // at byte 500 and asks for 264.
            const int32_t n = Iofilemgr_Write(id_, bytes + done, static_cast<uint32_t>(size - done));
            if (n < 0) {
                return n;
            }
            if (n == 0) {
                return MAILAPI_ERROR_GENERAL;
            }
            done += static_cast<size_t>(n);
        }
        return 0;
    }

    [[nodiscard]] int32_t Close() {
        const int32_t rc = Iofilemgr_Close(id_);
        // Cleared even when the close failed, so the destructor does not close the id a second
        // time.
        id_ = -1;
        return rc < 0 ? rc : 0;
    }

  private:
    int32_t id_;
};

// Opens, writes the bytes (none for an empty file) and closes.
int32_t WriteWhole(const char* path, const void* data, size_t size) {
    PrivateFile file(path);
    int32_t rc = file.OpenResult();
    if (rc == 0 && size > 0) {
        rc = file.WriteAll(data, size);
    }
    if (rc != 0) {
        return rc;
    }
    return file.Close();
}

// An envelope record: zero, the address at offset 8, NUL-terminated at 255.
template <size_t Size>
void AddressRecord(uint8_t (&record)[Size], const char* address) {
    std::memset(record, 0, Size);
    const size_t length = address != nullptr ? std::strlen(address) : 0;
    // A longer address is cut so that the last byte of the text field stays zero from the memset,
    // which ends the text.
    std::memcpy(record + kEnvelopeAddressOffset, address,
                length < kDirectoryTextSize - 1 ? length : kDirectoryTextSize - 1);
}

}  // namespace

int32_t WriteConnectFile(const char* path, int32_t sendMode, const char* serviceDirectory,
                         int32_t processId) {
    // The mode is compared as unsigned: -1 becomes 0xFFFFFFFF, the value of kSendModeGrouped.
    if (static_cast<uint32_t>(sendMode) != kSendModeGrouped) {
        return WriteWhole(path, nullptr, 0);
    }
    uint8_t records[2][kConnectRecordSize] = {};
    PutWord(records[0], 4, kConnectKindFirst);
    WriteConnectRecord(records[1], 0, serviceDirectory, processId);
    return WriteWhole(path, records, sizeof records);
}

int32_t WriteFromFile(const char* path, const char* fromAddress) {
    uint8_t record[kFromRecordSize];
    AddressRecord(record, fromAddress);
    return WriteWhole(path, record, sizeof record);
}

int32_t WriteRcptFile(const char* path, const MailApiMessageBuilder* builder) {
    PrivateFile file(path);
    int32_t rc = file.OpenResult();
    // `rc` is tested in both loops, so the first failed open or write stops all further records.
    // Without recipients the file is left empty.
    for (uint32_t kind = 0; rc == 0 && kind < kRecipientKinds; ++kind) {
        const MailBuilderRecipients& list = builder->recipients[kind];
        for (uint32_t k = 0; rc == 0 && k < list.count; ++k) {
            uint8_t record[kRcptRecordSize];
            AddressRecord(record, list.addresses[k]);
            rc = file.WriteAll(record, sizeof record);
        }
    }
    if (rc != 0) {
        return rc;
    }
    return file.Close();
}

int32_t CreatePrivateFile(const char* path) {
    return WriteWhole(path, nullptr, 0);
}

}  // namespace mailapi
