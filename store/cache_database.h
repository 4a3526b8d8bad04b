// Entry points of the cache store: the mail service client's read-only window
// onto an account's "messages.db" and message files.
//
// Start once (InitCacheDatabase), open a handle per account (kind 4 only),
// ask any number of selects, close it, stop (TermCacheDatabase). Each select
// leaves its answer in the handle until the next call on it or
// CacheFreeResult; answers are owned by the handle.
//
// Text answers have the form: "COUNT n" CR LF, the column names CR LF, then
// one CR LF separated line per row with CSV-quoted text fields.
//
// Every entry point that checks the damaged flag answers CACHE_ERROR_DAMAGED
// while it is set, before its work and again after it. Nothing here blocks
// longer than the busy bound of the connection layer.
#pragma once

#include "store/cache_query.h"
#include "store/cache_status.h"

#include <cstdint>

namespace store {

class CacheSession;
using CacheHandle = CacheSession*;

struct CacheMessageRequest {
    char account[516];
    char uid[72];
    char section[24];  // must be "ALL"
    uint32_t form;     // 0 the ".eml" file's path, 1 the Eml table's source
    uint32_t accountKind;
};
static_assert(sizeof(CacheMessageRequest) == 620);

struct CacheFolderRequest {
    char account[516];
    char folderName[256];
    uint32_t accountKind;
};

struct CachePositionRequest {
    char account[516];
    char key[72];
    CacheQueryCondition groups[kMaxGroups][kMaxConditions];
    char orderColumn[36];
    uint32_t direction;  // 0 ascending, 1 descending
    uint32_t accountKind;
};

// Starts SQLite, looks for the damaged marker in workDirectory (a device
// path ending in "/"), mounts the mail storage. Answers 1, or 0 (null or
// missing directory, mount failed).
int InitCacheDatabase(const char* workDirectory);
// Unmounts, and stops SQLite unless a connection is still open. Answers 1.
int TermCacheDatabase();
int IsCacheDatabaseDamaged();

// Opens a handle for accountKind (4). status receives 1, -1, 0x10, 0x40,
// 0x1000 or 0x2002; without a status pointer nothing is opened.
CacheHandle OpenCacheDatabase(uint32_t accountKind, CacheStatus* status);
// Answers 1, or -1 while damaged. A null handle only reports.
CacheStatus CloseCacheDatabase(CacheHandle handle);

// The answering entry points below (CacheSelect to CacheNormalizeMemberList)
// replace the handle's answer. One that fails leaves no answer at all: neither
// the rows it read before failing nor an earlier answer.
//
// Text cells: the CSV text answer is NUL-terminated, so a cell holding a NUL
// byte is cut at its first NUL and the rest of the answer stands; the rows
// form keeps a cell's bytes as they are (CacheGetCell's text then ends at the
// first NUL). Only the message source (the Eml table's Message) is refused
// with 0x40 when it holds a NUL, since a cut source would be another message.
[[nodiscard]] CacheStatus CacheSelect(CacheHandle handle, const CacheQuery* query);
[[nodiscard]] CacheStatus CacheSelectRows(CacheHandle handle, const CacheQuery* query);
// List statements; relativeCount and key cut the answer to a window of rows
// before (positive count) or after (negative) the key's message in the order
// RecvDate descending, equal ones by ROWID descending, deleted messages left
// out.
[[nodiscard]] CacheStatus CacheSelectGroups(CacheHandle handle, const CacheQuery* query,
                                            int32_t relativeCount, const char* key);
[[nodiscard]] CacheStatus CacheSelectMails(CacheHandle handle, const CacheQuery* query,
                                           int32_t relativeCount, const char* key);
[[nodiscard]] CacheStatus CacheSelectMailsWithGroup(CacheHandle handle, const CacheQuery* query,
                                                    int32_t relativeCount, const char* key);
[[nodiscard]] CacheStatus GetMessagePosition(CacheHandle handle,
                                             const CachePositionRequest* request,
                                             uint32_t* position);
[[nodiscard]] CacheStatus CacheSelectFolder(CacheHandle handle, const CacheFolderRequest* request);
[[nodiscard]] CacheStatus CacheGetMessageSource(CacheHandle handle,
                                                const CacheMessageRequest* request);
[[nodiscard]] CacheStatus CacheNormalizeMemberList(CacheHandle handle, const char* const* texts,
                                                   int32_t count);

// Answer access; no damaged check.
const char* CacheGetResultText(CacheHandle handle);
uint32_t CacheGetRowCount(CacheHandle handle);
uint32_t CacheGetColumnCount(CacheHandle handle);
// Null for an empty cell, a cell outside the answer or a null handle.
const char* CacheGetCell(CacheHandle handle, uint32_t row, uint32_t column);
void CacheFreeResult(CacheHandle handle);

}  // namespace store
