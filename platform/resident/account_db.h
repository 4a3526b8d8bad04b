// A short-lived read-write connection to an account's "messages.db", with
// the service's bounded busy wait and its own tables: ResidentSpool (the
// spool numbers committed) and ResidentNewList (the new list).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace resident {

// Busy waits of the service's connections are bounded.
inline constexpr int kBusyWaitMs = 30000;

class AccountDb {
  public:
    // Opens DIR/<device>/messages.db (never creates it) and makes the
    // service's tables when missing.
    explicit AccountDb(const std::string& folder);
    AccountDb(const AccountDb&) = delete;
    AccountDb& operator=(const AccountDb&) = delete;
    ~AccountDb();

    bool ok() const { return db_ != nullptr; }
    sqlite3* get() const { return db_; }
    // Runs SQL without results; false on failure.
    bool Exec(const char* sql);
    // The first column of the first row as an integer, or `fallback`.
    int64_t Scalar(const char* sql, const std::string& bound, int64_t fallback);

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace resident
