// The cache row of a delivered message, read from its headers: From_ the
// From local part, Subject and the title name decoded, Preview from the
// display body, Date as DateTime and SendDate, RecvDate now, the X-GrpMsg
// fields (ExpiredDate a tick or none, IndexIcon as sent), MessageTypeId 3 for
// an invitation (kind code 4) and 4 for a data message, ExistMyselfTo 1 when
// the account is a To recipient, the member list normalised.
#pragma once

#include "tools/mailstore/mail_store_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace resident {

// A header field's raw value (first occurrence), or nothing.
std::optional<std::string> HeaderValue(const std::string& eml, const char* name);
// The addr-specs of an address-list value; false when it can't be read.
bool AddressList(const std::string& value, std::vector<std::string>* addresses);
// The text before the first '@' (all of it without one).
std::string LocalPart(const std::string& address);
// The member list a sender's From and To addresses give: local parts,
// sorted, without repeats, joined by ",", cut to 288 bytes.
std::string MemberListOf(const std::string& from, const std::vector<std::string>& to);

// The row of `eml` delivered to the account `onlineId` at tick `now`;
// false when its header section or From can't be read.
bool RowFromMessage(const std::string& eml, const std::string& onlineId, uint64_t now,
                    mailstore::MessageFields* row);

}  // namespace resident
