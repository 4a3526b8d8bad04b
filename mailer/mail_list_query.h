// MailListQuery: the filter and order of the mail API's message-list and
// count operations (opcodes 19 and 21), as the proxy builds it at Open and
// hands it by value to every SyncMessage and GetMessagesInfo job.
//
// Layout (the mail API reads the arrays as they stand): sort-key count,
// condition count, 10 sort keys {field code, direction} and 10 conditions
// {join, field code, operator code, 256-byte NUL-terminated value}.
#pragma once

#include <cstdint>

#include "mailapi/mail_api.h"

namespace mailer {

using MailSortKey = ::mailapi::MailSortKey;
using MailListCondition = ::mailapi::MailListCondition;

struct MailListQuery {
    static constexpr uint32_t kMaxEntries = 10;
    uint32_t sortKeyCount;
    uint32_t conditionCount;
    MailSortKey sortKeys[kMaxEntries];
    MailListCondition conditions[kMaxEntries];
};
static_assert(sizeof(MailListQuery) == 2768, "the list query is 2,768 bytes");

// Field codes, operator and direction the proxy's query uses.
inline constexpr uint32_t kFieldDateTime = 0;
inline constexpr uint32_t kFieldMessageTypeId = 7;
inline constexpr uint32_t kFieldCommunicationId = 10;
inline constexpr uint32_t kFieldExistMyselfTo = 16;
inline constexpr uint32_t kOperatorEqual = 2;
inline constexpr uint32_t kDirectionDescending = 1;

// The proxy's query: newest first; the caller's communication id; message
// type "4" in sub-mode 1 (data messages), "3" in sub-mode 2 (invitations),
// else the empty text; the own account among the To recipients. Values
// longer than 255 bytes are cut there.
MailListQuery BuildProxyListQuery(int32_t subMode, const char* communicationId);

}  // namespace mailer
