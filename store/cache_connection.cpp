/*
 * Runs SQL against the SQLite cache database and returns answers as comma-separated text or as
 * rows of cells. Queries meet in RunQuery and plain commands in ExecStatement; both put a
 * BusyBudget around the statement, which limits the waits on a locked database and lets the cancel
 * check end it. A result that means a corrupt file raises a flag and writes a marker file, but
 * only once CheckDamagedMarker has learnt the work directory, so that call comes first. The flag,
 * the marker path and the observer have no lock, so requests must come one at a time.
 */
#include "store/cache_connection.h"

#include "store/file_access.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace store {
namespace {

// Process-wide damaged state: written at start and on a damaging result,
// read without a lock (callers serialise requests).
bool g_damaged = false;
Text g_markerPath;

// The first bound holds for one wait inside SQLite, the second for the whole statement. With 20000
// and 30000, a first wait gives up after 20 s, the executor pauses 0.5 s, and the next wait has
// about 9.5 s left.
std::atomic<uint32_t> g_sqliteTimeoutMs{20000};
std::atomic<uint32_t> g_totalBusyMs{30000};
std::atomic<int> g_openConnections{0};
StatementObserver g_observer = nullptr;
void* g_observerContext = nullptr;

constexpr int kBusyRetryMs = 500;
// A busy wait sleeps in steps this long, asking the cancel check between
// them, so that a cancel or a stop ends it within a step or two.
constexpr int kBusyStepMs = 2;
// A running statement asks the cancel check every this many virtual-machine
// steps.
constexpr int kProgressSteps = 1000;

std::atomic<StatementCancelCheck> g_cancelCheck{nullptr};
thread_local bool t_lastCancelled = false;

using Clock = std::chrono::steady_clock;

bool CancelRequested() {
    // The pointer is loaded once, so a check taken away between the test and the call cannot lead
    // to a call through null.
    StatementCancelCheck check = g_cancelCheck.load(std::memory_order_acquire);
    return check != nullptr && check();
}

// Bounds the busy waits of one statement and ends them, and the statement
// itself, when the cancel check asks: SQLite waits through the busy handler
// (each wait within SQLite's time-out and the statement's total), the
// executor retries a busy answer within the total.
class BusyBudget {
  public:
    // SQLite keeps one busy handler per connection, so this replaces the plain time-out set at
    // opening. Two budgets must not overlap on one connection: the end of the inner one would take
    // the outer one's handlers away.
    explicit BusyBudget(sqlite3* db) : db_(db), start_(Clock::now()), total_(g_totalBusyMs.load()) {
        sqlite3_busy_handler(db_, &BusyBudget::OnBusy, this);
        sqlite3_progress_handler(db_, kProgressSteps, &BusyBudget::OnProgress, this);
    }
    ~BusyBudget() {
        // Both handlers hold a pointer to this object and must be gone before it is; setting the
        // plain time-out replaces the busy handler.
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        sqlite3_busy_timeout(db_, static_cast<int>(std::min(g_sqliteTimeoutMs.load(), total_)));
        t_lastCancelled = cancelled_;
    }

    // After SQLITE_BUSY: waits one retry step when the bound allows it.
    bool RetryAfterBusy() {
        // The pause is made of short steps so that a cancel is noticed early. With 30000 ms in
        // total and 29800 spent, Step runs out of time after about 200 ms and the answer is false.
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kBusyRetryMs);
        while (Clock::now() < until) {
            if (!Step()) {
                return false;
            }
        }
        return RemainingMs() > 0 && !cancelled_;
    }

  private:
    // SQLite passes count 0 at the start of each wait on a lock, which restarts the clock for that
    // wait. The answer 0 makes it give up with SQLITE_BUSY, 1 makes it try again.
    static int OnBusy(void* self, int count) {
        auto* budget = static_cast<BusyBudget*>(self);
        if (count == 0) {
            budget->waitStart_ = Clock::now();
        }
        const int64_t waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - budget->waitStart_)
                .count();
        if (waited >= static_cast<int64_t>(g_sqliteTimeoutMs.load())) {
            return 0;
        }
        return budget->Step() ? 1 : 0;
    }

    // A nonzero answer makes SQLite stop the running statement with SQLITE_INTERRUPT, which is not
    // a busy code and so is not retried.
    static int OnProgress(void* self) {
        auto* budget = static_cast<BusyBudget*>(self);
        if (CancelRequested()) {
            budget->cancelled_ = true;
            return 1;
        }
        return 0;
    }

    // One sleep of at most a step, within the total; false when the total
    // is spent or a cancel came.
    bool Step() {
        if (CancelRequested()) {
            cancelled_ = true;
            return false;
        }
        const int64_t left = RemainingMs();
        if (left <= 0) {
            return false;
        }
        sqlite3_sleep(static_cast<int>(std::min<int64_t>(kBusyStepMs, left)));
        // Asked again after the sleep, so a cancel that came meanwhile ends the wait without
        // another try at the lock.
        if (CancelRequested()) {
            cancelled_ = true;
            return false;
        }
        return true;
    }

    // Signed, so an overspent total comes out below zero instead of wrapping to a huge number.
    int64_t RemainingMs() const {
        auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
        return static_cast<int64_t>(total_) - spent;
    }

    sqlite3* db_;
    Clock::time_point start_;
    Clock::time_point waitStart_;
    uint32_t total_;
    bool cancelled_ = false;
};

