// The statements behind the select entry points: the select statement (plain,
// folder summary, message list joined with the groups), the list statement
// with its key-relative window, the position query and the folder and
// message-state look-ups.
#include "store/cache_database.h"
#include "store/cache_store.h"
#include "store/cache_text.h"
#include "store/message_file_store.h"

#include "platform/hx/hx.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace store {
namespace {

// Yields one digit each for the bits 1, 4, 16, 32, 64 and 128, in that order: Flags 20 (16 + 4)
// gives "011000". Bits 2 and 8 are left out; they are offered as Seen and Deleted. Flags needs no
// alias in the joins because Mail is the only joined table with such a column.
constexpr char kFlagString[] =
    "CAST((Flags & 1 ) = 1 AS TEXT) || CAST((Flags & 4 ) = 4 AS TEXT) || CAST((Flags & 16 ) = 16 "
    "AS TEXT) || "
    "CAST((Flags & 32 ) = 32 AS TEXT) || CAST((Flags & 64 ) = 64 AS TEXT) || CAST((Flags & 128 ) = "
    "128 AS TEXT) "
    "AS Flags";

// Rows reserved ahead of a rows answer at most.
constexpr int32_t kMaxReservedRows = 10000;

// The status of a statement that did not run to its end.
CacheStatus FailedRunStatus() {
    // Asks about the most recent statement, so call it right after the failed run, before another
    // statement is started.
    return LastStatementCancelled() ? CACHE_ERROR_CANCELLED : CACHE_ERROR_QUERY_FAILED;
}

bool HasColumn(const CacheQueryPlan& plan, const char* name) {
    for (const PlanColumn& column : plan.columns) {
        if (column.text == name) {
            return true;
        }
    }
    return false;
}

// Writes the result columns, each through render (sql, column), separated by
// commas, and their names, the answer's second line.
template <typename Render>
void AppendResultColumns(Text& sql, Text& names, const List<PlanColumn>& columns, Render render) {
    // render receives only the column and must append to the same sql through its capture. Both
    // lists get their commas in step, so the nth name always belongs to the nth expression, even
    // where the expression looks nothing like the name.
    bool first = true;
    for (const PlanColumn& column : columns) {
        if (!first) {
            sql += ',';
            names += ',';
        }
        first = false;
        names += column.text;
        render(column);
    }
}

// Appends the ORDER BY clause of order, each column with alias.
void AppendOrderBy(Text& sql, const List<PlanOrder>& order, const Text& alias) {
    if (order.empty()) {
        return;
    }
    sql += " ORDER BY ";
    bool first = true;
    for (const PlanOrder& entry : order) {
        if (!first) {
            sql += ',';
        }
        first = false;
        AppendAliasedColumn(sql, entry.column, alias);
        // Any direction other than 0 sorts descending here, while OrderDirectionKeyword knows only
        // 0 and 1.
        sql += entry.direction != 0 ? " DESC" : " ASC";
    }
}

// Runs a select into the text answer (after its "COUNT n" and names lines)
// or, when textOut is null, into rowsOut. An empty rowsOut first gets room
// for the rows that the window or limit allows (expectedRows), so that the
// rows are not copied while the answer grows.
CacheStatus RunAnswer(CacheConnection& connection, const Text& sql, const List<Text>& binds,
                      const Text& names, int64_t expectedRows, Text* textOut, CacheRows* rowsOut) {
    // A limit of -1 reserves nothing. The cap keeps a huge limit from claiming memory for rows
    // that may not exist, and taking the minimum in 64 bits makes the cast to int32_t fit.
    if (textOut == nullptr && expectedRows > 0 && rowsOut->Count() == 0) {
        rowsOut->Reserve(static_cast<int32_t>(std::min<int64_t>(expectedRows, kMaxReservedRows)));
    }
    uint32_t rows = 0;
    int ran = textOut != nullptr ? QueryText(connection, sql, binds, 1, *textOut, &rows)
                                 : QueryRows(connection, sql, binds, *rowsOut, &rows);
    if (ran != 1) {
        return FailedRunStatus();
    }
    if (textOut != nullptr) {
        // The number of rows is known only after the run, so the two head lines are inserted in
        // front. Two rows of UID and Size begin with "COUNT 2\r\nUID,Size\r\n".
        textOut->insert(0, "COUNT " + std::to_string(rows) + "\r\n" + names + "\r\n");
    }
    return CACHE_OK;
}

// The position of key among the Mail rows that pass groups (and account when
// not empty), ordered by orderColumn in direction and then ROWID ascending.
CacheStatus PositionOf(CacheSession& session, const Text& account, List<PlanGroup>& groups,
                       const Text& key, const Text& orderColumn, uint32_t direction,
                       uint32_t& position) {
    ColumnKind kind = ClassifyColumn(orderColumn);
    // orderColumn is written into the SQL several times and cannot be bound, so only a name or a
    // CAST is let through. A direction above 1 has no keyword and is refused as well.
    if (orderColumn.empty() || (kind != ColumnKind::Name && kind != ColumnKind::Cast) ||
        direction > 1 || key.empty()) {
        return CACHE_ERROR_INVALID_ARGUMENT;
    }
    Text conditions;
    List<Text> conditionBinds;
    // The filter is rendered twice: here as a clause of its own for looking up the key, and below
    // as an " AND ..." continuation for the two counts. The first pass normalises the conditions
    // in place, and the second renders them to the same result.
    if (BuildWhereClause(0, account, groups, conditions, conditionBinds, false, Text()) !=
        CACHE_OK) {
        return CACHE_ERROR_INVALID_REQUEST;
    }
    Text where = " from Mail" + conditions + (conditions.empty() ? " WHERE " : " AND ") + "UID=?";
    List<Text> whereBinds = conditionBinds;
    whereBinds.push_back(key);
    Text again;
    List<Text> againBinds;
    if (BuildWhereClause(0, account, groups, again, againBinds, true, Text()) != CACHE_OK) {
        return CACHE_ERROR_INVALID_REQUEST;
    }
    // s selects the order value of the key's row and r its ROWID. Both are used as subqueries
    // below.
    Text s = "select " + orderColumn + where;
    Text r = "select ROWID" + where;
    // Adds the rows that sort strictly before the key to those with an equal order value and a
    // smaller ROWID. With values 50, 40, 40, 30 in ROWIDs 1 to 4, descending, the key in row 3 has
    // one larger value and one equal value before it. Its position is 2, counted from 0.
    Text sql = "select count(UID)+(select count(UID) from Mail where " + orderColumn + "=(" + s +
               ") AND ROWID <(" + r + ")" + again + ") from Mail where " + orderColumn + " " +
               (direction == 0 ? "<" : ">") + " (" + s + ")" + again + " order by " + orderColumn +
               " " + OrderDirectionKeyword(direction) + ",ROWID ASC";
    List<Text> binds;
    // Follows the order of the question marks: s, r and again in the inner count, then s and again
    // in the outer one. A change to the statement has to be repeated here.
    for (const List<Text>* part :
         {&whereBinds, &whereBinds, &againBinds, &whereBinds, &againBinds}) {
        binds.insert(binds.end(), part->begin(), part->end());
    }
    Text answer;
    if (QueryText(session.connection, sql, binds, 0, answer, nullptr) != 1) {
        return FailedRunStatus();
    }
    position = static_cast<uint32_t>(std::strtoul(answer.c_str(), nullptr, 10));
    // 0 is ambiguous: the key may be the first row, or it may not pass the filter, in which case
    // the subqueries are NULL and nothing is counted. Running r alone tells the two apart.
    if (position == 0) {
        uint32_t rows = 0;
        Text found;
        if (QueryText(session.connection, r, whereBinds, 0, found, &rows) != 1) {
            return FailedRunStatus();
        }
        if (rows == 0) {
            return CACHE_ERROR_NOT_FOUND;
        }
    }
    return CACHE_OK;
}

enum class ListTable { Mail, Group };

CacheStatus BuildSummaryQuery(CacheSession& session, const CacheQuery& record, uint32_t table,
                              int32_t relativeCount, const char* key, bool rowsForm) {
    // Both answer forms are emptied before anything can fail, so an error never leaves the rows of
    // an earlier call behind.
    session.resultText.clear();
    session.resultRows.Clear();
    CacheQueryPlan plan;
    Text folderId;
    CacheStatus status = BuildQueryPlanForTable(session, record, table, plan, folderId);
    if (status != CACHE_OK) {
        return status;
    }
    bool isGroup = table == kTableGroup;
    Text keyText;
    if (key != nullptr) {
        // Reads at most 71 bytes of key, so a longer key is cut and a missing terminator does not
        // lead further.
        keyText.assign(key, strnlen(key, 71));
    }
    uint32_t position = 0;
    // Without a relative count there is no window, and the key is ignored.
    bool haveKey = relativeCount != 0 && !keyText.empty();
    // The window leaves deleted messages out and keeps to the folder (and the
    // account of other kinds); the position is counted under the same filter.
    Text windowAccount = !isGroup && plan.accountKind != kAccountKindMail ? plan.account : Text();
    if (haveKey) {
        List<PlanGroup> filter;
        filter.push_back(PlanGroup{PlanCondition{"Deleted", "=", "0"}});
        if (!folderId.empty()) {
            filter.push_back(PlanGroup{PlanCondition{"FolderID", "=", folderId}});
        }
        // The position is used as an offset into the window below, so for a message list both must
        // agree on the filter and on the order, RecvDate descending and then ROWID ascending.
        // Change them together.
        status = PositionOf(session, windowAccount, filter, keyText, "RecvDate", 1, position);
        if (status != CACHE_OK) {
            return status;
        }
    }
    // MountPoint is called on the store further down, so a session without one has to leave here.
    if (plan.accountKind != kAccountKindMail || !session.store) {
        return CACHE_ERROR_INVALID_REQUEST;
    }
    int64_t start = 0;
    int64_t count = 0;
    if (relativeCount != 0) {
        // Widened to 64 bits so that negating the smallest int32_t does not overflow.
        int64_t n = relativeCount;
        if (haveKey) {
            // A positive count takes the rows just before the key, a negative one those just after
            // it; the key itself is in neither. At position 10, 5 gives rows 5 to 9 and -5 gives
            // rows 11 to 15.
            if (n > 0) {
                start = static_cast<int64_t>(position) - n;
                count = n;
                // Near the top fewer rows precede the key: position 3 with a count of 5 gives
                // start -2, which is cut to start 0 and count 3.
                if (start < 0) {
                    count += start;
                    start = 0;
                }
            } else {
                start = static_cast<int64_t>(position) + 1;
                count = -n;
            }
        } else {
            // Without a key a negative count takes the first rows of the order. A positive one
            // asks for rows before the beginning, so the window has limit 0 and the answer is
            // empty.
            count = n < 0 ? -n : 0;
        }
    }

    // The group list and a message list joined with the groups name the
    // columns of their tables.
    Text alias = isGroup ? "F." : HasColumn(plan, "GroupId") ? "um." : "";
    int aliasMode = alias.empty() ? 0 : 1;

    Text sql = "SELECT ";
    Text names;
    List<Text> binds;
    const Text& mount = session.store->MountPoint();
    AppendResultColumns(sql, names, plan.columns, [&](const PlanColumn& column) {
        const Text& c = column.text;
        if (isGroup) {
            if (c == "NOT_SEEN_COUNT") {
                // For a group without messages SUM is NULL, which makes the whole difference NULL,
                // and ifnull turns it into 0. Five messages of which three are seen give 2.
                sql += "ifnull((COUNT(um.Flags)-SUM((um.Flags & 2) = 2)),0) AS NOT_SEEN_COUNT";
            } else if (c == "MESSAGES_COUNT") {
                // A message both deleted and of a negative type is left out once.
                sql +=
                    "ifnull((COUNT(um.Flags)-SUM((um.Flags & 8) = 8 OR um.MessageTypeID < 0)),0) "
                    "AS "
                    "MESSAGES_COUNT";
            } else if (c == "SEEN_COUNT") {
                sql += "ifnull(SUM((um.Flags & 2) = 2),0) AS SEEN_COUNT";
            } else {
                AppendColumn(sql, column, "F.", mount, binds);
            }
        } else if (c == "Flags") {
            sql += kFlagString;
        } else if (c == "Seen") {
            sql += "(Flags & 2) = 2 ";
        } else if (c == "Deleted") {
            sql += "(Flags & 8) = 8 ";
        } else if (aliasMode == 0) {
            AppendColumn(sql, column, Text(), mount, binds);
        } else if (c == "GroupId") {
            // GroupId comes from WubGroup, the F side of the join. The other columns need "um."
            // because a name such as MemberList exists in both tables.
            sql += "F.GroupId";
        } else {
            AppendColumn(sql, column, "um.", mount, binds);
        }
    });

    if (isGroup) {
        // LEFT JOIN also yields groups that have no message, with NULL in the um columns.
        sql += " FROM WubGroup As F LEFT JOIN Mail As um ON(F.MemberList = um.MemberList)";
    } else if (aliasMode == 0) {
        // The alias um is given even without a join because the window condition below names
        // um.ROWID.
        sql += " FROM Mail As um";
    } else {
        // The inner join drops messages whose member list has no row in WubGroup.
        sql += " FROM Mail As um JOIN WubGroup As F ON(um.MemberList = F.MemberList)";
    }

    bool window = relativeCount != 0;
    if (window) {
        // The window picks ROWIDs in a subquery with its own order and limit. The caller's
        // conditions are applied to that selection afterwards, so the answer can hold fewer rows
        // than count.
        sql += " WHERE um.ROWID in(SELECT ROWID FROM Mail WHERE (Flags & 8) <> 8 ";
        if (!isGroup && !windowAccount.empty()) {
            sql += " AND Account=?";
            binds.push_back(windowAccount);
        }
        if (!isGroup && !folderId.empty()) {
            // The folder value is bound here, after the binds of the result columns and before
            // those of BuildWhereClause, which is the order of the question marks in the text.
            sql += " AND FolderID=?";
            binds.push_back(folderId);
        }
        sql += " ORDER BY RecvDate DESC,ROWID ASC limit " + std::to_string(count) + " offset " +
               std::to_string(start) + ") ";
    }
    // With a window the WHERE is already open, so the clause continues it with AND.
    if (BuildWhereClause(aliasMode, plan.account, plan.groups, sql, binds, window, alias) !=
        CACHE_OK) {
        return CACHE_ERROR_INVALID_ARGUMENT;
    }
    if (isGroup) {
        sql += " GROUP BY um.MemberList";
    }
    AppendOrderBy(sql, plan.order, alias);
    if (plan.limit > 0) {
        // An offset counts only together with a limit here. An offset that was not given is
        // written as -1, which SQLite treats as 0.
        sql += " LIMIT " + std::to_string(plan.limit) + " OFFSET " + std::to_string(plan.offset);
    }
    return RunAnswer(session.connection, sql, binds, names, window ? count : plan.limit,
                     rowsForm ? nullptr : &session.resultText, &session.resultRows);
}

CacheStatus RunListEntry(CacheHandle handle, const CacheQuery* query, uint32_t table,
                         int32_t relativeCount, const char* key, bool rowsForm) {
    return AnswerWithoutExceptions(handle, [&] {
        // Must come before handle and query are dereferenced for the builder.
        CacheStatus status = CheckEntry(handle, query);
        if (status != CACHE_OK) {
            return status;
        }
        return DamagedOr(BuildSummaryQuery(*handle, *query, table, relativeCount, key, rowsForm));
    });
}

}  // namespace

