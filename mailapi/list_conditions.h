// The caller's sort keys and conditions of a message list or count turned
// into the CacheQuery's order entries and condition groups.
//
// Sort field codes: 0 DateTime, 1 From_, 2 Subject, 3 Seen, 4 the UID as a
// number, 5 RecvDate, 6 SendDate. Condition field codes: 0 Subject,
// 4 DateTime, 5 Seen, 6 UID, 7 MessageTypeID, 8 X_GrpMsg_MessageKind,
// 9 X_GrpMsg_TitleID, 10 X_GrpMsg_HXCommunicationID, 11 X_GrpMsg_TitleName,
// 12 X_GrpMsg_ExpiredDate, 14 the ATTACHMENT_USED flag, 16 ExistMyselfTo.
// Operator codes 0 like, 1 not like, 2 =, 3 <>, 4 like (prefix), 5 like
// (suffix), 6 >, 7 >=, 8 <, 9 <=.
//
// Join rule: the caller's conditions start in the group after the fixed
// ones; the first always opens a group; then join 0 opens the next group,
// join 1 adds an alternative (OR) to the current group, and any other join
// value replaces the previous condition.
#pragma once

#include "mailapi/mail_api.h"
#include "mailapi/string_arena.h"

#include "store/cache_query.h"

#include <cstdint>

namespace mailapi {

// Where the conditions' values are compared: a message list reads the UID
// as a number, a count as its text.
enum class ConditionUse { List, Count };

// Results besides 0 and the conversions' failures.
inline constexpr int32_t kUnknownCode = 1;  // a field, operator or sort code the tables lack
inline constexpr int32_t kNoRoom = 2;  // beyond the record's 3 order entries or 10x10 conditions

// The sort keys into the order entries: kNoRoom for more than 3, kUnknownCode
// for a code above 6 or a direction other than 0 and 1.
[[nodiscard]] int32_t FillOrder(store::CacheQuery* query, const MailSortKey* keys, int32_t count);

// Checks where every condition goes, after `fixedGroups` groups, before
// anything is filled: kNoRoom when one falls beyond the 10 groups of 10, or
// when a value has no terminator inside its field.
[[nodiscard]] int32_t PlaceConditions(const MailListCondition* conditions, int32_t count,
                                      int fixedGroups);

// Fills the conditions (placed as PlaceConditions checked) with their
// columns, cache operators and values converted to UTF-8 in the arena (reset
// first). Field codes 4 and 12 with a value compare the tick of the RFC 3339
// date text ("%llu"): DateTime with it, and the expiry as
// "cast(X_GrpMsg_ExpiredDate as INT)"; an empty value of code 12 compares
// the plain column with ''. 0; kUnknownCode; a date that does not parse, or
// a value longer than the record's 290 bytes once converted, -1; a
// conversion's failure (-16, -1). cancelled, when given, is asked before
// each condition: true ends the filling with 5.
[[nodiscard]] int32_t FillConditions(store::CacheQuery* query, const MailListCondition* conditions,
                                     int32_t count, int fixedGroups, ConditionUse use,
                                     StringArena* arena, bool (*cancelled)());

// Copies a text into a fixed field of the query: false (nothing written)
// when it does not fit with its terminator.
bool CopyField(char* field, size_t size, const char* text);
template <size_t N>
bool CopyField(char (&field)[N], const char* text) {
    return CopyField(field, N, text);
}

// Puts {column, operator, value} at group g, slot s.
bool SetCondition(store::CacheQuery* query, int group, int slot, const char* column, uint32_t op,
                  const char* value);

}  // namespace mailapi