void MarkDamageIfDamaging(int code) {
    if (IsDamagingResult(code)) {
        CreateDamagedMarker();
    }
}

// Prepares sql, retrying a busy database within budget; null on failure. A
// garbage database file first shows itself here, at the first read of the
// schema, and is marked damaged.
sqlite3_stmt* PrepareWithinBudget(sqlite3* db, const Text& sql, BusyBudget& budget) {
    for (;;) {
        sqlite3_stmt* statement = nullptr;
        int rc =
            sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
        // SQL that is empty or only a comment prepares with SQLITE_OK but gives no statement; that
        // counts as a failure here.
        if (rc == SQLITE_OK && statement != nullptr) {
            return statement;
        }
        sqlite3_finalize(statement);
        // The low byte is the primary code, so extended busy codes are retried too:
        // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff = 5.
        if ((rc & 0xff) == SQLITE_BUSY && budget.RetryAfterBusy()) {
            continue;
        }
        MarkDamageIfDamaging(rc);
        return nullptr;
    }
}

int ExecStatement(CacheConnection& connection, const char* sql) {
    if (connection.db == nullptr) {
        return SQLITE_MISUSE;
    }
    BusyBudget budget(connection.db);
    for (;;) {
        char* message = nullptr;
        int rc = sqlite3_exec(connection.db, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            MarkDamageIfDamaging(rc);
        }
        sqlite3_free(message);
        if ((rc & 0xff) == SQLITE_BUSY && budget.RetryAfterBusy()) {
            continue;
        }
        return rc;
    }
}

bool IsPragmaName(const Text& name) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

