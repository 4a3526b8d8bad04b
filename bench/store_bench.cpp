// The cache store's entry points against the same SQL prepared and stepped
// directly with SQLite, on a 100,000-message mailstore store. Each store
// benchmark has a Direct twin that runs the statements the store ran (caught
// by the statement observer) and reads every cell.
//
//   store_bench [--explain] [benchmark flags]
// --explain prints EXPLAIN QUERY PLAN of every statement and exits.
// QEL_BENCH_STORE=DIR reuses a store made earlier (mailstore create DIR/mail0
// --messages 100000); otherwise one is made in a temporary folder.
#include "store/cache_connection.h"
#include "store/cache_database.h"

#include "tests/store/cache_query_builder.h"
#include "tools/mailstore/mail_store_writer.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace store;

constexpr uint32_t kMessages = 100000;
// A constant in place of the clock, so the list conditions get the same input on each run.
const char kNow[] = "63931680000000000";

// One statement as the observer saw it. binds[i] belongs to parameter i + 1 and is bound again as
// text.
struct Statement {
    std::string sql;
    std::vector<std::string> binds;
};

std::string g_root;
CacheHandle g_handle = nullptr;
// Read-only connection for the Direct twins, the key lookup and --explain. Setup opens it and main
// closes it last.
sqlite3* g_direct = nullptr;
std::string g_key;
// Where Capture appends; null switches capturing off. Setup points it at one entry's vector at a
// time.
std::vector<Statement>* g_capture = nullptr;
// Keyed by Named::name. A std::map does not move its elements, so g_capture stays valid while
// further names are inserted.
std::map<std::string, std::vector<Statement>> g_statements;

// Copies the text and the binds into strings of its own, so a replay does not depend on how long
// the observer's arguments live.
void Capture(void*, const Text& sql, const List<Text>& binds) {
    if (g_capture != nullptr) {
        g_capture->push_back(Statement{sql, std::vector<std::string>(binds.begin(), binds.end())});
    }
}

CacheQuery ListQuery() {
    CacheQuery query = MailListQuery();
    MailListConditions(query, kNow);
    Order(query, 0, "RecvDate", 1);
    return query;
}

// The static query is built on the first call, which is the capture pass in Setup, so the timed
// loop does not pay for it; the other entries do the same. g_key must be set before the call.
CacheStatus ListWindow() {
    static const CacheQuery query = ListQuery();
    return CacheSelectMails(g_handle, &query, -200, g_key.c_str());
}

CacheStatus ListWindowRows() {
    static const CacheQuery query = ListQuery();
    return CacheSelectMailsWithGroup(g_handle, &query, -200, g_key.c_str());
}

CacheStatus Count() {
    // Takes the same conditions as the list but adds no order, so it counts the rows the list
    // draws from.
    static const CacheQuery query = [] {
        CacheQuery q = Query({"COUNT(*)"});
        MailListConditions(q, kNow);
        return q;
    }();
    return CacheSelect(g_handle, &query);
}

CacheStatus FolderSummary() {
    static const CacheQuery query = [] {
        CacheQuery q = Query(
            {"FolderName", "Separator", "Attribute", "NOT_SEEN_COUNT", "SEEN_COUNT"}, kTableFolder);
        Order(q, 0, "FolderName", 0);
        return q;
    }();
    return CacheSelect(g_handle, &query);
}

CacheStatus GroupList() {
    static const CacheQuery query = [] {
        CacheQuery q =
            Query({"GroupId", "LastUpdate", "MemberList", "NOT_SEEN_COUNT", "MESSAGES_COUNT"});
        Order(q, 0, "LastUpdate", 1);
        q.limit = 100;
        return q;
    }();
    return CacheSelectGroups(g_handle, &query, 0, nullptr);
}

using Entry = CacheStatus (*)();

// One iteration is a whole answer: run the query, fetch the text, free the result. Freeing is
// inside the timed loop and counts towards the time.
void RunStore(benchmark::State& state, Entry entry) {
    for (auto _ : state) {
        if (entry() != CACHE_OK) {
            state.SkipWithError("the store's answer failed");
            return;
        }
        benchmark::DoNotOptimize(CacheGetResultText(g_handle));
        CacheFreeResult(g_handle);
    }
}

// Prepares, binds and steps each statement, reading every cell as text.
void RunDirect(benchmark::State& state, const char* name) {
    // Setup has filled this vector for each name in kEntries; the reference saves a map lookup per
    // iteration.
    const std::vector<Statement>& statements = g_statements[name];
    for (auto _ : state) {
        size_t bytes = 0;
        for (const Statement& s : statements) {
            sqlite3_stmt* statement = nullptr;
            // Preparing is inside the timed loop, so parsing and planning count in each iteration.
            if (sqlite3_prepare_v2(g_direct, s.sql.c_str(), static_cast<int>(s.sql.size()),
                                   &statement, nullptr) != SQLITE_OK) {
                state.SkipWithError("prepare failed");
                return;
            }
            // SQLite numbers parameters from 1, hence i + 1. SQLITE_TRANSIENT makes it take its
            // own copy of the text.
            for (size_t i = 0; i < s.binds.size(); ++i) {
                sqlite3_bind_text(statement, static_cast<int>(i + 1), s.binds[i].c_str(),
                                  static_cast<int>(s.binds[i].size()), SQLITE_TRANSIENT);
            }
            while (sqlite3_step(statement) == SQLITE_ROW) {
                int columns = sqlite3_column_count(statement);
                for (int c = 0; c < columns; ++c) {
                    // The text must be asked for before the byte count: it converts the cell, and
                    // the count is then the length of that text. An integer 1234 adds 4 bytes, a
                    // NULL adds 0.
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
                    bytes += static_cast<size_t>(sqlite3_column_bytes(statement, c));
                }
            }
            sqlite3_finalize(statement);
        }
        benchmark::DoNotOptimize(bytes);
    }
}

