// The cancel check of the cache store: a busy wait and a running statement
// end within milliseconds when it asks, the statement fails as cancelled and
// the entry point leaves no answer.
#include "store/cache_connection.h"
#include "store/cache_database.h"

#include "tests/store/store_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace store {
namespace {

std::atomic<bool> g_cancel{false};

bool Cancelled() {
    return g_cancel.load();
}

class StatementCancelTest : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        g_cancel = false;
        SetStatementCancelCheck(&Cancelled);
    }
    void TearDown() override {
        SetStatementCancelCheck(nullptr);
        if (locker_ != nullptr) {
            sqlite3_exec(locker_, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(locker_);
        }
        StoreFixture::TearDown();
    }

    // A second connection holds the database exclusively.
    void Lock() {
        ASSERT_EQ(sqlite3_open((mailDir_ + "/messages.db").c_str(), &locker_), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(locker_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }

    // Sets the cancel after `ms` on another thread; the time from then until
    // `run` returned.
    template <typename Run>
    std::chrono::milliseconds CancelDuring(int ms, Run run) {
        std::chrono::steady_clock::time_point set;
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            set = std::chrono::steady_clock::now();
            g_cancel = true;
        });
        run();
        const auto end = std::chrono::steady_clock::now();
        canceller.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(end - set);
    }

    sqlite3* locker_ = nullptr;
};

TEST_F(StatementCancelTest, ABusyWaitEndsSoonAfterTheCancelAndLeavesNoAnswer) {
    Build({Message("1", 10), Message("2", 20)});
    ASSERT_EQ(InitCacheDatabase("ur0:mail/"), 1);
    CacheStatus status = 0;
    handle_ = OpenCacheDatabase(kAccountKindMail, &status);
    ASSERT_NE(handle_, nullptr);
    CacheQuery query = Query({"UID"});
    ASSERT_EQ(CacheSelectRows(handle_, &query), CACHE_OK);
    ASSERT_EQ(CacheGetRowCount(handle_), 2u);
    Lock();
    CacheStatus cancelled = 0;
    const auto after = CancelDuring(200, [&] { cancelled = CacheSelectRows(handle_, &query); });
    EXPECT_EQ(cancelled, CACHE_ERROR_CANCELLED);
    EXPECT_LT(after.count(), 20);
    EXPECT_EQ(CacheGetRowCount(handle_), 0u);
    EXPECT_TRUE(LastStatementCancelled());
    EXPECT_EQ(IsCacheDatabaseDamaged(), 0);

    // Without a cancel the same wait ends at the bound, as a failure.
    g_cancel = false;
    SetBusyBounds(100, 300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CacheSelect(handle_, &query), CACHE_ERROR_QUERY_FAILED);
    EXPECT_FALSE(LastStatementCancelled());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(StatementCancelTest, ALongStatementIsInterrupted) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_ + "/ur0/t.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE T (a INT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    CacheConnection connection;
    ASSERT_EQ(OpenConnection(connection, "ur0:t.db"), 1);
    Text answer;
    int ran = 1;
    const auto after = CancelDuring(100, [&] {
        ran = QueryText(connection,
                        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                        "WHERE x < 1000000000) SELECT count(*) FROM c",
                        {}, 0, answer, nullptr);
    });
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(LastStatementCancelled());
    // Every 1,000 steps of the statement: a few milliseconds, more under a
    // loaded sanitizer build.
    EXPECT_LT(after.count(), 60);
    // The check stays set: later statements on a thread that is not asked
    // to cancel run as before.
    g_cancel = false;
    EXPECT_EQ(QueryText(connection, "SELECT 1", {}, 0, answer, nullptr), 1);
    EXPECT_EQ(answer, "1");
    EXPECT_FALSE(LastStatementCancelled());
}

}  // namespace
}  // namespace store