CacheStatus CacheStore::BuildFolderSummaryQuery(CacheQueryPlan& plan, Text* textOut,
                                                CacheRows* rowsOut) {
    if (connection_.db == nullptr) {
        return CACHE_ERROR_INVALID_REQUEST;
    }
    // The schema calls this table WubGroup; the other names are used as they are.
    Text table = plan.table == "Group" ? Text("WubGroup") : plan.table;
    // The statement takes one of three shapes: a single table, Folder joined with Mail for the
    // seen counts, or Mail joined with WubGroup when GroupId is asked for. F is the plan's table
    // in both joins, but M is Mail in the first and WubGroup in the second.
    bool folderSummary =
        table == "Folder" && (HasColumn(plan, "SEEN_COUNT") || HasColumn(plan, "NOT_SEEN_COUNT"));
    bool mailSummary = table == "Mail" && HasColumn(plan, "GroupId");
    bool summary = folderSummary || mailSummary;

    Text sql = "SELECT ";
    Text names;
    List<Text> binds;
    AppendResultColumns(sql, names, plan.columns, [&](const PlanColumn& column) {
        if (!summary) {
            AppendColumn(sql, column, Text(), mountPoint_, binds);
            return;
        }
        const Text& c = column.text;
        if (c == "SEEN_COUNT") {
            sql += "ifnull(SUM((M.Flags & 2) = 2),0) AS SEEN_COUNT";
        } else if (c == "NOT_SEEN_COUNT") {
            // A folder without messages still has one joined row, so COUNT(*) is 1 there. SUM is
            // NULL for it, however, which makes the difference NULL and the result 0.
            sql += "ifnull((COUNT(*)-SUM((M.Flags & 2) = 2)),0) AS NOT_SEEN_COUNT";
        } else if (c == "Seen") {
            sql += "(Flags & 2) = 2  AS Seen";
        } else if (c == "Deleted") {
            sql += "(Flags & 8) = 8  AS Deleted";
        } else if (c == "Flags") {
            sql += kFlagString;
        } else if (c == "GroupId") {
            // Occurs only in the join with WubGroup as M, since a GroupId column in a Mail plan is
            // what selects that shape.
            sql += "M.GroupId";
        } else {
            AppendColumn(sql, column, "F.", mountPoint_, binds);
        }
    });
    sql += " FROM " + table;
    if (mailSummary) {
        sql += " AS F JOIN WubGroup AS M ON(F.MemberList=M.MemberList)";
    } else if (folderSummary) {
        // LEFT JOIN keeps folders that hold no message, so they are listed with counts of 0.
        sql += " AS F LEFT JOIN Mail AS M ON(F.FolderID=M.FolderID)";
    }
    // Alias mode 1 writes "F." and, for GroupId, "M.", which are the aliases given just above. A
    // plan on a single table must use mode 0 because it declares no alias.
    if (BuildStoreWhereClause(summary ? 1 : 0, plan.account, plan.groups, sql, binds) != CACHE_OK) {
        return CACHE_ERROR_INVALID_ARGUMENT;
    }
    if (folderSummary) {
        // Collapses the joined messages to one row per folder, which the SUM and COUNT columns
        // need.
        sql += " GROUP BY F.FolderID";
    }
    AppendOrderBy(sql, plan.order, summary ? Text("F.") : Text());
    if (plan.limit > 0) {
        sql += " limit " + std::to_string(plan.limit);
    }
    if (plan.offset >= 0) {
        // OFFSET needs a LIMIT; -1 stands for none.
        if (plan.limit <= 0) {
            sql += " limit -1";
        }
        sql += " offset " + std::to_string(plan.offset);
    }
    return RunAnswer(connection_, sql, binds, names, plan.limit, textOut, rowsOut);
}

