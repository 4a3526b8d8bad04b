/*
 * Narrows a caller's list query in place by filling its next free condition slots. The clock is
 * read before the first append, since it decides whether three slots are needed or one.
 */
#include "mailer/listable_query.h"

#include <cstring>

#include "platform/rtc/rtc.h"

namespace mailer {

namespace {

// The size of the text the current time is written into.
constexpr size_t kTimeTextSize = 128;

// The current time as the cache's date texts compare: RFC 3339 in UTC.
bool FormatNow(char (&text)[kTimeTextSize]) {
    uint64_t now = 0;
    // The second clock is asked only when the first one fails.
    if (Rtc_GetCurrentNetworkTick(&now) != 0 && Rtc_GetCurrentTick(&now) != 0) {
        return false;
    }
    std::memset(text, 0, sizeof text);
    return Rtc_FormatDateTextWithOffset(text, sizeof text, &now, 0) == 0;
}

}  // namespace

bool AppendCondition(MailListQuery& query, uint32_t join, uint32_t field, uint32_t op,
                     const char* value) {
    if (query.conditionCount >= MailListQuery::kMaxEntries) {
        return false;
    }
    MailListCondition& condition = query.conditions[query.conditionCount++];
    std::memset(&condition, 0, sizeof condition);
    condition.join = join;
    condition.field = field;
    condition.op = op;
    const char* text = value != nullptr ? value : "";
    // The last byte is left out, so the NUL from the memset stays.
    const size_t length = ::strnlen(text, sizeof condition.value - 1);
    std::memcpy(condition.value, text, length);
    return true;
}

bool AppendListableConditions(MailListQuery& query) {
    char now[kTimeTextSize];
    const bool timed = FormatNow(now);
    const uint32_t needed = timed ? 3 : 1;
    // Tested up front so that no partial group is left: with the time known, a query holding 8
    // conditions is refused.
    if (query.conditionCount > MailListQuery::kMaxEntries - needed) {
        return false;
    }
    (void)AppendCondition(query, kJoinAnd, kFieldAttachmentUsed, kOperatorEqual, "0");
    // Both share one group through the OR; without a time, expired messages pass too.
    if (timed) {
        (void)AppendCondition(query, kJoinAnd, kFieldExpiredDate, kOperatorEqual, "");
        (void)AppendCondition(query, kJoinOr, kFieldExpiredDate, kOperatorGreater, now);
    }
    return true;
}

}  // namespace mailer
