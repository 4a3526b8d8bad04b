/*
 * Resolves an account name to a store by scanning the folders of a root. FindAccount collects the
 * subfolders that hold a regular messages.db, reads the online id of each through a read-only
 * SQLite connection, and then searches that list by folder name or online id. A store whose row
 * cannot be read still takes part, under its folder's name.
 */
#include "tools/host/account.h"

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <vector>

namespace host {

namespace {

// The 'Account' row of a store, "" when it has none or cannot be read.
std::string AccountRow(const std::string& database) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Lets the query wait up to 2 seconds for a lock held by another connection.
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT TEXT_Val FROM CacheConfig WHERE Key = 'Account'", -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr) {
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
    }
    // A failed open can still leave a handle to release, and closing null does nothing.
    sqlite3_close(db);
    return out;
}

}  // namespace

bool FindAccount(const std::string& root, const std::string& name, Account& out, std::string& reason) {
    DIR* dir = opendir(root.c_str());
    if (dir == nullptr) {
        reason = root + ": cannot be read";
        return false;
    }
    std::vector<Account> accounts;
    while (dirent* entry = readdir(dir)) {
        const std::string device = entry->d_name;
        if (device.empty() || device[0] == '.') {
            continue;
        }
        const std::string database = root + "/" + device + "/messages.db";
        struct stat st;
        if (stat(database.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        const std::string id = AccountRow(database);
        accounts.push_back(Account{device, id.empty() ? device : id});
    }
    closedir(dir);
    for (const Account& a : accounts) {
        // The first match in readdir order wins, whichever of the two names matched.
        if (a.device == name || a.onlineId == name) {
            out = a;
            return true;
        }
    }
    reason = "no account " + name + " under " + root;
    return false;
}

}  // namespace host
