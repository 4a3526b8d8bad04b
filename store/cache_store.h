// The cache session behind a handle and the account's store: the connection,
// the prepared Eml statement, the message file store and the statements.
#pragma once

#include "store/cache_connection.h"
#include "store/cache_query.h"
#include "store/cache_status.h"
#include "store/store_types.h"

#include "common/framework_object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <new>

namespace store {

class CacheStore;

class CacheSession : public common::FrameworkObject {
  public:
    CacheSession() = default;
    CacheSession(const CacheSession&) = delete;
    CacheSession& operator=(const CacheSession&) = delete;
    ~CacheSession();

    // The current folder of account kind 1, 2 or 4; null for another kind.
    const Text* CurrentFolder(uint32_t kind) const;
    Text* CurrentFolder(uint32_t kind);

    uint32_t accountKind = 0;
    CacheConnection connection;
    std::unique_ptr<CacheStore> store;  // kind 4 only
    Text currentFolder[3];
    Text resultText;
    CacheRows resultRows;
};

// A message source request as SelectEml reads it.
struct EmlRequest {
    Text uid;
    Text section;
    uint32_t form = 0;  // 0 the ".eml" file's path, 1 the Eml table's source
    uint32_t accountKind = 0;
};

class CacheStore : public common::FrameworkObject {
  public:
    CacheStore(CacheConnection& connection, Text mountPoint);
    CacheStore(const CacheStore&) = delete;
    CacheStore& operator=(const CacheStore&) = delete;
    ~CacheStore();

    // Prepares "SELECT Message FROM Eml WHERE UID = ?;". False on failure.
    bool PrepareEmlStatement();

    CacheConnection& Connection() { return connection_; }
    const Text& MountPoint() const { return mountPoint_; }

    // Message file store. UIDs must be decimal or a local id ("F ID" or
    // " FID" followed by hex digits); anything else answers false or
    // CACHE_ERROR_INVALID_ARGUMENT.
    bool MessageDirectory(Text& out, const Text& uid);
    bool EmlPath(Text& out, const Text& uid);
    bool LockPath(Text& out, const Text& uid);
    bool TmpPath(Text& out, const Text& uid);
    Text DatabasePath(uint32_t accountKind) const;
    [[nodiscard]] CacheStatus SelectEml(const EmlRequest& request, Text& result);

    // The select statement of CacheSelect and CacheSelectRows.
    [[nodiscard]] CacheStatus BuildFolderSummaryQuery(CacheQueryPlan& plan, Text* textOut,
                                                      CacheRows* rowsOut);
    [[nodiscard]] CacheStatus StoreSelectText(CacheQueryPlan& plan, Text& result);
    [[nodiscard]] CacheStatus StoreSelectRows(CacheQueryPlan& plan, CacheRows& rows);

    [[nodiscard]] CacheStatus StoreFindFolder(const Text& name, Text& folderId, Text& imapFolderId,
                                              int32_t* attribute, int32_t* localAttribute);
    [[nodiscard]] CacheStatus StoreFindFolderId(const Text& name, Text& folderId,
                                                Text& imapFolderId);
    // 0, or -2 when the statement failed.
    int StoreListMessageStates(const Text& folderId, std::map<uint64_t, uint32_t>& states);
    // The state code of one message: -3 empty or refused UID, -2 failed
    // statement, 0 no row, 1/2/4/5 by size and cache file, 7 placeholder.
    int StoreGetMessageState(const Text& account, const Text& folderId, const Text& uid);

  private:
    // The message's file in its bucket: uid followed by extension.
    bool MessageFilePath(Text& out, const Text& uid, const char* extension);

    CacheConnection& connection_;
    Text mountPoint_;
    sqlite3_stmt* emlStatement_ = nullptr;
};

// The checks every select entry point makes before its work: -1 while the
// damaged flag is set, 8 for a null handle, 0x8000 for a null request;
// CACHE_OK otherwise.
CacheStatus CheckEntry(const CacheSession* handle, const void* request);
// An entry point's answer after its work: -1 when the work left the damaged
// flag set, else status.
CacheStatus DamagedOr(CacheStatus status);

// Runs an entry point's work. Allocation failures inside the store never
// leave it as exceptions: they answer CACHE_ERROR_NO_MEMORY.
template <typename Work>
CacheStatus WithoutExceptions(Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return CACHE_ERROR_NO_MEMORY;
    }
}

// Runs an answering entry point's work on handle: a failing answer leaves
// the handle no answer, neither part of its own nor an earlier one.
template <typename Work>
CacheStatus AnswerWithoutExceptions(CacheSession* handle, Work&& work) {
    CacheStatus status = WithoutExceptions(work);
    if (status != CACHE_OK && handle != nullptr) {
        handle->resultText.clear();
        handle->resultRows.Clear();
    }
    return status;
}

// UID forms accepted in paths: a decimal IMAP UID (RFC 3501 nz-number, 32
// bits) or a local id.
bool IsDecimalUid(const Text& uid);
bool IsLocalMessageId(const Text& uid);
bool IsAcceptedUid(const Text& uid);
// A text safe as one path component (account names, folder ids).
bool IsSafePathComponent(const Text& text);

// A local message id: "F ID" (or " FID"), the current time as a 32-bit time
// value in "%08X", the next pseudo-random number in "%04X".
void MakeLocalMessageId(Text& out, bool spaceFirst);

}  // namespace store
