/*
 * Translates a caller's sort keys and conditions into the order entries and condition groups of a
 * cache query. PlaceConditions must run first: it checks positions and terminators without writing
 * anything. FillConditions then repeats the same placement walk, converts each value through the
 * arena and has SetCondition copy it into the query. Failures part way leave earlier entries
 * written, so a query is complete only after a result of 0.
 */
#include "mailapi/list_conditions.h"

#include "mailapi/string_mode.h"

#include "platform/oru/oru.h"
#include "platform/rtc/rtc.h"

#include <cstring>

namespace mailapi {

namespace {

// Indexed by the sort field code, so the order of entries is part of the interface. The UID is
// cast because as text "10" would sort before "9".
constexpr const char* kSortColumns[] = {
    "DateTime", "From_", "Subject", "Seen", "cast(UID as int)", "RecvDate", "SendDate",
};

// Cache operators of the caller's operator codes 0-9.
constexpr uint32_t kOperators[] = {
    store::kOpLike,    store::kOpNotLike,   store::kOpEqual,   store::kOpNotEqual,
    store::kOpLikeTop, store::kOpLikeEnd,   store::kOpGreater, store::kOpGreaterEqual,
    store::kOpLess,    store::kOpLessEqual,
};

constexpr uint32_t kFieldDateTime = 4;
constexpr uint32_t kFieldUid = 6;
constexpr uint32_t kFieldExpiry = 12;

// The column of a condition field code, or null for a code the table lacks.
const char* ConditionColumn(uint32_t field, ConditionUse use, bool emptyValue) {
    // Codes in the gaps, such as 13 and 15, give null, which FillConditions reports as
    // kUnknownCode.
    switch (field) {
        case 0:
            return "Subject";
        case kFieldDateTime:
            return "DateTime";
        case 5:
            return "Seen";
        case kFieldUid:
            return use == ConditionUse::List ? "cast(UID as int)" : "UID";
        case 7:
            return "MessageTypeID";
        case 8:
            return "X_GrpMsg_MessageKind";
        case 9:
            return "X_GrpMsg_TitleID";
        case 10:
            return "X_GrpMsg_HXCommunicationID";
        case 11:
            return "X_GrpMsg_TitleName";
        case kFieldExpiry:
            return emptyValue ? "X_GrpMsg_ExpiredDate" : "cast(X_GrpMsg_ExpiredDate as INT)";
        case 14:
            return "Flags.ATTACHMENT_USED";
        case 16:
            return "ExistMyselfTo";
        default:
            return nullptr;
    }
}

// Where condition k goes under the join rule; false beyond the record.
struct Placement {
    int group;
    int slot;
};

// Replays the joins from the first condition up to k, so no position is carried between calls.
// With one fixed group and joins 0, 1, 0 the conditions land at group 1 slot 0, group 1 slot 1 and
// group 2 slot 0.
bool Place(const MailListCondition* conditions, int fixedGroups, int32_t k, Placement* at) {
    int group = fixedGroups - 1;
    int slot = 0;
    for (int32_t i = 0; i <= k; ++i) {
        // The first condition opens a group whatever its join says, which keeps it out of the
        // fixed groups.
        if (i == 0 || conditions[i].join == 0) {
            ++group;
            slot = 0;
        } else if (conditions[i].join == 1) {
            ++slot;
        }
        // Tested at every step, so once one condition falls outside, all later ones fail too. With
        // one fixed group, nine groups remain.
        if (group >= store::kMaxGroups || slot >= store::kMaxConditions) {
            return false;
        }
    }
    at->group = group;
    at->slot = slot;
    return true;
}

// A value ends inside its 256 bytes: a zero byte in the 8-bit modes, a zero
// unit in mode 0.
bool Terminated(const char (&value)[256], int32_t mode) {
    if (mode == MAILAPI_STRING_MODE_UTF16) {
        // Steps by whole units: in the little-endian bytes 41 00 00 30 the two middle zeros belong
        // to different characters and must not count as an end.
        for (size_t k = 0; k + 1 < sizeof value; k += 2) {
            if (value[k] == 0 && value[k + 1] == 0) {
                return true;
            }
        }
        return false;
    }
    return std::memchr(value, 0, sizeof value) != nullptr;
}

}  // namespace

bool CopyField(char* field, size_t size, const char* text) {
    const size_t n = text == nullptr ? 0 : std::strlen(text);
    // Equality is refused as well, since the terminator needs a byte: a 4-byte field takes "abc"
    // but not "abcd".
    if (n >= size) {
        return false;
    }
    // A null text counts as empty, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (n > 0) {
        std::memcpy(field, text, n);
    }
    field[n] = 0;
    return true;
}

