// --account: which account of the root the dialog runs as. An account is a
// device folder "<root>/<device>/" holding a store ("messages.db") whose
// CacheConfig row 'Account' names its online id (a store without the row is
// named by its folder).
#pragma once

#include <string>

namespace host {

struct Account {
    std::string device;    // "mail0"
    std::string onlineId;  // the row's text, or the device when there is none
};

// Finds `name` (a device or an online id) among the stores under `root`;
// false with a reason when none matches.
bool FindAccount(const std::string& root, const std::string& name, Account& out, std::string& reason);

}  // namespace host
