/*
 * Runs the mail cache's query interface end to end against a real SQLite file that each test
 * builds for itself. The usual order is Build to write messages, Sql for edits the builder cannot
 * make, Open to fill handle_, then a select whose answer is read back from that handle. An answer
 * has two forms kept side by side: a text form, which Rows parses, and a cell form, which Cells
 * reads. Damage is tracked outside the handle, in state shared by the process and in a marker file
 * beside the database, so one failing read changes what later calls answer.
 */
#include "store/cache_database.h"

#include "store/cache_store.h"
#include "store/cache_text.h"

#include "tests/store/store_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>
#include <sys/stat.h>

namespace store {
namespace {

using mailstore::MessageFields;
using mailstore::SourceKind;

// Base receive time. Tests add small offsets to it, so the expected RecvDate order can be read
// straight from the Message calls: kT + 2 is newer than kT + 1.
constexpr uint64_t kT = 1000000000000ULL;

// Takes a path on the host, not one of the store's own: what the store calls "ur0:mail/" lies
// under root_ + "/ur0/mail/". Any stat failure counts as absent, and a directory counts as
// present.
bool HostFileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class CacheStoreTest : public StoreFixture {};

// Goes through the reasons an open or a start is turned down. The database itself is good here, so
// each null handle comes from the argument or the manager state just set, not from the file.
TEST_F(CacheStoreTest, OpenRefusals) {
    Build({});
    ASSERT_EQ(InitCacheDatabase("ur0:mail/"), 1);
    CacheStatus status = 0;
    EXPECT_EQ(OpenCacheDatabase(1, &status), nullptr);
    EXPECT_EQ(status, CACHE_ERROR_UNSUPPORTED);
    // With no place to write a status the open still has to fail cleanly; the null handle is the
    // only sign the caller gets.
    EXPECT_EQ(OpenCacheDatabase(kAccountKindMail, nullptr), nullptr);
    qeltest::SetHxManagerState(0);
    EXPECT_EQ(OpenCacheDatabase(kAccountKindMail, &status), nullptr);
    EXPECT_EQ(status, CACHE_ERROR_NETWORK_NOT_READY);
    qeltest::SetHxManagerState(1);
    // A refused open must not leave a connection counted, or the count would stay above zero with
    // no handle left to close it.
    EXPECT_EQ(OpenConnectionCount(), 0);
    EXPECT_EQ(InitCacheDatabase(nullptr), 0);
    EXPECT_EQ(InitCacheDatabase("ur0:missing/"), 0);
}

// Build is not called, so messages.db does not exist. That has to stay an ordinary query failure:
// a marker file written here would make later starts refuse the database, as
// MarkerAtStartRefusesEverything shows, even once a good file is in place.
TEST_F(CacheStoreTest, MissingDatabaseFailsWithoutMarkingDamage) {
    ASSERT_EQ(InitCacheDatabase("ur0:mail/"), 1);
    CacheStatus status = 0;
    EXPECT_EQ(OpenCacheDatabase(kAccountKindMail, &status), nullptr);
    EXPECT_EQ(status, CACHE_ERROR_QUERY_FAILED);
    EXPECT_EQ(IsCacheDatabaseDamaged(), 0);
    EXPECT_FALSE(HostFileExists(root_ + "/ur0/mail/messages.db.error"));
}

TEST_F(CacheStoreTest, FailedMountFailsTheStart) {
    qeltest::SetMountResult(-5);
    EXPECT_EQ(InitCacheDatabase("ur0:mail/"), 0);
    qeltest::SetMountResult(0);
}

// Finding nothing is a success with an answer: a count line and a line of column names, each ended
// by CR LF. A null text means something else, that the handle holds no answer at all, which is the
// state after CacheFreeResult.
TEST_F(CacheStoreTest, EmptyAnswerKeepsItsTwoLeadingLines) {
    Build({Message("1", kT)});
    Open();
    CacheQuery query = Query({"UID", "Subject"});
    Condition(query, 0, 0, "UID", kOpEqual, "404");
    ASSERT_EQ(CacheSelect(handle_, &query), CACHE_OK);
    ASSERT_NE(CacheGetResultText(handle_), nullptr);
    EXPECT_STREQ(CacheGetResultText(handle_), "COUNT 0\r\nUID,Subject\r\n");
    CacheFreeResult(handle_);
    EXPECT_EQ(CacheGetResultText(handle_), nullptr);
}

// Compares the two answer forms over the same rows, with a subject that holds the separator, the
// quote and a line break. The text form has to quote such a cell so that it stays one cell; the
// cell form hands it out as it is.
TEST_F(CacheStoreTest, TextAndRowsAnswers) {
    MessageFields tricky = Message("2", kT + 2);
    tricky.subject = "a,b \"quoted\"\r\nnext";
    tricky.preview = "";
    Build({Message("1", kT + 1), tricky});
    // The stored value becomes NULL rather than an empty string. Both forms have to cope with it:
    // Rows sees "" for the cell, while CacheGetCell gives a null pointer.
    Sql("UPDATE Mail SET Preview = NULL WHERE UID = '2'");
    Open();
    CacheQuery query = Query({"UID", "Subject", "Preview", "Size"});
    // Sorts by the numeric value of the uid. With a plain text order "10" would come before "9".
    Order(query, 0, "cast(UID as int)", 0);
    ASSERT_EQ(CacheSelect(handle_, &query), CACHE_OK);
    List<List<Text>> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], "2");
    EXPECT_EQ(rows[1][1], "a,b \"quoted\"\r\nnext");
    EXPECT_EQ(rows[1][2], "");
    EXPECT_STRNE(CacheGetResultText(handle_), nullptr);
    Text text = CacheGetResultText(handle_);
    // Looks at the raw text, because Rows has already undone the quoting. The cell is wrapped in
    // quotes and each inner quote is doubled, so "quoted" is written as ""quoted"".
    EXPECT_NE(text.find("\"a,b \"\"quoted\"\"\r\nnext\""), Text::npos);
    EXPECT_EQ(text.find("\"" + rows[1][3] + "\""), Text::npos) << "integers are never quoted";

