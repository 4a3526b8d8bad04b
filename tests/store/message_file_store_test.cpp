/*
 * Checks how the cache store names its files and how its file, folder and number helpers behave.
 * Files are prepared and read back through the host file system under root_, while the helpers are
 * given drive paths such as "ur0:files/a.txt" for the same file, so a helper is not judged by its
 * own output. The last test runs the other way: the command-line tool builds a store, and the
 * cache functions select its rows and fetch a message source.
 */
#include "store/message_file_store.h"

#include "store/cache_query.h"
#include "store/cache_store.h"

#include "tests/store/store_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace store {
namespace {

class MessageFileStoreTest : public StoreFixture {
  protected:
    void SetUp() override {
        // The base set-up must come first: mkdir makes a single level, so root_ and its ur0 folder
        // have to exist already.
        StoreFixture::SetUp();
        ::mkdir((root_ + "/ur0/files").c_str(), 0755);
    }
    void Host(const std::string& name, const std::string& bytes) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a helper opens it.
        std::ofstream(root_ + "/ur0/files/" + name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string.
    std::string HostText(const std::string& name) {
        std::ifstream in(root_ + "/ur0/files/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(MessageFileStoreTest, BucketPaths) {
    CacheConnection connection;
    CacheStore store(connection, "mail0:");
    struct Case {
        const char* uid;
        bool accepted;
        const char* eml;
    } const cases[] = {
        {"199", true, "mail0:/0000064/199.eml"},
        {"100", true, "mail0:/0000064/100.eml"},
        {"99", true, "mail0:/0000000/99.eml"},
        {"1000", true, "mail0:/00003e8/1000.eml"},
        {"4294967295", true, "mail0:/ffffffa0/4294967295.eml"},
        {"F ID0AB", true, "mail0:/FAKE000/F ID0AB.eml"},
        {" FID0AB", true, "mail0:/FAKE000/ FID0AB.eml"},
        {"4294967296", false, ""},
        {"../x", false, ""},
        {"F ID", false, ""},
        {"F IDxyz", false, ""},
        {"-1", false, ""},
        {"", false, ""},
    };
    // The folder is the UID rounded down to a multiple of 100, in hex with at least seven digits.
    // 4294967295 becomes 4294967200, or ffffffa0, which takes eight. Refused are numbers past 32
    // bits, signs, path parts, empty text, and a local prefix followed by nothing or by "xyz".
    for (const Case& c : cases) {
        Text path;
        EXPECT_EQ(store.EmlPath(path, c.uid), c.accepted) << c.uid;
        if (c.accepted) {
            EXPECT_EQ(path, c.eml);
        }
    }
    // Lock and temporary files share the bucket folder of the .eml file and differ only in their
    // suffix.
    Text lock;
    ASSERT_TRUE(store.LockPath(lock, "5"));
    EXPECT_EQ(lock, "mail0:/0000000/5.lock");
    Text tmp;
    ASSERT_TRUE(store.TmpPath(tmp, "5"));
    EXPECT_EQ(tmp, "mail0:/0000000/5.tmp");
    EXPECT_EQ(store.DatabasePath(4), "mail0:/messages.db");
    EXPECT_EQ(store.DatabasePath(1), "");
}

TEST_F(MessageFileStoreTest, LocalMessageIds) {
    for (bool spaceFirst : {false, true}) {
        Text id;
        // The flag picks one of two prefixes, both four characters long. Either form must pass the
        // check that recognises local IDs, or a newly made ID would not be known as one.
        MakeLocalMessageId(id, spaceFirst);
        EXPECT_EQ(id.size(), 16u);
        EXPECT_EQ(id.compare(0, 4, spaceFirst ? " FID" : "F ID"), 0);
        EXPECT_TRUE(IsLocalMessageId(id)) << id;
    }
}

TEST_F(MessageFileStoreTest, FileHelpers) {
    Host("a.txt", "hello");
    EXPECT_EQ(FileExists("ur0:files/a.txt"), 1);
    EXPECT_EQ(FileExists("ur0:files/none"), 0);
    // A path that climbs out of the drive is reported as missing.
    EXPECT_EQ(FileExists("ur0:../../etc/passwd"), 0);
    uint32_t size = 0;
    EXPECT_EQ(GetFileSizeByPath("ur0:files/a.txt", size), CACHE_OK);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(GetFileSizeByPath("ur0:files/none", size), CACHE_ERROR_FILE_IO);
    // A failure overwrites the size, so the 5 from the call before cannot be taken for a result.
    EXPECT_EQ(size, UINT32_MAX);

    // The old content shows that a read replaces the text instead of appending to it.
    Text text = "stale";
    EXPECT_EQ(ReadFileText("ur0:files/a.txt", text), CACHE_OK);
    EXPECT_EQ(text, "hello");
    // The last argument is an upper limit: 3 cuts "hello" to "hel", while 50 gives the whole five
    // bytes and is no error.
    EXPECT_EQ(ReadFileBytes("ur0:files/a.txt", text, 3), CACHE_OK);
    EXPECT_EQ(text, "hel");
    EXPECT_EQ(ReadFileBytes("ur0:files/a.txt", text, 50), CACHE_OK);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(ReadFileText("ur0:files/none", text), CACHE_ERROR_FILE_IO);

    // With the flag false an existing file is refused and must keep its content; true replaces it.
    EXPECT_EQ(WriteFileText("ur0:files/a.txt", "new", false), CACHE_ERROR_EXISTS);
    EXPECT_EQ(HostText("a.txt"), "hello");
    EXPECT_EQ(WriteFileText("ur0:files/a.txt", "new", true), CACHE_OK);
    EXPECT_EQ(HostText("a.txt"), "new");

    Host("b.txt", "other");
    EXPECT_EQ(CopyFile("ur0:files/a.txt", "ur0:files/b.txt", false), CACHE_ERROR_EXISTS);
    EXPECT_EQ(HostText("a.txt"), "new");
    EXPECT_EQ(HostText("b.txt"), "other");
    std::string big(100000, 'z');
    Host("big.bin", big);
    EXPECT_EQ(CopyFile("ur0:files/big.bin", "ur0:files/c.bin", false), CACHE_OK);
    EXPECT_EQ(HostText("c.bin"), big);
    EXPECT_NE(CopyFile("ur0:files/none", "ur0:files/d.bin", false), CACHE_OK);
    EXPECT_EQ(FileExists("ur0:files/d.bin"), 0) << "a failed copy leaves no target";
}

TEST_F(MessageFileStoreTest, MailDirectories) {
    EXPECT_EQ(CreateMailDirectories(), 1);
    EXPECT_EQ(CreateMailDirectories(), 1) << "existing folders count as made";
    EXPECT_EQ(FileExists("ur0:mail/temporary"), 1);
    EXPECT_EQ(FileExists("ur0:user/00/wubmsg"), 1);
}

TEST_F(MessageFileStoreTest, NumberAndTextHelpers) {
    Text out;
    FormatIntText(out, -5);
    EXPECT_EQ(out, "-5");
    FormatUIntText(out, 4000000000u);
    EXPECT_EQ(out, "4000000000");
    FormatInt64Text(out, INT64_MIN);
    EXPECT_EQ(out, "-9223372036854775808");
    FormatUInt64Text(out, UINT64_MAX);
    EXPECT_EQ(out, "18446744073709551615");
    // 1000 is 3e8 in hex, padded to seven digits as in the bucket names.
    FormatHex7Text(out, 1000);
    EXPECT_EQ(out, "00003e8");
    Text upper;
    EXPECT_EQ(AppendUpperCase("inBox", upper), 1);
    EXPECT_EQ(upper, "INBOX");
    EXPECT_EQ(AppendUpperCase(nullptr, upper), 0);
    EXPECT_EQ(CompareUpper("abc", "ABC"), 0);
    // When one text is the start of the other, the shorter sorts first.
    EXPECT_LT(CompareUpper("abc", "ABCD"), 0);
    EXPECT_GT(CompareUpper("b", "A"), 0);
    Text query;
    EXPECT_EQ(UppercaseText("inBox", query), 1);
    // A null text counts as success here and leaves the output as it was, whereas AppendUpperCase
    // answers 0 for null.
    EXPECT_EQ(UppercaseText(nullptr, query), 1);
    EXPECT_EQ(query, "INBOX");
    EXPECT_EQ(FormatInt(INT32_MIN), "-2147483648");
    // The third letter decides, X before Y; with a length of 2 only "AB" is compared on both
    // sides, so they are equal.
    EXPECT_LT(CompareUpperPrefix("abx", "ABY", 3), 0);
    EXPECT_EQ(CompareUpperPrefix("abx", "ABY", 2), 0);
}

TEST_F(MessageFileStoreTest, MailstoreTool) {
    std::string tool = MAILSTORE_PATH;
    ASSERT_EQ(std::system((tool + " --help > /dev/null").c_str()), 0);
    ASSERT_EQ(std::system((tool + " create " + mailDir_ + " --messages 5 --seed 2").c_str()), 0);
    ASSERT_EQ(
        std::system((tool + " add " + mailDir_ +
                     " --uid 4242 --kind data --source eml --members a,b,a --flags 2 --expiry none")
                        .c_str()),
        0);
    // Both adds must fail, one for a UID that is a path and one for a member name of 17
    // characters. The count at the end shows that neither left a row.
    EXPECT_NE(std::system((tool + " add " + mailDir_ + " --uid ../x 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((tool + " add " + mailDir_ + " --uid 5 --members " +
                           std::string(17, 'm') + " 2>/dev/null")
                              .c_str()),
              0);
    Open();
    CacheQuery query =
        Query({"X_GrpMsg_MessageKind", "MessageTypeId", "MemberList", "Flags", "GroupId"});
    Condition(query, 0, 0, "UID", kOpEqual, "4242");
    ASSERT_EQ(CacheSelect(handle_, &query), CACHE_OK);
    List<List<Text>> rows = Rows();
    // Stops the test here if the row is missing, since the lines below index into it.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "7");
    EXPECT_EQ(rows[0][1], "4");  // a data message
    // The repeated "a" given to the tool is stored once.
    EXPECT_EQ(rows[0][2], "a,b");
    CacheMessageRequest request = SourceRequest("4242", 1);
    ASSERT_EQ(CacheGetMessageSource(handle_, &request), CACHE_OK);
    EXPECT_NE(std::string(CacheGetResultText(handle_)).find("application/octet-stream"),
              std::string::npos);
    CacheQuery count = Query({"COUNT(*)"});
    ASSERT_EQ(CacheSelect(handle_, &count), CACHE_OK);
    // Five created messages and one added.
    EXPECT_EQ(Rows(), (List<List<Text>>{{"6"}}));
}

}  // namespace
}  // namespace store
