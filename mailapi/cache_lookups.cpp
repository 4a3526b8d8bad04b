// The folder list (13), the folder test (15), the group list (24, 25) and the
// group look-ups (28, 29), answered from the cache database on the Search
// worker, and the operations that post or call them.
#include "mailapi/cache_query_support.h"
#include "mailapi/csv_fields.h"
#include "mailapi/event_delivery.h"
#include "mailapi/folder_name.h"
#include "mailapi/library_access.h"
#include "mailapi/list_conditions.h"
#include "mailapi/mail_api.h"
#include "mailapi/mail_maps.h"
#include "mailapi/query_cancel.h"
#include "mailapi/receive_handlers.h"
#include "mailapi/session.h"
#include "mailapi/string_mode.h"

#include "store/cache_database.h"

#include "platform/oru/oru.h"
#include "platform/rtc/rtc.h"

#include <cstdlib>
#include <cstring>

namespace mailapi {

namespace {

// The number of columns each list query selects and of fields each row is split into, so column k
// of a query is field k of its rows.
constexpr int kListFields = 5;

// A writable copy of the answer text (its fields are split in place), freed
// with the scope.
class AnswerCopy {
  public:
    // A null text and a failed allocation both leave Get() null, so code that must tell the two
    // apart tests the text first, as RunGroupList does.
    explicit AnswerCopy(const char* text) {
        if (text != nullptr) {
            const size_t n = std::strlen(text);
            copy_ = static_cast<char*>(Oru_memalign(64, n + 1));
            if (copy_ != nullptr) {
                std::memcpy(copy_, text, n + 1);
            }
        }
    }
    ~AnswerCopy() { Oru_free(copy_); }
    AnswerCopy(const AnswerCopy&) = delete;
    AnswerCopy& operator=(const AnswerCopy&) = delete;
    [[nodiscard]] char* Get() { return copy_; }

