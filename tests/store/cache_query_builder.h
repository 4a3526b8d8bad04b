// Fills the cache store's fixed-size query and request records, for the store's tests,
// its comparison driver and its benchmark.
#pragma once

#include "store/cache_database.h"
#include "store/cache_query.h"
#include "store/cache_status.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace store {

// A zeroed record asking for columns of table on the mail account kind.
inline CacheQuery Query(std::initializer_list<const char*> columns, uint32_t table = kTableMail) {
    CacheQuery query;
    std::memset(&query, 0, sizeof query);
    int i = 0;
    for (const char* column : columns) {
        std::strcpy(query.columns[i++], column);
    }
    query.table = table;
    query.accountKind = kAccountKindMail;
    return query;
}

// The columns of the mail client's message list.
inline CacheQuery MailListQuery() {
    return Query({"UID",
                  "DateTime",
                  "From_",
                  "Subject",
                  "Seen",
                  "Deleted",
                  "Flags",
                  "Preview",
                  "Size",
                  "X_GrpMsg_MessageKind",
                  "X_GrpMsg_ConvertType",
                  "OperationId",
                  "X_GrpMsg_TitleID",
                  "X_GrpMsg_HXCommunicationID",
                  "X_GrpMsg_TitleName",
                  "X_GrpMsg_ContentID",
                  "X_GrpMsg_ExpiredDate",
                  "GroupId",
                  "X_GrpMsg_IndexIcon",
                  "isAvatarUrl",
                  "SendDate",
                  "ExistMyselfTo",
                  "MessageTypeID",
                  "MemberList",
                  "RecvDate"});
}

inline void Condition(CacheQuery& query, int group, int slot, const char* column, uint32_t op,
                      const char* value) {
    std::strcpy(query.groups[group][slot].column, column);
    query.groups[group][slot].op = op;
    std::strcpy(query.groups[group][slot].value, value);
}

inline void Order(CacheQuery& query, int i, const char* column, uint32_t direction) {
    std::strcpy(query.order[i].column, column);
    query.order[i].direction = direction;
}

// The mail client's list conditions, one group each: not deleted, a listed
// type, the account's communication id, only messageType when given, sent to
// the user, data not yet taken, and no expiry or one after now.
inline void MailListConditions(CacheQuery& query, const char* now,
                               const char* messageType = nullptr) {
    int group = 0;
    Condition(query, group++, 0, "Deleted", kOpEqual, "0");
    Condition(query, group++, 0, "MessageTypeID", kOpGreaterEqual, "0");
    Condition(query, group++, 0, "X_GrpMsg_HXCommunicationID", kOpEqual, "QELX00001_00");
    if (messageType != nullptr) {
        Condition(query, group++, 0, "MessageTypeID", kOpEqual, messageType);
    }
    Condition(query, group++, 0, "ExistMyselfTo", kOpEqual, "1");
    Condition(query, group++, 0, "Flags.ATTACHMENT_USED", kOpEqual, "0");
    Condition(query, group, 0, "X_GrpMsg_ExpiredDate", kOpEqual, "");
    Condition(query, group, 1, "cast(X_GrpMsg_ExpiredDate as INT)", kOpGreater, now);
}

// A message source request for uid in form (0 the ".eml" file's path, 1 the
// Eml table's source); texts are cut to their fields.
inline CacheMessageRequest SourceRequest(const char* uid, uint32_t form,
                                         const char* section = "ALL") {
    CacheMessageRequest request{};
    std::snprintf(request.uid, sizeof request.uid, "%s", uid);
    std::snprintf(request.section, sizeof request.section, "%s", section);
    request.form = form;
    return request;
}

}  // namespace store