CacheStatus CacheStore::StoreSelectText(CacheQueryPlan& plan, Text& result) {
    return BuildFolderSummaryQuery(plan, &result, nullptr);
}

CacheStatus CacheStore::StoreSelectRows(CacheQueryPlan& plan, CacheRows& rows) {
    return BuildFolderSummaryQuery(plan, nullptr, &rows);
}

CacheStatus CacheSelectGroups(CacheHandle handle, const CacheQuery* query, int32_t relativeCount,
                              const char* key) {
    return RunListEntry(handle, query, kTableGroup, relativeCount, key, false);
}

CacheStatus CacheSelectMails(CacheHandle handle, const CacheQuery* query, int32_t relativeCount,
                             const char* key) {
    return RunListEntry(handle, query, kTableMail, relativeCount, key, false);
}

CacheStatus CacheSelectMailsWithGroup(CacheHandle handle, const CacheQuery* query,
                                      int32_t relativeCount, const char* key) {
    // Differs from CacheSelectMails only in the form of the answer, which goes to resultRows
    // instead of resultText. The join with the groups depends on a GroupId column in the query,
    // not on this entry point.
    return RunListEntry(handle, query, kTableMail, relativeCount, key, true);
}

static CacheStatus GetMessagePositionUnguarded(CacheHandle handle,
                                               const CachePositionRequest* request,
                                               uint32_t* position) {
    // A missing position answers as a missing handle does.
    CacheStatus status = CheckEntry(position != nullptr ? handle : nullptr, request);
    if (status != CACHE_OK) {
        return status;
    }
    handle->resultText.clear();
    Text account;
    Text key;
    Text orderColumn;
    if (!ReadField(request->account, account) || !ReadField(request->key, key) ||
        !ReadField(request->orderColumn, orderColumn)) {
        return CACHE_ERROR_INVALID_ARGUMENT;
    }
    if (orderColumn.empty() || request->direction > 1 || key.empty()) {
        return CACHE_ERROR_INVALID_ARGUMENT;
    }
    List<PlanGroup> groups;
    bool hasFolder = false;
    Text folderId;
    // A refused condition answers CACHE_ERROR_INVALID_REQUEST here, while the query plan answers
    // CACHE_ERROR_INVALID_ARGUMENT for the same groups.
    if (ReadConditionGroups(request->groups, groups, hasFolder, folderId) != CACHE_OK) {
        return CACHE_ERROR_INVALID_REQUEST;
    }
    uint32_t kind = request->accountKind != 0 ? request->accountKind : handle->accountKind;
    if (kind == kAccountKindMail) {
        // For this kind the account is not part of the filter, so an account given in the request
        // has no effect, although its field still has to be terminated.
        account.clear();
        if (HxManager_GetState() != 1) {
            return CACHE_ERROR_NETWORK_NOT_READY;
        }
    }
    // Counts within the current folder unless a condition names one, the same rule that
    // BuildQueryPlanForTable applies to Mail.
    if (!hasFolder) {
        const Text* current = handle->CurrentFolder(kind);
        if (current != nullptr && !current->empty()) {
            groups.push_back(PlanGroup{PlanCondition{"FolderID", "=", *current}});
        }
    }
    // When the key is not found, *position has already been set to 0, so the caller must look at
    // the status first.
    return DamagedOr(
        PositionOf(*handle, account, groups, key, orderColumn, request->direction, *position));
}