bool SetCondition(store::CacheQuery* query, int group, int slot, const char* column, uint32_t op,
                  const char* value) {
    store::CacheQueryCondition& condition = query->groups[group][slot];
    condition.op = op;
    // Clears the whole value, so a shorter one that replaces an earlier condition in this slot
    // leaves no old tail behind.
    std::memset(condition.value, 0, sizeof condition.value);
    // 290 characters at most go into the 292-byte value.
    return CopyField(condition.column, column) &&
           CopyField(condition.value, sizeof condition.value - 1, value);
}

int32_t FillOrder(store::CacheQuery* query, const MailSortKey* keys, int32_t count) {
    if (count > store::kMaxOrderEntries) {
        return kNoRoom;
    }
    for (int32_t k = 0; k < count; ++k) {
        // Must precede the table lookup below, which the caller's code indexes directly.
        if (keys[k].field >= sizeof kSortColumns / sizeof kSortColumns[0] ||
            keys[k].direction > 1) {
            return kUnknownCode;
        }
        (void)CopyField(query->order[k].column, kSortColumns[keys[k].field]);
        query->order[k].direction = keys[k].direction;
    }
    return 0;
}

int32_t PlaceConditions(const MailListCondition* conditions, int32_t count, int fixedGroups) {
    const int32_t mode = GetArgumentCopyMode();
    for (int32_t k = 0; k < count; ++k) {
        Placement at;
        // FillConditions passes the value to the converter without a length, so this terminator
        // test is what bounds that read to the field.
        if (!Place(conditions, fixedGroups, k, &at) ||
            !Terminated(conditions[k].value, mode)) {
            return kNoRoom;
        }
    }
    return 0;
}

int32_t FillConditions(store::CacheQuery* query, const MailListCondition* conditions, int32_t count,
                       int fixedGroups, ConditionUse use, StringArena* arena, bool (*cancelled)()) {
    // Drops the texts of earlier use. The query keeps no pointer into the arena, because
    // SetCondition copies both column and value.
    ArenaReset(arena);
    const int32_t mode = GetArgumentCopyMode();
    for (int32_t k = 0; k < count; ++k) {
        if (cancelled != nullptr && cancelled()) {
            return MAILAPI_RESULT_CANCELLED;
        }
        const MailListCondition& c = conditions[k];
        Placement at;
        if (!Place(conditions, fixedGroups, k, &at)) {
            return kNoRoom;
        }
        const void* utf8 = nullptr;
        const int32_t converted =
            ArenaCopyConverted(&utf8, MAILAPI_STRING_MODE_UTF8, c.value, mode, arena);
        if (converted < 0) {
            return converted;
        }
        // A null conversion result becomes the empty text, so the first character can be tested
        // below.
        const char* value = utf8 == nullptr ? "" : static_cast<const char*>(utf8);
        // Chosen from the caller's value before any tick replaces it, because an empty expiry
        // selects the uncast column.
        const char* column = ConditionColumn(c.field, use, value[0] == 0);
        if (column == nullptr || c.op >= sizeof kOperators / sizeof kOperators[0]) {
            return kUnknownCode;
        }
        // Fits the longest 64-bit number, 20 digits, with its terminator. It lives for one pass of
        // the loop, long enough for SetCondition to copy it.
        char tick[24];
        // An empty date skips the parser, which would otherwise fail the whole fill, and is
        // compared as empty text.
        if ((c.field == kFieldDateTime || c.field == kFieldExpiry) && value[0] != 0) {
            // The mailer formats the time as an RFC 3339 text; the store keeps
            // ticks, compared as numbers.
            uint64_t parsed = 0;
            if (Rtc_ParseDateTextWithOffset(&parsed, value, nullptr) < 0) {
                return MAILAPI_ERROR_GENERAL;
            }
            (void)Oru_snprintf(tick, sizeof tick, "%llu", static_cast<unsigned long long>(parsed));
            value = tick;
        }
        if (!SetCondition(query, at.group, at.slot, column, kOperators[c.op], value)) {
            return MAILAPI_ERROR_GENERAL;
        }
    }
    return 0;
}

}  // namespace mailapi
