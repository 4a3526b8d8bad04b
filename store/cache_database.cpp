/*
 * Runs the life cycle of a store handle and carries each request from the caller to the CacheStore
 * behind it. InitCacheDatabase must come first: it fills the process-wide mount point from which
 * OpenCacheDatabase builds the database path. A session owns its connection, its store and its
 * latest answers; the selects write into those answers and the CacheGet accessors return pointers
 * into them. Work that can allocate sits in Unguarded functions, and the public functions of the
 * same name wrap them so that a failed allocation becomes a status. The damaged flag is
 * process-wide too, so it is tested again after work as well as before.
 */
#include "store/cache_database.h"

#include "store/cache_connection.h"
#include "store/cache_store.h"
#include "store/cache_text.h"

#include "platform/appmgr/appmgr.h"
#include "platform/hx/hx.h"
#include "platform/oru/oru.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace store {
namespace {

// The last byte is overwritten with the terminator after mounting, so a mount point can use at
// most 15 characters.
constexpr size_t kMountPointBlockSize = 16;
// Buffers of the store come from the C-style allocator, 64-byte aligned.
constexpr size_t kBufferAlignment = 64;

// Process-wide state, written at start and stop only.
char* g_mountPoint = nullptr;
// Pairs sqlite3_initialize with sqlite3_shutdown. It stays true when a stop finds connections
// open, so a later stop can still shut SQLite down.
bool g_sqliteStarted = false;

// Empty while nothing is mounted, which OpenCacheDatabaseUnguarded treats as a failed open.
Text MountPointText() {
    return g_mountPoint != nullptr ? Text(g_mountPoint) : Text();
}

}  // namespace

// Defined here, where CacheStore is a complete type, as destroying the store member requires.
CacheSession::~CacheSession() = default;

// Maps kinds 1, 2 and 4 to slots 0, 1 and 2. Any other value, 3 included, gives null, so callers
// must test the result. The pointer leads into the session and dies with it.
const Text* CacheSession::CurrentFolder(uint32_t kind) const {
    switch (kind) {
        case 1:
            return &currentFolder[0];
        case 2:
            return &currentFolder[1];
        case 4:
            return &currentFolder[2];
        default:
            return nullptr;
    }
}

// Casting const away is sound because this overload is only reached through a non-const session.
Text* CacheSession::CurrentFolder(uint32_t kind) {
    return const_cast<Text*>(static_cast<const CacheSession*>(this)->CurrentFolder(kind));
}

// SQLite is started before the argument is looked at, so it may be running even when the answer is
// 0; TermCacheDatabase still stops it then.
static int InitCacheDatabaseUnguarded(const char* workDirectory) {
    if (sqlite3_initialize() == SQLITE_OK) {
        g_sqliteStarted = true;
    }
    if (workDirectory == nullptr) {
        return 0;
    }
    if (CheckDamagedMarker(workDirectory) != 0) {
        return 0;
    }
    // A block kept from an earlier start is reused, so starting again without a stop does not
    // mount twice.
    if (g_mountPoint == nullptr) {
        g_mountPoint = static_cast<char*>(Oru_memalign(kBufferAlignment, kMountPointBlockSize));
        if (g_mountPoint == nullptr) {
            return 0;
        }
        std::memset(g_mountPoint, 0, kMountPointBlockSize);
        if (AppMgr_MountStorage(APPMGR_MOUNT_MAIL_STORAGE, g_mountPoint) != 0) {
            return 0;
        }
        // The block is the platform's to fill; never trust it to hold its
        // terminator.
        g_mountPoint[kMountPointBlockSize - 1] = '\0';
    }
    return 1;
}

// The unmount needs the path in the block, so it comes before the free. Resetting the pointer lets
// a later InitCacheDatabase mount afresh.
int TermCacheDatabase() {
    if (g_mountPoint != nullptr) {
        (void)AppMgr_UnmountStorage(g_mountPoint);
        Oru_free(g_mountPoint);
        g_mountPoint = nullptr;
    }
    // Shutting SQLite down under a handle that a caller still holds would free
    // it under them.
    if (g_sqliteStarted && OpenConnectionCount() == 0) {
        sqlite3_shutdown();
        g_sqliteStarted = false;
    }
    return 1;
}

int IsCacheDatabaseDamaged() {
    return GetDamagedFlag();
}

