// The conditions that narrow the proxy's list query to the messages the
// dialog can list: data not yet taken, and no expiry date or one after now.
// The SyncMessage job counts and the GetMessagesInfo job reads through them.
#pragma once

#include <cstdint>

#include "mailer/mail_list_query.h"

namespace mailer {

// Field and operator codes of the appended conditions.
inline constexpr uint32_t kFieldSeen = 5;
inline constexpr uint32_t kFieldExpiredDate = 12;
inline constexpr uint32_t kFieldAttachmentUsed = 14;
inline constexpr uint32_t kOperatorGreater = 6;
// Joins: 0 starts a new group (groups are ANDed), 1 adds an alternative (OR)
// to the previous condition's group.
inline constexpr uint32_t kJoinAnd = 0;
inline constexpr uint32_t kJoinOr = 1;

// Appends one condition; the value is cut to 255 bytes. False, and nothing
// appended, when the query holds 10 already.
[[nodiscard]] bool AppendCondition(MailListQuery& query, uint32_t join, uint32_t field,
                                   uint32_t op, const char* value);

// Appends {AND, ATTACHMENT_USED, =, "0"} and, when the current time can be
// read (the network tick, else the local one) and written as an RFC 3339
// text in UTC, {AND, X_GrpMsg_ExpiredDate, =, ""} and {OR, X_GrpMsg_ExpiredDate,
// >, now}. False, and nothing appended, when the query has no room for them.
[[nodiscard]] bool AppendListableConditions(MailListQuery& query);

}  // namespace mailer