static CacheStatus CacheSelectFolderUnguarded(CacheHandle handle,
                                              const CacheFolderRequest* request) {
    CacheStatus status = CheckEntry(handle, request);
    if (status != CACHE_OK) {
        return status;
    }
    uint32_t kind = request->accountKind != 0 ? request->accountKind : handle->accountKind;
    if (kind != kAccountKindMail) {
        return CACHE_ERROR_INVALID_ARGUMENT;
    }
    if (HxManager_GetState() != 1) {
        return CACHE_ERROR_NETWORK_NOT_READY;
    }
    Text name;
    if (!ReadField(request->folderName, name)) {
        return CACHE_ERROR_INVALID_ARGUMENT;
    }
    Text* current = handle->CurrentFolder(kAccountKindMail);
    // An empty name drops the selection. It needs no look-up and therefore works without a store.
    if (name.empty()) {
        current->clear();
        return CACHE_OK;
    }
    if (!handle->store) {
        return CACHE_ERROR_INVALID_REQUEST;
    }
    Text folderId;
    Text imapFolderId;
    int32_t attribute = 0;
    status = handle->store->StoreFindFolder(name, folderId, imapFolderId, &attribute, nullptr);
    if (status == CACHE_OK) {
        // A folder with attribute bit 1 cannot be selected. Here and after a failed look-up the
        // earlier selection stays in place.
        if ((attribute & 1) != 0) {
            status = CACHE_ERROR_INVALID_REQUEST;
        } else {
            *current = folderId;
        }
    }
    return DamagedOr(status);
}

