// The layer between the cache store and SQLite: the read-only connection, the
// prepared-statement executor with its bounded busy retry, the CSV and rows
// answer forms, helpers for statements without answers, and the
// damaged-database marker "messages.db.error".
//
// Busy waits are bounded: SQLite's own busy time-out and the store's retries
// together never exceed the total bound (about 30 s by default); a statement
// still busy then fails. A cancel check (SetStatementCancelCheck) ends a busy
// wait, or a statement that runs, within a few milliseconds. Only corruption
// (SQLITE_CORRUPT, SQLITE_NOTADB and SQLITE_FORMAT) marks the database
// damaged; the damaged flag, once set, stays set for the life of the process.
#pragma once

#include "store/store_types.h"

#include "common/vector.h"

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// One row of the rows answer: one cell per result column.
struct CacheRow {
    common::Vector<Text> cells;
};
using CacheRows = common::Vector<CacheRow>;

struct CacheConnection {
    CacheConnection() = default;
    CacheConnection(const CacheConnection&) = delete;
    CacheConnection& operator=(const CacheConnection&) = delete;
    ~CacheConnection();

    sqlite3* db = nullptr;
    uint32_t inTransaction = 0;
    Text path;  // the device path the connection was opened with
};

// Opens path (a device path) read-only with the busy time-out. Answers 1, or
// 0 when already open or the open failed (a damaging result marks damage).
[[nodiscard]] int OpenConnection(CacheConnection& connection, const Text& path);
// The same, read-write and creating the file: for the store's writers (the
// mail-store tool and the resident service), never for the cache store.
[[nodiscard]] int OpenConnectionForWriting(CacheConnection& connection, const Text& path);
// Rolls back an open transaction and closes. Answers 1, or 0 without a handle
// or when SQLite refused to close (the handle stays).
int CloseConnection(CacheConnection& connection);

// What the executor does with a cell holding a NUL byte. Cut: the text form
// keeps the cell's bytes before its first NUL (the text answer is
// NUL-terminated, so nothing after it could travel) and the rows form keeps
// all of the cell's bytes; the rest of the answer is unharmed. Refuse: the
// run fails; for the message source, which must never come back cut.
enum class NulCells { Cut, Refuse };

// The executor. With statement null the SQL text is prepared and finalised
// here; a statement passed in is reset and left to its owner. Every value of
// binds is bound as text, in order. Text form (textOut): rows joined by CR
// LF, fields by ","; with quoteMode 1 fields are quoted as CSV. Rows form
// (rowsOut, appended to): one cell per column, empty for NULL. Cells with a
// NUL byte as nul says. Answers 1, or 0 on failure.
[[nodiscard]] int RunQuery(CacheConnection& connection, sqlite3_stmt* statement, const Text& sql,
                           const List<Text>& binds, int quoteMode, Text* textOut,
                           CacheRows* rowsOut, uint32_t* rowCount, NulCells nul = NulCells::Cut);
[[nodiscard]] int QueryText(CacheConnection& connection, const Text& sql, const List<Text>& binds,
                            int quoteMode, Text& textOut, uint32_t* rowCount);
[[nodiscard]] int QueryRows(CacheConnection& connection, const Text& sql, const List<Text>& binds,
                            CacheRows& rowsOut, uint32_t* rowCount);
[[nodiscard]] int QueryTextWithStatement(CacheConnection& connection, sqlite3_stmt* statement,
                                         const List<Text>& binds, int quoteMode, Text& textOut,
                                         uint32_t* rowCount, NulCells nul = NulCells::Cut);

// Prepares sql; null on failure (a damaging result marks damage).
sqlite3_stmt* PrepareStatement(CacheConnection& connection, const Text& sql);
void FinalizeStatement(sqlite3_stmt* statement);

// Statements without answers, with the bounded busy retry and damage test.
bool ExecSql(CacheConnection& connection, const Text& sql);
int ExecWithChanges(CacheConnection& connection, const Text& sql, uint32_t* changes);
int BeginTransaction(CacheConnection& connection);
bool CommitTransaction(CacheConnection& connection);
void RollbackTransaction(CacheConnection& connection);
// Runs sql once per set of bound values: the total of changed rows, or the
// sum of the numeric answers; -1 on failure.
int64_t ExecBatch(CacheConnection& connection, const Text& sql, const List<List<Text>>& sets);
int64_t ExecBatchSum(CacheConnection& connection, const Text& sql, const List<List<Text>>& sets);
bool AttachDatabase(CacheConnection& connection, const Text& path, const Text& alias);
bool DetachDatabase(CacheConnection& connection, const Text& alias);
// name must be a plain pragma name; anything else answers 0.
[[nodiscard]] int PragmaGet(CacheConnection& connection, const Text& name, Text& out);
[[nodiscard]] int GetUserVersion(CacheConnection& connection, uint32_t& out);
int SetPragma(CacheConnection& connection, const Text& name, int value);

// Quotes a CSV field that holds a comma, a double quote, CR or LF.
int QuoteCsvField(Text& text);

// Damaged-database state.
// 0, -1 (null text or the directory's status can't be read), -2 (no memory).
int CheckDamagedMarker(const char* workDirectory);
int GetDamagedFlag();
void CreateDamagedMarker();
bool IsDamagingResult(int code);
// Forgets the marker path and flag: for tests that start the store again in
// one process.
void ResetDamagedStateForTesting();

// Busy bounds in milliseconds: SQLite's busy time-out (20,000 by default) and
// the whole wait of one statement (30,000 by default).
void SetBusyBounds(uint32_t sqliteTimeoutMs, uint32_t totalMs);

// Asked, on the thread that runs a statement, between the 2 ms steps of its
// busy waits and every 1,000 steps of its run: true ends the wait or
// interrupts the statement at once, which then fails as cancelled. Null (the
// default) never cancels. The mail service client sets it to its worker's
// cancel byte and its stop.
using StatementCancelCheck = bool (*)();
void SetStatementCancelCheck(StatementCancelCheck check);
// True when the last statement run on this thread ended because of the
// cancel check.
[[nodiscard]] bool LastStatementCancelled();

// Sees every statement the executor runs, with its bound values: for the
// benchmarks, which run the same SQL directly. Null to stop.
using StatementObserver = void (*)(void* context, const Text& sql, const List<Text>& binds);
void SetStatementObserver(StatementObserver observer, void* context);

// Number of connections open in this process.
int OpenConnectionCount();

}  // namespace store
