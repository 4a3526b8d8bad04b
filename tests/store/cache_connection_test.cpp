/*
 * Exercises the layer that opens SQLite files by device path, runs statements and turns the
 * results into delimited text or rows of cells. Most tests open a connection on a small table the
 * fixture writes to disk, then compare the exact text, row counts and return values. The damage
 * tests follow a shared state: a flag and a marker file, which can be set only after a marker
 * directory has been accepted. The last test takes one writable connection through schema
 * creation, transactions, batches and attached databases, so its steps depend on the rows left by
 * earlier ones.
 */
#include "store/cache_connection.h"

#include "store/cache_schema.h"

#include "tests/store/store_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sys/stat.h>

namespace store {
namespace {

// The two rows hold the cells that are awkward to render: NULLs, a BLOB whose bytes spell "hi", a
// text with a comma and one with double quotes.
class CacheConnectionTest : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        Sql("CREATE TABLE T (a INT, b TEXT, c BLOB, d TEXT);"
            "INSERT INTO T VALUES (1, NULL, X'6869', 'x,y');"
            "INSERT INTO T VALUES (2, 'say \"hi\"', NULL, 'plain');");
    }
    // Writes through its own SQLite handle, since OpenConnection gives a read-only one. A failed
    // ASSERT in here ends this helper only; the test that called it carries on.
    void Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((root_ + "/ur0/t.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
};

TEST_F(CacheConnectionTest, OpensOnceReadOnly) {
    CacheConnection connection;
    ASSERT_EQ(OpenConnection(connection, "ur0:t.db"), 1);
    sqlite3* first = connection.db;
    // A second open returns 0 and must leave the first handle and path in place, otherwise the
    // open database would be lost.
    EXPECT_EQ(OpenConnection(connection, "ur0:t.db"), 0);
    EXPECT_EQ(connection.db, first);
    EXPECT_EQ(connection.path, "ur0:t.db");
    EXPECT_FALSE(ExecSql(connection, "INSERT INTO T VALUES (3, '', NULL, '')")) << "read-only";
    EXPECT_EQ(CloseConnection(connection), 1);
    EXPECT_EQ(CloseConnection(connection), 0);
    CacheConnection refused;
    EXPECT_EQ(OpenConnection(refused, "ur0:../../etc/passwd"), 0);
}

TEST_F(CacheConnectionTest, TextAndRowsForms) {
    CacheConnection connection;
    ASSERT_EQ(OpenConnection(connection, "ur0:t.db"), 1);
    const char* sql = "SELECT a, b, c, d FROM T ORDER BY a";
    struct Case {
        int quoteMode;
        // Mode 1 quotes a cell only where needed and doubles inner quotes; mode 0 writes the cells
        // as they are. NULL becomes an empty cell, and CR LF stands between rows but not after the
        // last.
        const char* text;
    } const cases[] = {
        {1, "1,,hi,\"x,y\"\r\n2,\"say \"\"hi\"\"\",,plain"},
        {0, "1,,hi,x,y\r\n2,say \"hi\",,plain"},
    };
    for (const Case& c : cases) {
        Text text;
        uint32_t rows = 0;
        ASSERT_EQ(QueryText(connection, sql, {}, c.quoteMode, text, &rows), 1);
        EXPECT_EQ(rows, 2u);
        EXPECT_EQ(text, c.text);
    }
    CacheRows rows;
    uint32_t count = 0;
    ASSERT_EQ(QueryRows(connection, sql, {}, rows, &count), 1);
    ASSERT_EQ(rows.Count(), 2);
    ASSERT_EQ(rows[0].cells.Count(), 4) << "a BLOB cell keeps its place";
    EXPECT_EQ(rows[0].cells[1], "");
    EXPECT_EQ(rows[0].cells[2], "hi");
    EXPECT_EQ(rows[0].cells[3], "x,y");

    // Both outputs start with leftovers to show that a query without rows still succeeds and
    // resets them.
    Text none = "stale";
    uint32_t noRows = 9;
    // The value is bound as text, yet it can match the INT column because SQLite applies the
    // column's numeric affinity to it before comparing.
    ASSERT_EQ(QueryText(connection, "SELECT a FROM T WHERE a = ?", {"404"}, 1, none, &noRows), 1);
    EXPECT_EQ(none, "");
    EXPECT_EQ(noRows, 0u);

    Text bound;
    ASSERT_EQ(
        QueryText(connection, "SELECT count(*) FROM T WHERE d = ?", {"x,y"}, 0, bound, nullptr), 1);
    EXPECT_EQ(bound, "1");
    EXPECT_EQ(QueryText(connection, "SELECT nope FROM T", {}, 0, bound, nullptr), 0);
    EXPECT_EQ(GetDamagedFlag(), 0) << "an SQL error is no damage";
}

TEST_F(CacheConnectionTest, CellWithNulIsCutInTextKeptInRowsRefusedOnRequest) {
    // Columns b and c hold the same three bytes, 'a', NUL, 'b', once as TEXT and once as BLOB, so
    // both cell types are tested for the cut.
    Sql("INSERT INTO T VALUES (3, 'a' || char(0) || 'b', X'610062', 'c,d' || char(0) || ',e');"
        "INSERT INTO T VALUES (4, 'next', NULL, 'z')");
    CacheConnection connection;
    ASSERT_EQ(OpenConnection(connection, "ur0:t.db"), 1);
    const char* sql = "SELECT a, b, c, d FROM T WHERE a >= 3 ORDER BY a";
    // The cell's bytes before its first NUL, quoted as that text would be;
    // the other cells and rows stand.
    struct Case {
        int quoteMode;
        const char* text;
    } const cases[] = {
        {1, "3,a,a,\"c,d\"\r\n4,next,,z"},
        {0, "3,a,a,c,d\r\n4,next,,z"},
    };
    for (const Case& c : cases) {
        Text text;
        uint32_t rows = 0;
        ASSERT_EQ(QueryText(connection, sql, {}, c.quoteMode, text, &rows), 1);
        EXPECT_EQ(rows, 2u);
        EXPECT_EQ(text, c.text);
    }
    CacheRows rows;
    ASSERT_EQ(QueryRows(connection, sql, {}, rows, nullptr), 1);
    ASSERT_EQ(rows.Count(), 2);
    // The explicit length is needed: built from the literal alone, the expected text would end at
    // its first NUL.
    EXPECT_EQ(rows[0].cells[1], Text("a\0b", 3));
    EXPECT_EQ(rows[0].cells[2], Text("a\0b", 3));
    EXPECT_EQ(rows[0].cells[3], Text("c,d\0,e", 6));

    sqlite3_stmt* statement = PrepareStatement(connection, "SELECT c FROM T WHERE a = ?");
    ASSERT_NE(statement, nullptr);
    Text text = "stale";
    // Row 3 has the NUL in its BLOB, so the call fails. The same statement is then run with row 1,
    // which shows that a refusal leaves it usable.
    EXPECT_EQ(
        QueryTextWithStatement(connection, statement, {"3"}, 0, text, nullptr, NulCells::Refuse),
        0);
    ASSERT_EQ(
        QueryTextWithStatement(connection, statement, {"1"}, 0, text, nullptr, NulCells::Refuse),
        1);
    EXPECT_EQ(text, "hi");
    FinalizeStatement(statement);
}

TEST_F(CacheConnectionTest, GarbageFileMarksDamageOnlyWithAKnownMarkerPath) {
    // The temporary stream is destroyed at the end of this statement, so the bytes are on disk
    // before the database is opened.
    std::ofstream(root_ + "/ur0/bad.db", std::ios::binary) << std::string(2048, 'x');
    CacheConnection connection;
    ASSERT_EQ(OpenConnection(connection, "ur0:bad.db"), 1) << "SQLite reads the file lazily";
    EXPECT_EQ(PrepareStatement(connection, "SELECT 1 FROM sqlite_master"), nullptr);
    EXPECT_EQ(GetDamagedFlag(), 0) << "no marker path yet";

    // Returns 0 as no marker exists yet, and also makes the marker path known. The same failing
    // prepare can now set the flag and create the file.
    ASSERT_EQ(CheckDamagedMarker("ur0:mail/"), 0);
    EXPECT_EQ(PrepareStatement(connection, "SELECT 1 FROM sqlite_master"), nullptr);
    EXPECT_EQ(GetDamagedFlag(), 1);
    struct stat st {};
    EXPECT_EQ(::stat((root_ + "/ur0/mail/messages.db.error").c_str(), &st), 0);
}

TEST_F(CacheConnectionTest, DamageMarkerChecks) {
    EXPECT_EQ(CheckDamagedMarker(nullptr), -1);
    EXPECT_EQ(CheckDamagedMarker("ur0:nowhere/"), -1);
    CreateDamagedMarker();
    EXPECT_EQ(GetDamagedFlag(), 0) << "no marker path: nothing to mark";
    // Extended codes are judged like their primary code: SQLITE_CORRUPT_VTAB counts as damage as
    // SQLITE_CORRUPT does, and SQLITE_IOERR_READ does not, like SQLITE_IOERR.
    struct Case {
        int code;
        bool damaging;
    } const cases[] = {
        {SQLITE_CORRUPT, true}, {SQLITE_NOTADB, true},      {SQLITE_FORMAT, true},
        {SQLITE_IOERR, false},  {SQLITE_EMPTY, false},      {SQLITE_BUSY, false},
        {SQLITE_ERROR, false},  {SQLITE_IOERR_READ, false}, {SQLITE_CORRUPT_VTAB, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDamagingResult(c.code), c.damaging) << c.code;
    }
}

TEST_F(CacheConnectionTest, SchemaScriptRunsTwice) {
    CacheConnection connection;
    ASSERT_EQ(OpenConnectionForWriting(connection, "ur0:schema.db"), 1);
    EXPECT_TRUE(CreateSchema(connection));
    // The second run must neither fail on existing tables nor add the configuration row again,
    // which the count of 1 below confirms.
    EXPECT_TRUE(CreateSchema(connection));
    Text text;
    ASSERT_EQ(QueryText(connection, "SELECT count(*) FROM CacheConfig WHERE Key = 'AccessTimeMax'",
                        {}, 0, text, nullptr),
              1);
    EXPECT_EQ(text, "1");
    ASSERT_EQ(
        QueryText(connection,
                  "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Mail'",
                  {}, 0, text, nullptr),
        1);
    EXPECT_EQ(text, "14") << "thirteen named indexes and the primary key's";
    EXPECT_TRUE(ExecSql(connection, "INSERT INTO WubGroup (MemberList) VALUES ('a,b')"));
    EXPECT_FALSE(ExecSql(connection, "INSERT INTO WubGroup (MemberList) VALUES ('a,b')"));
    EXPECT_EQ(BeginTransaction(connection), 1);
    // A transaction is already open, so the second begin is turned down with 0 and the first stays
    // in force until the commit.
    EXPECT_EQ(BeginTransaction(connection), 0);
    EXPECT_EQ(ExecBatch(connection, "INSERT INTO WubGroup (MemberList) VALUES (?)", {{"c"}, {"d"}}),
              2);
    EXPECT_TRUE(CommitTransaction(connection));
    // Runs once per bind set and adds up the answers: with 'a,b', 'c' and 'd' stored, "c" counts 2
    // and "d" counts 1, which makes 3.
    EXPECT_EQ(ExecBatchSum(connection, "SELECT count(*) FROM WubGroup WHERE MemberList >= ?",
                           {{"c"}, {"d"}}),
              3);
    // Attaching takes the host path, unlike the open calls above, which take a device path.
    EXPECT_TRUE(AttachDatabase(connection, (root_ + "/ur0/t.db"), "other"));
    EXPECT_TRUE(DetachDatabase(connection, "other"));
    uint32_t version = 9;
    EXPECT_EQ(GetUserVersion(connection, version), 1);
    EXPECT_EQ(version, 0u);
    Text pragma;
    EXPECT_EQ(PragmaGet(connection, "user_version; DROP TABLE Mail", pragma), 0);
}

}  // namespace
}  // namespace store
