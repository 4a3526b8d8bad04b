/*
 * Turns a fixed-size query record into a CacheQueryPlan and the plan's condition groups into a
 * WHERE clause with bind values. BuildQueryPlanForTable copies each text out of its field, has
 * ClassifyColumn sort the column texts into the accepted forms and adds groups of its own. The two
 * public WHERE builders both go through BuildWhere, which renders one condition at a time with
 * RenderCondition. Column texts are written into the SQL itself, so the classification must come
 * first. Values go to the bind list, whose order has to match the question marks in the text.
 */
#include "store/cache_query.h"

#include "store/cache_store.h"
#include "store/message_file_store.h"

#include "platform/hx/hx.h"

#include <cstring>

namespace store {
namespace {

// Compares ASCII ranges directly, so the locale has no influence and a byte outside ASCII never
// passes as part of a name.
bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsIdentifier(const Text& text) {
    // The empty test must come first because text[0] is read next. "_a1" passes, "1a" does not.
    if (text.empty() || !IsIdentStart(text[0])) {
        return false;
    }
    for (char c : text) {
        if (!IsIdentChar(c)) {
            return false;
        }
    }
    return true;
}

// Matches a case-insensitive keyword at pos and moves past it.
bool TakeWord(const Text& text, size_t& pos, const char* word) {
    // Only the text is folded to upper case, so word must be given in upper case. pos must not
    // exceed text.size(), or the unsigned subtraction wraps around. A mismatch leaves pos alone.
    // No word boundary is checked: "CASTLE" matches "CAST", and the callers have to look at what
    // follows.
    size_t n = std::strlen(word);
    if (text.size() - pos < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (Upper(text[pos + i]) != word[i]) {
            return false;
        }
    }
    pos += n;
    return true;
}

void SkipBlanks(const Text& text, size_t& pos) {
    while (pos < text.size() && IsBlank(text[pos])) {
        ++pos;
    }
}

// Matches the opening of a call, a case-insensitive keyword and "(" with
// blanks around it, at pos and moves past it.
bool TakeCallOpening(const Text& text, size_t& pos, const char* word) {
    // After a matched keyword without "(" pos stays behind the keyword, so a caller has to give up
    // on false and not try another form from the same pos.
    if (!TakeWord(text, pos, word)) {
        return false;
    }
    SkipBlanks(text, pos);
    if (pos >= text.size() || text[pos] != '(') {
        return false;
    }
    ++pos;
    SkipBlanks(text, pos);
    return true;
}

// True when the text ends at pos with blanks and the call's closing ")".
bool IsCallClosing(const Text& text, size_t pos) {
    SkipBlanks(text, pos);
    // Requiring ")" to be the very last character refuses anything appended to the call, trailing
    // blanks included.
    return pos + 1 == text.size() && text[pos] == ')';
}

// Walks the text once from left to right. For "CAST(UID AS INT)" the opening leaves pos at 5, the
// name ends at 8, AS is taken from 9 to 11 and INT from 12 to 15, where ")" is the last of 16
// characters.
bool IsCastColumn(const Text& text) {
    size_t pos = 0;
    if (!TakeCallOpening(text, pos, "CAST")) {
        return false;
    }
    size_t start = pos;
    if (pos >= text.size() || !IsIdentStart(text[pos])) {
        return false;
    }
    while (pos < text.size() && IsIdentChar(text[pos])) {
        ++pos;
    }
    // The name must end at a blank. A qualified name such as "a.b" stops at the dot and is refused
    // here, so a caller cannot bring an alias of its own.
    if (pos == start || pos >= text.size() || !IsBlank(text[pos])) {
        return false;
    }
    SkipBlanks(text, pos);
    if (!TakeWord(text, pos, "AS") || pos >= text.size() || !IsBlank(text[pos])) {
        return false;
    }
    SkipBlanks(text, pos);
    // A longer type name such as INTEGER matches INT here and is refused by IsCallClosing, which
    // finds "E" where ")" has to be.
    if (!TakeWord(text, pos, "INT") && !TakeWord(text, pos, "TEXT")) {
        return false;
    }
    return IsCallClosing(text, pos);
}

bool IsCountStar(const Text& text) {
    size_t pos = 0;
    if (!TakeCallOpening(text, pos, "COUNT")) {
        return false;
    }
    if (pos >= text.size() || text[pos] != '*') {
        return false;
    }
    return IsCallClosing(text, pos + 1);
}

struct FlagName {
    const char* name;
    unsigned bit;
};

// Each bit is a mask for the Flags column, not a bit position. FlagBit answers 0 for an unknown
// name, so no entry may use 0.
constexpr FlagName kFlagNames[] = {
    {"SEEN", 2},       {"FLAGGED", 4}, {"DELETED", 8},           {"ANSWERED", 16},
    {"FORWARDED", 32}, {"DRAFT", 64},  {"ATTACHMENT_USED", 128},
};

constexpr char kFlagPrefix[] = "Flags.";
// Has to equal the length of kFlagPrefix, since it serves both as the length of the prefix
// comparison and as the start of the flag name.
constexpr size_t kFlagPrefixLength = 6;

bool IsFlagColumn(const Text& column) {
    // A text shorter than the prefix is compared with what it has and comes out unequal, so no
    // length test is needed.
    return column.compare(0, kFlagPrefixLength, kFlagPrefix) == 0;
}

// The bit of a "Flags." column, or 0 when its name is not a flag.
unsigned FlagBit(const Text& column) {
    // Call this only after IsFlagColumn: compare throws when its start lies beyond the end of the
    // text. Names match in upper case only, so "Flags.seen" gives 0.
    for (const FlagName& flag : kFlagNames) {
        if (column.compare(kFlagPrefixLength, Text::npos, flag.name) == 0) {
            return flag.bit;
        }
    }
    return 0;
}

// Normalises a flag condition to ("=" | "<>", "1"): "=" tests for the set
// bit. The normalised form maps onto itself, so every rendering agrees.
bool NormaliseFlagCondition(PlanCondition& condition) {
    // Example: ("<>", "0") becomes ("=", "1"), and ("=", "0") becomes ("<>", "1"). Any other
    // operator or value is refused and leaves the condition as it was.
    bool set;
    if ((condition.op == "=" && condition.value == "1") ||
        (condition.op == "<>" && condition.value == "0")) {
        set = true;
    } else if ((condition.op == "=" && condition.value == "0") ||
               (condition.op == "<>" && condition.value == "1")) {
        set = false;
    } else {
        return false;
    }
    condition.op = set ? "=" : "<>";
    condition.value = "1";
    return true;
}

// The like forms share one SQL word because their difference lies in the bound value, see
// DecorateValue.
const char* OperatorSql(const Text& keyword) {
    if (keyword == "like" || keyword == "like_top" || keyword == "like_end") {
        return "like";
    }
    if (keyword == "not_like") {
        return "not like";
    }
    if (keyword == "is") {
        return "is";
    }
    if (keyword == "is_not") {
        return "is not";
    }
    // Points into keyword, so the result is valid only as long as that text lives unchanged.
    // RenderCondition appends it at once.
    return keyword.c_str();
}

// Puts the wildcards into the bound value: for "Re", like binds "%Re%", like_top "Re%" and
// like_end "%Re".
Text DecorateValue(const Text& keyword, const Text& value) {
    if (keyword == "like" || keyword == "not_like") {
        return "%" + value + "%";
    }
    if (keyword == "like_top") {
        return value + "%";
    }
    if (keyword == "like_end") {
        return "%" + value;
    }
    return value;
}

struct BuilderStyle {
    bool storeBuilder;  // BuildStoreWhereClause: fixed aliases
    int aliasMode;
    Text alias;  // the alias of ordinary columns in alias mode 1
};

CacheStatus RenderCondition(const BuilderStyle& style, PlanCondition& condition, Text& sql,
                            List<Text>& binds) {
    // These two must be rewritten before the flag test. They are valid identifiers and would
    // otherwise be rendered as ordinary columns.
    if (condition.column == "Seen") {
        condition.column = "Flags.SEEN";
    } else if (condition.column == "Deleted") {
        condition.column = "Flags.DELETED";
    }
    if (IsFlagColumn(condition.column)) {
        unsigned bit = FlagBit(condition.column);
        if (bit == 0 || !NormaliseFlagCondition(condition)) {
            return CACHE_ERROR_INVALID_ARGUMENT;
        }
        if (style.aliasMode != 0) {
            sql += style.storeBuilder ? Text("F.") : style.alias;
        }
        Text bitText = std::to_string(bit);
        // SQLite binds & tighter than = and <>, so no parentheses are needed: SEEN with "=" gives
        // "Flags & 2 = 2". The bit comes from the table, so nothing is bound.
        sql += "Flags & " + bitText + " " + condition.op + " " + bitText;
        return CACHE_OK;
    }
    ColumnKind kind = ClassifyColumn(condition.column);
    if (kind != ColumnKind::Name && kind != ColumnKind::Cast) {
        return CACHE_ERROR_INVALID_ARGUMENT;
    }
    if (style.aliasMode == 1) {
        // GroupId is a column of WubGroup, which the select statement joins as M and the list
        // statement as F. The other columns take the alias of the main table.
        if (condition.column == "GroupId") {
            sql += style.storeBuilder ? "M." : "F.";
            sql += condition.column;
        } else {
            AppendAliasedColumn(sql, condition.column,
                                style.storeBuilder ? Text("F.") : style.alias);
        }
    } else {
        sql += condition.column;
    }
    sql += " ";
    sql += OperatorSql(condition.op);
    sql += " ";
    if (condition.op == "is" || condition.op == "is_not") {
        // NULL is written as a keyword, so a value given with is or is_not is ignored and nothing
        // may be bound.
        condition.value.clear();
        sql += "NULL";
        return CACHE_OK;
    }
    if (condition.value.empty()) {
        // An empty value compares with the empty text, which is how the
        // resident service stores "no value" (for example no expiry).
        sql += "''";
        // Returns before DecorateValue, so like with an empty value compares with '' and does not
        // turn into a pattern that matches every text.
        return CACHE_OK;
    }
    sql += "?";
    // Works on a copy so that the plan keeps the caller's spelling. "Inbox" and "inbox" are both
    // bound as "INBOX", as StoreFindFolder does too.
    Text value = condition.value;
    Text upper;
    if (condition.column == "FolderName" && AppendUpperCase(value.c_str(), upper) == 1 &&
        upper == "INBOX") {
        value = "INBOX";
    }
    binds.push_back(DecorateValue(condition.op, value));
    return CACHE_OK;
}

CacheStatus BuildWhere(const BuilderStyle& style, const Text& account, List<PlanGroup>& groups,
                       Text& sql, List<Text>& binds, bool hasWhere) {
    if (groups.empty() && account.empty()) {
        return CACHE_OK;
    }
    // Groups are joined by AND and the conditions inside a group by OR. An account with groups {A}
    // and {B, C} gives " WHERE Account = ? AND (A) AND (B OR C)".
    Text text = hasWhere ? " AND " : " WHERE ";
    // Text and values are collected locally and handed over only at the end, so a refused
    // condition leaves sql and binds untouched. The conditions rendered before it stay normalised.
    List<Text> values;
    bool wroteAccount = false;
    if (!account.empty()) {
        if (style.aliasMode == 1) {
            text += style.storeBuilder ? Text("F.") : style.alias;
        }
        text += "Account = ?";
        values.push_back(account);
        wroteAccount = true;
    }
    bool first = true;
    for (PlanGroup& group : groups) {
        // Without an account the first group directly follows " WHERE " or " AND " and must not
        // get a second AND.
        text += (first && !wroteAccount) ? "(" : " AND (";
        first = false;
        bool firstCondition = true;
        for (PlanCondition& condition : group) {
            if (!firstCondition) {
                text += " OR ";
            }
            firstCondition = false;
            CacheStatus status = RenderCondition(style, condition, text, values);
            if (status != CACHE_OK) {
                return status;
            }
        }
        text += ")";
    }
    sql += text;
    for (Text& value : values) {
        binds.push_back(std::move(value));
    }
    return CACHE_OK;
}

}  // namespace

bool ReadField(const char* field, size_t width, Text& out) {
    // The search stops at width, so a field without a terminator is never read beyond its end. A
    // field of 36 bytes holds at most 35 characters. On false out keeps its old content.
    const void* end = std::memchr(field, '\0', width);
    if (end == nullptr) {
        return false;
    }
    out.assign(field, static_cast<const char*>(end) - field);
    return true;
}

// Never answers MinUid or IconPath: both texts are plain identifiers and come back as Name until
// BuildQueryPlanForTable looks at the table. "Flags" alone is a Name too; only the dot makes it a
// flag column.
ColumnKind ClassifyColumn(const Text& column) {
    if (IsIdentifier(column)) {
        return ColumnKind::Name;
    }
    if (IsFlagColumn(column)) {
        return FlagBit(column) != 0 ? ColumnKind::Flag : ColumnKind::Invalid;
    }
    if (IsCastColumn(column)) {
        return ColumnKind::Cast;
    }
    if (IsCountStar(column)) {
        return ColumnKind::Count;
    }
    return ColumnKind::Invalid;
}

int UppercaseText(const char* text, Text& out) {
    (void)AppendUpperCase(text, out);
    return 1;
}

Text FormatInt(int32_t value) {
    Text out;
    FormatIntText(out, value);
    return out;
}

// These are the plan's names, not always those of the schema: BuildFolderSummaryQuery maps "Group"
// to WubGroup.
Text TableName(uint32_t id) {
    switch (id) {
        case kTableMail:
            return "Mail";
        case kTableFolder:
            return "Folder";
        case kTableConfigure:
            return "Configure";
        case kTableAutoDistribute:
            return "AutoDistribute";
        case kTableGroup:
            return "Group";
        default:
            return "";
    }
}

Text OperatorKeyword(uint32_t id) {
    // Indexed by CacheQueryOperator, so the order has to follow that enum. Entries such as
    // "like_top" are internal keywords that OperatorSql translates.
    static const char* const kKeywords[] = {"=",        "<>",       "like", "like_top",
                                            "like_end", "not_like", "is",   "is_not",
                                            ">",        ">=",       "<",    "<="};
    return id < sizeof(kKeywords) / sizeof(kKeywords[0]) ? kKeywords[id] : "";
}

Text OrderDirectionKeyword(uint32_t direction) {
    return direction == 1 ? "DESC" : direction == 0 ? "ASC" : "";
}

int InsertAliasInCast(Text& column, const Text& alias) {
    // Starts behind the four letters of "CAST", which the caller must have matched. With "F.",
    // "CAST(UID AS INT)" becomes "CAST(F.UID AS INT)".
    size_t pos = 4;
    bool skipped = false;
    while (pos < column.size() && (column[pos] == ' ' || column[pos] == '(')) {
        ++pos;
        skipped = true;
    }
    if (pos >= column.size()) {
        return skipped ? 1 : 0;
    }
    if (!skipped) {
        return 0;
    }
    column.insert(pos, alias);
    return 1;
}

void AppendAliasedColumn(Text& sql, const Text& column, const Text& alias) {
    // COUNT(*) names no column of a table, so it takes no alias.
    if (IsCountStar(column)) {
        sql += column;
        return;
    }
    size_t pos = 0;
    // A plain column that merely begins with these letters, such as "CASTLE", gets 0 from
    // InsertAliasInCast and falls through to the ordinary prefix.
    if (!alias.empty() && TakeWord(column, pos, "CAST")) {
        Text text = column;
        if (InsertAliasInCast(text, alias) == 1) {
            sql += text;
            return;
        }
    }
    sql += alias + column;
}

void AppendColumn(Text& sql, const PlanColumn& column, const Text& alias, const Text& mountPoint,
                  List<Text>& binds) {
    switch (column.kind) {
        case ColumnKind::MinUid:
            // UID is TEXT, so min alone would put "10" before "9". abs makes it a number, which
            // SQLite yields as a float for a text, and replace strips the ".0": "10.0" becomes
            // "10". With no rows min is NULL and the answer is -1.
            sql += "ifnull(nullif(replace(min(abs(" + alias + "UID)),'.0',''),''),-1)";
            return;
        case ColumnKind::IconPath:
            // The mount point is bound, never written into the SQL text.
            sql += "replace(" + alias + "IconPath,'mail/',?)";
            binds.push_back(mountPoint);
            return;
        case ColumnKind::Count:
            sql += column.text;
            return;
        default:
            AppendAliasedColumn(sql, column.text, alias);
            return;
    }
}

CacheStatus ReadConditionGroups(const CacheQueryCondition (&groups)[kMaxGroups][kMaxConditions],
                                List<PlanGroup>& out, bool& hasFolder, Text& folderId) {
    for (int g = 0; g < kMaxGroups; ++g) {
        PlanGroup group;
        for (int c = 0; c < kMaxConditions; ++c) {
            const CacheQueryCondition& condition = groups[g][c];
            PlanCondition planned;
            if (!ReadField(condition.column, planned.column)) {
                return CACHE_ERROR_INVALID_ARGUMENT;
            }
            if (planned.column.empty()) {
                // The first empty column ends the group. The value is read only after this test,
                // so unused slots may hold anything behind an empty column.
                break;
            }
            if (!ReadField(condition.value, planned.value)) {
                return CACHE_ERROR_INVALID_ARGUMENT;
            }
            if (planned.column != "Seen" && planned.column != "Deleted") {
                ColumnKind kind = ClassifyColumn(planned.column);
                if (kind != ColumnKind::Name && kind != ColumnKind::Cast &&
                    kind != ColumnKind::Flag) {
                    return CACHE_ERROR_INVALID_ARGUMENT;
                }
            }
            planned.op = OperatorKeyword(condition.op);
            // When several conditions name FolderID, the last value stays. hasFolder is only ever
            // set here, so the caller has to start it as false.
            if (planned.column == "FolderID") {
                hasFolder = true;
                folderId = planned.value;
            }
            group.push_back(std::move(planned));
        }
        if (group.empty()) {
            break;
        }
        out.push_back(std::move(group));
    }
    return CACHE_OK;
}

CacheStatus BuildQueryPlan(const CacheSession& session, const CacheQuery& query,
                           CacheQueryPlan& plan, Text& folderId) {
    return BuildQueryPlanForTable(session, query, query.table, plan, folderId);
}

CacheStatus BuildQueryPlanForTable(const CacheSession& session, const CacheQuery& query,
                                   uint32_t table, CacheQueryPlan& plan, Text& folderId) {
    if (!ReadField(query.account, plan.account)) {
        return CACHE_ERROR_INVALID_ARGUMENT;
    }
    // Zero and negative numbers both become -1, which stands for "not given" in the plan.
    plan.limit = query.limit > 0 ? query.limit : -1;
    plan.offset = query.offset > 0 ? query.offset : -1;
    plan.table = TableName(table);
    plan.accountKind = query.accountKind != 0 ? query.accountKind : session.accountKind;
    if (plan.accountKind == kAccountKindMail && HxManager_GetState() != 1) {
        return CACHE_ERROR_NETWORK_NOT_READY;
    }

    bool minUid = false;
    for (int i = 0; i < kMaxResultColumns; ++i) {
        PlanColumn column;
        if (!ReadField(query.columns[i], column.text)) {
            return CACHE_ERROR_INVALID_ARGUMENT;
        }
        if (column.text.empty()) {
            break;
        }
        column.kind = ClassifyColumn(column.text);
        // The pseudo-columns exist only on Mail. For another table the same texts stay ordinary
        // names.
        if (table == kTableMail && column.text == "MIN_UID") {
            column.kind = ColumnKind::MinUid;
            minUid = true;
        } else if (table == kTableMail && column.text == "IconPath") {
            column.kind = ColumnKind::IconPath;
        }
        if (column.kind == ColumnKind::Invalid || column.kind == ColumnKind::Flag) {
            return CACHE_ERROR_INVALID_ARGUMENT;
        }
        plan.columns.push_back(std::move(column));
    }
    if (plan.columns.empty()) {
        return CACHE_ERROR_INVALID_ARGUMENT;
    }

    for (int i = 0; i < kMaxOrderEntries; ++i) {
        PlanOrder order;
        if (!ReadField(query.order[i].column, order.column)) {
            return CACHE_ERROR_INVALID_ARGUMENT;
        }
        if (order.column.empty()) {
            break;
        }
        ColumnKind kind = ClassifyColumn(order.column);
        if (kind != ColumnKind::Name && kind != ColumnKind::Cast && kind != ColumnKind::Count) {
            return CACHE_ERROR_INVALID_ARGUMENT;
        }
        order.direction = query.order[i].direction;
        plan.order.push_back(std::move(order));
    }
    if (!plan.order.empty()) {
        // Equal keys follow the last order entry's direction, so that an
        // index on that column serves the whole order.
        plan.order.push_back(PlanOrder{"ROWID", plan.order.back().direction != 0 ? 1u : 0u});
    }

    bool hasFolder = false;
    CacheStatus status = ReadConditionGroups(query.groups, plan.groups, hasFolder, folderId);
    if (status != CACHE_OK) {
        return status;
    }
    // Each exclusion is a group of its own, so both are joined by AND with the caller's groups. In
    // one group they would be joined by OR and exclude almost nothing.
    if (minUid) {
        // Local placeholder ids (both spellings) never count as the smallest UID.
        plan.groups.push_back(PlanGroup{PlanCondition{"UID", "not_like", "F ID"}});
        plan.groups.push_back(PlanGroup{PlanCondition{"UID", "not_like", " FID"}});
    }
    // A FolderID condition of the caller takes precedence over the current folder. folderId has to
    // be set along with the group, because the list statement limits its window by folderId and
    // not by the groups.
    if (table == kTableMail && !hasFolder) {
        const Text* current = session.CurrentFolder(plan.accountKind);
        if (current != nullptr && !current->empty()) {
            plan.groups.push_back(PlanGroup{PlanCondition{"FolderID", "=", *current}});
            folderId = *current;
        }
    }
    return CACHE_OK;
}

CacheStatus BuildWhereClause(int aliasMode, const Text& account, List<PlanGroup>& groups, Text& sql,
                             List<Text>& binds, bool hasWhere, const Text& alias) {
    return BuildWhere(BuilderStyle{false, aliasMode, alias}, account, groups, sql, binds, hasWhere);
}

CacheStatus BuildStoreWhereClause(int aliasMode, const Text& account, List<PlanGroup>& groups,
                                  Text& sql, List<Text>& binds) {
    return BuildWhere(BuilderStyle{true, aliasMode, "F."}, account, groups, sql, binds, false);
}

}  // namespace store