CacheStatus CacheStore::StoreFindFolder(const Text& name, Text& folderId, Text& imapFolderId,
                                        int32_t* attribute, int32_t* localAttribute) {
    Text bound = name;
    Text upper;
    AppendUpperCase(name.c_str(), upper);
    // Only the inbox is matched without regard to case. Any other name is bound exactly as given.
    if (upper == "INBOX") {
        bound = upper;
    }
    Text answer;
    uint32_t rows = 0;
    if (QueryText(connection_,
                  "SELECT FolderID,IMAPFolderID,Attribute,LocalAttribute FROM Folder WHERE "
                  "FolderName = ?",
                  {bound}, 0, answer, &rows) != 1) {
        return CACHE_ERROR_QUERY_FAILED;
    }
    // The key of Folder is FolderID together with FolderName, so a name alone may occur more than
    // once. An ambiguous name answers like a missing one.
    if (rows != 1) {
        return CACHE_ERROR_NOT_FOUND;
    }
    List<Text> fields;
    SplitCommaList(answer, fields);
    // The answer is one text split at commas, so any number of fields other than the four selected
    // ones means that they cannot be assigned reliably. The outputs are written only after this
    // test.
    if (fields.size() != 4) {
        return CACHE_ERROR_INVALID_REQUEST;
    }
    folderId = fields[0];
    imapFolderId = fields[1];
    if (attribute != nullptr) {
        *attribute = static_cast<int32_t>(std::strtol(fields[2].c_str(), nullptr, 10));
    }
    if (localAttribute != nullptr) {
        *localAttribute = static_cast<int32_t>(std::strtol(fields[3].c_str(), nullptr, 10));
    }
    return CACHE_OK;
}

