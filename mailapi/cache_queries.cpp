// The message lists and counts answered from the cache database on the
// Search worker (opcodes 19-23, 26, 27) and the operations that post or call
// them. A list delivers one event per row (data 0 = offset + the row's
// number, payload a MailMessageInfo) while it holds the library mutex, then
// a final event (data 0 = 0) with the overall result once it has released it.
#include "mailapi/cache_query_support.h"
#include "mailapi/cancel_flags.h"
#include "mailapi/event_delivery.h"
#include "mailapi/library_access.h"
#include "mailapi/list_conditions.h"
#include "mailapi/mail_api.h"
#include "mailapi/message_info.h"
#include "mailapi/query_cancel.h"
#include "mailapi/receive_handlers.h"
#include "mailapi/session.h"

#include "store/cache_database.h"

#include <cstdlib>
#include <cstring>

namespace mailapi {

namespace {

// Words of the list and count requests.
enum ListWord {
    // One layout serves all requests here. An operation sets only the words it uses while the run
    // functions also read others, so an unset word has to read as 0 or null.
    kWordSession = 0,
    kWordLimit,
    kWordOffset,
    kWordSortKeys,
    kWordSortCount,
    kWordConditions,
    kWordConditionCount,
    kWordRelativeCount,
    kWordKey,
    kWordGroupId,
    kWordMessageId,
    kWordRecord,
    kWordWindowed,  // 1: the list or count cut around a key (20, 22, 27)
};

// Fixed groups of every list and count.
int FixedGroups(store::CacheQuery* query, const char* groupId, const char* messageId) {
    (void)SetCondition(query, 0, 0, "Deleted", store::kOpEqual, "0");
    (void)SetCondition(query, 1, 0, "MessageTypeID", store::kOpGreaterEqual, "0");
    // Both ids use group 2, and a message id wins over a group id. The result is the number of
    // groups taken, which is also the first one free for the caller's conditions, or -1 when
    // SetCondition refuses the id.
    if (messageId != nullptr) {
        return SetCondition(query, 2, 0, "UID", store::kOpEqual, messageId) ? 3 : -1;
    }
    if (groupId != nullptr) {
        return SetCondition(query, 2, 0, "GroupId", store::kOpEqual, groupId) ? 3 : -1;
    }
    return 2;
}

// The caller's conditions after the fixed groups; unknown codes answer
// `unknown` (-1 in lists, -8 in counts).
int32_t AddCallerConditions(store::CacheQuery* query, const MailApiRequest& request,
                            int fixedGroups, ConditionUse use, int32_t unknown,
                            StringArena* arena) {
    const auto* conditions = ArgPointer<const MailListCondition>(request, kWordConditions);
    const int32_t count = ArgInt(request, kWordConditionCount);
    // Finds out whether the conditions fit behind the fixed groups before any of them is written
    // into the query.
    const int32_t placed = PlaceConditions(conditions, count, fixedGroups);
    if (placed == kNoRoom) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    // Gets the cancel test as a callback, so a cancel can be noticed while the conditions are
    // being filled in. Results other than the two handled below are passed on unchanged.
    const int32_t rc =
        FillConditions(query, conditions, count, fixedGroups, use, arena, &TakeSearchCancel);
    if (rc == kUnknownCode) {
        return unknown;
    }
    if (rc == kNoRoom) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    return rc;
}

// Refuses a negative count, and a count above 0 with a null array. A count of 0 is accepted with
// or without an array.
bool CountsUsable(const MailApiRequest& request, int countWord, int arrayWord) {
    const int32_t count = ArgInt(request, countWord);
    return count >= 0 && (count == 0 || request.args[arrayWord] != 0);
}

// The message list of the request: its rows delivered as events, or the
// first one filled into `target` (opcode 23). Runs under the library mutex.
int32_t RunMessageList(MailApiRequest& request, MailMessageInfo* target) {
    MailApiSession* session = ValidSession(ArgInt(request, kWordSession));
    if (session == nullptr) {
        return MAILAPI_ERROR_INVALID_SESSION;
    }
    const int32_t limit = ArgInt(request, kWordLimit);
    const int32_t offset = ArgInt(request, kWordOffset);
    // The counts come unchecked from the caller, so they are tested here before FillOrder and
    // AddCallerConditions walk the arrays.
    if (limit < 0 || offset < 0 || !CountsUsable(request, kWordSortCount, kWordSortKeys) ||
        !CountsUsable(request, kWordConditionCount, kWordConditions)) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    QueryRecord record;
    if (!record.Allocated()) {
        return MAILAPI_ERROR_NO_MEMORY;
    }
    store::CacheQuery* query = record.Get();
    // The cells are read back by the same index further down, so the order of the names must stay
    // the one FillMailMessageInfo expects.
    for (int k = 0; k < kMessageInfoColumns; ++k) {
        (void)CopyField(query->columns[k], kMessageInfoColumnNames[k]);
    }
    query->limit = limit;
    query->offset = offset;
    query->table = store::kTableMail;
    query->accountKind = store::kAccountKindMail;
    const int32_t order = FillOrder(query, ArgPointer<const MailSortKey>(request, kWordSortKeys),
                                    ArgInt(request, kWordSortCount));
    if (order != 0) {
        // Too many sort keys are an invalid argument; any other refusal, such as a key that
        // FillOrder does not accept, is a general error.
        return order == kNoRoom ? MAILAPI_ERROR_INVALID_ARGUMENT : MAILAPI_ERROR_GENERAL;
    }
    const char* messageId = ArgPointer<const char>(request, kWordMessageId);
    const int fixed = FixedGroups(query, ArgPointer<const char>(request, kWordGroupId), messageId);
    // Happens only when the message id or group id did not go into its condition; without either
    // the result is 2.
    if (fixed < 0) {
        return MAILAPI_ERROR_INVALID_ID;
    }
    // A message id already picks its row by UID, so the caller's conditions are left out for it.
    if (messageId == nullptr) {
        const int32_t added = AddCallerConditions(query, request, fixed, ConditionUse::List,
                                                  MAILAPI_ERROR_GENERAL, &session->arenaB);
        if (added != 0) {
            return added;
        }
    }
    store::CacheHandle cache = session->cache;
    // The windowed requests are cut around the key with the relative count. For the others these
    // two words are ignored.
    const store::CacheStatus status = Cancellable([&] {
        return ArgInt(request, kWordWindowed) != 0
                   ? store::CacheSelectMailsWithGroup(cache, query,
                                                      ArgInt(request, kWordRelativeCount),
                                                      ArgPointer<const char>(request, kWordKey))
                   : store::CacheSelectRows(cache, query);
    });
    if (status != store::CACHE_OK) {
        store::CacheFreeResult(cache);
        return MapQueryStatus(status);
    }
    int32_t result = MAILAPI_OK;
    const uint32_t rows = store::CacheGetRowCount(cache);
    MailMessageInfo info;
    for (uint32_t r = 0; r < rows; ++r) {
        // Looked for before each row, so a cancel falls between two events. Rows delivered before
        // it stand.
        if (TakeSearchCancel()) {
            result = MAILAPI_RESULT_CANCELLED;
            break;
        }
        const char* cells[kMessageInfoColumns];
        for (int c = 0; c < kMessageInfoColumns; ++c) {
            cells[c] = store::CacheGetCell(cache, r, static_cast<uint32_t>(c));
        }
        // With a target the first row is filled straight into the caller's record, and the loop
        // ends below without an event.
        MailMessageInfo* filled = target != nullptr ? target : &info;
        result = FillMailMessageInfo(filled, cells, &session->arenaB);
        // A row that cannot be filled also ends the list, and its error becomes the overall
        // result.
        if (result != MAILAPI_OK || target != nullptr) {
            break;
        }
        MailApiEvent event = EventOf(request);
        // Counts from 1, so offset 40 gives 41 for the first row, and 0 is left to mark the final
        // event.
        event.data0 = offset + static_cast<int32_t>(r) + 1;
        event.payload = reinterpret_cast<uintptr_t>(&info);
        event.payloadLength = sizeof info;
        DeliverEvent(&event);
    }
    // Finding nothing is an error only for a look-up by message id. An empty list is a success
    // that consists of the final event alone.
    if (rows == 0 && messageId != nullptr) {
        result = MAILAPI_ERROR_INVALID_ID;
    }
    // The cells belong to the result, so it is freed after the loop; every way out of the loop
    // comes through here.
    store::CacheFreeResult(cache);
    return result;
}

// Returns either the count or an error code through the same value, so the caller tells them apart
// by the error codes. The caller of this function must hold the library mutex.
int32_t RunMessageCount(MailApiRequest& request) {
    MailApiSession* session = ValidSession(ArgInt(request, kWordSession));
    if (session == nullptr) {
        return MAILAPI_ERROR_INVALID_SESSION;
    }
    if (!CountsUsable(request, kWordConditionCount, kWordConditions)) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    QueryRecord record;
    if (!record.Allocated()) {
        return MAILAPI_ERROR_NO_MEMORY;
    }
    store::CacheQuery* query = record.Get();
    (void)CopyField(query->columns[0], "COUNT(*)");
    query->table = store::kTableMail;
    query->accountKind = store::kAccountKindMail;
    // With both ids null this is 2 and cannot be -1, so the result needs no check.
    const int fixed = FixedGroups(query, nullptr, nullptr);
    // An unknown condition code is an invalid argument here, whereas the lists answer a general
    // error for it.
    const int32_t added = AddCallerConditions(query, request, fixed, ConditionUse::Count,
                                              MAILAPI_ERROR_INVALID_ARGUMENT, &session->arenaB);
    if (added != 0) {
        return added;
    }
    store::CacheHandle cache = session->cache;
    const store::CacheStatus status = Cancellable([&] {
        return ArgInt(request, kWordWindowed) != 0
                   ? store::CacheSelectMails(cache, query, ArgInt(request, kWordRelativeCount),
                                             ArgPointer<const char>(request, kWordKey))
                   : store::CacheSelect(cache, query);
    });
    // Keeps the mapped error of a failed select; after a good one the parsed number replaces it.
    int32_t result = MapQueryStatus(status);
    if (status == store::CACHE_OK) {
        const char* rows = DataRows(store::CacheGetResultText(cache));
        // The number is the single field of the single row. strtol stops at the first character
        // that is not a digit, so a line end behind it does no harm, and an answer without rows
        // counts as 0.
        result = rows == nullptr ? 0 : static_cast<int32_t>(std::strtol(rows, nullptr, 10));
    }
    store::CacheFreeResult(cache);
    return result;
}

// Stores the list words shared by 19, 20, 26 and 27, copying the arrays and
// texts the request outlives its caller with.
bool FillListWords(MailApiRequest& request, MailApiSessionHandle session, int32_t limit,
                   int32_t offset, const MailSortKey* sortKeys, int32_t sortKeyCount,
                   const MailListCondition* conditions, int32_t conditionCount) {
    SetArgInt(request, kWordSession, session);
    SetArgInt(request, kWordLimit, limit);
    SetArgInt(request, kWordOffset, offset);
    // Stored as the caller gave them; RunMessageList checks them on the worker and reports a bad
    // count in the final event.
    SetArgInt(request, kWordSortCount, sortKeyCount);
    SetArgInt(request, kWordConditionCount, conditionCount);
    // The second copy is not tried when the first one fails, and the false result tells
    // PostOperation that the request is incomplete.
    return CopyBlockArgument(&request, kWordSortKeys, sortKeys, sortKeyCount,
                             sizeof(MailSortKey)) &&
           CopyBlockArgument(&request, kWordConditions, conditions, conditionCount,
                             sizeof(MailListCondition));
}

bool FillWindowWords(MailApiRequest& request, int32_t relativeCount, const char* key) {
    // This flag is what makes the run functions use the count and the key, so all three words are
    // set together.
    SetArgInt(request, kWordWindowed, 1);
    SetArgInt(request, kWordRelativeCount, relativeCount);
    return CopyTextArgument(&request, kWordKey, key, true);
}

}  // namespace

int32_t HandleMessageList(MailApiRequest& request) {
    int32_t result;
    {
        LibraryLock lock;
        result = RunMessageList(request, nullptr);
    }
    DeliverRequestEvent(request, result);
    return result;
}

int32_t HandleGetMessageInfo(MailApiRequest& request) {
    // Both are plain reads of the request's words; nothing is followed through them until the
    // checks below have passed.
    MailMessageInfo* target = ArgPointer<MailMessageInfo>(request, kWordRecord);
    const char* messageId = ArgPointer<const char>(request, kWordMessageId);
    // RunMessageList does not take the lock itself, so it has to be held here until the record is
    // filled.
    LibraryLock lock;
    // Tested ahead of the id and the record, so that an invalid session is the error reported when
    // several arguments are bad.
    if (ValidSession(ArgInt(request, kWordSession)) == nullptr) {
        return MAILAPI_ERROR_INVALID_SESSION;
    }
    // Must be stopped here: RunMessageList takes a null id as "no id" and would fill the record
    // from the first mail that its other conditions let through.
    if (messageId == nullptr || messageId[0] == 0) {
        return MAILAPI_ERROR_INVALID_ID;
    }
    // A null record would turn the look-up into a list that delivers its rows as events.
    if (target == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    return RunMessageList(request, target);
}

int32_t HandleMessageCount(MailApiRequest& request) {
    LibraryLock lock;
    // The count goes back as the result of the call, so unlike the lists no event is delivered
    // here.
    return RunMessageCount(request);
}

uint32_t QelWubMailApi_GetMessagesInfo(MailApiSessionHandle session, int32_t limit, int32_t offset,
                                       const MailSortKey* sortKeys, int32_t sortKeyCount,
                                       const MailListCondition* conditions,
                                       int32_t conditionCount) {
    // The sort keys and conditions are copied into the request, so the caller may release its
    // arrays once this returns.
    return PostOperation(MAILAPI_OP_GET_MESSAGES_INFO, kWorkerSearch, [&](MailApiRequest& r) {
        return FillListWords(r, session, limit, offset, sortKeys, sortKeyCount, conditions,
                             conditionCount);
    });
}

uint32_t QelWubMailApi_GetMessagesInfoInFolder(MailApiSessionHandle session, int32_t limit,
                                               int32_t offset, const MailSortKey* sortKeys,
                                               int32_t sortKeyCount,
                                               const MailListCondition* conditions,
                                               int32_t conditionCount, int32_t relativeCount,
                                               const char* key) {
    return PostOperation(MAILAPI_OP_GET_MESSAGES_INFO_IN_FOLDER, kWorkerSearch,
                         [&](MailApiRequest& r) {
                             // The window words follow only when the arrays were copied, so a
                             // failed copy ends the filling at once.
                             return FillListWords(r, session, limit, offset, sortKeys, sortKeyCount,
                                                  conditions, conditionCount) &&
                                    FillWindowWords(r, relativeCount, key);
                         });
}

uint32_t QelWubMailApi_GetGroupMessagesInfo(MailApiSessionHandle session, const char* groupId,
                                            int32_t limit, int32_t offset,
                                            const MailSortKey* sortKeys, int32_t sortKeyCount,
                                            const MailListCondition* conditions,
                                            int32_t conditionCount) {
    // A null group id is replaced by empty text, because FixedGroups takes a null word as "no
    // group" and the list would then run over the messages of all groups.
    return PostOperation(MAILAPI_OP_GET_GROUP_MESSAGES_INFO, kWorkerSearch, [&](MailApiRequest& r) {
        return FillListWords(r, session, limit, offset, sortKeys, sortKeyCount, conditions,
                             conditionCount) &&
               CopyTextArgument(&r, kWordGroupId, groupId == nullptr ? "" : groupId, true);
    });
}

uint32_t QelWubMailApi_GetGroupMessagesInfoEx(MailApiSessionHandle session, const char* groupId,
                                              int32_t limit, int32_t offset,
                                              const MailSortKey* sortKeys, int32_t sortKeyCount,
                                              const MailListCondition* conditions,
                                              int32_t conditionCount, int32_t relativeCount,
                                              const char* key) {
    return PostOperation(
        MAILAPI_OP_GET_GROUP_MESSAGES_INFO_EX, kWorkerSearch, [&](MailApiRequest& r) {
            // Combines the group condition with the window around the key. The empty text stands
            // in for a null group id for the same reason as in the plain group list.
            return FillListWords(r, session, limit, offset, sortKeys, sortKeyCount, conditions,
                                 conditionCount) &&
                   CopyTextArgument(&r, kWordGroupId, groupId == nullptr ? "" : groupId, true) &&
                   FillWindowWords(r, relativeCount, key);
        });
}

int32_t QelWubMailApi_GetMessagesInfoCount(MailApiSessionHandle session,
                                           const MailListCondition* conditions,
                                           int32_t conditionCount) {
    // The conditions are passed by address and not copied as they are for the posted lists, so
    // they must stay valid until the call returns.
    return CallOperation(MAILAPI_OP_GET_MESSAGES_INFO_COUNT, kWorkerSearch, [&](MailApiRequest& r) {
        SetArgInt(r, kWordSession, session);
        SetArgPointer(r, kWordConditions, conditions);
        SetArgInt(r, kWordConditionCount, conditionCount);
        return true;
    });
}

int32_t QelWubMailApi_GetMessagesInfoCountEx(MailApiSessionHandle session, int32_t relativeCount,
                                             const char* key, const MailListCondition* conditions,
                                             int32_t conditionCount) {
    return CallOperation(MAILAPI_OP_GET_MESSAGES_INFO_COUNT_EX, kWorkerSearch,
                         [&](MailApiRequest& r) {
                             SetArgInt(r, kWordSession, session);
                             SetArgPointer(r, kWordConditions, conditions);
                             SetArgInt(r, kWordConditionCount, conditionCount);
                             // Set word by word and not through FillWindowWords, which would copy
                             // the key; here the caller's own text is used.
                             SetArgInt(r, kWordWindowed, 1);
                             SetArgInt(r, kWordRelativeCount, relativeCount);
                             SetArgPointer(r, kWordKey, key);
                             return true;
                         });
}

int32_t QelWubMailApi_GetMessageInfo(MailApiSessionHandle session, const char* messageId,
                                     MailMessageInfo* info) {
    return CallOperation(MAILAPI_OP_GET_MESSAGE_INFO, kWorkerSearch, [&](MailApiRequest& r) {
        SetArgInt(r, kWordSession, session);
        // One row is enough, because only the first is written to the record. Sort keys,
        // conditions and offset are left unset and so have to read as 0.
        SetArgInt(r, kWordLimit, 1);
        SetArgPointer(r, kWordMessageId, messageId);
        SetArgPointer(r, kWordRecord, info);
        return true;
    });
}

}  // namespace mailapi
