// mailresidentd's sends: the envelope checks, delivery to the served
// accounts, the send's faults and a kill during twenty sends.
#include "tests/platform/resident_fixture.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace qeltest {
namespace {

using namespace std::chrono_literals;

// One outgoing message and its envelope files, as the mail client writes
// them; each field can be spoilt.
struct Outgoing {
    // Left as they are, the defaults make a message that is answered with 250, so a test can
    // change one field and know what caused a refusal.
    std::string from = "alice@hx.example";
    std::vector<std::string> to = {"bob@hx.example"};
    std::vector<std::string> cc;
    // Empty means "use the default", so an rcpt.dat with no records at all cannot be asked for
    // this way; omit leaves out the whole file.
    std::vector<std::string> rcpt;  // default: to, cc, then the sender's own copy
    std::string fromDat;            // default: from
    std::string subject = "Hello";
    std::string kind = "4";
    std::string memberList = "alice,bob";
    std::string missingHeader;
    bool bccLine = false;
    bool grouped = true;
    size_t fromSize = 368;
    bool rcptWithoutNul = false;
    std::string connectDirectory;  // default: the handed-out folder
    uint32_t connectPid = 0;       // default: the caller's
    // Must be spelt exactly like one of the four names in Write. The file is only not written; a
    // copy from an earlier send stays in the folder until the test removes it.
    std::string omit;              // a file left out
    std::string extra;             // more bytes after the body
};

// Builds the message text: address headers, subject, group headers, then an empty line and the
// body. The group headers are written whatever grouped says, since that flag only shapes
// connect.dat.
std::string Eml(const Outgoing& m) {
    std::string eml = "Date: Tue, 01 Dec 2026 10:00:00 +0000\r\n"
                      "Message-ID: <1A2B.00000001@hx.example>\r\n"
                      "From: alice <" + m.from + ">\r\n";
    // The separator goes before each address except the first, so two addresses a and b give "a,
    // b" and a single one stands alone.
    auto list = [](const std::vector<std::string>& addresses) {
        std::string out;
        for (const std::string& a : addresses) {
            out += (out.empty() ? "" : ", ") + a;
        }
        return out;
    };
    if (!m.to.empty()) {
        eml += "To: " + list(m.to) + "\r\n";
    }
    if (!m.cc.empty()) {
        eml += "Cc: " + list(m.cc) + "\r\n";
    }
    if (m.bccLine) {
        eml += "Bcc: alice@hx.example\r\n";
    }
    eml += "Subject: " + m.subject + "\r\n";
    const std::pair<const char*, std::string> group[] = {
        {"X-GrpMsg-MessageKind", m.kind},         {"X-GrpMsg-TitleID", "QELT10000"},
        {"X-GrpMsg-Platform", "vexa"},            {"X-GrpMsg-SystemVersion", "1.670011"},
        {"X-GrpMsg-SenderOpenQVID", std::string(32, 'a')},
        {"X-GrpMsg-MemberList", m.memberList},    {"X-GrpMsg-Envelope", "user"},
    };
    for (const auto& [name, value] : group) {
        // Compares text, not pointers, because missingHeader is a std::string. When it is empty it
        // equals none of the names and the whole group is written.
        if (m.missingHeader != name) {
            eml += std::string(name) + ": " + value + "\r\n";
        }
    }
    // The double line break ends the headers, so extra always lands in the body and can grow the
    // message without touching the checked headers.
    eml += "Content-Type: text/plain; charset=UTF-8\r\n\r\nSee you there\r\n" + m.extra;
    return eml;
}

Bytes Record(size_t size, const std::string& address, bool nul = true) {
    Bytes out(size, 0);
    std::memcpy(out.data() + 8, address.data(), std::min<size_t>(address.size(), 256));
    if (!nul) {
        // Overwrites the address as well: bytes 8 to 263 become 'x', so the whole field holds no
        // terminator. The record must then be at least 264 bytes long.
        std::memset(out.data() + 8, 'x', 256);
    }
    return out;
}

// The stream closes when the function returns, so the bytes are handed to the system before a test
// makes its call. A failed write is not reported here and would only show in the service's answer.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ResidentSendTest : public ResidentFixture {
  protected:
    // Call 0x8C hands out the attachment folder for this pid. The result is asserted before the
    // answer is read as text, because the text is taken up to its first NUL.
    void SetUp() override {
        ResidentFixture::SetUp();
        proxy = std::make_unique<ServiceClient>(false, "mail0");
        Answer a = proxy->Call(0x8C, Words({Pid()}), 256);
        ASSERT_EQ(a.result, 0);
        directory = reinterpret_cast<const char*>(a.bytes.data());
        // The same folder under two names: directory is what the service calls it and what goes
        // into requests, while folder is where the test puts the files on the host. For pid 1234
        // it ends in "/wd0/p1234".
        folder = root + "/wd0/p" + std::to_string(Pid());
    }

