/*
 * Wraps one SQLite connection that is either open with the service's tables in place or null,
 * which makes statements fail and lookups give their fallback.
 */
#include "platform/resident/account_db.h"

namespace resident {

AccountDb::AccountDb(const std::string& folder) {
    std::string path = folder + "/messages.db";
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when the open fails, and it must still be
        // closed.
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    // Set before the tables are made, so that step also waits for another writer.
    sqlite3_busy_timeout(db_, kBusyWaitMs);
    if (!Exec("CREATE TABLE IF NOT EXISTS ResidentSpool (Number INTEGER PRIMARY KEY, UID TEXT);"
              "CREATE TABLE IF NOT EXISTS ResidentNewList (Seq INTEGER PRIMARY KEY "
              "AUTOINCREMENT, UID TEXT, Value INTEGER)")) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

AccountDb::~AccountDb() {
    sqlite3_close(db_);
}

bool AccountDb::Exec(const char* sql) {
    return db_ != nullptr && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int64_t AccountDb::Scalar(const char* sql, const std::string& bound, int64_t fallback) {
    sqlite3_stmt* statement = nullptr;
    int64_t value = fallback;
    if (db_ != nullptr && sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK) {
        if (sqlite3_bind_parameter_count(statement) > 0) {
            sqlite3_bind_text(statement, 1, bound.c_str(), static_cast<int>(bound.size()),
                              SQLITE_TRANSIENT);
        }
        // No row and a NULL both keep the fallback, as when MAX runs over an empty table.
        if (sqlite3_step(statement) == SQLITE_ROW &&
            sqlite3_column_type(statement, 0) != SQLITE_NULL) {
            value = sqlite3_column_int64(statement, 0);
        }
    }
    // Also reached when prepare failed; finalizing null does nothing.
    sqlite3_finalize(statement);
    return value;
}

}  // namespace resident