int OpenWithFlags(CacheConnection& connection, const Text& path, int flags) {
    // An open connection is refused and left as it is; the caller must close it first.
    if (connection.db != nullptr) {
        return 0;
    }
    Text hostPath;
    if (!HostPathOf(path, hostPath)) {
        return 0;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(hostPath.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        MarkDamageIfDamaging(rc);
        // sqlite3_open_v2 can hand back a handle even when it fails, and that handle must be
        // closed too.
        sqlite3_close(db);
        return 0;
    }
    if (sqlite3_busy_timeout(db, static_cast<int>(std::min(g_sqliteTimeoutMs.load(),
                                                           g_totalBusyMs.load()))) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    connection.db = db;
    connection.path = path;
    g_openConnections.fetch_add(1);
    return 1;
}

// Tests the raw bytes so that only cells in need of quotes are copied into a Text; the characters
// must stay the same as in QuoteCsvField.
bool NeedsQuoting(const char* data, int size) {
    for (int i = 0; i < size; ++i) {
        char c = data[i];
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

// Appends a column of the current row to an answer. A cell with a NUL byte
// inside answers false under NulCells::Refuse; under NulCells::Cut a text
// answer (cut true) keeps the bytes before the first NUL, since the answer
// travels as NUL-terminated text, and a rows cell (cut false) keeps them all.
bool AppendTextCell(sqlite3_stmt* statement, int column, int quoteMode, NulCells nul, bool cut,
                    Text& out) {
    // The type is read first because sqlite3_column_text may convert the value, after which the
    // type is undefined; the byte count is asked after that conversion. A NULL cell adds nothing,
    // like an empty one.
    int type = sqlite3_column_type(statement, column);
    if (type == SQLITE_NULL) {
        return true;
    }
    const char* data = type == SQLITE_BLOB
                           ? static_cast<const char*>(sqlite3_column_blob(statement, column))
                           : reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    int size = sqlite3_column_bytes(statement, column);
    if (data == nullptr || size <= 0) {
        return true;
    }
    const void* firstNul = std::memchr(data, '\0', static_cast<size_t>(size));
    if (firstNul != nullptr) {
        if (nul == NulCells::Refuse) {
            return false;
        }
        if (cut) {
            size = static_cast<int>(static_cast<const char*>(firstNul) - data);
        }
    }
    if (quoteMode == 1 && type != SQLITE_INTEGER && type != SQLITE_FLOAT &&
        NeedsQuoting(data, size)) {
        Text field(data, static_cast<size_t>(size));
        QuoteCsvField(field);
        out += field;
    } else {
        out.append(data, static_cast<size_t>(size));
    }
    return true;
}

}  // namespace

CacheConnection::~CacheConnection() {
    CloseConnection(*this);
}

int OpenConnection(CacheConnection& connection, const Text& path) {
    // 0x10000000 selects the platform module's own file access; plain SQLite
    // opens read-only.
    return OpenWithFlags(connection, path, SQLITE_OPEN_READONLY);
}

int OpenConnectionForWriting(CacheConnection& connection, const Text& path) {
    return OpenWithFlags(connection, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

int CloseConnection(CacheConnection& connection) {
    if (connection.db == nullptr) {
        return 0;
    }
    if (connection.inTransaction != 0) {
        ExecStatement(connection, "ROLLBACK");
        connection.inTransaction = 0;
    }
    // SQLite refuses to close while a prepared statement is not finalized; the connection then
    // stays open with db set, and the answer is 0.
    if (sqlite3_close(connection.db) != SQLITE_OK) {
        return 0;
    }
    connection.db = nullptr;
    g_openConnections.fetch_sub(1);
    return 1;
}

// Runs the given statement, or prepares sql itself when statement is null; answers 1 when the
// statement ran to its end and 0 on failure. After a failure the outputs may hold what was read up
// to then.
int RunQuery(CacheConnection& connection, sqlite3_stmt* statement, const Text& sql,
             const List<Text>& binds, int quoteMode, Text* textOut, CacheRows* rowsOut,
             uint32_t* rowCount, NulCells nul) {
    if (connection.db == nullptr) {
        return 0;
    }
    if (rowCount != nullptr) {
        *rowCount = 0;
    }
    if (textOut != nullptr) {
        textOut->clear();
    }
    if (g_observer != nullptr) {
        g_observer(g_observerContext, statement != nullptr ? Text(sqlite3_sql(statement)) : sql,
                   binds);
    }
    BusyBudget budget(connection.db);
    sqlite3_stmt* owned = nullptr;
    if (statement == nullptr) {
        owned = PrepareWithinBudget(connection.db, sql, budget);
        if (owned == nullptr) {
            return 0;
        }
        statement = owned;
    } else {
        // SQLite refuses new values on a statement in mid-run, hence the reset; clearing sets the
        // parameters to NULL, so none keeps a value of the previous run.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }

    int answer = 1;
    for (size_t i = 0; i < binds.size(); ++i) {
        // Parameters are numbered from 1. SQLITE_TRANSIENT makes SQLite take its own copy, and a
        // value beyond the last parameter fails the query.
        if (sqlite3_bind_text(statement, static_cast<int>(i + 1), binds[i].c_str(),
                              static_cast<int>(binds[i].size()), SQLITE_TRANSIENT) != SQLITE_OK) {
            answer = 0;
            break;
        }
    }
    uint32_t rows = 0;
    while (answer == 1) {
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            int columns = sqlite3_column_count(statement);
            if (textOut != nullptr) {
                // The separator goes before each row but the first, so rows (1,a) and (2,b) give
                // "1,a", CR LF, "2,b" with no line end after the last.
                if (rows > 0) {
                    *textOut += "\r\n";
                }
                for (int c = 0; c < columns && answer == 1; ++c) {
                    if (c > 0) {
                        *textOut += ',';
                    }
                    if (!AppendTextCell(statement, c, quoteMode, nul, true, *textOut)) {
                        answer = 0;
                    }
                }
            }
            if (rowsOut != nullptr) {
                // Rows are copied when the list grows: grow it by doubling so
                // that a long answer is copied a bounded number of times.
                if (rowsOut->Count() == rowsOut->Capacity()) {
                    rowsOut->Reserve(rowsOut->Capacity() < 10 ? 10 : rowsOut->Capacity() * 2);
                }
                rowsOut->PushBack(CacheRow());
                CacheRow& row = rowsOut->Back();
                row.cells.Reserve(columns);
                for (int c = 0; c < columns && answer == 1; ++c) {
                    row.cells.PushBack(Text());
                    if (!AppendTextCell(statement, c, 0, nul, false, row.cells.Back())) {
                        answer = 0;
                    }
                }
            }
            ++rows;
            continue;
        }
        if (rc == SQLITE_DONE) {
            break;
        }
        // Only a run that has delivered no row may start over; a later restart would append the
        // same rows again.
        if ((rc & 0xff) == SQLITE_BUSY && rows == 0 && budget.RetryAfterBusy()) {
            sqlite3_reset(statement);
            continue;
        }
        MarkDamageIfDamaging(sqlite3_errcode(connection.db));
        answer = 0;
    }
    if (rowCount != nullptr) {
        *rowCount = rows;
    }
    if (owned != nullptr) {
        sqlite3_finalize(owned);
    } else {
        sqlite3_reset(statement);
    }
    return answer;
}

int QueryText(CacheConnection& connection, const Text& sql, const List<Text>& binds, int quoteMode,
              Text& textOut, uint32_t* rowCount) {
    return RunQuery(connection, nullptr, sql, binds, quoteMode, &textOut, nullptr, rowCount);
}

int QueryRows(CacheConnection& connection, const Text& sql, const List<Text>& binds,
              CacheRows& rowsOut, uint32_t* rowCount) {
    return RunQuery(connection, nullptr, sql, binds, 0, nullptr, &rowsOut, rowCount);
}

int QueryTextWithStatement(CacheConnection& connection, sqlite3_stmt* statement,
                           const List<Text>& binds, int quoteMode, Text& textOut,
                           uint32_t* rowCount, NulCells nul) {
    // RunQuery takes a null statement as an order to prepare its own, so null is turned away here.
    if (statement == nullptr) {
        return 0;
    }
    return RunQuery(connection, statement, Text(), binds, quoteMode, &textOut, nullptr, rowCount,
                    nul);
}

// The caller owns the statement and must finalize it before CloseConnection. The budget ends on
// return; each later run gets its own from RunQuery.
sqlite3_stmt* PrepareStatement(CacheConnection& connection, const Text& sql) {
    if (connection.db == nullptr) {
        return nullptr;
    }
    BusyBudget budget(connection.db);
    return PrepareWithinBudget(connection.db, sql, budget);
}

void FinalizeStatement(sqlite3_stmt* statement) {
    sqlite3_finalize(statement);
}

bool ExecSql(CacheConnection& connection, const Text& sql) {
    return ExecStatement(connection, sql.c_str()) == SQLITE_OK;
}

int ExecWithChanges(CacheConnection& connection, const Text& sql, uint32_t* changes) {
    int rc = ExecStatement(connection, sql.c_str());
    if (rc == SQLITE_OK && changes != nullptr) {
        *changes = static_cast<uint32_t>(sqlite3_changes(connection.db));
    }
    return rc;
}

int BeginTransaction(CacheConnection& connection) {
    // SQLite does not nest BEGIN, so a second one is refused. A plain BEGIN takes no lock yet; a
    // busy database shows at the first read or write after it.
    if (connection.inTransaction != 0 ||
        ExecStatement(connection, "BEGIN TRANSACTION") != SQLITE_OK) {
        return 0;
    }
    connection.inTransaction = 1;
    return 1;
}

bool CommitTransaction(CacheConnection& connection) {
    if (connection.inTransaction == 0) {
        return false;
    }
    connection.inTransaction = 0;
    return ExecStatement(connection, "COMMIT") == SQLITE_OK;
}

void RollbackTransaction(CacheConnection& connection) {
    if (connection.inTransaction == 0) {
        return;
    }
    connection.inTransaction = 0;
    ExecStatement(connection, "ROLLBACK");
}

namespace {

// Runs one prepared statement per value set and adds up the changed rows, or with sum the number
// at the head of each text answer. Sets that change 2, 0 and 1 rows give 3; no sets give 0. A
// failing set ends the batch with -1, and the sets before it stay applied unless the caller rolls
// back.
int64_t RunBatch(CacheConnection& connection, const Text& sql, const List<List<Text>>& sets,
                 bool sum) {
    sqlite3_stmt* statement = PrepareStatement(connection, sql);
    if (statement == nullptr) {
        return -1;
    }
    int64_t total = 0;
    for (const List<Text>& values : sets) {
        Text answer;
        if (QueryTextWithStatement(connection, statement, values, 0, answer, nullptr) != 1) {
            total = -1;
            break;
        }
        total += sum ? std::atoll(answer.c_str()) : sqlite3_changes(connection.db);
    }
    sqlite3_finalize(statement);
    return total;
}

}  // namespace

int64_t ExecBatch(CacheConnection& connection, const Text& sql, const List<List<Text>>& sets) {
    return RunBatch(connection, sql, sets, false);
}

int64_t ExecBatchSum(CacheConnection& connection, const Text& sql, const List<List<Text>>& sets) {
    return RunBatch(connection, sql, sets, true);
}

bool AttachDatabase(CacheConnection& connection, const Text& path, const Text& alias) {
    // Only the sign of the total matters: ATTACH sets no change count, so sqlite3_changes still
    // gives the figure of an earlier statement.
    return ExecBatch(connection, "ATTACH DATABASE ? AS ?", {{path, alias}}) >= 0;
}

bool DetachDatabase(CacheConnection& connection, const Text& alias) {
    return ExecBatch(connection, "DETACH DATABASE ?", {{alias}}) >= 0;
}

int PragmaGet(CacheConnection& connection, const Text& name, Text& out) {
    if (!IsPragmaName(name)) {
        return 0;
    }
    return QueryText(connection, "PRAGMA " + name + ";", {}, 0, out, nullptr);
}

int GetUserVersion(CacheConnection& connection, uint32_t& out) {
    Text text;
    int answer = PragmaGet(connection, "user_version", text);
    if (answer == 1) {
        // A version stored as -1 comes out as 4294967295; on failure out keeps its old value.
        out = static_cast<uint32_t>(std::atoi(text.c_str()));
    }
    return answer;
}

int SetPragma(CacheConnection& connection, const Text& name, int value) {
    if (IsPragmaName(name)) {
        ExecStatement(connection, ("PRAGMA " + name + " = " + std::to_string(value)).c_str());
    }
    return 1;
}

int QuoteCsvField(Text& text) {
    if (text.find_first_of(",\"\r\n") == Text::npos) {
        return 1;
    }
    Text quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    // Inner quotes are doubled, so a"b becomes "a""b".
    for (char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    text.swap(quoted);
    return 1;
}

// Answers -1 without an existing directory and 0 otherwise, marker or not; a marker found shows
// through GetDamagedFlag.
int CheckDamagedMarker(const char* workDirectory) {
    if (workDirectory == nullptr) {
        return -1;
    }
    Text directory(workDirectory);
    if (GetFileState(directory) != FileState::Exists) {
        return -1;
    }
    // The file name is joined on directly, so workDirectory must end with its separator.
    g_markerPath = directory + "messages.db.error";
    if (GetFileState(g_markerPath) == FileState::Exists) {
        g_damaged = true;
    }
    return 0;
}

int GetDamagedFlag() {
    return g_damaged ? 1 : 0;
}

void CreateDamagedMarker() {
    if (g_markerPath.empty()) {
        return;
    }
    (void)WriteWholeFile(g_markerPath, Text());
    // Set whatever the write answered, so this process treats the cache as damaged even when no
    // marker could be written.
    g_damaged = true;
}

// Once the flag is up, each code counts as damaging, SQLITE_OK included. Otherwise the low byte
// decides: SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff = 11, which is SQLITE_CORRUPT.
bool IsDamagingResult(int code) {
    if (g_damaged) {
        return true;
    }
    // Only a file that is not a database or whose content is corrupt fences
    // the cache off; I/O errors and busy databases are transient.
    int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

void ResetDamagedStateForTesting() {
    g_damaged = false;
    g_markerPath.clear();
}

void SetStatementCancelCheck(StatementCancelCheck check) {
    g_cancelCheck.store(check, std::memory_order_release);
}

// Updated when a BusyBudget ends on this thread; a call turned away for lack of a connection
// leaves the earlier value.
bool LastStatementCancelled() {
    return t_lastCancelled;
}

// A new wait bound reaches a statement already running, since OnBusy reads it each time; a new
// total holds from the next statement, since the budget copies it when built.
void SetBusyBounds(uint32_t sqliteTimeoutMs, uint32_t totalMs) {
    g_sqliteTimeoutMs.store(sqliteTimeoutMs);
    g_totalBusyMs.store(totalMs);
}

void SetStatementObserver(StatementObserver observer, void* context) {
    g_observer = observer;
    g_observerContext = context;
}

int OpenConnectionCount() {
    return g_openConnections.load();
}

}  // namespace store