CacheStatus CacheStore::StoreFindFolderId(const Text& name, Text& folderId, Text& imapFolderId) {
    return StoreFindFolder(name, folderId, imapFolderId, nullptr, nullptr);
}

// Answers -2 when the query fails and 0 otherwise, also for a folder without messages. Entries are
// added to states, which is not emptied first.
int CacheStore::StoreListMessageStates(const Text& folderId, std::map<uint64_t, uint32_t>& states) {
    Text answer;
    uint32_t rows = 0;
    if (QueryText(connection_,
                  "SELECT UID,Size,(Flags & 8) = 8 ,FolderID FROM Mail WHERE FolderID = ?",
                  {folderId}, 0, answer, &rows) != 1) {
        return -2;
    }
    if (rows == 0) {
        return 0;
    }
    List<Text> lines;
    SplitText("\r\n", answer, lines);
    for (const Text& line : lines) {
        List<Text> fields;
        SplitCommaList(line, fields);
        // Leaves out blank lines, local ids and UIDs that are not decimal, since the map is keyed
        // by the number.
        if (fields.size() < 2 || IsLocalMessageId(fields[0]) || !IsDecimalUid(fields[0])) {
            continue;
        }
        // 4 stands for a size of 0 and 1 for any other size, the values StoreGetMessageState gives
        // for a message without a cached file.
        states[std::strtoull(fields[0].c_str(), nullptr, 10)] = fields[1] == "0" ? 4 : 1;
    }
    return 0;
}

