/*
 * Checks how a fixed-size query record becomes a plan, and how the plan's conditions become a
 * WHERE clause with bound values. Names and expressions from the record end up in the SQL text
 * itself, so column classification decides what may pass, while condition values go into a
 * separate bind list. The first tests feed hand-made groups to the clause builders, the next ones
 * cover column names and table aliases. The fixture tests start from a zeroed record and session,
 * and some pass the resulting plan on to the clause builder.
 */
#include "store/cache_query.h"

#include "store/cache_store.h"

#include "platform/testing/hx_seam.h"

#include <gtest/gtest.h>

#include <cstring>

namespace store {
namespace {

// Gives a braced list of conditions the type PlanGroup, so the nested braces in the tables below
// can't be read as some other constructor.
PlanGroup Group(std::initializer_list<PlanCondition> conditions) {
    return PlanGroup(conditions);
}

struct WhereCase {
    const char* name;
    // Chooses between two builders whose aliases differ: with alias mode 1, GroupId comes out as
    // F.GroupId from the list builder and as M.GroupId from the store builder.
    bool storeBuilder;
    int aliasMode;
    const char* account;
    List<PlanGroup> groups;
    CacheStatus status;
    const char* sql;
    // Values in the order of the question marks in sql. Flag tests, NULL tests and empty values
    // are written into the text and add nothing here.
    List<Text> binds;
};

// Conditions in one group are joined with OR, groups with AND, and the account test comes before
// them all. In the first filled case "abc" under like_top is bound as "abc%", and the cleared SEEN
// flag turns into the mask test "Flags & 2 <> 2" without a bind.
TEST(CacheWhereClause, RendersConditionsAndBindsEveryValue) {
    // Seen and Deleted are short forms of flag tests: Seen <> 1 means the same as SEEN = 0. A flag
    // takes only = or <> with 0 or 1, and its name must match in case, so "Flags.seen" is refused.
    const WhereCase cases[] = {
        {"nothing at all", false, 0, "", {}, CACHE_OK, "", {}},
        {"like_top and a cleared flag in one group",
         false,
         0,
         "",
         {Group({{"Subject", "like_top", "abc"}, {"Flags.SEEN", "=", "0"}})},
         CACHE_OK,
         " WHERE (Subject like ? OR Flags & 2 <> 2)",
         {"abc%"}},
        {"Seen shorthand",
         false,
         0,
         "",
         {Group({{"Seen", "<>", "1"}})},
         CACHE_OK,
         " WHERE (Flags & 2 <> 2)",
         {}},
        {"Deleted shorthand",
         false,
         0,
         "",
         {Group({{"Deleted", "=", "1"}})},
         CACHE_OK,
         " WHERE (Flags & 8 = 8)",
         {}},
        {"flag with another operator",
         false,
         0,
         "",
         {Group({{"Flags.SEEN", ">", "1"}})},
         CACHE_ERROR_INVALID_ARGUMENT,
         "",
         {}},
        {"flag with another value",
         false,
         0,
         "",
         {Group({{"Flags.SEEN", "=", "2"}})},
         CACHE_ERROR_INVALID_ARGUMENT,
         "",
         {}},
        {"unknown flag name",
         false,
         0,
         "",
         {Group({{"Flags.seen", "=", "1"}})},
         CACHE_ERROR_INVALID_ARGUMENT,
         "",
         {}},
        {"is discards its value",
         false,
         0,
         "",
         {Group({{"Subject", "is", "x"}})},
         CACHE_OK,
         " WHERE (Subject is NULL)",
         {}},
        {"is_not",
         false,
         0,
         "",
         {Group({{"Subject", "is_not", ""}})},
         CACHE_OK,
         " WHERE (Subject is not NULL)",
         {}},
        {"empty value is the empty text (list builder)",
         false,
         0,
         "",
         {Group({{"Subject", "=", ""}})},
         CACHE_OK,
         " WHERE (Subject = '')",
         {}},
        {"empty value is the empty text (store builder, alias)",
         true,
         1,
         "",
         {Group({{"Subject", "=", ""}})},
         CACHE_OK,
         " WHERE (F.Subject = '')",
         {}},
        {"inbox in any case binds INBOX",
         false,
         0,
         "",
         {Group({{"FolderName", "=", "inBox"}})},
         CACHE_OK,
         " WHERE (FolderName = ?)",
         {"INBOX"}},
        {"other folder names bound unchanged",
         false,
         0,
         "",
         {Group({{"FolderName", "like", "Sent"}})},
         CACHE_OK,
         " WHERE (FolderName like ?)",
         {"%Sent%"}},
        {"like decorations",
         false,
         0,
         "",
         {Group({{"Subject", "like_end", "a"}}), Group({{"Subject", "not_like", "b"}})},
         CACHE_OK,
         " WHERE (Subject like ?) AND (Subject not like ?)",
         {"%a", "%b%"}},
        {"account first, then groups",
         false,
         1,
         "acc",
         {Group({{"cast(X_GrpMsg_ExpiredDate as INT)", ">", "5"}, {"GroupId", "=", "3"}})},
         CACHE_OK,
         " WHERE um.Account = ? AND (cast(um.X_GrpMsg_ExpiredDate as INT) > ? OR F.GroupId = ?)",
         {"acc", "5", "3"}},
        {"store builder aliases",
         true,
         1,
         "acc",
         {Group({{"GroupId", "=", "3"}, {"Flags.DRAFT", "<>", "0"}})},
         CACHE_OK,
         " WHERE F.Account = ? AND (M.GroupId = ? OR F.Flags & 64 = 64)",
         {"acc", "3"}},
        {"an expression is refused",
         false,
         0,
         "",
         {Group({{"1=1) OR (1", "=", "1"}})},
         CACHE_ERROR_INVALID_ARGUMENT,
         "",
         {}},
        {"a quote in a value is only bound",
         false,
         0,
         "",
         {Group({{"Subject", "=", "x' OR '1'='1"}})},
         CACHE_OK,
         " WHERE (Subject = ?)",
         {"x' OR '1'='1"}},
    };
    for (const WhereCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The builder gets a copy, so the case table stays as written whatever happens to the
        // groups.
        List<PlanGroup> groups = c.groups;
        Text sql;
        List<Text> binds;
        // Only the list builder takes the last two arguments: whether a WHERE is already present,
        // and the prefix for columns of the main table, which is used in alias mode 1 alone.
        CacheStatus status = c.storeBuilder
                                 ? BuildStoreWhereClause(c.aliasMode, c.account, groups, sql, binds)
                                 : BuildWhereClause(c.aliasMode, c.account, groups, sql, binds,
                                                    false, c.aliasMode == 1 ? "um." : "");
        EXPECT_EQ(status, c.status);
        if (status == CACHE_OK) {
            EXPECT_EQ(sql, c.sql);
            EXPECT_EQ(binds, c.binds);
        } else {
            // A refused condition must leave no partial clause behind, since running one would
            // select more rows than were asked for.
            EXPECT_EQ(sql, "");
        }
    }
}

// The groups hold shorthands and an operator that drops its value, the cases where a builder might
// rewrite its input. Rendering the same groups again must give the same text and binds.
TEST(CacheWhereClause, RenderingAgainGivesTheSameText) {
    List<PlanGroup> groups{Group({{"Flags.SEEN", "<>", "0"}}), Group({{"Seen", "=", "0"}}),
                           Group({{"Subject", "is", "v"}})};
    Text first;
    List<Text> firstBinds;
    ASSERT_EQ(BuildWhereClause(0, "", groups, first, firstBinds, false, ""), CACHE_OK);
    EXPECT_EQ(first, " WHERE (Flags & 2 = 2) AND (Flags & 2 <> 2) AND (Subject is NULL)");
    for (int i = 0; i < 2; ++i) {
        Text again;
        List<Text> binds;
        ASSERT_EQ(BuildWhereClause(0, "", groups, again, binds, false, ""), CACHE_OK);
        EXPECT_EQ(again, first);
        EXPECT_EQ(binds, firstBinds);
    }
    Text withWhere;
    List<Text> binds;
    ASSERT_EQ(BuildWhereClause(0, "", groups, withWhere, binds, true, ""), CACHE_OK);
    // With the flag set the clause starts with AND, so it can follow an existing WHERE. Searching
    // backwards from position 0 makes rfind a test for the prefix.
    EXPECT_EQ(withWhere.rfind(" AND (Flags", 0), 0u);
}

TEST(CacheQueryColumns, AcceptsOnlyNamesCastsCountAndFlags) {
    // Keywords match in any case, and spaces or tabs may stand between the parts, but the whole
    // text must fit the form. "cast(UID as int) || 1" starts as a valid cast and is still refused,
    // as is "UID" with a newline after it. "castUID" has no parenthesis and so is a plain name.
    struct Case {
        const char* column;
        ColumnKind kind;
    } const cases[] = {
        {"UID", ColumnKind::Name},
        {"X_GrpMsg_ExpiredDate", ColumnKind::Name},
        {"cast(UID as int)", ColumnKind::Cast},
        {"CAST( X_GrpMsg_ExpiredDate  AS  TEXT )", ColumnKind::Cast},
        {"COUNT(*)", ColumnKind::Count},
        {"count( * )", ColumnKind::Count},
        {"COUNT\t(\t*\t)", ColumnKind::Count},
        {"COUNT(*", ColumnKind::Invalid},
        {"COUNT(*) )", ColumnKind::Invalid},
        {"COUNT(UID)", ColumnKind::Invalid},
        {"COUNT*)", ColumnKind::Invalid},
        {"CAST UID as int)", ColumnKind::Invalid},
        {"cast(UID as int", ColumnKind::Invalid},
        {"cast(UID as int))", ColumnKind::Invalid},
        {"Flags.ATTACHMENT_USED", ColumnKind::Flag},
        {"Flags.NOPE", ColumnKind::Invalid},
        {"cast(UID as blob)", ColumnKind::Invalid},
        {"cast(UID as int) || 1", ColumnKind::Invalid},
        {"castUID", ColumnKind::Name},
        {"UID,Subject", ColumnKind::Invalid},
        {"sqlite_version()", ColumnKind::Invalid},
        {"UID FROM Mail; DROP TABLE Mail; --", ColumnKind::Invalid},
        {"(SELECT Message FROM Eml)", ColumnKind::Invalid},
        {"1", ColumnKind::Invalid},
        {"", ColumnKind::Invalid},
        {"UID\n", ColumnKind::Invalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyColumn(c.column), c.kind) << c.column;
    }
}

TEST(CacheQueryColumns, InsertAliasInCast) {
    // The answer says whether "cast" and an opening parenthesis were found, not whether an alias
    // went in: "cast((" gives 1 and stays unchanged, as no name follows. The alias goes directly
    // before the name, after any spaces.
    struct Case {
        const char* in;
        int answer;
        const char* out;
    } const cases[] = {
        {"cast(X_GrpMsg_ExpiredDate as INT)", 1, "cast(um.X_GrpMsg_ExpiredDate as INT)"},
        {"CAST ( UID as int)", 1, "CAST ( um.UID as int)"},
        {"castUID", 0, "castUID"},
        {"cast", 0, "cast"},
        {"cast((", 1, "cast(("},
    };
    for (const Case& c : cases) {
        Text column = c.in;
        EXPECT_EQ(InsertAliasInCast(column, "um."), c.answer) << c.in;
        EXPECT_EQ(column, c.out);
    }
}

TEST(CacheQueryColumns, AppendAliasedColumn) {
    // A plain name gets the alias in front, a cast gets it inside the parentheses: "cast(UID as
    // int)" with "um." becomes "cast(um.UID as int)". An empty alias changes nothing.
    struct Case {
        const char* column;
        const char* alias;
        const char* sql;
    } const cases[] = {
        {"UID", "F.", "F.UID"},
        {"UID", "", "UID"},
        {"castUID", "um.", "um.castUID"},
        {"cast(UID as int)", "um.", "cast(um.UID as int)"},
        {"CAST ( UID as TEXT)", "F.", "CAST ( F.UID as TEXT)"},
        {"cast(UID as int)", "", "cast(UID as int)"},
    };
    for (const Case& c : cases) {
        // The text starts non-empty to show that the function appends and keeps what was there.
        Text sql = "x ";
        AppendAliasedColumn(sql, c.column, c.alias);
        EXPECT_EQ(sql, Text("x ") + c.sql) << c.column << " with " << c.alias;
    }
}

// Each test fills in only the fields it needs; the rest of the record stays zero, which the plan
// reads as an empty entry or an unset value.
class CacheQueryPlanTest : public testing::Test {
  protected:
    void SetUp() override {
        std::memset(&query_, 0, sizeof query_);
        session_.accountKind = kAccountKindMail;
        // The manager state is set through a seam and the mail kind needs it to be 1; with 0 the
        // plan is refused before any other check here could be made.
        qeltest::SetHxManagerState(1);
    }
    void Column(int i, const char* text) { std::strcpy(query_.columns[i], text); }
    // g is the group, whose members are joined with OR, and c the slot within it. strcpy doesn't
    // check the length, so the texts must fit the record's fields.
    void Condition(int g, int c, const char* column, uint32_t op, const char* value) {
        std::strcpy(query_.groups[g][c].column, column);
        query_.groups[g][c].op = op;
        std::strcpy(query_.groups[g][c].value, value);
    }