// Until the final release the unique_ptr owns the session, so each early return, or an exception,
// also destroys whatever was opened so far.
static CacheHandle OpenCacheDatabaseUnguarded(uint32_t accountKind, CacheStatus* status) {
    if (status == nullptr) {
        return nullptr;
    }
    *status = CACHE_OK;
    if (GetDamagedFlag() != 0) {
        *status = CACHE_ERROR_DAMAGED;
        return nullptr;
    }
    // FrameworkObject's allocation answers null instead of throwing.
    std::unique_ptr<CacheSession> session(new CacheSession);
    if (!session) {
        *status = CACHE_ERROR_NO_MEMORY;
        return nullptr;
    }
    // Kept as the default for message requests that leave their own account kind at 0.
    session->accountKind = accountKind;
    if (accountKind != kAccountKindMail) {
        *status = CACHE_ERROR_UNSUPPORTED;
        return nullptr;
    }
    if (HxManager_GetState() != 1) {
        *status = CACHE_ERROR_NETWORK_NOT_READY;
        return nullptr;
    }
    // An empty mount point is refused before the join, otherwise "messages.db" would be opened as
    // a relative path. The join adds no separator: "abc0:" gives "abc0:messages.db".
    Text mountPoint = MountPointText();
    if (mountPoint.empty() ||
        OpenConnection(session->connection, mountPoint + "messages.db") != 1) {
        *status = GetDamagedFlag() != 0 ? CACHE_ERROR_DAMAGED : CACHE_ERROR_QUERY_FAILED;
        return nullptr;
    }
    session->store.reset(new CacheStore(session->connection, mountPoint));
    if (!session->store) {
        *status = CACHE_ERROR_NO_MEMORY;
        return nullptr;
    }
    // The mask below reduces an extended SQLite code to its primary one: SQLITE_BUSY_SNAPSHOT,
    // 517, becomes 5, which is SQLITE_BUSY.
    if (!session->store->PrepareEmlStatement()) {
        // A garbage file shows itself at this first read of the schema; a
        // busy database past the bound is a failed query, not lost memory.
        int code = sqlite3_errcode(session->connection.db) & 0xff;
        *status = GetDamagedFlag() != 0 ? CACHE_ERROR_DAMAGED
                  : code == SQLITE_BUSY ? CACHE_ERROR_QUERY_FAILED
                                        : CACHE_ERROR_NO_MEMORY;
        return nullptr;
    }
    // The flag belongs to the process, not to this session, so it can be set even though every
    // step here succeeded.
    if (GetDamagedFlag() != 0) {
        *status = CACHE_ERROR_DAMAGED;
        return nullptr;
    }
    // Ownership passes to the caller, who gives it back through CloseCacheDatabase.
    return session.release();
}

// Deleting null does nothing, so a null handle just reads the flag. Text pointers obtained from
// the handle are invalid afterwards.
CacheStatus CloseCacheDatabase(CacheHandle handle) {
    delete handle;
    return GetDamagedFlag() != 0 ? CACHE_ERROR_DAMAGED : CACHE_OK;
}

// The order decides which error wins: damage hides a null handle, and a null handle hides a null
// request.
CacheStatus CheckEntry(const CacheSession* handle, const void* request) {
    if (GetDamagedFlag() != 0) {
        return CACHE_ERROR_DAMAGED;
    }
    if (handle == nullptr) {
        return CACHE_ERROR_INVALID_ARGUMENT;
    }
    if (request == nullptr) {
        return CACHE_ERROR_INVALID_REQUEST;
    }
    return CACHE_OK;
}

// Overrides success as well, so an answer read while damage came to light is not reported as good.
CacheStatus DamagedOr(CacheStatus status) {
    return GetDamagedFlag() != 0 ? CACHE_ERROR_DAMAGED : status;
}

// The select statement of CacheSelect (text form) and CacheSelectRows.
static CacheStatus CacheSelectUnguarded(CacheHandle handle, const CacheQuery* query,
                                        bool rowsForm) {
    CacheStatus status = CheckEntry(handle, query);
    if (status != CACHE_OK) {
        return status;
    }
    // Emptied before planning, so a query that BuildQueryPlan rejects cannot leave the previous
    // answer of this form behind.
    if (rowsForm) {
        handle->resultRows.Clear();
    } else {
        handle->resultText.clear();
    }
    CacheQueryPlan plan;
    Text folderId;
    status = BuildQueryPlan(*handle, *query, plan, folderId);
    if (status != CACHE_OK) {
        return status;
    }
    // The kind tested is the one in the finished plan, not the one the session was opened with.
    if (plan.accountKind != kAccountKindMail || !handle->store) {
        return CACHE_ERROR_INVALID_REQUEST;
    }
    status = rowsForm ? handle->store->StoreSelectRows(plan, handle->resultRows)
                      : handle->store->StoreSelectText(plan, handle->resultText);
    return DamagedOr(status);
}