int CacheStore::StoreGetMessageState(const Text& account, const Text& folderId, const Text& uid) {
    // uid and account become parts of a file path below, so both are checked before anything else.
    // An empty account is allowed and skips the file look-up.
    if (uid.empty() || !IsAcceptedUid(uid) || (!account.empty() && !IsSafePathComponent(account))) {
        return -3;
    }
    Text sql = "SELECT Size,(Flags & 8) = 8 ,FolderID FROM Mail where UID = ? ";
    List<Text> binds{uid};
    if (!folderId.empty()) {
        sql += "AND FolderID = ?";
        binds.push_back(folderId);
    }
    if (!account.empty()) {
        sql += " AND Account = ?";
        binds.push_back(account);
    }
    Text answer;
    uint32_t rows = 0;
    if (QueryText(connection_, sql, binds, 0, answer, &rows) != 1) {
        return -2;
    }
    if (rows == 0) {
        return 0;
    }
    List<Text> fields;
    // Only the first row is used. Without a line break find answers npos, and substr then takes
    // the whole text.
    SplitCommaList(answer.substr(0, answer.find("\r\n")), fields);
    long long size = fields.empty() ? 0 : std::strtoll(fields[0].c_str(), nullptr, 10);
    Text folderField = fields.size() > 2 ? fields[2] : Text();
    if (IsLocalMessageId(uid) && size == 0) {
        return 7;
    }
    // Without an account no path can be formed, so the state rests on the size alone.
    if (account.empty()) {
        return size == 0 ? 4 : 1;
    }
    bool cached = false;
    // The folder comes from the database row and is checked like the caller's texts before it
    // enters the path; if it is refused, the message counts as not cached. Account "a", folder "3"
    // and uid "12" give "ur0:mail/cache/a/3-12.uid".
    if (IsSafePathComponent(folderField)) {
        cached = FileExists(Text("ur0:mail/cache/") + account + "/" + folderField + "-" + uid +
                            ".uid") == 1;
    }
    if (cached) {
        // A cached file changes the answer from 4 to 5 for size 0 and from 1 to 2 for any other
        // size.
        return size == 0 ? 5 : 2;
    }
    return size == 0 ? 4 : 1;
}

CacheStatus GetMessagePosition(CacheHandle handle, const CachePositionRequest* request,
                               uint32_t* position) {
    return AnswerWithoutExceptions(
        handle, [&] { return GetMessagePositionUnguarded(handle, request, position); });
}

CacheStatus CacheSelectFolder(CacheHandle handle, const CacheFolderRequest* request) {
    return WithoutExceptions([&] { return CacheSelectFolderUnguarded(handle, request); });
}

}  // namespace store
