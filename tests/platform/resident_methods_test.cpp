// mailresidentd's methods other than sending: records checked before use,
// sessions, flags, the new list and its faults, notices and the process's
// own start and end.
#include "tests/platform/resident_fixture.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace qeltest {
namespace {

using namespace std::chrono_literals;

// Both codes are above the int32_t maximum as written, so the cast turns them into the negative
// values that result holds.
constexpr int32_t kBadRequest = static_cast<int32_t>(0x80686202);
constexpr int32_t kBusy = static_cast<int32_t>(0x80686201);

// lstat does not follow links, so a dangling link counts as existing.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class ResidentMethodsTest : public ResidentFixture {};

TEST_F(ResidentMethodsTest, ShortRecordsAndUnknownMethodsAreRefused) {
    ServiceClient proxy(false, "mail0");
    ServiceClient resident(true, "mail0");
    ASSERT_EQ(proxy.connected, kRolkOk);
    ASSERT_EQ(resident.connected, kRolkOk);
    struct Case {
        bool resident;
        uint32_t method;
        size_t size;  // one byte short of the record
    };
    // The last four rows are long enough but go to a service without that method: 0x01 with its
    // full 1056 bytes is refused by the resident service, and 0x2000 with 4 bytes by the proxy.
    const Case cases[] = {
        {false, 0x01, 1055}, {false, 0x02, 7},   {false, 0x0D, 15},  {false, 0x0F, 37},
        {false, 0x10, 11},   {false, 0x1B, 523}, {false, 0x1C, 7},   {false, 0x1E, 7},
        {false, 0x88, 11},   {false, 0x8C, 3},   {false, 0xFE, 7},   {false, 0x200, 1599},
        {false, 0x201, 15},  {false, 0x203, 7},  {false, 0x205, 7},  {false, 0x300, 7},
        {false, 0x301, 7},   {true, 0x8A, 7},    {true, 0x2000, 3},  {true, 0x2011, 7},
        {true, 0x2022, 192}, {false, 0x77, 64},  {false, 0x2000, 4}, {true, 0x01, 1056},
        {false, 0x2100, 8},
    };
    for (const Case& c : cases) {
        ServiceClient& client = c.resident ? resident : proxy;
        Answer a = client.Call(c.method, Bytes(c.size, 0));
        // A refusal is a normal answer: the transport code is OK and only the result carries the
        // error.
        ASSERT_EQ(a.rc, kRolkOk) << std::hex << c.method;
        EXPECT_EQ(a.result, kBadRequest) << std::hex << c.method;
    }
    // A group command that is not one.
    Bytes text(32, 0);
    // Only the underscore differs between the two commands, so the refusal comes from the text and
    // not from the record's size.
    PutText(text, 0, "GROUPID 7");
    EXPECT_EQ(proxy.Call(0x1016, text).result, kBadRequest);
    PutText(text, 0, "GROUP_ID 7");
    EXPECT_EQ(proxy.Call(0x1016, text).result, 1);
}

TEST_F(ResidentMethodsTest, SessionsBelongToTheirAccountAndEnd) {
    ServiceClient alice(false, "mail0");
    ServiceClient bob(false, "mail1");
    uint32_t session = OpenSession(alice);
    ASSERT_GE(session, 2u);
    // Every session method refuses a session that is unknown or another
    // account's.
    struct Case {
        uint32_t method;
        Bytes record;
    };
    // The first id belongs to nobody, the second is alice's live session used from bob's
    // connection. Both get -10, so the answer does not reveal that a session exists elsewhere.
    for (uint32_t id : {session + 1000, session}) {
        Bytes flags = Words({1, id, 0, 2, 0}, 40);
        PutText(flags, 20, "1");
        // The records have their full length, so they pass the size check and reach the session
        // check.
        const Case cases[] = {
            {0x0D, Words({1, id, 1, 1})}, {0x0F, flags},           {0x1B, Words({1, id, 2}, 524)},
            {0x1C, Words({1, id})},       {0x88, Words({1, id, 0})}, {0xFE, Words({0, id})},
            {0x1E, Words({1, id})},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(bob.Call(c.method, c.record).result, -10) << std::hex << c.method;
        }
    }
    // The session's own account may use it, until it is ended.
    EXPECT_EQ(alice.Call(0x1E, Words({2, session})).result, 0);
    // The call before this one, 0x1E, ended the session, so its own account now gets the same -10
    // as for an unknown id.
    EXPECT_EQ(alice.Call(0x88, Words({3, session, 0})).result, -10);
    // The record's pid must be the caller's.
    Bytes foreign = Words({1, 3}, 1056);
    // The record is otherwise like the one OpenSession sends, so the pid alone causes the -1.
    PutWord(foreign, 1044, Pid() + 1);
    EXPECT_EQ(alice.Call(0x01, foreign).result, -1);
}

TEST_F(ResidentMethodsTest, FlagsAreSetAndClearedAndHostileUidsRefused) {
    ServiceClient proxy(false, "mail0");
    uint32_t session = OpenSession(proxy);
    // The fifth word picks the direction: with clear 0 the bits are added to the message's flags,
    // with 1 they are removed. The UID text starts at offset 20.
    auto flag = [&](const std::string& uid, uint32_t bits, uint32_t clear) {
        Bytes record = Words({1, session, 0, bits, clear}, 40);
        PutText(record, 20, uid);
        return proxy.Call(0x0F, record).result;
    };
    // The expected values build on the flags found at the start. From 0, setting 0x80 and 0x04
    // gives 0x84, and clearing 0x04 leaves 0x80. The second check needs a message that starts
    // without 0x04.
    std::string before = Query("mail0", "SELECT Flags FROM Mail WHERE UID = '2'");
    EXPECT_EQ(flag("2", 0x80 | 0x04, 0), 0);
    EXPECT_EQ(std::stoi(Query("mail0", "SELECT Flags FROM Mail WHERE UID = '2'")),
              std::stoi(before) | 0x84);
    EXPECT_EQ(flag("2", 0x04, 1), 0);
    EXPECT_EQ(std::stoi(Query("mail0", "SELECT Flags FROM Mail WHERE UID = '2'")),
              std::stoi(before) | 0x80);
    // Each text fails as a number: a path, a quote for SQL, nothing at all, a letter, a sign, and
    // digits beyond 32 bits. All get -9, the answer also given for a well-formed UID that is not
    // stored.
    for (const char* hostile : {"../x", "1' OR '1'='1", "", "12a", "-1", "99999999999"}) {
        EXPECT_EQ(flag(hostile, 2, 0), -9) << hostile;
    }
    EXPECT_EQ(flag("77", 2, 0), -9);  // not in the store
    // A UID without its NUL inside the 18 bytes.
    Bytes record = Words({1, session, 0, 2, 0}, 40);
    // The digits fill offsets 20 to 37, so the zero at 38 is outside the field and does not end
    // the text. This counts as a malformed record, not as an unknown UID.
    std::memset(record.data() + 20, '1', 18);
    EXPECT_EQ(proxy.Call(0x0F, record).result, kBadRequest);
}

TEST_F(ResidentMethodsTest, FolderCountsAndTheLastDetail) {
    ServiceClient proxy(false, "mail0");
    uint32_t session = OpenSession(proxy);
    Bytes record = Words({1, session, 2}, 524);
    PutText(record, 12, "inbox");
    Answer counts = proxy.Call(0x1B, record, 20);
    ASSERT_EQ(counts.result, 0);
    // The masks are decimal: 8 leaves out messages with that bit, and 10 is 8 | 2, which leaves
    // out those with either. A message with flags 2 is counted in Word(1) but not in Word(2).
    EXPECT_EQ(std::to_string(counts.Word(1)),
              Query("mail0", "SELECT count(*) FROM Mail WHERE FolderID = '1' AND (Flags & 8) = 0"));
    EXPECT_EQ(std::to_string(counts.Word(2)),
              Query("mail0", "SELECT count(*) FROM Mail WHERE FolderID = '1' AND (Flags & 10) = 0"));
    PutText(record, 12, "Sent");
    EXPECT_EQ(proxy.Call(0x1B, record).result, -1);
    // A replaced answer sets the detail that 0xFE reports.
    Ctl({"answer", "0x0F", "-1", "--detail", "1", "--count", "1"});
    Bytes flags = Words({1, session, 0, 2, 0}, 40);
    PutText(flags, 20, "1");
    // The replaced answer is used up by the first call, so the second reaches the service and
    // succeeds. The detail of 1 must still be there afterwards.
    EXPECT_EQ(proxy.Call(0x0F, flags).result, -1);
    EXPECT_EQ(proxy.Call(0x0F, flags).result, 0);
    Answer detail = proxy.Call(0xFE, Words({0, session}), 20);
    EXPECT_EQ(detail.result, 0);
    EXPECT_EQ(detail.Word(4), 1u);
}

TEST_F(ResidentMethodsTest, TheNewListReportsEveryMessageAndDropsOnlyWhatWasAnswered) {
    ServiceClient proxy(false, "mail1");
    ServiceClient resident(true, "mail1");
    uint32_t session = OpenSession(proxy);
    std::vector<std::string> uids;
    // 203 messages fill one answer of 200 and leave 3 for the next. Even rounds inject invitations
    // and odd ones data messages, so the first two entries show both kinds.
    for (int k = 0; k < 203; ++k) {
        std::string out = Ctl({"inject", "mail1", "--from", "alice", "--server", "--kind",
                               k % 2 == 0 ? "invitation" : "data"});
        ASSERT_EQ(out.rfind("uid ", 0), 0u) << out;
        // The output starts with "uid " and the number; the four characters are skipped and the
        // text is taken up to the line's end.
        uids.push_back(out.substr(4, out.find('\n') - 4));
    }
    // A quiet injection is stored but not new.
    Ctl({"inject", "mail1", "--from", "alice"});
    Answer first = resident.Call(0x8A, Words({1, session}));
    ASSERT_EQ(first.result, 0);
    // After the result word and the count, each entry takes two words, UID and kind. 200 entries
    // of 8 bytes plus those 8 make 1608, the default output size of Call.
    ASSERT_EQ(first.Word(1), 200u);
    EXPECT_EQ(std::to_string(first.Word(2)), uids[0]);
    EXPECT_EQ(first.Word(3), 2u);  // an invitation
    EXPECT_EQ(first.Word(5), 1u);  // a data message
    // Drops from the list what the last answer carried and no more, which is why the next answer
    // begins at the 201st message, uids[200].
    EXPECT_EQ(proxy.Call(0x1C, Words({2, session})).result, 0);
    Answer rest = resident.Call(0x8B, Words({3, session}));
    ASSERT_EQ(rest.Word(1), 3u);
    EXPECT_EQ(std::to_string(rest.Word(2)), uids[200]);
    EXPECT_EQ(proxy.Call(0x1C, Words({4, session})).result, 0);
    EXPECT_EQ(resident.Call(0x8A, Words({5, session})).Word(1), 0u);
    // The list is empty by now, so the 201 comes from the fault alone. It is one more than a full
    // answer holds, a count that clients have to cope with.
    Ctl({"count-over", "201"});
    EXPECT_EQ(resident.Call(0x8A, Words({6, session})).Word(1), 201u);
}

TEST_F(ResidentMethodsTest, SearchCommitsTheSpoolThenRaisesItsBit) {
    ServiceClient resident(true, "mail1");
    std::string out;
    // The call answers before the work is done; its end is signalled by bit 0x100, at least 30 ms
    // later.
    EXPECT_EQ(resident.Call(0x2021, Words({0})).result, 0);
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> flag = {ResidentProcess::ServicePath(), "ctl"};
    // The flag as rolkcall waits on it.
    ASSERT_EQ(RunProgram({ROLKCALL_PATH, "--root", root, "flag", "--timeout", "2000"}, &out), 0)
        << out;
    EXPECT_EQ(out, "bits 0x00000100\n");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
    Ctl({"drop-bit", "0x100"});
    EXPECT_EQ(resident.Call(0x2021, Words({0})).result, 0);
    // With the bit withheld the call itself still succeeds, but the waiting program runs into its
    // 300 ms limit and exits with 1.
    EXPECT_EQ(RunProgram({ROLKCALL_PATH, "--root", root, "flag", "--timeout", "300"}, &out), 1);
}

TEST_F(ResidentMethodsTest, InvitationNoticesAreLoggedOrRefused) {
    ServiceClient resident(true, "mail0");
    // The record is 128 bytes of id and 65 of recipient, 193 in all. The copies leave out the NUL,
    // so a text that fills its field is unterminated. The verdict is in the answer's first word,
    // while result stays 0.
    auto notice = [&](const std::string& id, const std::string& recipient) {
        Bytes record(193, 0);
        std::memcpy(record.data(), id.data(), std::min<size_t>(id.size(), 128));
        std::memcpy(record.data() + 128, recipient.data(), std::min<size_t>(recipient.size(), 65));
        Answer a = resident.Call(0x2022, record, 4);
        EXPECT_EQ(a.result, 0);
        return static_cast<int32_t>(a.Word(0));
    };
    EXPECT_EQ(notice("18AB.0001@hx.example", "bob@hx.example/vexa"), 0);
    EXPECT_EQ(notice("", "bob/vexa"), -1);
    EXPECT_EQ(notice("x@y", "bob@hx.example"), -1);
    EXPECT_EQ(notice("x@y", "/vexa"), -1);
    EXPECT_EQ(notice(std::string(128, 'a'), "bob/vexa"), -1);  // no NUL
    // 60 letters and "/vexa" make 65 bytes, which leaves no room for the NUL.
    EXPECT_EQ(notice("x@y", std::string(60, 'b') + "/vexa"), -1);
    // A line break in an id would split its entry in the log, where each notice takes one line.
    EXPECT_EQ(notice("a b\nc", "bob/vexa"), -1);
    std::ifstream log(root + "/notices.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Comparing the whole file also proves that none of the six refused notices was written.
    EXPECT_EQ(all, "mail0 18AB.0001@hx.example bob@hx.example/vexa\n");
}

TEST_F(ResidentMethodsTest, AttachmentFoldersAreHandedOnlyToTheirOwnPid) {
    ServiceClient proxy(false, "mail0");
    Answer a = proxy.Call(0x8C, Words({Pid()}), 256);
    ASSERT_EQ(a.result, 0);
    std::string text(reinterpret_cast<const char*>(a.bytes.data()));
    EXPECT_EQ(text, "ur0:temp/attach/p" + std::to_string(Pid()));
    struct stat st {};
    // The answer names the folder by its ur0: path, while on disk it lies in wd0 under the root.
    // Mode 0700 keeps it to its owner.
    ASSERT_EQ(::stat((root + "/wd0/p" + std::to_string(Pid())).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(proxy.Call(0x8C, Words({Pid() + 1})).result, -1);
    // The refusal has to come before the folder is made, so nothing may be left on disk.
    EXPECT_FALSE(Exists(root + "/wd0/p" + std::to_string(Pid() + 1)));
}

TEST_F(ResidentMethodsTest, HellosNamingNoServedAccountAreRefused) {
    ServiceClient unknown(false, "mail7");
    EXPECT_EQ(unknown.connected, kRolkErrorNotConnected);
    // A store made after the start is served.
    ASSERT_TRUE(ResidentProcess::MakeAccount(root, "mail7", "carol"));
    // No restart lies between the two attempts, so the service must look for the store when a
    // client connects and not just once at its start.
    ServiceClient later(false, "mail7");
    EXPECT_EQ(later.connected, kRolkOk);
    std::string out = Ctl({"status"});
    EXPECT_NE(out.find("accounts mail0,mail1,mail7\n"), std::string::npos) << out;
    // The two numbers are the proxy's and the resident service's connections. The refused client
    // is not counted.
    EXPECT_NE(out.find("connections 1 0\n"), std::string::npos) << out;
}

TEST_F(ResidentMethodsTest, FaultsReplaceDelayAndCutAnswers) {
    ServiceClient proxy(false, "mail0");
    Ctl({"busy", "2"});
    Bytes record = Words({1, 3}, 1056);
    PutWord(record, 1044, Pid());
    EXPECT_EQ(proxy.Call(0x01, record).result, kBusy);
    EXPECT_EQ(proxy.Call(0x01, record).result, kBusy);
    // The fault was set for two calls, so the third is handled normally.
    EXPECT_EQ(proxy.Call(0x01, record).result, 0);
    Ctl({"short", "0x01", "6", "--count", "1"});
    EXPECT_EQ(proxy.Call(0x01, record, 264).bytes.size(), 6u);
    Ctl({"delay", "0x02", "300", "--count", "1"});
    auto started = std::chrono::steady_clock::now();
    // A slow call holds back no other on the same connection.
    Answer slow;
    std::thread other([&]() { slow = proxy.Call(0x02, Words({1, 1})); });
    // Gives the slow call time to be under way before the quick one is sent.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(proxy.Call(0x00, {}).result, 0);
    // The 250 ms include the 50 ms sleep and stay below the 300 ms delay, so the quick call cannot
    // have waited for the slow one.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 250ms);
    // slow is written by the other thread and may be read only after the join.
    other.join();
    EXPECT_EQ(slow.result, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    // A delayed receive call is ended by 0x300 with its first word.
    Ctl({"delay", "0x10", "5000"});
    Answer ended;
    std::thread receive([&]() { ended = proxy.Call(0x10, Words({77, 1, 0})); });
    // The receive call must have reached the service by now, or there would be nothing to end.
    std::this_thread::sleep_for(200ms);
    ServiceClient canceller(false, "mail0");
    // The call to end is named by its first word, 77, and the caller's pid, so the request may
    // come over another connection. The receive call then returns -7 instead of waiting out its
    // 5000 ms.
    EXPECT_EQ(canceller.Call(0x300, Words({77, Pid()})).result, 0);
    receive.join();
    EXPECT_EQ(ended.result, -7);
    std::string calls = Ctl({"calls", "--input", "--clear"});
    // The input is logged as raw bytes: 77 is 0x4d and stands first, as the words are
    // little-endian. In the next check 0xfffffff9 is -7 and 12 is the length of three words.
    EXPECT_NE(calls.find("proxy 0x300 mail0 8 0x00000000 4d000000"), std::string::npos) << calls;
    EXPECT_NE(calls.find("proxy 0x10 mail0 12 0xfffffff9"), std::string::npos) << calls;
    EXPECT_EQ(Ctl({"calls"}), "ok\n");
    // The calls have all returned by now, so the 2 is the highest number that ran at once.
    EXPECT_NE(Ctl({"status"}).find("in-flight 2\n"), std::string::npos);
    Ctl({"reset"});
    // The delay of 5000 ms was set without a count. The 2000 ms limit passes only if reset has
    // removed it.
    EXPECT_EQ(proxy.Call(0x10, Words({1, 1, 0}), 4, 2000).result, 0);
}

TEST_F(ResidentMethodsTest, ARestartedProxyDropsItsClientsAndNotifiesTheResidentOnes) {
    ServiceClient resident(true, "mail0");
    // Takes the greeting out of the queue, so that the notification awaited later can only be the
    // one for the restart.
    ASSERT_EQ(resident.Notification(2000), kRolkOk);  // every new connection hears one
    ServiceClient proxy(false, "mail0");
    uint32_t session = OpenSession(proxy);
    Ctl({"drop-notification", "1"});
    ServiceClient deaf(true, "mail0");
    EXPECT_EQ(deaf.Notification(300), kRolkErrorNoNotification);
    Ctl({"restart", "proxy", "300"});
    // The connection itself is gone, so the error shows in rc and not in the service's result.
    EXPECT_EQ(proxy.Call(0x00, {}).rc, kRolkErrorPeerGone);
    ServiceClient early(false, "mail0");
    EXPECT_EQ(early.connected, kRolkErrorNotConnected);
    // The resident connection survives the restart and hears when the proxy is back; connecting
    // before that would fail as it did for early.
    ASSERT_EQ(resident.Notification(3000), kRolkOk);
    ServiceClient again(false, "mail0");
    ASSERT_EQ(again.connected, kRolkOk);
    // The session outlived the restart.
    EXPECT_EQ(again.Call(0x88, Words({1, session, 0})).result, 0);
}

TEST_F(ResidentMethodsTest, LocksAndABusyDatabaseAreHeldAndReleased) {
    std::string lock = root + "/mail0/0000000/2.lock";
    Ctl({"hold-lock", "mail0", "2"});
    EXPECT_TRUE(Exists(lock));
    Ctl({"release-lock", "mail0", "2"});
    EXPECT_FALSE(Exists(lock));
    // The UID becomes part of a file name, so one that would lead out of the folder is refused
    // with exit status 1.
    Ctl({"hold-lock", "mail0", "../2"}, 1);
    ServiceClient proxy(false, "mail0");
    uint32_t session = OpenSession(proxy);
    Ctl({"db-lock", "mail0", "400"});
    auto started = std::chrono::steady_clock::now();
    Bytes flags = Words({1, session, 0, 2, 0}, 40);
    PutText(flags, 20, "1");
    EXPECT_EQ(proxy.Call(0x0F, flags).result, 0);
    // The flag call waits for the database instead of failing. The clock starts after the 400 ms
    // lock was taken, so the bound is set lower, at 300.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

TEST(ResidentProcessTest, StartsOncePerRootAndEndsOnSigterm) {
    std::string root = std::getenv("QEL_ROOT");
    ResidentProcess first;
    ASSERT_TRUE(first.Start()) << first.error();
    std::string out;
    // The first process still serves this root, so a second one must exit with 1 and leave it
    // running.
    EXPECT_EQ(RunProgram({ResidentProcess::ServicePath(), "--root", root}, &out), 1);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    // An orderly end removes both service sockets and the control socket.
    for (const char* name : {"QelMailProxy", "QelWubMailRs", "mailresidentd.ctl"}) {
        EXPECT_FALSE(Exists(root + "/run/" + name)) << name;
    }
    // With no process behind the control socket, the command exits with 3.
    EXPECT_EQ(first.Ctl({"status"}), 3);
    // crash ends it at once; a new one starts on the same root.
    ResidentProcess second;
    ASSERT_TRUE(second.Start()) << second.error();
    EXPECT_EQ(second.Ctl({"crash"}), 0);
    // Gives the process time to be gone before Running is asked.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(second.Running());
    ResidentProcess third;
    EXPECT_TRUE(third.Start()) << third.error();
}

TEST(ResidentProcessTest, ARootTooLongForItsSocketsIsRefused) {
    // A Unix socket path on Linux has room for 108 bytes. The slash, the 100 letters and
    // "/run/QelMailProxy" already make 118, whatever QEL_ROOT adds.
    std::string root = std::string(std::getenv("QEL_ROOT")) + "/" + std::string(100, 'r');
    // The directory must exist, so that the refusal is due to its length and not to a missing
    // root.
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    std::string out;
    ResidentProcess service(root);
    EXPECT_FALSE(service.Start());
    EXPECT_EQ(RunProgram({ResidentProcess::ServicePath(), "--root", root}, &out), 1);
    ::setenv("QEL_ROOT", root.c_str(), 1);
    // QEL_ROOT now names the long root and keeps that value for the rest of the process. The
    // client has to report a failed connection here as well.
    ServiceClient client(false, "mail0");
    EXPECT_EQ(client.connected, kRolkErrorNotConnected);
}

}  // namespace
}  // namespace qeltest
