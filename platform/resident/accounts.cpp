/*
 * Finds the accounts under a root folder and answers lookups from a table held in memory. A rescan
 * lists the folders, reads an online id from each store and then replaces the table in one step.
 * Lookups return copies, so a later rescan cannot invalidate what a caller holds, but they see
 * only what the last rescan found.
 */
#include "platform/resident/accounts.h"

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace resident {

// The allowed characters leave out dots and slashes, so "." and ".." are refused and a valid name
// stays a single path component.
bool AccountTable::ValidDevice(const std::string& device) {
    if (device.empty() || device.size() > 14) {
        return false;
    }
    for (char c : device) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The caller sets *read to false first, since a failed open leaves it unchanged. A store that was
// read but has no row gives "" with *read true.
std::string ReadOnlineId(const std::string& folder, bool* read) {
    std::string path = folder + "/messages.db";
    sqlite3* db = nullptr;
    std::string id;
    // Read-write: a store left by a killed writer has a hot journal that only
    // a writer may roll back before it can be read.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 30000);
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT TEXT_Val FROM CacheConfig WHERE Key = 'Account'",
                                    -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
        }
        if (rc == SQLITE_ROW) {
            // The text belongs to the statement, so it is copied before the finalize below.
            const unsigned char* text = sqlite3_column_text(statement, 0);
            if (text != nullptr) {
                id = reinterpret_cast<const char*>(text);
            }
        }
        *read = rc == SQLITE_ROW || rc == SQLITE_DONE;
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return id;
}

void AccountTable::Rescan() {
    std::map<std::string, Account> known;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Works from a copy because reading a store may wait up to 30 seconds, and lookups must
        // not be blocked that long.
        known = accounts_;
    }
    std::map<std::string, Account> found;
    if (DIR* dir = ::opendir(root_.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string device = entry->d_name;
            if (!ValidDevice(device)) {
                continue;
            }
            std::string folder = root_ + "/" + device;
            struct stat st {};
            // lstat does not follow links, so a "messages.db" that is a symbolic link is passed
            // over.
            if (::lstat((folder + "/messages.db").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                continue;
            }
            bool read = false;
            Account account{device, ReadOnlineId(folder, &read), folder};
            // An unreadable store seen before keeps its old id; an unreadable new one, or one
            // without an id, is named by its device.
            if (!read && known.count(device) != 0) {
                // A store that cannot be read just now keeps its name.
                account.onlineId = known[device].onlineId;
            } else if (account.onlineId.empty()) {
                account.onlineId = device;
            }
            found[device] = account;
        }
        ::closedir(dir);
    }
    std::lock_guard<std::mutex> hold(mutex_);
    // Replacing the whole map also drops accounts whose store has gone.
    accounts_ = std::move(found);
}

std::optional<Account> AccountTable::ByDevice(const std::string& device) {
    if (!ValidDevice(device)) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = accounts_.find(device);
    if (it == accounts_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<Account> AccountTable::ByOnlineId(const std::string& onlineId) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The map is sorted by device, so if two accounts share an online id the first device name
    // wins.
    for (const auto& [device, account] : accounts_) {
        if (account.onlineId == onlineId) {
            return account;
        }
    }
    return std::nullopt;
}

std::vector<Account> AccountTable::All() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<Account> out;
    for (const auto& [device, account] : accounts_) {
        out.push_back(account);
    }
    return out;
}

}  // namespace resident