static CacheStatus CacheGetMessageSourceUnguarded(CacheHandle handle,
                                                  const CacheMessageRequest* request) {
    CacheStatus status = CheckEntry(handle, request);
    if (status != CACHE_OK) {
        return status;
    }
    handle->resultText.clear();
    EmlRequest local;
    if (!ReadField(request->uid, local.uid) || !ReadField(request->section, local.section)) {
        return CACHE_ERROR_INVALID_ARGUMENT;
    }
    local.form = request->form;
    // A request kind of 0 takes the session's: 0 on a session of kind 4 passes the next test,
    // while 1 is refused.
    local.accountKind = request->accountKind != 0 ? request->accountKind : handle->accountKind;
    if (local.accountKind != kAccountKindMail) {
        return CACHE_ERROR_INVALID_REQUEST;
    }
    // Tested on each call as well as at open, since the state can change while a handle lives.
    if (HxManager_GetState() != 1) {
        return CACHE_ERROR_NETWORK_NOT_READY;
    }
    if (!handle->store) {
        return CACHE_ERROR_INVALID_REQUEST;
    }
    return DamagedOr(handle->store->SelectEml(local, handle->resultText));
}

// Works on the caller's strings alone, so it skips CheckEntry and also runs while the database is
// damaged. texts must hold at least count pointers.
static CacheStatus CacheNormalizeMemberListUnguarded(CacheHandle handle, const char* const* texts,
                                                     int32_t count) {
    if (texts == nullptr || count < 1 || handle == nullptr) {
        return CACHE_ERROR_INVALID_ARGUMENT;
    }
    handle->resultText.clear();
    List<Text> members;
    members.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // A null entry counts as an empty string, because constructing a Text from a null pointer
        // is not allowed.
        members.emplace_back(texts[i] != nullptr ? texts[i] : "");
    }
    SortUniqueJoin(members, handle->resultText);
    return CACHE_OK;
}

// An empty answer and a null handle both give null. The pointer holds only until the handle's text
// is next changed or freed.
const char* CacheGetResultText(CacheHandle handle) {
    if (handle == nullptr || handle->resultText.empty()) {
        return nullptr;
    }
    return handle->resultText.c_str();
}

uint32_t CacheGetRowCount(CacheHandle handle) {
    return handle != nullptr ? static_cast<uint32_t>(handle->resultRows.Count()) : 0;
}

// The first row stands for all of them, so an answer without rows reports 0 columns.
uint32_t CacheGetColumnCount(CacheHandle handle) {
    if (handle == nullptr || handle->resultRows.IsEmpty()) {
        return 0;
    }
    return static_cast<uint32_t>(handle->resultRows[0].cells.Count());
}

// Comparing unsigned rejects huge indexes before the signed casts: with 3 rows, row 3 and row
// 0xFFFFFFFF both give null, and the latter never turns into -1.
const char* CacheGetCell(CacheHandle handle, uint32_t row, uint32_t column) {
    if (handle == nullptr || row >= static_cast<uint32_t>(handle->resultRows.Count())) {
        return nullptr;
    }
    const common::Vector<Text>& cells = handle->resultRows[static_cast<int32_t>(row)].cells;
    if (column >= static_cast<uint32_t>(cells.Count()) ||
        cells[static_cast<int32_t>(column)].empty()) {
        return nullptr;
    }
    return cells[static_cast<int32_t>(column)].c_str();
}

// Swapping with empty temporaries hands the buffers to objects that die at once, which releases
// the memory; clearing could keep the capacity.
void CacheFreeResult(CacheHandle handle) {
    if (handle == nullptr) {
        return;
    }
    Text().swap(handle->resultText);
    CacheRows().Swap(handle->resultRows);
}

// Allocation failures inside the store never leave it as exceptions.
int InitCacheDatabase(const char* workDirectory) {
    try {
        return InitCacheDatabaseUnguarded(workDirectory);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

CacheHandle OpenCacheDatabase(uint32_t accountKind, CacheStatus* status) {
    try {
        return OpenCacheDatabaseUnguarded(accountKind, status);
    } catch (const std::bad_alloc&) {
        if (status != nullptr) {
            *status = CACHE_ERROR_NO_MEMORY;
        }
        return nullptr;
    }
}

// The handle goes to AnswerWithoutExceptions before any null test, so that helper must cope with
// null. The lambda captures the arguments by reference and has to run before this call returns.
CacheStatus CacheSelect(CacheHandle handle, const CacheQuery* query) {
    return AnswerWithoutExceptions(handle,
                                   [&] { return CacheSelectUnguarded(handle, query, false); });
}

CacheStatus CacheSelectRows(CacheHandle handle, const CacheQuery* query) {
    return AnswerWithoutExceptions(handle,
                                   [&] { return CacheSelectUnguarded(handle, query, true); });
}

CacheStatus CacheGetMessageSource(CacheHandle handle, const CacheMessageRequest* request) {
    return AnswerWithoutExceptions(handle,
                                   [&] { return CacheGetMessageSourceUnguarded(handle, request); });
}

CacheStatus CacheNormalizeMemberList(CacheHandle handle, const char* const* texts, int32_t count) {
    return AnswerWithoutExceptions(
        handle, [&] { return CacheNormalizeMemberListUnguarded(handle, texts, count); });
}

}  // namespace store
