/*
 * Builds the base list query: one sort key, then three conditions that must all hold, since each
 * opens its own group with join 0.
 */
#include "mailer/mail_list_query.h"

#include <cstring>

namespace mailer {

namespace {

void AddCondition(MailListQuery& query, uint32_t fieldCode, const char* value) {
    // The slot index is not tested here; the three calls below take 3 of the 10 slots.
    MailListCondition& condition = query.conditions[query.conditionCount++];
    condition.join = 0;
    condition.field = fieldCode;
    condition.op = kOperatorEqual;
    const char* text = value != nullptr ? value : "";
    const size_t length = std::strlen(text);
    const size_t kept = length < sizeof condition.value ? length : sizeof condition.value - 1;
    std::memcpy(condition.value, text, kept);
    condition.value[kept] = '\0';
}

}  // namespace

MailListQuery BuildProxyListQuery(int32_t subMode, const char* communicationId) {
    MailListQuery query;
    // Also zeroes conditionCount, which AddCondition uses as its first slot index.
    std::memset(&query, 0, sizeof query);
    query.sortKeys[0] = MailSortKey{kFieldDateTime, kDirectionDescending};
    query.sortKeyCount = 1;
    AddCondition(query, kFieldCommunicationId, communicationId);
    AddCondition(query, kFieldMessageTypeId, subMode == 1 ? "4" : (subMode == 2 ? "3" : ""));
    AddCondition(query, kFieldExistMyselfTo, "1");
    return query;
}

}  // namespace mailer