    CacheSession session_;
    CacheQuery query_;
};

TEST_F(CacheQueryPlanTest, ReadsTheRecord) {
    Column(0, "UID");
    Column(1, "cast(UID as int)");
    Condition(0, 0, "Subject", kOpLikeTop, "abc");
    Condition(0, 1, "Seen", kOpEqual, "0");
    Condition(1, 0, "UID", kOpGreater, "3");
    std::strcpy(query_.order[0].column, "DateTime");
    query_.order[0].direction = 1;
    // A limit of 0 in the record means no limit. The plan turns it into -1, which SQLite reads as
    // unbounded, whereas LIMIT 0 would return no rows.
    query_.limit = 0;
    query_.offset = 5;
    CacheQueryPlan plan;
    Text folder;
    ASSERT_EQ(BuildQueryPlan(session_, query_, plan, folder), CACHE_OK);
    ASSERT_EQ(plan.columns.size(), 2u);
    EXPECT_EQ(plan.columns[1].kind, ColumnKind::Cast);
    ASSERT_EQ(plan.groups.size(), 2u);
    EXPECT_EQ(plan.groups[0].size(), 2u);
    EXPECT_EQ(plan.groups[0][0].op, "like_top");
    // One order entry was given and the plan adds ROWID after it, so rows with equal keys come out
    // in a fixed order and paging by offset doesn't repeat or skip them.
    ASSERT_EQ(plan.order.size(), 2u);
    EXPECT_EQ(plan.order[1].column, "ROWID");
    EXPECT_EQ(plan.order[1].direction, 1u);  // equal keys in the last entry's direction
    EXPECT_EQ(plan.limit, -1);
    EXPECT_EQ(plan.offset, 5);
    EXPECT_EQ(plan.table, "Mail");
    // The record leaves its account kind at 0, so the plan takes the session's.
    EXPECT_EQ(plan.accountKind, kAccountKindMail);
    EXPECT_EQ(folder, "");
}

TEST_F(CacheQueryPlanTest, MinUidLeavesOutBothLocalIdSpellings) {
    Column(0, "MIN_UID");
    CacheQueryPlan plan;
    Text folder;
    ASSERT_EQ(BuildQueryPlan(session_, query_, plan, folder), CACHE_OK);
    EXPECT_EQ(plan.columns[0].kind, ColumnKind::MinUid);
    Text sql;
    List<Text> binds;
    // The two groups checked here were added by the plan itself, as the record holds no
    // conditions. Being separate groups they are joined with AND, so a UID with either spelling is
    // left out.
    ASSERT_EQ(BuildWhereClause(0, "", plan.groups, sql, binds, false, ""), CACHE_OK);
    EXPECT_EQ(sql, " WHERE (UID not like ?) AND (UID not like ?)");
    EXPECT_EQ(binds, (List<Text>{"%F ID%", "% FID%"}));
}

TEST_F(CacheQueryPlanTest, CurrentFolderRestrictsOnlyWithoutAFolderCondition) {
    Column(0, "UID");
    // This is the entry the plan uses for the mail kind; it acts as a default folder.
    session_.currentFolder[2] = "7";
    CacheQueryPlan plan;
    Text folder;
    ASSERT_EQ(BuildQueryPlan(session_, query_, plan, folder), CACHE_OK);
    ASSERT_EQ(plan.groups.size(), 1u);
    EXPECT_EQ(plan.groups[0][0].column, "FolderID");
    EXPECT_EQ(folder, "7");

    // The record now names a folder itself. The group count stays 1 and the reported folder is
    // "3", so the session's "7" was neither added nor reported.
    Condition(0, 0, "FolderID", kOpEqual, "3");
    CacheQueryPlan own;
    Text ownFolder;
    ASSERT_EQ(BuildQueryPlan(session_, query_, own, ownFolder), CACHE_OK);
    EXPECT_EQ(own.groups.size(), 1u);
    EXPECT_EQ(ownFolder, "3");

    query_.table = kTableFolder;
    // Removes the FolderID condition set above. With the session's folder still "7", an empty
    // group list then shows that the folder table isn't restricted by it.
    std::memset(query_.groups, 0, sizeof query_.groups);
    CacheQueryPlan folders;
    ASSERT_EQ(BuildQueryPlan(session_, query_, folders, ownFolder), CACHE_OK);
    EXPECT_TRUE(folders.groups.empty());
}

TEST_F(CacheQueryPlanTest, RefusesBadRecords) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Where the fault
        // is not in the first column, the function also sets a valid "UID" there, so the refusal
        // can't come from a missing result column.
        void (*fill)(CacheQuery&);
        CacheStatus status;
    } const cases[] = {
        {"no result column", [](CacheQuery&) {}, CACHE_ERROR_INVALID_ARGUMENT},
        {"expression column",
         [](CacheQuery& q) {
             std::strcpy(q.columns[0], "(SELECT group_concat(Message) FROM Eml)");
         },
         CACHE_ERROR_INVALID_ARGUMENT},
        {"flag as result column", [](CacheQuery& q) { std::strcpy(q.columns[0], "Flags.SEEN"); },
         CACHE_ERROR_INVALID_ARGUMENT},
        {"expression order",
         [](CacheQuery& q) {
             std::strcpy(q.columns[0], "UID");
             std::strcpy(q.order[0].column, "random()");
         },
         CACHE_ERROR_INVALID_ARGUMENT},
        {"expression condition",
         [](CacheQuery& q) {
             std::strcpy(q.columns[0], "UID");
             std::strcpy(q.groups[0][0].column, "UID=UID OR 1");
         },
         CACHE_ERROR_INVALID_ARGUMENT},
        {"unterminated column",
         [](CacheQuery& q) { std::memset(q.columns[0], 'A', sizeof q.columns[0]); },
         CACHE_ERROR_INVALID_ARGUMENT},
        {"unterminated value",
         [](CacheQuery& q) {
             std::strcpy(q.columns[0], "UID");
             std::strcpy(q.groups[0][0].column, "UID");
             // Fills the field to its last byte and leaves no NUL, so the reader has to stop at
             // the field's size; treating it as a C string would run into the fields behind it.
             std::memset(q.groups[0][0].value, '1', sizeof q.groups[0][0].value);
         },
         CACHE_ERROR_INVALID_ARGUMENT},
        {"unterminated account",
         [](CacheQuery& q) {
             std::strcpy(q.columns[0], "UID");
             std::memset(q.account, 'a', sizeof q.account);
         },
         CACHE_ERROR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheQuery query;
        // Starts each case from zero, so a fault from one case can't be the reason the next one is
        // refused.
        std::memset(&query, 0, sizeof query);
        c.fill(query);
        CacheQueryPlan plan;
        Text folder;
        EXPECT_EQ(BuildQueryPlan(session_, query, plan, folder), c.status);
    }
}

TEST_F(CacheQueryPlanTest, NetworkNotReadyForKindFour) {
    Column(0, "UID");
    qeltest::SetHxManagerState(0);
    CacheQueryPlan plan;
    Text folder;
    EXPECT_EQ(BuildQueryPlan(session_, query_, plan, folder), CACHE_ERROR_NETWORK_NOT_READY);
    // The record's own kind takes precedence over the session's mail kind, and kind 1 builds a
    // plan although the manager is still not ready.
    query_.accountKind = 1;
    CacheQueryPlan other;
    EXPECT_EQ(BuildQueryPlan(session_, query_, other, folder), CACHE_OK);
    // The state belongs to the seam and not to the fixture, so it is put back for code that runs
    // after this test.
    qeltest::SetHxManagerState(1);
}

}  // namespace
}  // namespace store