  private:
    char* copy_ = nullptr;
};

// A list query of the five columns on the table, ordered by `order`.
void SetUpListQuery(store::CacheQuery* query, const char* const (&columns)[kListFields],
                    uint32_t table, int32_t limit, int32_t offset, const char* order,
                    uint32_t direction) {
    for (int k = 0; k < kListFields; ++k) {
        (void)CopyField(query->columns[k], columns[k]);
    }
    query->table = table;
    query->accountKind = store::kAccountKindMail;
    query->limit = limit;
    query->offset = offset;
    (void)CopyField(query->order[0].column, order);
    query->order[0].direction = direction;
}

// Runs under the library mutex that HandleGetFolderList takes. Rows go out as events from inside
// the loop, and the return value becomes the result of the final event.
int32_t RunFolderList(MailApiRequest& request) {
    MailApiSession* session = ValidSession(ArgInt(request, 0));
    if (session == nullptr) {
        return MAILAPI_ERROR_INVALID_SESSION;
    }
    const void* pattern = ArgPointer<const void>(request, 1);
    const int32_t limit = ArgInt(request, 2);
    const int32_t offset = ArgInt(request, 3);
    if (pattern == nullptr) {
        return MAILAPI_ERROR_INVALID_FOLDER;
    }
    if (limit < 0 || offset < 0) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    QueryRecord record;
    if (!record.Allocated()) {
        return MAILAPI_ERROR_NO_MEMORY;
    }
    store::CacheQuery* query = record.Get();
    static const char* const kColumns[] = {"FolderName", "Separator", "Attribute", "NOT_SEEN_COUNT",
                                           "SEEN_COUNT"};
    SetUpListQuery(query, kColumns, store::kTableFolder, limit, offset, "FolderName", 0);
    // The arena first holds the converted pattern for the select and later the texts of one row at
    // a time.
    StringArena* arena = &session->arenaB;
    ArenaReset(arena);
    const void* utf8 = nullptr;
    const int32_t converted =
        ArenaCopyConverted(&utf8, MAILAPI_STRING_MODE_UTF8, pattern, GetArgumentCopyMode(), arena);
    if (converted < 0) {
        return converted;
    }
    // A conversion that succeeds with a null text adds no name condition. A pattern that
    // SetCondition refuses is answered as an invalid folder.
    if (utf8 != nullptr && !SetCondition(query, 0, 0, "FolderName", store::kOpLikeTop,
                                         static_cast<const char*>(utf8))) {
        return MAILAPI_ERROR_INVALID_FOLDER;
    }
    store::CacheHandle cache = session->cache;
    const store::CacheStatus status = Cancellable([&] { return store::CacheSelect(cache, query); });
    if (status != store::CACHE_OK) {
        store::CacheFreeResult(cache);
        return MapQueryStatus(status);
    }
    // Copied before the result is freed, because the rows are split in place and their fields are
    // still read afterwards.
    AnswerCopy answer(store::CacheGetResultText(cache));
    store::CacheFreeResult(cache);
    int32_t result = MAILAPI_OK;
    char* row = const_cast<char*>(DataRows(answer.Get()));
    const int32_t mode = GetConversionMode();
    // Row numbers start at 1 and count on from the offset: with offset 20 the first row is 21 and
    // the second 22.
    for (int32_t n = 1; row != nullptr && *row != 0; ++n) {
        char* fields[kListFields];
        // Returns the start of the next row, so the loop has already moved on before this row is
        // converted.
        row = SplitCsvFields(row, kListFields, fields);
        // Each row starts with an empty arena, so a long list needs room for one row only. The
        // texts of the previous row, and the pattern that the finished select no longer needs, are
        // given up here.
        ArenaReset(arena);
        MailFolderInfo info{};
        int32_t rc =
            ArenaCopyConverted(&info.name, mode, fields[0], MAILAPI_STRING_MODE_UTF8, arena);
        if (rc >= 0) {
            rc = ArenaCopyConverted(&info.separator, mode, fields[1], MAILAPI_STRING_MODE_UTF8,
                                    arena);
        }
        // A text that cannot be converted ends the list. Rows already delivered stand, and the
        // error reaches the caller in the final event.
        if (rc < 0) {
            result = rc;
            break;
        }
        // A missing field counts as 0, and so does one that does not start with a number.
        auto number = [](const char* field) {
            return field == nullptr ? 0u : static_cast<uint32_t>(std::strtoul(field, nullptr, 10));
        };
        info.attributes = FolderAttributeBits(number(fields[2]));
        info.unseenCount = number(fields[3]);
        // The total is not a column of its own: "3" not seen and "7" seen give 10.
        info.messageCount = info.unseenCount + number(fields[4]);
        MailApiEvent event = EventOf(request);
        event.data0 = offset + n;
        event.payload = reinterpret_cast<uintptr_t>(&info);
        event.payloadLength = sizeof info;
        DeliverEvent(&event);
    }
    return result;
}

// Follows the same course as RunFolderList under the mutex of its handler, but it also looks for a
// cancel between rows and leaves out groups without messages.
int32_t RunGroupList(MailApiRequest& request) {
    MailApiSession* session = ValidSession(ArgInt(request, 0));
    if (session == nullptr) {
        return MAILAPI_ERROR_INVALID_SESSION;
    }
    const int32_t limit = ArgInt(request, 1);
    const int32_t offset = ArgInt(request, 2);
    if (limit < 0 || offset < 0) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    QueryRecord record;
    if (!record.Allocated()) {
        return MAILAPI_ERROR_NO_MEMORY;
    }
    store::CacheQuery* query = record.Get();
    static const char* const kColumns[] = {"GroupId", "LastUpdate", "MemberList", "NOT_SEEN_COUNT",
                                           "MESSAGES_COUNT"};
    SetUpListQuery(query, kColumns, store::kTableGroup, limit, offset, "LastUpdate", 1);
    store::CacheHandle cache = session->cache;
    // Words 3 and 4 hold the relative count and the key. The plain list (24) posts 0 and null
    // there, so both opcodes share this one select.
    const store::CacheStatus status = Cancellable([&] {
        return store::CacheSelectGroups(cache, query, ArgInt(request, 3),
                                        ArgPointer<const char>(request, 4));
    });
    if (status != store::CACHE_OK) {
        store::CacheFreeResult(cache);
        return MapQueryStatus(status);
    }
    const char* text = store::CacheGetResultText(cache);
    // Tested before the copy, so that a null copy further down can only mean that memory ran out.
    if (text == nullptr) {
        store::CacheFreeResult(cache);
        return MAILAPI_ERROR_GENERAL;
    }
    AnswerCopy answer(text);
    store::CacheFreeResult(cache);
    if (answer.Get() == nullptr) {
        return MAILAPI_ERROR_NO_MEMORY;
    }
    int32_t result = MAILAPI_OK;
    int32_t delivered = 0;
    char* row = const_cast<char*>(DataRows(answer.Get()));
    while (row != nullptr && *row != 0) {
        // Looked for before each row, so a cancel takes effect between two events and never in the
        // middle of one. The final event then carries the cancelled result.
        if (TakeSearchCancel()) {
            result = MAILAPI_RESULT_CANCELLED;
            break;
        }
        char* fields[kListFields];
        row = SplitCsvFields(row, kListFields, fields);
        const uint32_t messages =
            fields[4] == nullptr ? 0 : static_cast<uint32_t>(std::strtoul(fields[4], nullptr, 10));
        // Skipped before `delivered` grows, so the event numbers have no gaps but need not match
        // row positions: rows with 2, 0 and 5 messages at offset 0 go out as numbers 1 and 2.
        if (messages == 0) {
            continue;
        }
        MailGroupInfo info{};
        // Lives on the stack for this row only, and the id and member list point into the answer
        // copy. The texts in the payload therefore must not be kept by address after the delivery.
        char lastUpdate[64] = {};
        info.lastUpdateTick = fields[1] == nullptr ? 0 : std::strtoull(fields[1], nullptr, 10);
        // A tick that cannot be formatted gives an empty text; the row is still delivered with the
        // tick itself.
        if (Rtc_FormatDateText(lastUpdate, sizeof lastUpdate, &info.lastUpdateTick) < 0) {
            lastUpdate[0] = 0;
        }
        // An empty field is handed out as null, here and for the member list, so a receiver needs
        // one test for a missing value.
        info.groupId = fields[0] != nullptr && fields[0][0] != 0 ? fields[0] : nullptr;
        info.memberList = fields[2] != nullptr && fields[2][0] != 0 ? fields[2] : nullptr;
        info.lastUpdateText = lastUpdate;
        info.messageCount = messages;
        info.unseenCount =
            fields[3] == nullptr ? 0 : static_cast<uint32_t>(std::strtoul(fields[3], nullptr, 10));
        MailApiEvent event = EventOf(request);
        event.data0 = offset + ++delivered;
        event.payload = reinterpret_cast<uintptr_t>(&info);
        event.payloadLength = sizeof info;
        DeliverEvent(&event);
    }
    return result;
}

// The first field of the answer's first data row, copied into the arena: 0
// with *out, `none` when there is no row, -16.
int32_t FirstField(store::CacheHandle cache, StringArena* arena, int32_t none, const char** out) {
    const char* answer = store::CacheGetResultText(cache);
    const char* copied = nullptr;
    if (answer == nullptr) {
        return none;
    }
    // The whole answer is copied, because the split writes into it and the field must outlive the
    // CacheFreeResult in LookUpGroup.
    if (ArenaCopyNarrow(&copied, answer, arena) != 0) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    char* row = const_cast<char*>(DataRows(copied));
    // An answer without a data row gets the caller's own code: an invalid id when looking up by
    // message, a general error when looking up by members.
    if (row == nullptr || *row == 0) {
        return none;
    }
    char* fields[1];
    (void)SplitCsvFields(row, 1, fields);
    *out = fields[0];
    return MAILAPI_OK;
}

// Runs the one-column group look-up and hands out its first field.
int32_t LookUpGroup(MailApiSession* session, uint32_t table, const char* column, const char* value,
                    int32_t none, const char** out) {
    // The caller must hold the library mutex and must have reset arenaB before it put anything
    // there. This function does not reset the arena, because `value` may lie in it.
    QueryRecord record;
    if (!record.Allocated()) {
        return MAILAPI_ERROR_NO_MEMORY;
    }
    store::CacheQuery* query = record.Get();
    (void)CopyField(query->columns[0], "GroupId");
    query->table = table;
    query->accountKind = store::kAccountKindMail;
    // A value that does not go into the condition is answered like one that matches no row.
    if (!SetCondition(query, 0, 0, column, store::kOpEqual, value)) {
        return none;
    }
    store::CacheHandle cache = session->cache;
    const store::CacheStatus status = Cancellable([&] { return store::CacheSelect(cache, query); });
    // Keeps the mapped error of a failed select; after a good one FirstField replaces it.
    int32_t result = MapQueryStatus(status);
    if (status == store::CACHE_OK) {
        result = FirstField(cache, &session->arenaB, none, out);
    }
    // Reached after success and failure alike, and only once FirstField has copied what it needs.
    store::CacheFreeResult(cache);
    return result;
}

// 24 and 25 share the handler: words 0 session, 1 limit, 2 offset, 3 the
// relative count, 4 the key.
uint32_t PostGroupList(uint32_t opcode, MailApiSessionHandle session, int32_t relativeCount,
                       const char* key, int32_t limit, int32_t offset) {
    // The request outlives this call, so the key is copied into it; the other words are plain
    // numbers.
    return PostOperation(opcode, kWorkerSearch, [&](MailApiRequest& r) {
        SetArgInt(r, 0, session);
        SetArgInt(r, 1, limit);
        SetArgInt(r, 2, offset);
        SetArgInt(r, 3, relativeCount);
        return CopyTextArgument(&r, 4, key, true);
    });
}

}  // namespace

int32_t HandleGetFolderList(MailApiRequest& request) {
    int32_t result;
    {
        // The lock covers the row events but ends with this scope, so the final event is delivered
        // without the library mutex.
        LibraryLock lock;
        result = RunFolderList(request);
    }
    DeliverRequestEvent(request, result);
    return result;
}

int32_t HandleGetGroupList(MailApiRequest& request) {
    int32_t result;
    {
        // Scoped for the same reason as in HandleGetFolderList: the final event goes out after the
        // unlock.
        LibraryLock lock;
        result = RunGroupList(request);
    }
    DeliverRequestEvent(request, result);
    return result;
}

// Answers 1 when the session is valid and the text is not empty and names the inbox. Everything
// else, an invalid session included, is 0 and not an error code.
int32_t HandleTestFolder(MailApiRequest& request) {
    const void* folder = ArgPointer<const void>(request, 1);
    return ValidSession(ArgInt(request, 0)) != nullptr &&
                   IsEmptyText(folder, GetArgumentCopyMode()) == 0 &&
                   IsInboxName(folder, GetArgumentCopyMode())
               ? 1
               : 0;
}

int32_t HandleFindGroupById(MailApiRequest& request) {
    const char* id = ArgPointer<const char>(request, 1);
    auto** out = ArgPointer<const char*>(request, 2);
    // Held until the return, because the session's arena and its cache result are in use from the
    // check of the session to the end of the look-up.
    LibraryLock lock;
    MailApiSession* session = ValidSession(ArgInt(request, 0));
    if (session == nullptr) {
        return MAILAPI_ERROR_INVALID_SESSION;
    }
    if (id == nullptr || id[0] == 0) {
        return MAILAPI_ERROR_INVALID_ID;
    }
    if (out == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    *out = nullptr;
    // The id handed out will lie in this arena. It lasts until the next reset, such as the one
    // made by the next group look-up or folder list on the same session, so a caller that keeps it
    // must copy it.
    ArenaReset(&session->arenaB);
    // The group is read from the message's own row in the mail table, so finding no row means that
    // the message id is unknown.
    return LookUpGroup(session, store::kTableMail, "UID", id, MAILAPI_ERROR_INVALID_ID, out);
}

int32_t HandleFindGroupByMembers(MailApiRequest& request) {
    const auto* members = ArgPointer<const char* const>(request, 1);
    const int32_t count = ArgInt(request, 2);
    auto** out = ArgPointer<const char*>(request, 3);
    LibraryLock lock;
    MailApiSession* session = ValidSession(ArgInt(request, 0));
    if (session == nullptr) {
        return MAILAPI_ERROR_INVALID_SESSION;
    }
    if (members == nullptr || count < 1 || out == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    *out = nullptr;
    // Reset once for the whole look-up: the normalised list and the answer copied by FirstField
    // both have to fit in it.
    StringArena* arena = &session->arenaB;
    ArenaReset(arena);
    // Groups are matched by comparing the member list as one text, so the caller's members must
    // first be brought into the store's own form.
    const store::CacheStatus status =
        store::CacheNormalizeMemberList(session->cache, members, count);
    if (status != store::CACHE_OK) {
        store::CacheFreeResult(session->cache);
        return MapQueryStatus(status);
    }
    const char* normalised = nullptr;
    const char* text = store::CacheGetResultText(session->cache);
    // Copied before the free below, because the look-up needs the list after this result is gone
    // and makes a result of its own on the same cache. A null text is taken as an empty list.
    const int32_t copied = ArenaCopyNarrow(&normalised, text == nullptr ? "" : text, arena);
    store::CacheFreeResult(session->cache);
    if (copied != 0) {
        return MAILAPI_ERROR_ARENA_FULL;
    }
    return LookUpGroup(session, store::kTableGroup, "MemberList", normalised, MAILAPI_ERROR_GENERAL,
                       out);
}

uint32_t QelWubMailApi_GetFolderList(MailApiSessionHandle session, const void* namePattern,
                                     int32_t limit, int32_t offset) {
    // Words 0, 2 and 3 are numbers; the pattern in word 1 is copied because the worker reads it
    // later.
    return PostOperation(MAILAPI_OP_GET_FOLDER_LIST, kWorkerSearch, [&](MailApiRequest& r) {
        SetArgInt(r, 0, session);
        SetArgInt(r, 2, limit);
        SetArgInt(r, 3, offset);
        return CopyTextArgument(&r, 1, namePattern, false);
    });
}

int32_t QelWubMailApi_TestFolder(MailApiSessionHandle session, const void* folder) {
    // Passes the folder pointer on uncopied, so the text must stay valid until the call returns.
    return CallOperation(MAILAPI_OP_TEST_FOLDER, kWorkerSearch, [&](MailApiRequest& r) {
        SetArgInt(r, 0, session);
        SetArgPointer(r, 1, folder);
        return true;
    });
}

uint32_t QelWubMailApi_GetGroupList(MailApiSessionHandle session, int32_t limit, int32_t offset) {
    // Relative count 0 and a null key are the neutral values of the two words that only the
    // extended list sets.
    return PostGroupList(MAILAPI_OP_GET_GROUP_LIST, session, 0, nullptr, limit, offset);
}

uint32_t QelWubMailApi_GetGroupListEx(MailApiSessionHandle session, int32_t relativeCount,
                                      const char* key, int32_t limit, int32_t offset) {
    return PostGroupList(MAILAPI_OP_GET_GROUP_LIST_EX, session, relativeCount, key, limit, offset);
}

int32_t QelWubMailApi_FindGroupById(MailApiSessionHandle session, const char* messageId,
                                    const char** groupId) {
    // Both pointers reach the handler as they are. It writes *groupId itself and sets it to null
    // before the look-up, so a failed search leaves no old id there.
    return CallOperation(MAILAPI_OP_FIND_GROUP_BY_ID, kWorkerSearch, [&](MailApiRequest& r) {
        SetArgInt(r, 0, session);
        SetArgPointer(r, 1, messageId);
        SetArgPointer(r, 2, groupId);
        return true;
    });
}

int32_t QelWubMailApi_FindGroupByMembers(MailApiSessionHandle session, const char* const* members,
                                         int32_t memberCount, const char** groupId) {
    // The array and its texts are not copied and must stay valid until the call returns. The
    // handler refuses a count below 1.
    return CallOperation(MAILAPI_OP_FIND_GROUP_BY_MEMBERS, kWorkerSearch, [&](MailApiRequest& r) {
        SetArgInt(r, 0, session);
        SetArgPointer(r, 1, members);
        SetArgInt(r, 2, memberCount);
        SetArgPointer(r, 3, groupId);
        return true;
    });
}

}  // namespace mailapi