    // Writes the envelope files that Request names. Files left by an earlier send are replaced,
    // except the one named in omit.
    void Write(const Outgoing& m) {
        std::string eml = Eml(m);
        if (m.omit != "sendMsg.eml") {
            WriteFile(folder + "/sendMsg.eml", Bytes(eml.begin(), eml.end()));
        }
        if (m.omit != "from.dat") {
            Bytes from = Record(m.fromSize, m.fromDat.empty() ? m.from : m.fromDat);
            WriteFile(folder + "/from.dat", from);
        }
        std::vector<std::string> rcpt = m.rcpt;
        // With the default message this gives bob and then alice, the order in which the outbox
        // envelope is later expected to list them.
        if (rcpt.empty()) {
            rcpt = m.to;
            rcpt.insert(rcpt.end(), m.cc.begin(), m.cc.end());
            rcpt.push_back(m.from);
        }
        // Records follow each other without a header or count, 764 bytes each, so two recipients
        // make a file of 1528 bytes.
        Bytes records;
        for (const std::string& address : rcpt) {
            Bytes one = Record(764, address, !m.rcptWithoutNul);
            records.insert(records.end(), one.begin(), one.end());
        }
        if (m.omit != "rcpt.dat") {
            WriteFile(folder + "/rcpt.dat", records);
        }
        // For a message that is not grouped the file is still written, but empty, which also wipes
        // the content an earlier grouped send left there.
        Bytes connect;
        if (m.grouped) {
            // The 2112 bytes are two blocks of 1056. The folder and the pid go into the second
            // one, at 1056 + 8 = 1064 and 1056 + 1044 = 2100.
            connect = Words({0, 4}, 2112);
            PutWord(connect, 1056 + 4, 3);
            PutText(connect, 1056 + 8, m.connectDirectory.empty() ? directory : m.connectDirectory);
            PutWord(connect, 1056 + 1044, m.connectPid == 0 ? Pid() : m.connectPid);
        }
        if (m.omit != "connect.dat") {
            WriteFile(folder + "/connect.dat", connect);
        }
    }
    // Text fields sit at fixed offsets: the folder has 256 bytes from 40 to 296, and the file
    // names follow 65 bytes apart at 296, 361, 426 and 491. An empty dir means the handed-out
    // folder, but an empty emlName is sent as it is, which the refusal test relies on.
    Bytes Request(uint32_t requestId, const std::string& dir = "",
                  const std::string& emlName = "sendMsg.eml") {
        Bytes request = Words({0, requestId}, 1600);
        PutText(request, 8, "QELT10000");
        PutText(request, 40, dir.empty() ? directory : dir);
        PutText(request, 296, "connect.dat");
        PutText(request, 361, "from.dat");
        PutText(request, 426, "rcpt.dat");
        PutText(request, 491, emlName);
        return request;
    }
    // The files must be in place before the call, since the request only names them. The fifth
    // word of the answer, Word(4), carries the reply code.
    Answer Send(const Outgoing& m, uint32_t requestId = 1) {
        Write(m);
        return proxy->Call(0x200, Request(requestId), 24);
    }
    // The subject is pasted into the SQL text, so test subjects must not contain a single quote.
    // It is compared with the stored, decoded subject, not with the header's encoded form.
    int Stored(const std::string& device, const std::string& subject) {
        return std::stoi(
            Query(device, "SELECT count(*) FROM Mail WHERE Subject = '" + subject + "'"));
    }

    std::unique_ptr<ServiceClient> proxy;
    std::string directory;
    std::string folder;
};

