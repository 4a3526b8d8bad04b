#include "platform/resident/accounts.h"

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace resident {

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

std::string ReadOnlineId(const std::string& folder) {
    std::string path = folder + "/messages.db";
    sqlite3* db = nullptr;
    std::string id;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT TEXT_Val FROM CacheConfig WHERE Key = 'Account'", -1,
                               &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            if (text != nullptr) {
                id = reinterpret_cast<const char*>(text);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return id;
}

void AccountTable::Rescan() {
    std::map<std::string, Account> found;
    if (DIR* dir = ::opendir(root_.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string device = entry->d_name;
            if (!ValidDevice(device)) {
                continue;
            }
            std::string folder = root_ + "/" + device;
            struct stat st {};
            if (::lstat((folder + "/messages.db").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                continue;
            }
            Account account{device, ReadOnlineId(folder), folder};
            if (account.onlineId.empty()) {
                account.onlineId = device;
            }
            found[device] = account;
        }
        ::closedir(dir);
    }
    std::lock_guard<std::mutex> hold(mutex_);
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