struct Named {
    const char* name;
    Entry entry;
};
// Drives the capture pass, --explain and the registration, so a line added here gets both a Store
// and a Direct benchmark. Names must be unique, since they are the keys of g_statements.
const Named kEntries[] = {
    {"ListWindow", ListWindow},       {"ListWindowRows", ListWindowRows}, {"Count", Count},
    {"FolderSummary", FolderSummary}, {"GroupList", GroupList},
};

// Each step leans on the one before: the root folder, the message store, the direct connection,
// the paging key, the cache handle, then one captured run per entry. QEL_ROOT is exported before
// InitCacheDatabase is called.
bool Setup() {
    const char* reuse = std::getenv("QEL_BENCH_STORE");
    // A variable that is set but empty counts as unset.
    if (reuse != nullptr && *reuse != '\0') {
        g_root = reuse;
    } else {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char pattern[] = "/tmp/store_bench.XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            return false;
        }
        g_root = pattern;
    }
    ::setenv("QEL_ROOT", g_root.c_str(), 1);
    ::mkdir((g_root + "/ur0").c_str(), 0755);
    ::mkdir((g_root + "/ur0/mail").c_str(), 0755);
    std::string mail = g_root + "/mail0";
    struct stat st {};
    // The presence of messages.db alone decides; the number of messages in a reused store is not
    // compared with kMessages.
    if (::stat((mail + "/messages.db").c_str(), &st) != 0) {
        std::fprintf(stderr, "making a %u-message store in %s\n", kMessages, mail.c_str());
        mailstore::MailStoreWriter writer;
        mailstore::StoreOptions options;
        options.seed = 5;
        if (!writer.Create(mail) || !writer.Populate(options, kMessages)) {
            std::fprintf(stderr, "store_bench: %s\n", writer.error().c_str());
            return false;
        }
    }
    if (sqlite3_open_v2((mail + "/messages.db").c_str(), &g_direct, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        return false;
    }
    // A listed message 1,000 rows below the newest, as when paging.
    sqlite3_stmt* statement = nullptr;
    // OFFSET 1000 skips the newest 1,000 listed rows and takes the next. ROWID settles equal
    // dates, so the choice is the same each time.
    sqlite3_prepare_v2(
        g_direct,
        "SELECT UID FROM Mail WHERE (Flags & 8) = 0 ORDER BY RecvDate DESC, ROWID ASC LIMIT 1 "
        "OFFSET 1000",
        -1, &statement, nullptr);
    if (sqlite3_step(statement) == SQLITE_ROW) {
        // Copied into g_key here because the column's pointer is no longer valid after
        // sqlite3_finalize.
        g_key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    if (InitCacheDatabase("ur0:mail/") != 1) {
        return false;
    }
    CacheStatus status = 0;
    g_handle = OpenCacheDatabase(kAccountKindMail, &status);
    if (g_handle == nullptr) {
        return false;
    }
    // Installed only once the handle is open, so g_statements holds what the entries run and
    // nothing from opening.
    SetStatementObserver(Capture, nullptr);
    for (const Named& named : kEntries) {
        g_capture = &g_statements[named.name];
        if (named.entry() != CACHE_OK) {
            std::fprintf(stderr, "store_bench: %s failed\n", named.name);
            return false;
        }
        CacheFreeResult(g_handle);
    }
    // Capturing ends before any benchmark runs; otherwise RunStore would time the copying and the
    // vectors RunDirect replays would keep growing.
    g_capture = nullptr;
    SetStatementObserver(nullptr, nullptr);
    return true;
}

void Explain() {
    for (const Named& named : kEntries) {
        for (const Statement& s : g_statements[named.name]) {
            std::printf("== %s\n%s\n", named.name, s.sql.c_str());
            sqlite3_stmt* statement = nullptr;
            // The prefix leaves the parameters and their numbers as they were, so the captured
            // binds still fit.
            std::string sql = "EXPLAIN QUERY PLAN " + s.sql;
            sqlite3_prepare_v2(g_direct, sql.c_str(), -1, &statement, nullptr);
            for (size_t i = 0; i < s.binds.size(); ++i) {
                sqlite3_bind_text(statement, static_cast<int>(i + 1), s.binds[i].c_str(), -1,
                                  SQLITE_TRANSIENT);
            }
            while (sqlite3_step(statement) == SQLITE_ROW) {
                // Column 3 of EXPLAIN QUERY PLAN is the readable detail; the ones before it are
                // numbers.
                std::printf("  %s\n",
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
            }
            sqlite3_finalize(statement);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before the arguments are looked at, since --explain and the Direct twins both need the
    // captured statements.
    if (!Setup()) {
        std::fprintf(stderr, "store_bench: set-up failed\n");
        return 1;
    }
    // Recognised only as the first argument.
    if (argc > 1 && std::strcmp(argv[1], "--explain") == 0) {
        Explain();
        return 0;
    }
    for (const Named& named : kEntries) {
        // Registration has to come before RunSpecifiedBenchmarks, which runs what is registered by
        // then. The library keeps its own copy of the name, so the temporary string may go.
        benchmark::RegisterBenchmark((std::string("Store/") + named.name).c_str(), RunStore,
                                     named.entry)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("Direct/") + named.name).c_str(), RunDirect,
                                     named.name)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The handle is closed before the cache database is shut down.
    CloseCacheDatabase(g_handle);
    TermCacheDatabase();
    sqlite3_close(g_direct);
    return 0;
}