    // No CacheFreeResult in between: the second select fills the cell form while the earlier text
    // answer stays. The single free further down drops both.
    ASSERT_EQ(CacheSelectRows(handle_, &query), CACHE_OK);
    EXPECT_NE(CacheGetResultText(handle_), nullptr) << "the rows leave the text answer alone";
    EXPECT_EQ(CacheGetRowCount(handle_), 2u);
    EXPECT_EQ(CacheGetColumnCount(handle_), 4u);
    EXPECT_EQ(Cells(0), (List<Text>{"1", "2"}));
    EXPECT_STREQ(CacheGetCell(handle_, 1, 1), "a,b \"quoted\"\r\nnext");
    EXPECT_EQ(CacheGetCell(handle_, 1, 2), nullptr) << "an empty cell is null";
    // Row 2 and column 4 are each one past the end of a two by four answer. Bad indexes and a null
    // handle give null, the same as an empty cell, so a caller who must tell them apart has to
    // check the row and column counts.
    EXPECT_EQ(CacheGetCell(handle_, 2, 0), nullptr);
    EXPECT_EQ(CacheGetCell(handle_, 0, 4), nullptr);
    EXPECT_EQ(CacheGetCell(nullptr, 0, 0), nullptr);
    CacheFreeResult(handle_);
    EXPECT_EQ(CacheGetResultText(handle_), nullptr);
    EXPECT_EQ(CacheGetRowCount(handle_), 0u);
    EXPECT_EQ(CacheGetColumnCount(handle_), 0u);
}

