/*
 * Checks the writer that builds mail stores on disk, both through its class and through the
 * command-line tool. Tests create or extend a store under mailDir_, then look at the result from
 * outside: SQL through a separate SQLite connection, and file status calls for the sources kept as
 * files. The refusal tests compare the state before and after a failed command or batch, so that a
 * refusal which still changed rows or files would show.
 */
#include "tools/mailstore/mail_store_writer.h"

#include "tests/store/store_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mailstore {
namespace {

class MailStoreWriterTest : public store::StoreFixture {
  protected:
    // Opens its own connection for each call and returns the first column of the first row as
    // text. A NULL value and a query without rows both come back as an empty string.
    std::string Scalar(const std::string& sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((mailDir_ + "/messages.db").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        std::string value;
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
            // SQLite owns the column text and frees it with the statement, so it is copied before
            // the finalize below.
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }
};

TEST_F(MailStoreWriterTest, SyntheticRowsMatchWhatTheMailClientLists) {
    MailStoreWriter writer;
    ASSERT_TRUE(writer.Create(mailDir_)) << writer.error();
    StoreOptions options;
    options.seed = 7;
    ASSERT_TRUE(writer.Populate(options, 400)) << writer.error();
    // The checks below read through another connection, so the writer is closed first.
    writer.Close();
    struct Check {
        const char* what;
        const char* sql;
        const char* expected;
    } const checks[] = {
        {"kind codes", "SELECT count(*) FROM Mail WHERE X_GrpMsg_MessageKind NOT IN (4, 7)", "0"},
        {"no INT 0 expiry",
         "SELECT count(*) FROM Mail WHERE typeof(X_GrpMsg_ExpiredDate) NOT IN ('integer','text') "
         "OR X_GrpMsg_ExpiredDate = 0 OR (typeof(X_GrpMsg_ExpiredDate) = 'text' AND "
         "X_GrpMsg_ExpiredDate <> '')",
         "0"},
        {"types", "SELECT count(*) FROM Mail WHERE MessageTypeId NOT IN (3, 4, -1)", "0"},
        {"myself", "SELECT count(*) FROM Mail WHERE ExistMyselfTo <> 1", "0"},
        {"communication id",
         "SELECT count(*) FROM Mail WHERE X_GrpMsg_HXCommunicationID <> 'QELX00001_00'", "0"},
        {"short ids", "SELECT count(*) FROM Mail WHERE length(UID) > 16 OR length(From_) > 16",
         "0"},
        {"a group per member list",
         "SELECT count(*) FROM Mail WHERE MemberList NOT IN (SELECT MemberList FROM WubGroup)",
         "0"},
        {"inbox", "SELECT FolderName FROM Folder WHERE FolderID = '1'", "INBOX"},
        {"config", "SELECT count(*) FROM CacheConfig WHERE Key = 'AccessTimeMax'", "1"},
        {"eml-only sources at most 8 KiB", "SELECT count(*) FROM Eml WHERE length(Message) > 8192",
         "0"},
    };
    // The checks that expect "0" count rows that break a rule. They would also pass on an empty
    // table, which is why the queries after this loop ask that rows of the various kinds exist.
    for (const Check& c : checks) {
        EXPECT_EQ(Scalar(c.sql), c.expected) << c.what;
    }
    // Every kind of row is there.
    const char* const present[] = {
        "SELECT count(*) FROM Mail WHERE X_GrpMsg_MessageKind = 4",
        "SELECT count(*) FROM Mail WHERE X_GrpMsg_MessageKind = 7",
        "SELECT count(*) FROM Mail WHERE Flags & 2",
        "SELECT count(*) FROM Mail WHERE NOT Flags & 2",
        "SELECT count(*) FROM Mail WHERE X_GrpMsg_ExpiredDate = ''",
        "SELECT count(*) FROM Mail WHERE X_GrpMsg_IndexIcon = 2",
        "SELECT count(*) FROM Eml",
        "SELECT count(*) FROM Mail WHERE UID LIKE 'F ID%'",
        "SELECT count(*) FROM Mail WHERE UID LIKE ' FID%'",
    };
    // NOT binds more loosely than & in SQLite, so "NOT Flags & 2" means that bit 2 is clear.
    for (const char* sql : present) {
        EXPECT_NE(Scalar(sql), "0") << sql;
    }
    // The number of members is the number of commas plus one: "a,b,c" has length 5, or 3 without
    // commas, giving 5 - 3 + 1 = 3. The longest list among the 400 messages must have 17.
    EXPECT_EQ(
        Scalar(
            "SELECT max(length(MemberList) - length(replace(MemberList, ',', '')) + 1) FROM Mail"),
        "17");
}

TEST_F(MailStoreWriterTest, SameSeedSameStore) {
    StoreOptions options;
    options.seed = 3;
    MessageFields a = MakeSyntheticMessage(options, 10, 100);
    MessageFields b = MakeSyntheticMessage(options, 10, 100);
    EXPECT_EQ(ComposeEml(a), ComposeEml(b));
    // Only the seed differs from the message above, so the difference in the composed text comes
    // from it alone.
    options.seed = 4;
    EXPECT_NE(ComposeEml(MakeSyntheticMessage(options, 10, 100)), ComposeEml(a));
}

TEST_F(MailStoreWriterTest, FilesFollowTheServiceLayout) {
    MessageFields file = Message("123", 5);
    MessageFields locked = Message("124", 6);
    locked.source = SourceKind::Locked;
    // One message keeps its default source and one is locked, so the two sets of files can be told
    // apart within the same bucket folder.
    Build({file, locked});
    struct stat st {};
    EXPECT_EQ(::stat((mailDir_ + "/0000064/123.eml").c_str(), &st), 0);
    EXPECT_NE(::stat((mailDir_ + "/0000064/123.lock").c_str(), &st), 0);
    EXPECT_NE(::stat((mailDir_ + "/0000064/123.tmp").c_str(), &st), 0);
    EXPECT_EQ(::stat((mailDir_ + "/0000064/124.lock").c_str(), &st), 0);
    // The bucket is the UID rounded down to a multiple of 100, written as seven hex digits: 199
    // becomes 100, which is 0x64, so "0000064". An ID with the local "F ID" prefix goes to one
    // fixed folder instead.
    EXPECT_EQ(BucketOf("99"), "0000000");
    EXPECT_EQ(BucketOf("100"), "0000064");
    EXPECT_EQ(BucketOf("199"), "0000064");
    EXPECT_EQ(BucketOf("1000"), "00003e8");
    EXPECT_EQ(BucketOf("F ID0001"), "FAKE000");
}

// A snapshot of what a store holds: its rows and every file's name and size.
std::string StoreState(const std::string& directory,
                       const std::function<std::string(const std::string&)>& scalar) {
    // Starts with the row count and the count of distinct UIDs, as in "22/22/"; a repeated UID
    // would make the two differ.
    std::string state = scalar(
                            "SELECT count(*) || '/' || count(DISTINCT UID) || '/' || "
                            "group_concat(UID || ':' || Subject, '|') FROM Mail") +
                        "#" + scalar("SELECT count(*) FROM Eml");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        // Names containing messages.db are left out, which also covers SQLite's side files next to
        // it. The rows themselves are compared through the queries above.
        if (entry.is_regular_file() &&
            entry.path().filename().string().find("messages.db") == std::string::npos) {
            files.push_back(entry.path().string() + "=" + std::to_string(entry.file_size()));
        }
    }
    // Directory iteration has no fixed order, so the list is sorted to make two snapshots
    // comparable.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        state += "\n" + file;
    }
    return state;
}

