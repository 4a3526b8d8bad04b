// Fuzzes the cache query record reader and both WHERE builders, and the CSV
// and answer parsers. Checks that a built clause carries exactly one bound
// value per "?" and that rendering a plan again gives the same text.
#include "store/cache_query.h"
#include "store/cache_store.h"
#include "store/cache_text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>

namespace {

// The text may be up to four bytes longer than the field, so both branches meet overlong input.
// The raw copy stops at width and then leaves no terminator; a shorter text is still ended by the
// zeros the query was cleared to.
void CopyText(FuzzedDataProvider& data, char* field, size_t width) {
    std::string text = data.ConsumeRandomLengthString(width + 4);
    if (data.ConsumeBool()) {
        // Unterminated fields are part of what the reader must refuse.
        std::memcpy(field, text.data(), std::min(text.size(), width));
    } else {
        // This branch always terminates, cutting at width - 1 characters or at the text's first
        // NUL.
        std::snprintf(field, width, "%s", text.c_str());
    }
}

// Random bytes would rarely spell a column name, so these texts help inputs get past the name
// checks to the clause builders.
const char* const kColumns[] = {
    "UID",     "Seen",    "Deleted",  "Flags.SEEN", "Flags.DELETED",    "FolderID", "FolderName",
    "GroupId", "MIN_UID", "IconPath", "COUNT(*)",   "cast(UID as int)", "Subject"};

void Fill(FuzzedDataProvider& data, char* field, size_t width) {
    if (data.ConsumeBool()) {
        const char* known = data.PickValueInArray(kColumns);
        std::snprintf(field, width, "%s", known);
    } else {
        CopyText(data, field, width);
    }
}

// Every '?' in the text is counted, so a value written into the SQL instead of being bound would
// upset the count if it held one.
size_t CountMarks(const store::Text& sql) {
    return static_cast<size_t>(std::count(sql.begin(), sql.end(), '?'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    static store::CacheQuery query;
    // The query is static and keeps the last run's contents; clearing it makes each input
    // reproducible on its own and leaves unused entries empty.
    std::memset(&query, 0, sizeof query);
    CopyText(data, query.account, data.ConsumeBool() ? 8 : sizeof query.account);
    int columns = data.ConsumeIntegralInRange<int>(0, store::kMaxResultColumns);
    for (int i = 0; i < columns; ++i) {
        Fill(data, query.columns[i], sizeof query.columns[i]);
    }
    int groups = data.ConsumeIntegralInRange<int>(0, store::kMaxGroups);
    for (int g = 0; g < groups; ++g) {
        // A group that is used gets at least one condition; the groups after it stay all zero.
        int conditions = data.ConsumeIntegralInRange<int>(1, store::kMaxConditions);
        for (int c = 0; c < conditions; ++c) {
            store::CacheQueryCondition& condition = query.groups[g][c];
            Fill(data, condition.column, sizeof condition.column);
            condition.op = data.ConsumeIntegralInRange<uint32_t>(0, 13);
            CopyText(data, condition.value, data.ConsumeBool() ? 8 : sizeof condition.value);
        }
    }
    int orders = data.ConsumeIntegralInRange<int>(0, store::kMaxOrderEntries);
    for (int i = 0; i < orders; ++i) {
        Fill(data, query.order[i].column, sizeof query.order[i].column);
        query.order[i].direction = data.ConsumeIntegralInRange<uint32_t>(0, 2);
    }
    query.table = data.ConsumeIntegralInRange<uint32_t>(0, 5);
    query.accountKind = data.ConsumeBool() ? 0 : 4;
    // Limit and offset take any 32-bit value, negative ones included.
    query.limit = data.ConsumeIntegral<int32_t>();
    query.offset = data.ConsumeIntegral<int32_t>();

    store::CacheSession session;
    session.accountKind = store::kAccountKindMail;
    if (data.ConsumeBool()) {
        session.currentFolder[2] = data.ConsumeRandomLengthString(16);
    }
    store::CacheQueryPlan plan;
    store::Text folder;
    // The clause builders only see plans that were accepted; a refused query goes straight on to
    // the CSV part.
    if (store::BuildQueryPlan(session, query, plan, folder) == store::CACHE_OK) {
        for (int mode = 0; mode < 2; ++mode) {
            store::Text first;
            store::List<store::Text> firstBinds;
            store::CacheStatus a = store::BuildWhereClause(mode, plan.account, plan.groups, first,
                                                           firstBinds, false, "um.");
            store::Text again;
            store::List<store::Text> againBinds;
            store::CacheStatus b = store::BuildWhereClause(mode, plan.account, plan.groups, again,
                                                           againBinds, false, "um.");
            // Both builds start from the same plan with fresh outputs, so a difference means that
            // building changed the plan or relied on other state. Status, text and bound values
            // must all agree, even when the build fails.
            if (a != b || first != again || firstBinds != againBinds) {
                __builtin_trap();
            }
            if (a == store::CACHE_OK && CountMarks(first) != firstBinds.size()) {
                __builtin_trap();
            }
            store::Text storeSql;
            store::List<store::Text> storeBinds;
            // The marks are counted only after a successful build, since a failed one may leave
            // its outputs half filled.
            if (store::BuildStoreWhereClause(mode, plan.account, plan.groups, storeSql,
                                             storeBinds) == store::CACHE_OK &&
                CountMarks(storeSql) != storeBinds.size()) {
                __builtin_trap();
            }
        }
    }

    // The CSV part takes whatever bytes the query did not use up, which may be none.
    std::string rest = data.ConsumeRemainingBytesAsString();
    store::List<store::Text> fields;
    (void)store::ParseCsvFields(rest, fields);
    store::List<store::List<store::Text>> rows;
    (void)store::ParseCsvAnswer(rest, rows);
    store::List<store::Text> parts;
    store::SplitText(",", rest, parts);
    store::SplitTextTwoDelimiters("\r\n", ",", rest, parts);
    // A quoted field reads back as itself.
    store::Text quoted = rest;
    store::QuoteCsvField(quoted);
    store::List<store::Text> back;
    // Commas, quotes and line breaks inside the quoted text must not split it: a,b has to come
    // back as the single field a,b. Empty text is left out of this check.
    if (!rest.empty() &&
        (store::ParseCsvFields(quoted, back) != 1 || back.size() != 1 || back[0] != rest)) {
        __builtin_trap();
    }
    return 0;
}