// Fixes which status wins for bad arguments. A null handle or a null output is an invalid
// argument, a null request is an invalid request, and for GetMessagePosition the output pointer is
// looked at before the request.
TEST_F(CacheStoreTest, EntryPointArgumentChecks) {
    Build({});
    Open();
    CacheQuery query = Query({"UID"});
    EXPECT_EQ(CacheSelect(nullptr, &query), CACHE_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(CacheSelect(handle_, nullptr), CACHE_ERROR_INVALID_REQUEST);
    EXPECT_EQ(CacheSelectRows(nullptr, &query), CACHE_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(CacheSelectMails(handle_, nullptr, 0, nullptr), CACHE_ERROR_INVALID_REQUEST);
    EXPECT_EQ(CacheGetMessageSource(handle_, nullptr), CACHE_ERROR_INVALID_REQUEST);
    CacheMessageRequest message{};
    EXPECT_EQ(CacheGetMessageSource(nullptr, &message), CACHE_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(CacheSelectGroups(nullptr, &query, 0, nullptr), CACHE_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(CacheSelectMailsWithGroup(handle_, nullptr, 0, nullptr), CACHE_ERROR_INVALID_REQUEST);
    CacheFolderRequest folder{};
    EXPECT_EQ(CacheSelectFolder(nullptr, &folder), CACHE_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(CacheSelectFolder(handle_, nullptr), CACHE_ERROR_INVALID_REQUEST);
    CachePositionRequest position{};
    uint32_t at = 0;
    EXPECT_EQ(GetMessagePosition(nullptr, &position, &at), CACHE_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(GetMessagePosition(handle_, &position, nullptr), CACHE_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(GetMessagePosition(handle_, nullptr, nullptr), CACHE_ERROR_INVALID_ARGUMENT)
        << "a missing position is answered before a missing request";
    EXPECT_EQ(GetMessagePosition(handle_, nullptr, &at), CACHE_ERROR_INVALID_REQUEST);
    // The handle was opened for the mail kind, so a query that names another kind is refused as a
    // request, even though its columns are fine.
    CacheQuery otherKind = Query({"UID"});
    otherKind.accountKind = 2;
    EXPECT_EQ(CacheSelect(handle_, &otherKind), CACHE_ERROR_INVALID_REQUEST);
    // A column becomes part of the statement text, since SQL parameters can stand only for values.
    // A subselect used as a column must therefore be refused before it reaches SQLite; here it
    // would have read the Eml table through a Mail query.
    CacheQuery refused = Query({"UID", "(SELECT Message FROM Eml LIMIT 1)"});
    EXPECT_EQ(CacheSelect(handle_, &refused), CACHE_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(CacheSelectRows(handle_, &refused), CACHE_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(CacheSelectMails(handle_, &refused, 0, nullptr), CACHE_ERROR_INVALID_ARGUMENT);
    CacheQuery badFlag = Query({"UID"});
    // A flag condition does not accept every operator: "greater than" on Flags.SEEN is refused.
    Condition(badFlag, 0, 0, "Flags.SEEN", kOpGreater, "0");
    EXPECT_EQ(CacheSelect(handle_, &badFlag), CACHE_ERROR_INVALID_ARGUMENT);
    // This passes the argument checks and fails as a query, hence the different status. The same
    // column does work through CacheSelectGroups, as GroupList shows.
    CacheQuery groupCount = Query({"NOT_SEEN_COUNT"}, kTableGroup);
    EXPECT_EQ(CacheSelect(handle_, &groupCount), CACHE_ERROR_QUERY_FAILED)
        << "only Folder and Mail have summary forms";
    EXPECT_EQ(CloseCacheDatabase(nullptr), CACHE_OK);
}

// Sends SQL fragments through each place a caller's string can enter: a condition value, the
// account, a window key and a message uid. The first three must treat the string as a plain value
// that matches nothing, which gives an empty answer or a key that is not found. The uid is refused
// outright because of its form.
TEST_F(CacheStoreTest, CallerValuesAreBoundNeverWritten) {
    Build({Message("1", kT + 1), Message("2", kT + 2)});
    Open();
    const char* const attacks[] = {
        "x' OR '1'='1",
        "1; DROP TABLE Mail; --",
        "') OR 1=1 OR ('",
        "%' OR 1=1 --",
    };
    for (const char* attack : attacks) {
        SCOPED_TRACE(attack);
        CacheQuery byValue = Query({"UID"});
        Condition(byValue, 0, 0, "Subject", kOpEqual, attack);
        ASSERT_EQ(CacheSelect(handle_, &byValue), CACHE_OK);
        EXPECT_TRUE(Rows().empty());

        CacheQuery byAccount = Query({"UID"});
        std::strcpy(byAccount.account, attack);
        ASSERT_EQ(CacheSelect(handle_, &byAccount), CACHE_OK);
        EXPECT_TRUE(Rows().empty());

        CacheQuery list = Query({"UID"});
        // The count has to be nonzero for the key to matter; with a count of 0 the list is
        // returned whole and the key is not looked up.
        EXPECT_EQ(CacheSelectMails(handle_, &list, -1, attack), CACHE_ERROR_NOT_FOUND);

        CacheMessageRequest request = SourceRequest(attack, 1);
        EXPECT_EQ(CacheGetMessageSource(handle_, &request), CACHE_ERROR_INVALID_ARGUMENT);
    }
    // Both messages are still there after all the strings have gone through, so none of them ran
    // as a statement.
    CacheQuery all = Query({"COUNT(*)"});
    ASSERT_EQ(CacheSelect(handle_, &all), CACHE_OK);
    EXPECT_EQ(Rows(), (List<List<Text>>{{"2"}}));
    // "%" and "_" keep their LIKE meaning.
    CacheQuery like = Query({"UID"});
    // Each subject is "Subject " and the uid, so the wildcard matches both "Subject 1" and
    // "Subject 2". Taken literally, the pattern would match neither.
    Condition(like, 0, 0, "Subject", kOpLikeTop, "Subject _");
    ASSERT_EQ(CacheSelect(handle_, &like), CACHE_OK);
    EXPECT_EQ(Rows().size(), 2u);
}

// Form 0 answers with the path of the message file, form 1 with the text kept in the Eml table,
// and neither falls back to the other. So "150", which has a file, is not found in form 1, and
// "7", which has only a table row, is not found in form 0.
TEST_F(CacheStoreTest, MessageSource) {
    MessageFields file = Message("150", kT + 1);
    MessageFields locked = Message("199", kT + 2);
    locked.source = SourceKind::Locked;
    MessageFields emlOnly = Message("7", kT + 3);
    emlOnly.source = SourceKind::EmlOnly;
    MessageFields local = Message("F ID0123ABCD", kT + 4);
    Build({file, locked, emlOnly, local});
    // Checks the layout on disk before the store is asked. 150 and 199 share the directory
    // 0000064, which is hexadecimal for 100, the hundred both belong to. Local ids have no such
    // number and lie together in FAKE000. A locked message has a .lock file in place of the .eml,
    // so form 0 must not report a path for it.
    ASSERT_TRUE(HostFileExists(mailDir_ + "/0000064/150.eml"));
    ASSERT_TRUE(HostFileExists(mailDir_ + "/0000064/199.lock"));
    ASSERT_TRUE(HostFileExists(mailDir_ + "/FAKE000/F ID0123ABCD.eml"));
    Open();
    struct Case {
        const char* uid;
        const char* section;
        uint32_t form;
        CacheStatus status;
        std::string text;
    } const cases[] = {
        {"150", "ALL", 0, CACHE_OK, "mail0:/0000064/150.eml"},
        {"199", "ALL", 0, CACHE_ERROR_NOT_FOUND, ""},
        {"7", "ALL", 0, CACHE_ERROR_NOT_FOUND, ""},
        {"F ID0123ABCD", "ALL", 0, CACHE_OK, "mail0:/FAKE000/F ID0123ABCD.eml"},
        {"7", "ALL", 1, CACHE_OK, mailstore::ComposeEml(emlOnly)},
        {"150", "ALL", 1, CACHE_ERROR_NOT_FOUND, ""},
        {"150", "HEADER", 0, CACHE_ERROR_UNSUPPORTED, ""},
        {"150", "ALL", 2, CACHE_ERROR_UNSUPPORTED, ""},
        {"../x", "ALL", 0, CACHE_ERROR_INVALID_ARGUMENT, ""},
        {"../../ur0/mail/messages", "ALL", 0, CACHE_ERROR_INVALID_ARGUMENT, ""},
        {"1/2", "ALL", 0, CACHE_ERROR_INVALID_ARGUMENT, ""},
        {"F ID../x", "ALL", 0, CACHE_ERROR_INVALID_ARGUMENT, ""},
        {"99999999999", "ALL", 0, CACHE_ERROR_INVALID_ARGUMENT, ""},
        {"", "ALL", 1, CACHE_ERROR_INVALID_ARGUMENT, ""},
    };
    // The uid is checked before any path is made from it. Separators and dots are refused, also
    // behind the "F ID" prefix of a local id, and so is 99999999999, which does not fit in 32
    // bits. An empty uid is refused in form 1 too, where no path is needed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid + std::string(" ") + c.section + " " + std::to_string(c.form));
        CacheMessageRequest request = SourceRequest(c.uid, c.form, c.section);
        EXPECT_EQ(CacheGetMessageSource(handle_, &request), c.status);
        const char* text = CacheGetResultText(handle_);
        // A std::string must not be built from a null pointer, so no answer is compared as "". All
        // cases share one handle, so a path left over from an earlier success, such as the one for
        // "150" before "199", would show up here.
        EXPECT_EQ(text != nullptr ? std::string(text) : std::string(), c.text);
    }
    // The uid field is filled to its last byte and has no terminator. Reading it as a C string
    // would run on into the fields behind it, so it has to be refused by its bounded length.
    CacheMessageRequest unterminated{};
    std::memset(unterminated.uid, '1', sizeof unterminated.uid);
    std::strcpy(unterminated.section, "ALL");
    EXPECT_EQ(CacheGetMessageSource(handle_, &unterminated), CACHE_ERROR_INVALID_ARGUMENT);
    CacheMessageRequest otherKind = SourceRequest("150", 0);
    otherKind.accountKind = 2;
    EXPECT_EQ(CacheGetMessageSource(handle_, &otherKind), CACHE_ERROR_INVALID_REQUEST);
}

// A message stored as a blob is read like one stored as text. The second blob has a 00 byte in the
// middle; the answer is a C string and would end there, so the call fails instead of returning
// half a message. An empty or NULL message counts as not found.
TEST_F(CacheStoreTest, MessageSourceStoredAsBlob) {
    Build({});
    Sql("INSERT INTO Eml (UID, Message) VALUES ('1', CAST('Subject: hi' || char(13,10) || "
        "char(13,10) || 'body' AS "
        "BLOB)), ('2', X'5375626A6563743A00FF'), ('3', ''), ('4', NULL)");
    Open();
    struct Case {
        const char* uid;
        CacheStatus status;
        const char* text;
    } const cases[] = {
        {"1", CACHE_OK, "Subject: hi\r\n\r\nbody"},
        {"2", CACHE_ERROR_QUERY_FAILED, nullptr},
        {"3", CACHE_ERROR_NOT_FOUND, nullptr},
        {"4", CACHE_ERROR_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        CacheMessageRequest request = SourceRequest(c.uid, 1);
        EXPECT_EQ(CacheGetMessageSource(handle_, &request), c.status) << c.uid;
        const char* text = CacheGetResultText(handle_);
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr) << c.uid;
        } else {
            EXPECT_STREQ(text, c.text);
        }
    }
    // The failure on the second blob is about its content, not about the file, so it must not put
    // the database into the damaged state.
    EXPECT_EQ(IsCacheDatabaseDamaged(), 0);
}

// A blob has to fill its own cell. If it were skipped, "after" would slide into column 1 and each
// later column would be read under the wrong name.
TEST_F(CacheStoreTest, BlobCellsKeepLaterColumnsInPlace) {
    Build({Message("1", kT)});
    Sql("UPDATE Mail SET Reserve_Txt1 = CAST('blob' AS BLOB), Reserve_Txt2 = 'after' WHERE UID = "
        "'1'");
    Open();
    CacheQuery query = Query({"UID", "Reserve_Txt1", "Reserve_Txt2"});
    ASSERT_EQ(CacheSelectRows(handle_, &query), CACHE_OK);
    EXPECT_EQ(CacheGetColumnCount(handle_), 3u);
    EXPECT_STREQ(CacheGetCell(handle_, 0, 1), "blob");
    EXPECT_STREQ(CacheGetCell(handle_, 0, 2), "after");
}

// A cell is cut at its first NUL, so "there, all" is dropped and the comma in it cannot start a
// new cell. If the NUL were copied into the text answer, the whole answer would end there and
// message "1" would be lost. That is why the damaged subject sits in the middle of the list.
TEST_F(CacheStoreTest, NulInATextCellLeavesTheListReadable) {
    Build({Message("1", kT + 1), Message("2", kT + 2), Message("3", kT + 3)});
    // A subject whose encoded word decoded to U+0000, as the service stores it.
    Sql("UPDATE Mail SET Subject = 'Hi' || char(0) || 'there, all' WHERE UID = '2'");
    Open();
    CacheQuery query = Query({"UID", "Subject"});
    Order(query, 0, "RecvDate", 1);
    ASSERT_EQ(CacheSelectMails(handle_, &query, 0, nullptr), CACHE_OK);
    EXPECT_EQ(Rows(), (List<List<Text>>{{"3", "Subject 3"}, {"2", "Hi"}, {"1", "Subject 1"}}));
    ASSERT_EQ(CacheSelect(handle_, &query), CACHE_OK);
    EXPECT_EQ(Rows().size(), 3u);
    ASSERT_EQ(CacheSelectMailsWithGroup(handle_, &query, 0, nullptr), CACHE_OK);
    ASSERT_EQ(CacheGetRowCount(handle_), 3u);
    EXPECT_STREQ(CacheGetCell(handle_, 1, 1), "Hi");
    EXPECT_STREQ(CacheGetCell(handle_, 2, 1), "Subject 1");
}

// A failed call must not leave the previous answer in place, or a caller who misses the status
// would read old rows as new ones. Each entry point is tried with both forms filled, and both have
// to be gone afterwards, whichever form the call itself would have produced.
TEST_F(CacheStoreTest, FailingAnswerLeavesNoAnswer) {
    Build({Message("1", kT)});
    Open();
    CacheQuery good = Query({"UID"});
    CacheQuery refused = Query({"UID"});
    std::snprintf(refused.columns[0], sizeof refused.columns[0], "%s", "UID||'x'");
    // CacheGetMessageSource takes no query, so it needs a failing request of its own: a uid with
    // no row in the Eml table.
    CacheMessageRequest missing = SourceRequest("404", 1);
    struct Case {
        const char* what;
        // One signature for all entry points lets them share a table. Each lambda captures
        // nothing, so it converts to a function pointer, and ignores the argument it does not
        // need.
        CacheStatus (*call)(CacheHandle, const CacheQuery*, const CacheMessageRequest*);
    } const cases[] = {
        {"select", [](CacheHandle h, const CacheQuery* q,
                      const CacheMessageRequest*) { return CacheSelect(h, q); }},
        {"select rows", [](CacheHandle h, const CacheQuery* q,
                           const CacheMessageRequest*) { return CacheSelectRows(h, q); }},
        {"mails", [](CacheHandle h, const CacheQuery* q,
                     const CacheMessageRequest*) { return CacheSelectMails(h, q, 0, nullptr); }},
        {"groups", [](CacheHandle h, const CacheQuery* q,
                      const CacheMessageRequest*) { return CacheSelectGroups(h, q, 0, nullptr); }},
        {"mails with group",
         [](CacheHandle h, const CacheQuery* q, const CacheMessageRequest*) {
             return CacheSelectMailsWithGroup(h, q, 0, nullptr);
         }},
        {"source", [](CacheHandle h, const CacheQuery*,
                      const CacheMessageRequest* m) { return CacheGetMessageSource(h, m); }},
    };
    for (const Case& c : cases) {
        // Both answer forms filled by earlier answers.
        ASSERT_EQ(CacheSelect(handle_, &good), CACHE_OK);
        ASSERT_EQ(CacheSelectRows(handle_, &good), CACHE_OK);
        ASSERT_NE(CacheGetResultText(handle_), nullptr);
        EXPECT_NE(c.call(handle_, &refused, &missing), CACHE_OK) << c.what;
        EXPECT_EQ(CacheGetResultText(handle_), nullptr) << c.what;
        EXPECT_EQ(CacheGetRowCount(handle_), 0u) << c.what;
    }
}

// Makes a scan fail midway, after good rows have already been collected, and expects the partial
// answer to be thrown away in both forms.
TEST_F(CacheStoreTest, AnswerFailingAfterSomeRowsLeavesNoneOfThem) {
    std::vector<MessageFields> messages;
    // The previews alone come to 120 * 400 = 48000 bytes, which spreads the Mail table over many
    // pages. With only a few short rows there would be no intact leaf page to read before the
    // broken one.
    for (int i = 1; i <= 120; ++i) {
        MessageFields m = Message(std::to_string(i), kT + i);
        m.preview = std::string(400, 'p');
        messages.push_back(m);
    }
    Build(messages);
    // Garbage over the Mail table's last leaf page: a scan reads rows from
    // the pages before it, then fails.
    sqlite3* db = nullptr;
    // A connection of the test's own, used to find the page and closed again before the file is
    // overwritten.
    ASSERT_EQ(sqlite3_open((mailDir_ + "/messages.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // The dbstat table exists only in an SQLite built with SQLITE_ENABLE_DBSTAT_VTAB; without it
    // the prepare fails and the test stops here.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT max(pageno), (SELECT page_size FROM pragma_page_size) "
                                 "FROM dbstat WHERE name = 'Mail' AND pagetype = 'leaf'",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    int64_t page = sqlite3_column_int64(statement, 0);
    int64_t pageSize = sqlite3_column_int64(statement, 1);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // Page 1 holds the database header and the schema. Overwriting it would make the file fail
    // before any row is read, which is a different case.
    ASSERT_GT(page, 2);
    {
        std::fstream file(mailDir_ + "/messages.db",
                          std::ios::in | std::ios::out | std::ios::binary);
        // SQLite counts pages from 1, so page n starts at (n - 1) * pageSize: page 3 of 4096 bytes
        // starts at 8192. Opening with both in and out keeps the rest of the file as it is.
        file.seekp((page - 1) * pageSize);
        file << std::string(static_cast<size_t>(pageSize), '\xee');
    }
    // Opened only after the page is overwritten, so the store cannot hold a good copy of it in its
    // page cache.
    Open();
    CacheQuery query = Query({"UID", "Preview"});
    for (bool rowsForm : {false, true}) {
        // The damage marker of the first run would refuse the second up front.
        ResetDamagedStateForTesting();
        CacheStatus status =
            rowsForm ? CacheSelectRows(handle_, &query) : CacheSelect(handle_, &query);
        EXPECT_NE(status, CACHE_OK) << rowsForm;
        EXPECT_EQ(CacheGetResultText(handle_), nullptr) << rowsForm;
        EXPECT_EQ(CacheGetRowCount(handle_), 0u) << rowsForm;
    }
}

// Messages listed newest first (RecvDate descending, equal ones by ROWID
// descending).
class CacheWindowTest : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Rows in insertion order; "5" shares its RecvDate with "4" and comes
        // before it by ROWID (descending). "3" is deleted and sits ahead of
        // the key "2".
        Build({Message("1", kT + 10), Message("2", kT + 20),
               Message("3", kT + 30, mailstore::kFlagDeleted), Message("4", kT + 40),
               Message("5", kT + 40), Message("6", kT + 60)});
        Open();
    }
    // Lists the uids newest first through CacheSelectMails and checks the status on the way. When
    // a failure is expected the answer is not parsed, because a failed call leaves none, and the
    // returned list is empty.
    List<Text> Window(int32_t count, const char* key, CacheStatus expected = CACHE_OK) {
        CacheQuery query = Query({"UID"});
        Order(query, 0, "RecvDate", 1);
        EXPECT_EQ(CacheSelectMails(handle_, &query, count, key), expected);
        List<Text> uids;
        if (expected == CACHE_OK) {
            for (const List<Text>& row : Rows()) {
                uids.push_back(row[0]);
            }
        }
        return uids;
    }
};

// The sign of the count picks the side of the key: negative takes messages listed after it,
// positive those before it, and the key itself is left out. The messages nearest the key are taken
// and stay in listed order, so 2 at key "2" gives 5, 4 and not 6, 5. A count that is too large is
// cut at the end of the list. Without a key the window starts above the first message, so -2 gives
// 6, 5 and a positive count gives nothing.
TEST_F(CacheWindowTest, WindowsAroundAKey) {
    // Listed order without the deleted message: 6, 5, 4, 2, 1.
    struct Case {
        int32_t count;
        const char* key;
        List<Text> uids;
    } const cases[] = {
        {-2, "6", {"5", "4"}},
        {-20, "6", {"5", "4", "2", "1"}},
        {-1, "5", {"4"}},
        {2, "2", {"5", "4"}},
        {5, "2", {"6", "5", "4"}},
        {5, "4", {"6", "5"}},
        {2, "6", {}},
        {-3, "1", {}},
        {-2, nullptr, {"6", "5"}},
        {5, nullptr, {}},
        {0, "2", {"6", "5", "4", "3", "2", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " " + (c.key != nullptr ? c.key : "(none)"));
        List<Text> uids = Window(c.count, c.key);
        if (c.count == 0) {
            // No window: the record's own order, RecvDate descending, deleted included.
            EXPECT_EQ(uids, (List<Text>{"6", "5", "4", "3", "2", "1"}));
        } else {
            EXPECT_EQ(uids, c.uids);
        }
    }
}

// A positive count without a key has nothing before it to return. That is still a success, and its
// text has the same two lines as a query without matches.
TEST_F(CacheWindowTest, EmptyWindowKeepsItsTwoLines) {
    CacheQuery query = Query({"UID", "RecvDate"});
    ASSERT_EQ(CacheSelectMails(handle_, &query, 5, nullptr), CACHE_OK);
    EXPECT_STREQ(CacheGetResultText(handle_), "COUNT 0\r\nUID,RecvDate\r\n");
}

// A key that cannot be placed is an error, unlike an empty window, so a caller can tell "nothing
// further" from "the message is gone".
TEST_F(CacheWindowTest, KeyNotListed) {
    Window(-2, "404", CACHE_ERROR_NOT_FOUND);
    Window(-2, "3", CACHE_ERROR_NOT_FOUND);  // deleted: not in the list the window cuts
}

// The same window cut as in the text form, here with GroupId joined in. The last check needs the
// group cell to hold a value, since an empty cell would be null.
TEST_F(CacheWindowTest, WindowOverTheRowsForm) {
    CacheQuery query = Query({"UID", "GroupId"});
    Order(query, 0, "RecvDate", 1);
    ASSERT_EQ(CacheSelectMailsWithGroup(handle_, &query, -2, "6"), CACHE_OK);
    EXPECT_EQ(Cells(0), (List<Text>{"5", "4"}));
    EXPECT_NE(CacheGetCell(handle_, 0, 1), nullptr);
}

// Positions count from 0 and include the deleted message: newest first the order is 6, 5, 4, 3, 2,
// 1, so "1" is at 5. They therefore match the full list and not the windows, which leave "3" out.
// Turning the direction also turns the ROWID tie-break: oldest first the order is 1, 2, 3, 4, 5,
// 6, which puts "4" at 3 and not behind "5".
TEST_F(CacheWindowTest, MessagePosition) {
    CachePositionRequest request{};
    std::strcpy(request.orderColumn, "RecvDate");
    request.direction = 1;
    struct Case {
        const char* key;
        uint32_t direction;
        CacheStatus status;
        uint32_t position;
    } const cases[] = {
        {"6", 1, CACHE_OK, 0},
        {"5", 1, CACHE_OK, 1},
        {"4", 1, CACHE_OK, 2},
        {"4", 0, CACHE_OK, 3},
        {"1", 1, CACHE_OK, 5},
        {"1", 0, CACHE_OK, 0},
        {"6", 0, CACHE_OK, 5},
        {"404", 1, CACHE_ERROR_NOT_FOUND, 0},
        {"6", 2, CACHE_ERROR_INVALID_ARGUMENT, 0},
        {"", 1, CACHE_ERROR_INVALID_ARGUMENT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::strcpy(request.key, c.key);
        request.direction = c.direction;
        // Starts at a value that no case expects, so a call that reports success without writing
        // the position is noticed even where the right answer is 0.
        uint32_t position = 99;
        EXPECT_EQ(GetMessagePosition(handle_, &request, &position), c.status);
        if (c.status == CACHE_OK) {
            EXPECT_EQ(position, c.position);
        }
    }
    std::strcpy(request.key, "6");
    request.direction = 1;
    // The order column goes into the statement as text and cannot be bound. Key and direction are
    // valid again at this point, so the column alone causes the refusal.
    std::strcpy(request.orderColumn, "RecvDate); DROP TABLE Mail; --");
    uint32_t position = 0;
    EXPECT_EQ(GetMessagePosition(handle_, &request, &position), CACHE_ERROR_INVALID_ARGUMENT);
}

// The smallest uid is found by number: as text "12" would sort before "7". SQLite casts the local
// ids to 0, so if they were not left out they would win. When no message matches, the answer is a
// row with -1 and not an empty list.
TEST_F(CacheStoreTest, MinUidLeavesOutLocalIds) {
    Build({Message("12", kT + 1), Message("7", kT + 2), Message("F ID00000001", kT + 3),
           Message(" FID00000002", kT + 4)});
    Open();
    CacheQuery query = Query({"MIN_UID"});
    ASSERT_EQ(CacheSelect(handle_, &query), CACHE_OK);
    EXPECT_EQ(Rows(), (List<List<Text>>{{"7"}}));
    Condition(query, 0, 0, "UID", kOpEqual, "404");
    ASSERT_EQ(CacheSelect(handle_, &query), CACHE_OK);
    EXPECT_EQ(Rows(), (List<List<Text>>{{"-1"}}));
}

// The icon path follows the mount name directly, without the slash that message source paths have
// after "mail0:".
TEST_F(CacheStoreTest, IconPathIsRootedAtTheMountPoint) {
    MessageFields icon = Message("5", kT);
    icon.withIcon = true;
    Build({icon});
    Open();
    CacheQuery query = Query({"UID", "IconPath"});
    ASSERT_EQ(CacheSelect(handle_, &query), CACHE_OK);
    EXPECT_EQ(Rows(), (List<List<Text>>{{"5", "mail0:icons/0000000/5.png"}}));
}

// Messages 1 to 4 share one group and 5 has its own. The two counts use different rules: the
// unseen count takes in deleted messages and those of negative type, giving 3 for messages 2, 3
// and 4, while the message count leaves out both kinds, giving 2 for messages 1 and 2.
TEST_F(CacheStoreTest, GroupList) {
    MessageFields seen = Message("1", kT + 1, mailstore::kFlagSeen);
    MessageFields unseen = Message("2", kT + 2);
    MessageFields deletedNegative = Message("3", kT + 3, mailstore::kFlagDeleted);
    deletedNegative.messageTypeId = -1;
    MessageFields negative = Message("4", kT + 4);
    negative.messageTypeId = -1;
    MessageFields other = Message("5", kT + 5);
    other.members = {"solo"};
    Build({seen, unseen, deletedNegative, negative, other});
    // The values 1 and 2 are far older than any message time, so the groups without messages come
    // last in the list.
    Sql("INSERT INTO WubGroup (LastUpdate, MemberList) VALUES (1, 'empty1'), (2, 'empty2')");
    Open();
    CacheQuery query =
        Query({"GroupId", "LastUpdate", "MemberList", "NOT_SEEN_COUNT", "MESSAGES_COUNT"});
    Order(query, 0, "LastUpdate", 1);
    query.limit = 10;
    ASSERT_EQ(CacheSelectGroups(handle_, &query, 0, nullptr), CACHE_OK);
    List<List<Text>> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Newest first: "solo", then the shared group, then one row for both
    // groups without messages.
    EXPECT_EQ(rows[0][2], "solo");
    EXPECT_EQ(rows[0][3], "1");
    EXPECT_EQ(rows[0][4], "1");
    EXPECT_EQ(rows[1][2], "friend01,user00");
    EXPECT_EQ(rows[1][3], "3");
    EXPECT_EQ(rows[1][4], "2") << "4 messages, one deleted, two of negative type, one of them both";
    EXPECT_EQ(rows[2][3], "0");
    EXPECT_EQ(rows[2][4], "0");
    // An aggregate orders the list without a table alias ("F.COUNT(*)" is not SQL).
    Order(query, 0, "COUNT(*)", 1);
    ASSERT_EQ(CacheSelectGroups(handle_, &query, 0, nullptr), CACHE_OK);
    EXPECT_EQ(Rows().size(), 3u);
}

// First the summary columns of the folder list, then the folder selected on the handle. The
// selection is state: it narrows later queries on the same handle until it is replaced or cleared.
TEST_F(CacheStoreTest, FolderSummaryAndSelection) {
    Build({Message("1", kT + 1, mailstore::kFlagSeen), Message("2", kT + 2), Message("3", kT + 3)});
    // The rows are given without column names and so depend on the column order of the Folder
    // table. Moving message 3 leaves INBOX with one seen and one unseen message and Sent with one
    // unseen; Archive has none and must still be listed, with zeros.
    Sql("INSERT INTO Folder VALUES ('2', 2, 'Sent', 0, 0, '/'), ('3', 3, 'Archive', 1, 0, '/');"
        "UPDATE Mail SET FolderID = '2' WHERE UID = '3'");
    Open();
    CacheQuery folders = Query(
        {"FolderName", "Separator", "Attribute", "NOT_SEEN_COUNT", "SEEN_COUNT"}, kTableFolder);
    Order(folders, 0, "FolderName", 0);
    ASSERT_EQ(CacheSelect(handle_, &folders), CACHE_OK);
    EXPECT_EQ(Rows(), (List<List<Text>>{{"Archive", "/", "1", "0", "0"},
                                        {"INBOX", "/", "0", "1", "1"},
                                        {"Sent", "/", "0", "1", "0"}}));

    CacheQuery count = Query({"COUNT(*)"});
    ASSERT_EQ(CacheSelect(handle_, &count), CACHE_OK);
    EXPECT_EQ(Rows(), (List<List<Text>>{{"3"}}));

    CacheFolderRequest request{};
    // The stored name is "INBOX", so the lookup ignores case.
    std::strcpy(request.folderName, "inbox");
    ASSERT_EQ(CacheSelectFolder(handle_, &request), CACHE_OK);
    ASSERT_EQ(CacheSelect(handle_, &count), CACHE_OK);
    EXPECT_EQ(Rows(), (List<List<Text>>{{"2"}}));
    // INBOX is still selected. If both folder conditions applied, no message could match and the
    // count would be 0; the answer 1 is message 3 in folder 2.
    Condition(count, 0, 0, "FolderID", kOpEqual, "2");
    ASSERT_EQ(CacheSelect(handle_, &count), CACHE_OK);
    EXPECT_EQ(Rows(), (List<List<Text>>{{"1"}})) << "a FolderID condition of its own wins";

    // The name is found, but this is the one folder stored with Attribute 1, and it cannot be
    // selected. The status differs from that of an unknown name.
    std::strcpy(request.folderName, "Archive");
    EXPECT_EQ(CacheSelectFolder(handle_, &request), CACHE_ERROR_INVALID_REQUEST);
    // Two folders with the same name give no single match, so the answer is not found and neither
    // of them is picked.
    Sql("INSERT INTO Folder VALUES ('4', 4, 'Dup', 0, 0, '/'), ('5', 5, 'Dup', 0, 0, '/')");
    std::strcpy(request.folderName, "Dup");
    EXPECT_EQ(CacheSelectFolder(handle_, &request), CACHE_ERROR_NOT_FOUND);
    std::strcpy(request.folderName, "Nowhere");
    EXPECT_EQ(CacheSelectFolder(handle_, &request), CACHE_ERROR_NOT_FOUND);
    // An empty name clears the selection. The count afterwards uses a new query, because the old
    // one still has its FolderID condition.
    request.folderName[0] = '\0';
    EXPECT_EQ(CacheSelectFolder(handle_, &request), CACHE_OK);
    CacheQuery all = Query({"COUNT(*)"});
    ASSERT_EQ(CacheSelect(handle_, &all), CACHE_OK);
    EXPECT_EQ(Rows(), (List<List<Text>>{{"3"}}));
}

// Asking for GroupId joins the group table, so a message whose group row is gone drops out of the
// list. The columns chosen can thus change how many rows come back, in both answer forms.
TEST_F(CacheStoreTest, GroupColumnJoinsOnlyMessagesWithAGroup) {
    MessageFields orphan = Message("2", kT + 2);
    orphan.members = {"nobody"};
    Build({Message("1", kT + 1), orphan});
    Sql("DELETE FROM WubGroup WHERE MemberList = 'nobody'");
    Open();
    CacheQuery query = Query({"UID", "GroupId"});
    ASSERT_EQ(CacheSelect(handle_, &query), CACHE_OK);
    List<List<Text>> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "1");
    ASSERT_EQ(CacheSelectMailsWithGroup(handle_, &query, 0, nullptr), CACHE_OK);
    EXPECT_EQ(Cells(0), (List<Text>{"1"}));
}

// The limit is left unset here and must mean "no limit", not "no rows". SQLite accepts OFFSET only
// as part of a LIMIT clause, so the statement needs a limit even when the caller gives none.
TEST_F(CacheStoreTest, PlainSelectWithOffsetOnly) {
    Build({Message("1", kT + 1), Message("2", kT + 2), Message("3", kT + 3)});
    Open();
    CacheQuery query = Query({"UID"});
    Order(query, 0, "RecvDate", 0);
    query.offset = 1;
    ASSERT_EQ(CacheSelect(handle_, &query), CACHE_OK);
    EXPECT_EQ(Rows(), (List<List<Text>>{{"2"}, {"3"}}));
    query.limit = 1;
    ASSERT_EQ(CacheSelect(handle_, &query), CACHE_OK);
    EXPECT_EQ(Rows(), (List<List<Text>>{{"2"}}));
}

// The names are sorted, repeated ones merged and empty ones dropped, then joined with commas as in
// the MemberList column. The same people in any order therefore give the same string: b, a, b and
// "" become "a,b".
TEST_F(CacheStoreTest, NormalizeMemberList) {
    Build({});
    Open();
    const char* members[] = {"b", "a", "b", ""};
    ASSERT_EQ(CacheNormalizeMemberList(handle_, members, 4), CACHE_OK);
    EXPECT_STREQ(CacheGetResultText(handle_), "a,b");
    EXPECT_EQ(CacheNormalizeMemberList(handle_, nullptr, 4), CACHE_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(CacheNormalizeMemberList(handle_, members, 0), CACHE_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(CacheNormalizeMemberList(nullptr, members, 1), CACHE_ERROR_INVALID_ARGUMENT);
}

// Calls the store object directly, below the handle functions. The state depends on the account
// and folder given: message "1" is 1 without them and 2 once they lead to its file in the cache
// directory. An unknown uid gives 0, while an empty uid or a name with path parts gives -3.
TEST_F(CacheStoreTest, MessageStates) {
    MessageFields local = Message("F ID00000001", kT + 1);
    Build({Message("1", kT), local});
    Sql("UPDATE Mail SET Size = 0 WHERE UID = 'F ID00000001'");
    ::mkdir((root_ + "/ur0/mail/cache").c_str(), 0755);
    ::mkdir((root_ + "/ur0/mail/cache/user00").c_str(), 0755);
    // The stream is a temporary and is closed at the end of the statement, so the file is complete
    // before the store looks for it.
    std::ofstream(root_ + "/ur0/mail/cache/user00/1-1.uid").put('x');
    Open();
    CacheStore& store = *handle_->store;
    EXPECT_EQ(store.StoreGetMessageState("", "", "F ID00000001"), 7);
    EXPECT_EQ(store.StoreGetMessageState("", "", "1"), 1);
    EXPECT_EQ(store.StoreGetMessageState("user00", "1", "1"), 2);
    EXPECT_EQ(store.StoreGetMessageState("", "", "404"), 0);
    EXPECT_EQ(store.StoreGetMessageState("", "", ""), -3);
    EXPECT_EQ(store.StoreGetMessageState("../../x", "", "1"), -3);
    EXPECT_EQ(store.StoreGetMessageState("", "", "../1"), -3);
    std::map<uint64_t, uint32_t> states;
    // The map is keyed by number, so the local message has no place in it. The listing takes no
    // account, so message "1" is reported as 1 in spite of its cache file.
    EXPECT_EQ(store.StoreListMessageStates("1", states), 0);
    EXPECT_EQ(states, (std::map<uint64_t, uint32_t>{{1, 1}}));
}

// Stopping while a handle is open must not shut SQLite down under it; the open connection has to
// go on answering.
TEST_F(CacheStoreTest, StopKeepsSQLiteWhileAHandleIsOpen) {
    Build({Message("1", kT)});
    Open();
    TermCacheDatabase();
    CacheQuery query = Query({"UID"});
    ASSERT_EQ(CacheSelect(handle_, &query), CACHE_OK);
    EXPECT_EQ(Rows(), (List<List<Text>>{{"1"}}));
}

// The database file is intact and the start itself succeeds. The marker file alone decides that it
// counts as damaged, so a finding from an earlier run outlives a restart.
TEST_F(CacheStoreTest, MarkerAtStartRefusesEverything) {
    Build({Message("1", kT)});
    std::ofstream(root_ + "/ur0/mail/messages.db.error").put('\n');
    ASSERT_EQ(InitCacheDatabase("ur0:mail/"), 1);
    EXPECT_EQ(IsCacheDatabaseDamaged(), 1);
    CacheStatus status = 0;
    EXPECT_EQ(OpenCacheDatabase(kAccountKindMail, &status), nullptr);
    EXPECT_EQ(status, CACHE_ERROR_DAMAGED);
}

// Follows damage found while a handle is in use: the first select that reads the file reports it
// and writes the marker, and from then on calls are refused without reading the file again.
TEST_F(CacheStoreTest, DamageDuringUseRefusesLaterSelects) {
    Build({Message("1", kT)});
    Open();
    // The file turns to garbage under an open handle.
    std::ofstream(mailDir_ + "/messages.db", std::ios::trunc) << std::string(8192, 'G');
    CacheQuery query = Query({"UID"});
    CacheStatus first = CacheSelect(handle_, &query);
    EXPECT_EQ(first, CACHE_ERROR_DAMAGED);
    EXPECT_TRUE(HostFileExists(root_ + "/ur0/mail/messages.db.error"));
    EXPECT_EQ(CacheSelectRows(handle_, &query), CACHE_ERROR_DAMAGED);
    // Every select entry point answers the damaged status before its own
    // argument checks.
    CacheMessageRequest message{};
    CacheFolderRequest folder{};
    CachePositionRequest position{};
    // With a sound database null arguments give an invalid argument; here the damaged status comes
    // first.
    EXPECT_EQ(CacheSelect(nullptr, nullptr), CACHE_ERROR_DAMAGED);
    EXPECT_EQ(CacheSelectMails(handle_, &query, 0, nullptr), CACHE_ERROR_DAMAGED);
    EXPECT_EQ(CacheSelectGroups(nullptr, nullptr, 0, nullptr), CACHE_ERROR_DAMAGED);
    EXPECT_EQ(CacheSelectMailsWithGroup(handle_, &query, 0, nullptr), CACHE_ERROR_DAMAGED);
    EXPECT_EQ(CacheGetMessageSource(handle_, &message), CACHE_ERROR_DAMAGED);
    EXPECT_EQ(CacheSelectFolder(handle_, &folder), CACHE_ERROR_DAMAGED);
    EXPECT_EQ(GetMessagePosition(handle_, &position, nullptr), CACHE_ERROR_DAMAGED);
    // Closing reports the damage as well, but the handle is given up all the same. It is cleared
    // next so that nothing uses or closes it a second time.
    EXPECT_EQ(CloseCacheDatabase(handle_), CACHE_ERROR_DAMAGED);
    handle_ = nullptr;
}

}  // namespace
}  // namespace store
