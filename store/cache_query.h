// The fixed-size query record that the mail service client fills, its parsed
// plan, and the two WHERE builders that turn condition groups into SQL text
// with every caller value bound.
//
// Only column names, CAST(column AS INT|TEXT), COUNT(*) and the store's
// pseudo-columns (MIN_UID, IconPath, the count columns, Seen, Deleted and the
// "Flags." conditions) reach the SQL text; anything else is refused with
// CACHE_ERROR_INVALID_ARGUMENT. Texts of a record are read within their field
// widths; a text without its terminator is refused the same way.
#pragma once

#include "store/cache_status.h"
#include "store/store_types.h"

#include <cstddef>
#include <cstdint>

namespace store {

struct CacheQueryCondition {
    char column[36];
    uint32_t op;  // CacheQueryOperator
    char value[292];
};
static_assert(sizeof(CacheQueryCondition) == 332);

struct CacheOrderBy {
    char column[36];
    uint32_t direction;  // 0 ascending, anything else descending
};
static_assert(sizeof(CacheOrderBy) == 40);

inline constexpr int kMaxResultColumns = 25;
inline constexpr int kMaxGroups = 10;
inline constexpr int kMaxConditions = 10;
inline constexpr int kMaxOrderEntries = 3;

struct CacheQuery {
    char account[516];
    char columns[kMaxResultColumns][36];
    CacheQueryCondition groups[kMaxGroups][kMaxConditions];
    CacheOrderBy order[kMaxOrderEntries];
    int32_t limit;
    int32_t offset;
    uint32_t table;        // CacheTableId
    uint32_t accountKind;  // 0: the handle's kind
};
static_assert(sizeof(CacheQuery) == 34752);
static_assert(offsetof(CacheQuery, limit) == 34736);

enum CacheTableId : uint32_t {
    kTableMail = 0,
    kTableFolder = 1,
    kTableConfigure = 2,
    kTableAutoDistribute = 3,
    kTableGroup = 4,
};

enum CacheQueryOperator : uint32_t {
    kOpEqual = 0,
    kOpNotEqual = 1,
    kOpLike = 2,
    kOpLikeTop = 3,
    kOpLikeEnd = 4,
    kOpNotLike = 5,
    kOpIs = 6,
    kOpIsNot = 7,
    kOpGreater = 8,
    kOpGreaterEqual = 9,
    kOpLess = 10,
    kOpLessEqual = 11,
};

// How a result or order column is written into SQL.
enum class ColumnKind {
    Invalid,
    Name,      // a bare column name (or one of the count pseudo-columns)
    Cast,      // CAST(name AS INT|TEXT)
    Count,     // COUNT(*)
    MinUid,    // MIN_UID on Mail: the smallest numeric UID
    IconPath,  // IconPath on Mail: rooted at the mail storage's mount point
    Flag,      // "Flags." + a flag name (conditions only)
};

// Classifies a column text; Invalid for anything that is not one of the
// accepted forms.
ColumnKind ClassifyColumn(const Text& column);

struct PlanColumn {
    Text text;  // the caller's column text
    ColumnKind kind = ColumnKind::Name;
};

struct PlanCondition {
    Text column;
    Text op;  // the keyword of OperatorKeyword
    Text value;
};

using PlanGroup = List<PlanCondition>;

struct PlanOrder {
    Text column;
    uint32_t direction = 0;
};

struct CacheQueryPlan {
    Text account;
    List<PlanColumn> columns;
    List<PlanGroup> groups;
    List<PlanOrder> order;  // ends with {"ROWID", the last entry's direction} when not empty
    int32_t limit = -1;
    int32_t offset = -1;
    Text table;
    uint32_t accountKind = 0;
};

class CacheSession;

// Reads a record into a plan. Answers CACHE_OK, CACHE_ERROR_INVALID_ARGUMENT
// (no result column, a refused column, an unterminated text) or
// CACHE_ERROR_NETWORK_NOT_READY (kind 4 while the network platform's state is
// not 1). folderId receives the value of the FolderID condition, or of the
// folder condition added for the session's current folder.
[[nodiscard]] CacheStatus BuildQueryPlan(const CacheSession& session, const CacheQuery& query,
                                         CacheQueryPlan& plan, Text& folderId);

// The same with the record's table replaced by table (the list entry points
// force theirs).
[[nodiscard]] CacheStatus BuildQueryPlanForTable(const CacheSession& session,
                                                 const CacheQuery& query, uint32_t table,
                                                 CacheQueryPlan& plan, Text& folderId);

// Reads condition groups of a record; shared by BuildQueryPlan and the
// position query. Answers CACHE_OK or CACHE_ERROR_INVALID_ARGUMENT.
[[nodiscard]] CacheStatus ReadConditionGroups(
    const CacheQueryCondition (&groups)[kMaxGroups][kMaxConditions], List<PlanGroup>& out,
    bool& hasFolder, Text& folderId);

// The WHERE builder of the list and position statements. Appends to sql and
// to binds; appends nothing when there is no group and no account. In alias
// mode 1 columns get the alias (GroupId gets "F."). Answers CACHE_OK or
// CACHE_ERROR_INVALID_ARGUMENT for a refused condition. Conditions are
// normalised in place so that rendering a plan again yields the same text.
[[nodiscard]] CacheStatus BuildWhereClause(int aliasMode, const Text& account,
                                           List<PlanGroup>& groups, Text& sql, List<Text>& binds,
                                           bool hasWhere, const Text& alias);

// The WHERE builder of the select statement: alias "F." (GroupId "M.") in
// alias mode 1. Same answers as BuildWhereClause.
[[nodiscard]] CacheStatus BuildStoreWhereClause(int aliasMode, const Text& account,
                                                List<PlanGroup>& groups, Text& sql,
                                                List<Text>& binds);

// Inserts alias after "CAST" and the blanks and '(' that follow it. Answers 1
// when anything was skipped (and the alias inserted when a character
// followed), else 0 with the text unchanged.
int InsertAliasInCast(Text& column, const Text& alias);

// Writes a column with its alias: inside a CAST after its '(' (as
// InsertAliasInCast places it), in front of anything else.
void AppendAliasedColumn(Text& sql, const Text& column, const Text& alias);

// Writes a result column with its alias; IconPath adds the mount
// point to binds.
void AppendColumn(Text& sql, const PlanColumn& column, const Text& alias, const Text& mountPoint,
                  List<Text>& binds);

// Appends text upper-cased byte by byte; answers 1.
int UppercaseText(const char* text, Text& out);
// The decimal text of value.
Text FormatInt(int32_t value);

Text TableName(uint32_t id);
Text OperatorKeyword(uint32_t id);
Text OrderDirectionKeyword(uint32_t direction);

// Copies a NUL-terminated text out of a fixed field; false when the field
// holds no terminator.
bool ReadField(const char* field, size_t width, Text& out);
template <size_t N>
bool ReadField(const char (&field)[N], Text& out) {
    return ReadField(field, N, out);
}

}  // namespace store
