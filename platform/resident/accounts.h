// The accounts a root serves: every folder DIR/<device>/ that holds a
// "messages.db". An account's online id is its store's CacheConfig row
// 'Account' (TEXT_Val); a store without the row is named by its folder.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace resident {

struct Account {
    std::string device;    // "mail0"
    std::string onlineId;  // the store's 'Account' row, else the device
    std::string folder;    // DIR/<device>
};

class AccountTable {
  public:
    explicit AccountTable(std::string root) : root_(std::move(root)) {}

    // Scans the root again (stores made after the start are served too).
    void Rescan();
    // The account of a device; a device name outside [A-Za-z0-9_]{1,14}
    // never matches.
    std::optional<Account> ByDevice(const std::string& device);
    // The account whose online id is `onlineId`.
    std::optional<Account> ByOnlineId(const std::string& onlineId);
    std::vector<Account> All();

    // True for the names device folders may have.
    static bool ValidDevice(const std::string& device);

  private:
    std::string root_;
    std::mutex mutex_;
    std::map<std::string, Account> accounts_;
};

// The 'Account' row of the store in `folder`, or "" when there is none;
// *read is false when the store could not be read.
std::string ReadOnlineId(const std::string& folder, bool* read);

}  // namespace resident