TEST_F(MailStoreWriterTest, ToolRefusesToRepeatAStoreOrAUid) {
    const std::string tool = MAILSTORE_PATH;
    // Returns the status from the shell, where 0 means success. Error output is dropped because
    // most of the runs are meant to fail.
    auto run = [&](const std::string& arguments) {
        return std::system((tool + " " + arguments + " 2>/dev/null").c_str());
    };
    auto scalar = [this](const std::string& sql) { return Scalar(sql); };
    ASSERT_EQ(run("create " + mailDir_ + " --messages 21 --seed 3"), 0);
    // The largest UID that fits 32 bits is accepted; 4294967296 in the table below is the first
    // one refused. With the 21 created messages this makes the 22 rows expected in the snapshot.
    ASSERT_EQ(run("add " + mailDir_ + " --uid 4294967295 --source eml"), 0);
    const std::string before = StoreState(mailDir_, scalar);
    EXPECT_EQ(before.substr(0, 6), "22/22/");
    struct Case {
        const char* what;
        std::string arguments;
    } const cases[] = {
        {"create again", "create " + mailDir_ + " --messages 21 --seed 3"},
        {"create again, another seed", "create " + mailDir_ + " --messages 5 --seed 9"},
        {"UID with a file source", "add " + mailDir_ + " --uid 5 --subject again"},
        {"UID with an Eml source", "add " + mailDir_ + " --uid 4294967295 --subject again"},
        {"UID past 32 bits", "add " + mailDir_ + " --uid 4294967296"},
        {"UID far past 32 bits", "add " + mailDir_ + " --uid 99999999999999"},
    };
    // The snapshot is taken once, before the loop, so a change made by one refused command would
    // also fail the cases after it.
    for (const Case& c : cases) {
        EXPECT_NE(run(c.arguments), 0) << c.what;
        EXPECT_EQ(StoreState(mailDir_, scalar), before) << c.what;
    }
    // Adding to a folder that holds no store fails and leaves no database behind.
    const std::string empty = mailDir_ + "/../empty";
    ASSERT_EQ(::mkdir(empty.c_str(), 0755), 0);
    EXPECT_NE(run("add " + empty + " --uid 1"), 0);
    struct stat st {};
    // lstat does not follow links, so even a dangling link under this name would count as left
    // behind.
    EXPECT_NE(::lstat((empty + "/messages.db").c_str(), &st), 0);
}

