// The drivers' messages: help on standard output with exit 0, usage errors on
// one line that points at --help with exit 2, and failures that name
// themselves ("error CODE (NAME)", the code first) with exit 1.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

using tooltest::RunTool;
using tooltest::ToolRun;

// The test program's main sets QEL_ROOT before any test runs, so getenv gives no null here.
std::string Root() {
    return std::getenv("QEL_ROOT");
}

// A host file under the test's root; its path.
std::string HostFile(const std::string& name, const std::string& bytes) {
    const std::string path = Root() + "/" + name;
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before a tool is told its path. Binary mode writes them unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// True for folders as well as files, so it can show that a tool made no folder.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Counts newlines, not pieces of text: "a\nb" gives 1, and a message without its final newline
// gives 0.
size_t Lines(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// The UTF-16LE bytes of the text, low byte first: U+00E9 becomes E9 00. The result may hold NUL
// bytes, which a std::string carries.
std::string Le(const std::u16string& text) {
    std::string out;
    for (char16_t u : text) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// One run of a tool and what it must give. Mind that the two empty strings differ: an empty out
// checks nothing, an empty err demands silence. The exit code also chooses the extra checks that
// Check() makes.
struct Case {
    const char* what;
    const char* tool;
    std::vector<std::string> args;
    std::string input;
    int exit;
    std::string out;  // standard output holds it (empty: anything)
    std::string err;  // standard error holds it (empty: nothing on it)
};

// Runs the tool once and uses EXPECT throughout, so one bad case shows all its mismatches and the
// cases after it still run. The trace puts the case's name on each failure.
void Check(const Case& c) {
    SCOPED_TRACE(c.what);
    const ToolRun run = RunTool(c.tool, c.args, c.input);
    EXPECT_EQ(run.exit, c.exit) << run.err;
    if (!c.out.empty()) {
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
    if (c.err.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    if (c.exit == 2) {
        // A usage error is one line that points at the help, not the help itself.
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find("see "), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // For a failure whose expected text starts with "error ", finding it somewhere is not enough:
    // it has to open the output. Other texts for exit 1, such as "is a file, not a folder", may
    // stand anywhere in it.
    if (c.exit == 1 && c.err.rfind("error ", 0) == 0) {
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << "the code comes first: " << run.err;
    }
}

// A multipart message with one text part and no closing "--b--" line. Used as it is, it is
// truncated; a case that needs a complete message adds its own part and the closing line.
const std::string kMultipart =
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
    "hi\r\n";

TEST(DriverMessages, Mimetool) {
    const std::string truncated = HostFile("truncated.eml", kMultipart);
    // The second part is base64 with a "*" in it, which is outside the base64 alphabet. Parts are
    // counted from 0, so the error speaks of part 1. The message is complete otherwise, so the
    // body is what fails and not the structure.
    const std::string badBase64 = HostFile(
        "bad64.eml", kMultipart +
                         "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: "
                         "attachment; filename=\"x.bin\"\r\nContent-Transfer-Encoding: base64\r\n"
                         "\r\nYWJj*YWJj\r\n--b--\r\n");
    // The four bytes are U+1F600, a character above U+FFFF. The case expects the text before it,
    // exit 0 and nothing on standard error.
    const std::string emoji = HostFile(
        "emoji.eml", "Content-Type: text/plain; charset=utf-8\r\n\r\nHello \xF0\x9F\x98\x80 see\r\n");
    const std::string text = HostFile("text.txt", "hi\n");
    // Several cases expect output and failure together: the parts listed before the error must
    // still be printed. The text file that can't be read is the path of a real file with an "x"
    // added, so it names nothing.
    const Case cases[] = {
        {"help", QEL_MIMETOOL, {"--help"}, "", 0, "usage: mimetool COMMAND", ""},
        {"no command", QEL_MIMETOOL, {}, "", 2, "", "mimetool: no command"},
        {"unknown command", QEL_MIMETOOL, {"frob"}, "", 2, "", "unknown command \"frob\""},
        {"missing argument", QEL_MIMETOOL, {"parts"}, "", 2, "", "parts takes 1 argument"},
        {"unknown codec", QEL_MIMETOOL, {"decode", "xx"}, "", 2, "", "unknown codec \"xx\""},
        {"unreadable file", QEL_MIMETOOL, {"parts", Root() + "/none.eml"}, "", 1, "",
         "error -1 (failed): can't read"},
        {"truncated multipart", QEL_MIMETOOL, {"parts", truncated}, "", 1, "0\ttext/plain",
         "error -18 (truncated multipart)"},
        {"a body that doesn't decode", QEL_MIMETOOL, {"parts", badBase64}, "", 1,
         "1\tapplication/octet-stream\tbase64\t1\tx.bin\t-\t-\n",
         "error -7 (bad argument or malformed data): part 1 doesn't decode"},
        {"bad base64", QEL_MIMETOOL, {"decode", "base64"}, "YWJj*", 1, "", "error -7 ("},
        {"text before a character that can't be converted", QEL_MIMETOOL, {"body", emoji}, "", 0,
         "Hello ", ""},
        {"bad address", QEL_MIMETOOL,
         {"compose", Root() + "/o.eml", "--from", "<>", "--to", "a@b"}, "", 2, "",
         "bad address \"<>\""},
        {"unknown compose option", QEL_MIMETOOL, {"compose", Root() + "/o.eml", "--cc", "x"}, "",
         2, "", "unknown option --cc"},
        {"subject not UTF-8", QEL_MIMETOOL,
         {"compose", Root() + "/o.eml", "--from", "a@b", "--to", "c@d", "--subject", "x\xFF"}, "",
         1, "", "error -21 (character not convertible): the subject is not valid UTF-8"},
        {"text file not readable", QEL_MIMETOOL,
         {"compose", Root() + "/o.eml", "--from", "a@b", "--to", "c@d", "--text", text + "x"}, "",
         1, "", "error -1 (failed): can't read"},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(DriverMessages, MimetoolReadsDevicePathsWithoutCreatingFolders) {
    // Under the test's root this device would be the folder ux0, which doesn't exist. Reading has
    // to fail without making it, so the folder is checked after the run, and the error must name
    // the path as it was given.
    const ToolRun run = RunTool(QEL_MIMETOOL, {"parts", "ux0:mail/x.eml"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, "error -1 (failed): can't read ux0:mail/x.eml\n");
    EXPECT_FALSE(Exists(Root() + "/ux0"));
}

// Every address of a long list, each once and in order.
TEST(DriverMessages, MimetoolListsEveryAddressOnce) {
    std::string list;
    std::string expected;
    for (int i = 0; i < 4000; ++i) {
        const std::string n = std::to_string(i);
        list += (i > 0 ? ", " : "") + ("\"P, " + n + "\" <p" + n + "@x.org>");
        expected += "P, " + n + "\tp" + n + "@x.org\n";
    }
    const ToolRun run = RunTool(QEL_MIMETOOL, {"addresses"}, list + "\r\n");
    EXPECT_EQ(run.exit, 0) << run.err;
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print both long texts.
    EXPECT_TRUE(run.out == expected);
    // Addresses count from 0, so the empty one between the two commas is address 1.
    const ToolRun empty = RunTool(QEL_MIMETOOL, {"addresses"}, "a@b,,c@d");
    EXPECT_EQ(empty.exit, 1);
    EXPECT_EQ(empty.err, "error -1 (failed): address 1 is empty\n");
}

// Each case feeds its text on standard input. The UTF-16 side, the output of decode and the input
// of encode, is built with Le().
TEST(DriverMessages, Csconv) {
    // Texts with a NUL inside are given with their length, since a plain literal would end at the
    // NUL. In "ab\0cd" the NUL is at byte 2 and 3 bytes remain from there, itself included.
    // Offsets are in bytes for UTF-16 too: the unit after "a" starts at 2. An early NUL is
    // reported on standard error but leaves exit 0, while a conversion error gives exit 1 after
    // the text before it was written.
    const Case cases[] = {
        {"help", QEL_CSCONV, {"--help"}, "", 0, "UCS-2LE", ""},
        {"no command", QEL_CSCONV, {}, "", 2, "", "csconv: no command"},
        {"unknown command", QEL_CSCONV, {"transcode", "UTF-8"}, "", 2, "", "unknown command"},
        {"no charset", QEL_CSCONV, {"decode"}, "", 2, "", "decode takes CHARSET"},
        {"unknown charset", QEL_CSCONV, {"decode", "EBCDIC"}, "", 2, "", "unknown charset EBCDIC"},
        {"a unit for a charset without a descriptor", QEL_CSCONV,
         {"decode", "UTF-8", "--unit", "19"}, "", 2, "", "descriptor only, not UTF-8"},
        {"a unit that doesn't exist", QEL_CSCONV, {"decode", "ISO-8859-1", "--unit", "7"}, "", 2,
         "", "--unit takes one of"},
        {"names without regard to case", QEL_CSCONV, {"decode", "utf-8"}, "a\xC3\xA9", 0,
         Le(u"a\u00e9"), ""},
        {"another name in lower case", QEL_CSCONV, {"encode", "shift_jis"}, Le(u"a"), 0, "a", ""},
        {"a NUL before the end", QEL_CSCONV, {"decode", "UTF-8"}, std::string("ab\0cd", 5), 0,
         Le(u"ab"), "the text ended at a NUL at byte 2; the 3 bytes from there"},
        {"a NUL unit before the end", QEL_CSCONV, {"encode", "ISO-8859-1"},
         Le(std::u16string(u"a\0b", 3)), 0, "a", "the text ended at a NUL at byte 2"},
        {"a conversion error", QEL_CSCONV, {"decode", "US-ASCII"}, "a\x80", 1, Le(u"a"),
         "error InvalidInput at 1"},
        {"front help is the same help", QEL_CSCONV, {"--help"}, "", 0, "csconv front FROM-ID", ""},
        {"front usage", QEL_CSCONV, {"front", "x", "1"}, "", 2, "", "front takes two CharsetIds"},
        {"front failure names itself", QEL_CSCONV, {"front", "2", "1"},
         "Hello \xF0\x9F\x98\x80 x", 1, Le(u"Hello "), "error -21 (character not convertible)"},
        {"front unsupported pair", QEL_CSCONV, {"front", "1", "16"}, Le(u"a"), 1, "",
         "error -2 (charset pair not supported)"},
        {"front NUL", QEL_CSCONV, {"front", "2", "1"}, std::string("a\0b", 3), 0, Le(u"a"),
         "the text ended at a NUL at byte 1"},
    };
    for (const Case& c : cases)
        Check(c);
}

// The DateTime column of the message with that UID.
long long StoredDate(const std::string& folder, const std::string& uid) {
    sqlite3* db = nullptr;
    // Returned unless a row is found, so a database that can't be opened, a failed query and a
    // missing message all look the same: -1.
    long long value = -1;
    // Read-only, so that looking into a folder without a database doesn't create one.
    if (sqlite3_open_v2((folder + "/messages.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT DateTime FROM Mail WHERE UID = ?", -1, &s, nullptr) ==
            SQLITE_OK) {
            // Bound as a parameter, so the uid needs no quoting. Parameters count from 1.
            sqlite3_bind_text(s, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW)
                value = sqlite3_column_int64(s, 0);
        }
        // The statement goes before the connection, because sqlite3_close refuses to close while a
        // statement is open. A null statement after a failed prepare does no harm.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return value;
}

// The cases share one store and run in order, and what the adds left in it is checked at the end.
// The refused adds use UIDs 1 and 2, the accepted ones 3, 4 and 5, so a refused message that was
// stored after all would show up.
TEST(DriverMessages, Mailstore) {
    const std::string store = Root() + "/store";
    const std::string file = HostFile("plain-file", "x");
    // An ASSERT, because without the store the cases below would fail for the wrong reason.
    ASSERT_EQ(RunTool(QEL_MAILSTORE, {"create", store}).exit, 0);
    // Valid text, so the options accept it and the refusal comes from the MIME writer. That is why
    // its case expects exit 1 and not the 2 of a usage error.
    const std::string longName(70000, 'n');
    // Bad values for an option count as usage errors and end with 2 before anything is stored; a
    // folder path that is a plain file is a failure and ends with 1.
    const Case cases[] = {
        {"help", QEL_MAILSTORE, {"--help"}, "", 0, "--date TICK|DATE     DateTime [2026-12-01T00:00:00Z]",
         ""},
        {"no command", QEL_MAILSTORE, {}, "", 2, "", "mailstore: no command"},
        {"unknown command", QEL_MAILSTORE, {"remove", store}, "", 2, "", "unknown command \"remove\""},
        {"a file as the store folder, create", QEL_MAILSTORE, {"create", file}, "", 1, "",
         file + " is a file, not a folder"},
        {"a file as the store folder, add", QEL_MAILSTORE, {"add", file, "--uid", "1"}, "", 1, "",
         file + " is a file, not a folder"},
        {"a date that is neither", QEL_MAILSTORE, {"add", store, "--uid", "1", "--date", "today"},
         "", 2, "", "bad option or value: --date today"},
        {"a subject that isn't UTF-8", QEL_MAILSTORE,
         {"add", store, "--uid", "1", "--subject", "a\xFF"}, "", 2, "",
         "--subject is not valid UTF-8"},
        {"a title name above U+FFFF", QEL_MAILSTORE,
         {"add", store, "--uid", "1", "--title-name", "\xF0\x9F\x98\x80"}, "", 2, "",
         "--title-name holds a character above U+FFFF"},
        {"a member that isn't UTF-8", QEL_MAILSTORE,
         {"add", store, "--uid", "1", "--members", "ok,b\xC3"}, "", 2, "",
         "--members is not valid UTF-8"},
        {"the writer's refusal says why", QEL_MAILSTORE,
         {"add", store, "--uid", "2", "--title-name", longName}, "", 1, "",
         "the MIME writer refused message 2, the X-GrpMsg-TitleName line: error -1 (failed)"},
        {"a tick", QEL_MAILSTORE, {"add", store, "--uid", "3", "--date", "63931770000000000"}, "",
         0, "", ""},
        {"an RFC 3339 date", QEL_MAILSTORE,
         {"add", store, "--uid", "4", "--date", "2026-12-02T10:00:00+09:00"}, "", 0, "", ""},
        {"the default date", QEL_MAILSTORE, {"add", store, "--uid", "5"}, "", 0, "", ""},
    };
    for (const Case& c : cases)
        Check(c);
    // 2026-12-02T10:00:00+09:00 is 2026-12-02T01:00:00Z.
    EXPECT_EQ(StoredDate(store, "3"), 63931770000000000LL);
    EXPECT_EQ(StoredDate(store, "4"), 63931770000000000LL);
    // Ticks are microseconds counted from the start of year 1. The default date,
    // 2026-12-01T00:00:00Z, lies 25 hours before the date of messages 3 and 4: 90000000000 ticks
    // less, which gives 63931680000000000. The LL makes the product 64 bits wide; it would
    // overflow a 32-bit int.
    EXPECT_EQ(StoredDate(store, "5"), 63931770000000000LL - 3600LL * 25 * 1000000);
    EXPECT_EQ(StoredDate(store, "1"), -1);  // every refused add left nothing
    EXPECT_EQ(StoredDate(store, "2"), -1);
}

}  // namespace