TEST_F(ResidentSendTest, ASendReachesEveryServedRecipientOnce) {
    Outgoing m;
    // An encoded word: its base64 part stands for the UTF-8 bytes of "Caf\xc3\xa9", which is the
    // form the lookup in the store expects below.
    m.subject = "=?UTF-8?B?Q2Fmw6k=?=";
    Answer a = Send(m);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(a.Word(4), 250u);
    // Both accounts open a session and make this call before their databases are read, as an
    // answered send may still be waiting in the spool at that point.
    ASSERT_EQ(proxy->Call(0x88, Words({1, OpenSession(*proxy), 0})).result, 0);
    ServiceClient bob(false, "mail1");
    ASSERT_EQ(bob.Call(0x88, Words({1, OpenSession(bob), 0})).result, 0);
    EXPECT_EQ(Stored("mail1", "Caf\xc3\xa9"), 1);
    // Joins five columns into one string so a single comparison covers the row. The header's
    // message kind is 4 while the stored MessageTypeId is expected to be 3, and the preview comes
    // without the body's line break.
    EXPECT_EQ(Query("mail1", "SELECT From_ || ' ' || MessageTypeId || ' ' || ExistMyselfTo || ' ' "
                             "|| MemberList || ' ' || Preview FROM Mail"),
              "alice 3 1 alice,bob See you there");
    EXPECT_EQ(Query("mail1", "SELECT count(*) FROM ResidentNewList"), "1");
    // The sender's own copy is stored for it, out of its lists.
    EXPECT_EQ(Query("mail0", "SELECT ExistMyselfTo FROM Mail WHERE From_ = 'alice'"), "0");
    EXPECT_EQ(Query("mail0", "SELECT count(*) FROM ResidentNewList"), "0");
    std::ifstream envelope(root + "/outbox/1/envelope.txt");
    // The extra parentheses round the first iterator keep the compiler from reading this line as a
    // function declaration.
    std::string text((std::istreambuf_iterator<char>(envelope)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "from alice@hx.example\nrcpt bob@hx.example\nrcpt alice@hx.example\n"
                    "account mail0\n");
}

TEST_F(ResidentSendTest, EnvelopesAgainstTheRulesAreRefusedWithTheirReplyCode) {
    struct Case {
        const char* what;
        std::function<void(Outgoing&)> spoil;
        uint32_t reply;
    };
    // Three groups of replies: 451 for a missing file, 501 for envelope files that are malformed
    // or name the wrong folder or pid, and 554 for a message that disagrees with its envelope, its
    // account or the group rules.
    const Case cases[] = {
        {"no message", [](Outgoing& m) { m.omit = "sendMsg.eml"; }, 451},
        {"no rcpt.dat", [](Outgoing& m) { m.omit = "rcpt.dat"; }, 451},
        {"from.dat short", [](Outgoing& m) { m.fromSize = 367; }, 501},
        {"rcpt address without NUL", [](Outgoing& m) { m.rcptWithoutNul = true; }, 501},
        {"connect.dat names another folder",
         [](Outgoing& m) { m.connectDirectory = "ur0:temp/attach/p1"; }, 501},
        {"connect.dat names another pid", [](Outgoing& m) { m.connectPid = 1; }, 501},
        {"From not from.dat's", [](Outgoing& m) { m.fromDat = "mallory@hx.example"; }, 554},
        {"From not the account's",
         [](Outgoing& m) {
             // Sender and recipient are both bob now, so the list names bob alone. With
             // "alice,bob" the member list could cause the 554 as well and the case would not show
             // which check answered.
             m.from = "bob@hx.example";
             m.memberList = "bob";
         },
         554},
        {"To not in rcpt.dat", [](Outgoing& m) { m.rcpt = {"alice@hx.example"}; }, 554},
        {"Cc not in rcpt.dat",
         [](Outgoing& m) {
             // Setting rcpt by hand switches off the default, which would have added a record for
             // carol and made the Cc line agree with the envelope.
             m.cc = {"carol@hx.example"};
             m.rcpt = {"bob@hx.example"};
         },
         554},
        {"a Bcc line", [](Outgoing& m) { m.bccLine = true; }, 554},
        {"a group header missing", [](Outgoing& m) { m.missingHeader = "X-GrpMsg-Envelope"; },
         554},
        {"member list against the rule", [](Outgoing& m) { m.memberList = "bob,alice"; }, 554},
    };
    uint32_t id = 10;
    for (const Case& c : cases) {
        Outgoing m;
        c.spoil(m);
        // Needed because omit only skips writing. Without this, "no rcpt.dat" would find the
        // rcpt.dat of the case before it. On the first round there is nothing to remove and the
        // failure does not matter.
        for (const char* name : {"sendMsg.eml", "from.dat", "rcpt.dat", "connect.dat"}) {
            ::unlink((folder + "/" + name).c_str());
        }
        Answer a = Send(m, ++id);
        // A refusal still carries its reply code: the result is -1 and the code is read from the
        // same answer.
        EXPECT_EQ(a.result, -1) << c.what;
        EXPECT_EQ(a.Word(4), c.reply) << c.what;
    }
    // Without connect.dat the group headers are not asked for.
    Outgoing plain;
    // Two changes that belong together: a group header is missing, and connect.dat is empty, so
    // the missing header must not matter. The same gap in a grouped message gives 554 above.
    plain.grouped = false;
    plain.missingHeader = "X-GrpMsg-MemberList";
    EXPECT_EQ(Send(plain).Word(4), 250u);
    // Folders and names the service did not hand out.
    Write(Outgoing{});
    // The files on disk are a valid message, so only the folder text can cause the 501. The second
    // entry starts with the right folder and climbs out with "/..", which a check of the beginning
    // alone would let through.
    for (const std::string& dir : {std::string("ur0:temp/attach/p1"),
                                   std::string("ur0:temp/attach/p") + std::to_string(Pid()) + "/..",
                                   std::string("../../etc")}) {
        Answer a = proxy->Call(0x200, Request(40, dir), 24);
        EXPECT_EQ(a.Word(4), 501u) << dir;
    }
    // Covers a name that climbs out, one with a subfolder, the empty name and the parent folder
    // itself. The handed-out folder stays in the request, so the name is the only thing wrong.
    for (const char* name : {"../sendMsg.eml", "a/b", "", ".."}) {
        Answer a = proxy->Call(0x200, Request(41, "", name), 24);
        EXPECT_EQ(a.Word(4), 501u) << name;
    }
    // Another account's connection may not use this folder.
    ServiceClient bob(false, "mail1");
    // Same process, same pid and the same valid files; only the account of the connection differs
    // from the one the folder was handed to.
    EXPECT_EQ(bob.Call(0x200, Request(42), 24).Word(4), 501u);
    // The delivery runner may already have stored the plain send; once the
    // spool is committed, it is the only copy: no refused send got through.
    ASSERT_EQ(bob.Call(0x88, Words({1, OpenSession(bob), 0})).result, 0);
    // Each message in this test keeps the subject "Hello", so a count of 1 covers the refused ones
    // too: any of them stored for bob would raise it.
    EXPECT_EQ(Stored("mail1", "Hello"), 1);
}

TEST_F(ResidentSendTest, PendingSendsResumeAndWithdrawnOnesAnswerMinusThree) {
    // Makes the send answer 1 instead of its outcome. Of the 0x203 calls that follow, the first
    // still answers 1 and the second brings result 0 with code 250.
    Ctl({"pending", "2"});
    Outgoing m;
    m.subject = "pending";
    Answer first = Send(m, 5);
    EXPECT_EQ(first.result, 1);
    // Asks by the send's own request id, 5. The second word goes from 0 while the send is pending
    // to 100 once it is done.
    EXPECT_EQ(proxy->Call(0x205, Words({5, Pid()}), 8).Word(1), 0u);
    EXPECT_EQ(proxy->Call(0x203, Words({Pid(), 99})).result, 1);
    Answer done = proxy->Call(0x203, Words({Pid(), 100}), 24);
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(done.Word(4), 250u);
    EXPECT_EQ(proxy->Call(0x205, Words({5, Pid()}), 8).Word(1), 100u);
    // Asked again (an answer lost to a proxy restart), the outcome stays.
    EXPECT_EQ(proxy->Call(0x203, Words({Pid(), 101}), 24).Word(4), 250u);
    // Ends the request: until this call 0x203 keeps repeating the outcome, afterwards it answers
    // -1.
    EXPECT_EQ(proxy->Call(0x204, Words({Pid(), 101})).result, 0);
    EXPECT_EQ(proxy->Call(0x203, Words({Pid(), 102})).result, -1);

    // Holds one send back for three seconds, which opens a window in which the cancel can reach
    // it.
    Ctl({"delay", "0x200", "3000", "--count", "1"});
    m.subject = "withdrawn";
    // Writes the files here rather than through Send, so they are complete before the thread
    // starts and the thread does nothing but the call.
    Write(m);
    Answer withdrawn;
    std::thread send([&]() { withdrawn = proxy->Call(0x200, Request(6), 24); });
    // Gives the send time to reach the service first; 300 ms is well inside the 3000 ms delay.
    std::this_thread::sleep_for(300ms);
    // A second connection of the same account, because proxy is busy in the other thread until its
    // call is answered. The third word, 6, is the request id of the send to withdraw.
    ServiceClient cancel(false, "mail0");
    EXPECT_EQ(cancel.Call(0x201, Words({0, 1, 6, Pid()}, 104)).result, 0);
    send.join();
    // Read only after join, so the thread has finished writing the answer.
    EXPECT_EQ(withdrawn.result, -3);
    ServiceClient bob(false, "mail1");
    ASSERT_EQ(bob.Call(0x88, Words({1, OpenSession(bob), 0})).result, 0);
    EXPECT_EQ(Stored("mail1", "pending"), 1);
    EXPECT_EQ(Stored("mail1", "withdrawn"), 0);
}

TEST_F(ResidentSendTest, AFullDiskRefusesWithFourFiftyTwoAndLosesNothing) {
    Ctl({"disk-full", "on"});
    Outgoing m;
    Answer a = Send(m);
    EXPECT_EQ(a.result, -1);
    EXPECT_EQ(a.Word(4), 452u);
    Ctl({"disk-full", "off"});
    // The same message goes out again under the same request id 1, so the refusal must leave
    // nothing behind that blocks a retry.
    EXPECT_EQ(Send(m).Word(4), 250u);
}

TEST_F(ResidentSendTest, PartialDeliveriesAreRestoredByAFetch) {
    Ctl({"partial", "on"});
    Outgoing m;
    m.subject = "with data";
    m.extra = "";
    std::string boundary = "b1";
    // A multipart message with a data part.
    std::string eml = Eml(m);
    // This text must match the end of what Eml builds, letter for letter. If Eml changes and it is
    // no longer found, substr keeps the whole message and the multipart headers end up behind the
    // body.
    size_t type = eml.find("Content-Type: text/plain; charset=UTF-8\r\n\r\nSee you there\r\n");
    eml = eml.substr(0, type) +
          "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
          "--b1\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\nSee you there\r\n"
          "--b1\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
          "base64\r\nContent-Disposition: attachment; filename=\"Attachment.dat\"\r\n\r\n" +
          std::string(4000, 'A') + "\r\n--b1--\r\n";
    // Write comes first for the other three files, then the message is replaced. The other order
    // would put the plain text version back.
    Write(m);
    WriteFile(folder + "/sendMsg.eml", Bytes(eml.begin(), eml.end()));
    ASSERT_EQ(proxy->Call(0x200, Request(3), 24).Word(4), 250u);
    ServiceClient bob(false, "mail1");
    uint32_t session = OpenSession(bob);
    ASSERT_EQ(bob.Call(0x88, Words({1, session, 0})).result, 0);
    // The UID is also the file's name: the stored message lies in the folder 0000000 as the UID
    // followed by ".eml".
    std::string uid = Query("mail1", "SELECT UID FROM Mail WHERE Subject = 'with data'");
    std::string path = root + "/mail1/0000000/" + uid + ".eml";
    std::ifstream partial(path, std::ios::binary);
    std::string stored((std::istreambuf_iterator<char>(partial)), std::istreambuf_iterator<char>());
    // Only the data is held back: no run of 100 'A' is in the stored file, yet the attachment's
    // name is, so the part's headers were kept.
    EXPECT_EQ(stored.find(std::string(100, 'A')), std::string::npos);
    EXPECT_NE(stored.find("Attachment.dat"), std::string::npos);
    // The 9 is this request's id, and the progress call 0x301 below asks for the same 9. A result
    // of 0 only is not enough; the progress must have reached 100 before the file is read again.
    Answer fetch = bob.Call(0x0D, Words({9, session, static_cast<uint32_t>(std::stoul(uid)), 2}));
    EXPECT_EQ(fetch.result, 0);
    EXPECT_EQ(bob.Call(0x301, Words({9, Pid()}), 4).Word(0), 100u);
    std::ifstream full(path, std::ios::binary);
    std::string restored((std::istreambuf_iterator<char>(full)), std::istreambuf_iterator<char>());
    // The fetch must bring back the sent message byte for byte, not just add the missing part.
    EXPECT_EQ(restored, eml);
    // 4242 is a UID that the store does not hold.
    EXPECT_EQ(bob.Call(0x0D, Words({9, session, 4242, 2})).result, -9);
}

// The store of a device: no ".tmp" or ".lock" left, and every row has its
// file.
void ExpectStoreWhole(const std::string& folder, const std::string& db) {
    std::set<std::string> files;
    // A folder that cannot be opened leaves the set empty, and the comparison at the end then
    // fails as soon as the database has a row.
    if (DIR* dir = ::opendir((folder + "/0000000").c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
            EXPECT_EQ(name.find(".lock"), std::string::npos) << name;
            // The length test keeps the subtraction from wrapping round on short names. "12.eml"
            // becomes "12", which compares directly with the UID column.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".eml") == 0) {
                files.insert(name.substr(0, name.size() - 4));
            }
        }
        ::closedir(dir);
    }
    // Opened read-only, so the check cannot create a missing database or change the one it looks
    // at.
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT UID FROM Mail", -1, &s, nullptr), SQLITE_OK);
    std::set<std::string> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        // SQLite's text pointer is only valid until the next step, so the value is copied into the
        // set at once.
        rows.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
    ASSERT_EQ(sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
    sqlite3_close(handle);
    // Equality works both ways: it catches a row without a file and a file without a row.
    EXPECT_EQ(rows, files);
}

TEST_F(ResidentSendTest, AKillDuringTwentySendsStoresEachAnsweredSendExactlyOnce) {
    // Rounds end at different points of the sends and of their delivery.
    std::set<int> answered;
    std::vector<std::string> failures;
    // Shared with the sender thread without a lock. That works because this thread touches next,
    // answered and failures only before the thread starts or after join.
    int next = 0;
    // Each round kills the service once and can cost at most one send its answer, which is where
    // the 20 - 3 = 17 below comes from.
    for (int round = 0; round < 3 && next < 20; ++round) {
        std::atomic<bool> stop{false};
        std::thread sender([&]() {
            for (; next < 20 && !stop; ++next) {
                Outgoing m;
                m.subject = "send " + std::to_string(next);
                // Bodies grow from 0 to 19 * 3000 = 57000 bytes, so a kill can fall into the
                // writing of a large message as well as a small one.
                m.extra = std::string(static_cast<size_t>(next) * 3000, 'x');
                Answer a = Send(m, static_cast<uint32_t>(100 + next));
                if (a.rc == kRolkOk && a.result == 0 && a.Word(4) == 250) {
                    answered.insert(next);
                } else {
                    failures.push_back(std::to_string(next) + ": " + std::to_string(a.rc) + " " +
                                       std::to_string(a.result) + " " +
                                       std::to_string(a.Word(4)));
                }
                // The send's fate is unknown, so its number is used up and not tried again; a
                // retry could store it twice. The break skips the loop's own increment, hence the
                // one here.
                if (a.rc != kRolkOk) {
                    ++next;
                    break;
                }
            }
        });
        // The kills fall 60, 130 and 200 ms into their rounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + 70 * round));
        // The kill comes before stop, so it can hit a send in progress; the other way round the
        // thread could finish cleanly first. The join must come before proxy is replaced, as the
        // thread still uses it.
        service.Kill();
        stop = true;
        sender.join();
        ASSERT_TRUE(service.Start()) << service.error();
        proxy = std::make_unique<ServiceClient>(false, "mail0");
        ASSERT_EQ(proxy->Call(0x8C, Words({Pid()}), 256).result, 0);
    }
    // Sends what the rounds left over, with no more kills and without the large bodies.
    while (next < 20) {
        Outgoing m;
        m.subject = "send " + std::to_string(next);
        if (Send(m, static_cast<uint32_t>(100 + next)).Word(4) == 250) {
            answered.insert(next);
        }
        ++next;
    }
    ServiceClient bob(false, "mail1");
    ASSERT_EQ(bob.Call(0x88, Words({1, OpenSession(bob), 0})).result, 0);
    // Only the sends cut by a kill go unanswered.
    EXPECT_GE(answered.size(), 17u) << ::testing::PrintToString(failures);
    for (int k = 0; k < 20; ++k) {
        int stored = Stored("mail1", "send " + std::to_string(k));
        if (answered.count(k) != 0) {
            EXPECT_EQ(stored, 1) << k;
        } else {
            EXPECT_LE(stored, 1) << k;
        }
    }
    // Each send has its own subject, so equal counts mean that no message is stored twice, whether
    // or not it was answered.
    EXPECT_EQ(Query("mail1", "SELECT count(*) FROM Mail"),
              Query("mail1", "SELECT count(DISTINCT Subject) FROM Mail"));
    ExpectStoreWhole(root + "/mail1", root + "/mail1/messages.db");
}

}  // namespace
}  // namespace qeltest