TEST_F(MailStoreWriterTest, WriterRefusesARepeatedUidEvenWithinOneBatch) {
    Build({Message("7", 5)});
    MailStoreWriter writer;
    ASSERT_TRUE(writer.Open(mailDir_)) << writer.error();
    // The first message of the batch is valid by itself, but the repeat must undo it as well. The
    // later single add of UID 8 succeeds only if nothing of this batch stayed.
    EXPECT_FALSE(writer.Add({Message("8", 6), Message("8", 7)}));
    EXPECT_NE(writer.error().find("already exists"), std::string::npos) << writer.error();
    EXPECT_FALSE(writer.Add(Message("7", 8)));
    EXPECT_TRUE(writer.Add(Message("8", 9))) << writer.error();
    writer.Close();
    // The dates tell which writes survived: 5 from the build and 9 from the last add, not 6, 7 or
    // 8.
    EXPECT_EQ(Scalar("SELECT group_concat(UID || '@' || RecvDate) FROM Mail"), "7@5,8@9");
    MailStoreWriter again;
    EXPECT_FALSE(again.Create(mailDir_));
}

TEST(MailStoreMembers, JoinedSortedByteWiseWithoutRepeatsOrEmptyNames) {
    EXPECT_EQ(JoinMembers({"b", "a", "", "b"}), "a,b");
    // 'Z' is 0x5A and 'a' is 0x61, so capitals sort before small letters.
    EXPECT_EQ(JoinMembers({"abe", "Zed", "abe"}), "Zed,abe");
    EXPECT_EQ(JoinMembers({""}), "");
}

}  // namespace
}  // namespace mailstore
