// The content jobs end to end against mailresidentd: an invitation from A to
// B merged by B's watch, listed, opened and taken; a data message with a
// 1 MB attachment read back by Python's email package; and B's lists and
// counts against the same conditions asked through Python's sqlite3.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "resident_content_fixture.h"

namespace mailer_test {
namespace {

using mailer::kGetMessageDetailFinished;
using mailer::kGetMessageFinished;
using mailer::kMessagesInfoUpdated;
using mailer::kSyncMessageFinished;

// Prints the flags as a decimal number, or "none" without such a row. Reading the database
// directly checks what was stored, not what the proxy reports.
constexpr char kFlagsOf[] = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
row = db.execute("select Flags from Mail where UID = ?", (sys.argv[2],)).fetchone()
print(row[0] if row else "none")
)py";

// The newest message of a sender in a store: its UID.
constexpr char kNewestFrom[] = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
row = db.execute("select UID from Mail where From_ = ? order by RecvDate desc, "
                 "cast(UID as int) desc limit 1", (sys.argv[2],)).fetchone()
print(row[0] if row else "none")
)py";

// Repeatable bytes from a linear congruential generator, its state wrapping at 32 bits. The output
// is taken from bits 16 to 23 because the lowest bits of such a state repeat after short cycles.
// With seed 7 the first state is 3429651764, and shifted right by 16 that is 52332, whose low byte
// is 108.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

// Python's print ends its output with a newline, which would spoil comparisons and file names
// built from it. Leading blanks are kept.
std::string Trimmed(const std::string& text) {
    std::string out = text;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

class ContentResidentTest : public ResidentContentTest {
  protected:
    // For a missing message the script prints "none", on which std::stoul throws, so the test
    // fails instead of reading the flags as 0.
    uint32_t FlagsOf(const std::string& uid) {
        return static_cast<uint32_t>(
            std::stoul(Trimmed(Python(kFlagsOf, {AccountFolder("mail1") + "/messages.db", uid}))));
    }
};

// Follows one invitation through its whole life in B's mailbox. Counts and keys are noted first,
// and later steps are measured against them: one more after the merge, back to the old count once
// the invitation is used.
TEST_F(ContentResidentTest, AnInvitationIsMergedListedOpenedAndTaken) {
    ResidentOptions options;
    options.watch = true;
    ASSERT_NO_FATAL_FAILURE(StartAll(options));
    ASSERT_EQ(Await([&] { return B().SyncMessage(50); }, kSyncMessageFinished).result, 0);
    const uint32_t count = B().GetMessageCount();
    const uint32_t unread = B().GetUnreadMessageCount();
    ASSERT_EQ(Await([&] { return B().GetMessagesInfo(20); }, kMessagesInfoUpdated).result, 0);
    // Taken before A sends, so the merged invitation is the one expected difference.
    const std::vector<std::string> before = CachedKeys();

    StartA();
    const std::vector<uint8_t> data = Pattern(300, 7);
    const std::string file = WriteFile("invite.dat", data);
    // The drive's fields are percent-encoded: %3F and %20 must come back as "Race?" and "Come and
    // play" in the checks below.
    EXPECT_EQ(SendWithA("send 7 from=alice:alice@example.net to=bob:bob@example.net,xavier:- "
                        "subject=Race%3F body=Come%20and%20play title-id=QELX00001 data=" +
                        file),
              "event 0x4007 7 0 0 0")
        << a_->Errors();

    // B's watch: new mail, the search, the invitation merged as item 1.
    const SeenEvent merged = AwaitEvent(kMessagesInfoUpdated, std::chrono::seconds(3));
    // GetMessagesInfo ends with the same event code, so the job type is what shows that this
    // update came from the merge.
    EXPECT_EQ(merged.jobType, 9);
    const std::vector<std::string> after = CachedKeys();
    // Fatal, because after.front() below needs at least one key.
    ASSERT_EQ(after.size(), before.size() + 1);
    const std::string uid = after.front();
    // Behind the new first item the old keys must follow in their old order, so the merge neither
    // drops nor reorders anything.
    EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.end()), before);
    EXPECT_EQ(B().GetMessageCount(), count + 1);
    EXPECT_EQ(B().GetUnreadMessageCount(), unread + 1);
    EXPECT_STREQ(B().GetNewInvitation().GetKey().Get().GetText(), uid.c_str());
    EXPECT_EQ(B().GetNewInvitation().GetKind(), 7);

    // Listed again from the cache, newest first.
    ASSERT_EQ(Await([&] { return B().GetMessagesInfo(20); }, kMessagesInfoUpdated).result, 0);
    ASSERT_FALSE(CachedKeys().empty());
    EXPECT_EQ(CachedKeys().front(), uid);

    // Opened: SEEN in B's store.
    EXPECT_EQ(FlagsOf(uid) & 0x02u, 0u);
    ASSERT_EQ(Await([&] { return B().GetMessage(OruString(uid.c_str())); }, kGetMessageFinished)
                  .result,
              0);
    const core::MessageParam opened = B().GetCurrentMessage();
    EXPECT_EQ(opened.GetKind(), 7);
    EXPECT_STREQ(opened.GetSender().GetOnlineId().GetText(), "alice");
    EXPECT_EQ(opened.GetSubject(), Oru_Utf8ToWString("Race?"));
    EXPECT_EQ(FlagsOf(uid) & 0x02u, 0x02u);

    // Its data taken and marked used: gone from the next list and count.
    std::vector<uint8_t> preview(64, 0);
    std::vector<uint8_t> taken(4096, 0);
    // Both lengths start at a value no right answer can have, so a job that leaves the data length
    // unwritten fails the comparison with 300.
    uint32_t previewLength = 0xFFFFFFFFu;
    uint32_t dataLength = 0xFFFFFFFFu;
    ASSERT_EQ(Await(
                  [&] {
                      // The sizes passed, 64 and 4096, are those of the two vectors. The vectors
                      // and lengths are declared outside the lambda so that they last until the
                      // finished event, not just until this call returns.
                      return B().GetMessageDetail(OruString(uid.c_str()),
                                                  reinterpret_cast<char*>(preview.data()),
                                                  64, &previewLength, taken.data(), 4096,
                                                  &dataLength, 1);
                  },
                  kGetMessageDetailFinished)
                  .result,
              0);
    // Fatal, since the comparison below reads data.size() bytes from taken and means something
    // only when the lengths agree.
    ASSERT_EQ(dataLength, data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), taken.begin()));
    // Built from the reported length, here 13, so a wrong length shows up as missing or extra
    // characters.
    EXPECT_EQ(std::string(preview.begin(), preview.begin() + previewLength), "Come and play");
    EXPECT_EQ(FlagsOf(uid) & 0x80u, 0x80u);
    // Synchronised again before the counts are compared, as the store has changed since they were
    // last checked.
    ASSERT_EQ(Await([&] { return B().SyncMessage(50); }, kSyncMessageFinished).result, 0);
    EXPECT_EQ(B().GetMessageCount(), count);
    ASSERT_EQ(Await([&] { return B().GetMessagesInfo(20); }, kMessagesInfoUpdated).result, 0);
    const std::vector<std::string> last = CachedKeys();
    EXPECT_EQ(std::find(last.begin(), last.end(), uid), last.end());

    // One notice, for the destination of kind 0, naming the stored message.
    const std::string stored = Trimmed(Python(R"py(
import email, email.policy, glob, sys
path = glob.glob(sys.argv[1] + "/*/" + sys.argv[2] + ".eml")[0]
print(email.message_from_binary_file(open(path, "rb"), policy=email.policy.default)["Message-ID"])
)py",
                                              {AccountFolder("mail1"), uid}));
    // The substr below strips the first and last character, the angle brackets of a Message-ID.
    // With fewer than two characters, size() - 2 would wrap around to a huge length.
    ASSERT_GE(stored.size(), 2u);
    const std::vector<std::string> notices =
        SplitLines(Python("import sys; print(open(sys.argv[1]).read(), end='')",
                          {root_ + "/notices.log"}));
    // Comparing the whole list also proves that no second notice was written, for instance for
    // xavier, who has no address.
    EXPECT_EQ(notices, std::vector<std::string>{"mail0 " + stored.substr(1, stored.size() - 2) +
                                                " bob@example.net/vexa"});
}

// Sends a data message of 1048576 bytes and checks it from three sides: the service calls the send
// made, the stored file as Python's email package parses it, and the item B finally lists.
TEST_F(ContentResidentTest, ADataMessageWithAMegabyteAttachmentAsItIsStored) {
    ResidentOptions options;
    options.subMode = 1;
    ASSERT_NO_FATAL_FAILURE(StartAll(options));
    StartA();
    const std::vector<uint8_t> data = Pattern(1 << 20, 11);
    const std::string file = WriteFile("big.dat", data);
    (void)Ctl({"calls", "--clear"});
    EXPECT_EQ(SendWithA("send 5 from=alice:alice@example.net to=bob:bob@example.net,xavier:- "
                        "subject=Save%20file body=Here content-id=save-1 title-name=Caf%C3%A9 "
                        "expiry-min=90 data=" +
                        file),
              "event 0x4007 7 0 0 0")
        << a_->Errors();
    // The send job's service calls, in order: the send and its progress
    // poll, nothing after it (no notice for a data message).
    const std::vector<std::string> sent = Methods("mail0");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "0x200"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "0x2022"), 0);

    // The drive's event line gives no UID, so the message is found as the sender's newest. Equal
    // receive dates are settled by the higher numeric UID.
    const std::string uid =
        Trimmed(Python(kNewestFrom, {AccountFolder("mail1") + "/messages.db", "alice"}));
    ASSERT_NE(uid, "none");
    const std::string report = Python(R"py(
import email, email.policy, glob, sys
path = glob.glob(sys.argv[1] + "/*/" + sys.argv[2] + ".eml")[0]
message = email.message_from_binary_file(open(path, "rb"), policy=email.policy.default)
print("defects", len(message.defects))
names = [name for name, _ in message.items()]
print("headers", " ".join(names))
print("bcc", "Bcc" in names)
print("kind", message["X-GrpMsg-MessageKind"])
parts = [part for part in message.iter_attachments()]
data = open(sys.argv[3], "rb").read()
print("attachments", len(parts))
for part in parts:
    print("attachment", part.get_filename(), part.get_payload(decode=True) == data)
)py",
                                      {AccountFolder("mail1"), uid, file});
    const std::vector<std::string> lines = SplitLines(report);
    // Five fixed lines plus one for each attachment: six lines mean exactly one attachment, and
    // make the indexes up to lines[5] valid.
    ASSERT_EQ(lines.size(), 6u) << report;
    EXPECT_EQ(lines[0], "defects 0");
    // The group headers this job sets, in its order, among the others.
    std::vector<std::string> names;
    std::istringstream fields(lines[1].substr(std::string("headers ").size()));
    for (std::string name; fields >> name;) {
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // prefix test.
        if (name.rfind("X-GrpMsg-", 0) == 0) {
            names.push_back(name);
        }
    }
    const std::vector<std::string> ours = {"X-GrpMsg-MessageKind", "X-GrpMsg-TitleID",
                                           "X-GrpMsg-HXCommunicationID", "X-GrpMsg-ContentID",
                                           "X-GrpMsg-TitleName", "X-GrpMsg-ExpiredDate"};
    // Guards the iterator range below. More group headers may follow the six, but these must come
    // first and in this order.
    ASSERT_GE(names.size(), ours.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + ours.size()), ours)
        << lines[1];
    EXPECT_EQ(lines[2], "bcc False");
    EXPECT_EQ(lines[3], "kind 7");
    EXPECT_EQ(lines[4], "attachments 1");
    // The stored name is fixed and not that of the file sent, big.dat. True means that the decoded
    // attachment equals the file byte for byte.
    EXPECT_EQ(lines[5], "attachment Attachment.dat True");

    // A keeps its Bcc copy, not addressed to itself.
    const std::string copy = Trimmed(Python(R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print(db.execute("select count(*), max(ExistMyselfTo) from Mail where Subject = ?",
                 ("Save file",)).fetchone())
)py",
                                            {AccountFolder("mail0") + "/messages.db"}));
    // The printed Python tuple: one row with that subject, its ExistMyselfTo 0.
    EXPECT_EQ(copy, "(1, 0)");

    // B lists it as a data message.
    ASSERT_EQ(Await([&] { return B().SyncMessage(200); }, kSyncMessageFinished).result, 0);
    ASSERT_EQ(Await([&] { return B().GetMessagesInfo(200); }, kMessagesInfoUpdated).result, 0);
    mailer::MessageItemList list;
    ASSERT_TRUE(B().GetMailList(list).IsOk());
    bool listed = false;
    for (const core::MessageItem& item : list.GetVector()) {
        if (uid == item.GetKey().Get().GetText()) {
            listed = true;
            // The item carries 5, the number given to the send command, although the stored header
            // above says 7.
            EXPECT_EQ(item.GetRecord().GetKind(), 5);
        }
    }
    EXPECT_TRUE(listed);
}

// Pages through B's whole list and compares it with an SQL query written separately from the
// proxy's own. Membership, both counts and the order are checked for each of the two sub-modes.
TEST_F(ContentResidentTest, ListsAndCountsMatchTheSameConditionsInSqlite) {
    ResidentOptions options;
    options.bMessages = 160;
    ASSERT_NO_FATAL_FAILURE(StartAll(options));
    // 2 must come first: that round uses the proxy StartAll has made, and only the other one
    // builds its own. In the reverse order, the round for 2 would run on the proxy built for 1.
    for (int32_t subMode : {2, 1}) {
        SCOPED_TRACE("sub-mode " + std::to_string(subMode));
        if (subMode != 2) {
            // Another dialog: the list query is built at Open from the
            // sub-mode.
            ShutDownB();
            // The old proxy is shut down before it is deleted, and proxy_ dangles until the new
            // one is assigned below.
            delete proxy_;
            DialogParamBytes parameters(subMode);
            mailer::MailerSettings settings;
            settings.busyDelayMs = 100;
            settings.watch = false;
            proxy_ = new mailer::TgoMailerProxy(
                parameters.bytes, mailer::MakeCommunicationIdRecord(kDriveCommunicationId),
                mailer::DefaultMailApiOperations(), mailer::DefaultMailerJobTable(), settings);
            // Added before Open and Initialize, so that the recorder Await relies on hears their
            // events too.
            proxy_->AddObserver(&recorder_);
            ASSERT_TRUE(proxy_->Open().IsOk());
            ASSERT_EQ(Await([&] { return B().Initialize(false); }, mailer::kInitializeFinished)
                          .result,
                      0);
        }
        ASSERT_EQ(Await([&] { return B().SyncMessage(200); }, kSyncMessageFinished).result, 0);
        std::vector<std::string> uids;
        ASSERT_EQ(Await([&] { return B().GetMessagesInfo(30); }, kMessagesInfoUpdated).result, 0);
        // The bound keeps the test from looping forever if HasMoreMessages never turns false; the
        // first pass reads the page already fetched above.
        for (int page = 0; page < 20; ++page) {
            mailer::MessageItemList list;
            ASSERT_TRUE(B().GetMailList(list).IsOk());
            for (const core::MessageItem& item : list.GetVector()) {
                // Ids count from 1, so with 30 keys gathered item 30 is skipped and item 31 is
                // added. This works whether the list holds all the pages so far or just the
                // newest.
                if (item.GetId() > static_cast<int32_t>(uids.size())) {
                    uids.push_back(item.GetKey().Get().GetText());
                }
            }
            if (!B().HasMoreMessages()) {
                break;
            }
            ASSERT_EQ(Await([&] { return B().GetNextMessagesInfo(); }, kMessagesInfoUpdated)
                          .result,
                      0);
        }
        // The conditions leave out used messages, those with bit 128 (0x80) set, and expired ones,
        // while an empty expiry date always passes. The first line printed holds the two counts;
        // each further line holds a UID, a tab and its date.
        const std::string expected = Python(R"py(
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1])
now = (int(time.time()) + 62135596800) * 1000000
where = ("(Flags & 8) = 0 and MessageTypeId >= 0 and X_GrpMsg_HXCommunicationID = ? "
         "and MessageTypeId = ? and ExistMyselfTo = 1 and (Flags & 128) = 0 "
         "and (X_GrpMsg_ExpiredDate = '' or cast(X_GrpMsg_ExpiredDate as INT) > ?)")
arguments = (sys.argv[2], int(sys.argv[3]), now)
rows = db.execute("select UID, DateTime from Mail where " + where, arguments).fetchall()
unread = db.execute("select count(*) from Mail where " + where + " and (Flags & 2) = 0",
                    arguments).fetchone()[0]
print(len(rows), unread)
for uid, date in rows:
    print("%s\t%d" % (uid, date))
)py",
                                            {AccountFolder("mail1") + "/messages.db",
                                             kDriveCommunicationId, subMode == 2 ? "3" : "4"});
        const std::vector<std::string> lines = SplitLines(expected);
        ASSERT_FALSE(lines.empty());
        std::istringstream head(lines[0]);
        uint32_t count = 0;
        uint32_t unread = 0;
        head >> count >> unread;
        EXPECT_GT(count, 0u) << "the store has listable messages";
        // At least one of the 160 messages must be rejected; otherwise a proxy that ignored the
        // conditions could pass as well.
        EXPECT_LT(count, options.bMessages) << "and unlistable ones";
        EXPECT_EQ(B().GetMessageCount(), count);
        EXPECT_EQ(B().GetUnreadMessageCount(), unread);
        std::map<std::string, uint64_t> dates;
        for (size_t i = 1; i < lines.size(); ++i) {
            // UIDs may hold blanks: the date follows the last tab.
            const size_t tab = lines[i].rfind('\t');
            ASSERT_NE(tab, std::string::npos) << lines[i];
            dates[lines[i].substr(0, tab)] = std::stoull(lines[i].substr(tab + 1));
        }
        // Checked on its own, because the sets compared below would hide a key listed twice.
        EXPECT_EQ(std::set<std::string>(uids.begin(), uids.end()).size(), uids.size())
            << "no message twice";
        std::set<std::string> want;
        for (const auto& [uid, date] : dates) {
            want.insert(uid);
        }
        const std::set<std::string> got(uids.begin(), uids.end());
        std::string extra;
        std::string missing;
        for (const std::string& uid : got) {
            extra += want.count(uid) == 0 ? uid + " " : "";
        }
        for (const std::string& uid : want) {
            missing += got.count(uid) == 0 ? uid + " " : "";
        }
        // Joined into one string so that a failure names both kinds of difference: a key "a" that
        // is only listed gives "a |".
        EXPECT_EQ(extra + "|" + missing, "|") << "listed but not matched | matched but not listed";
        // Comparing neighbours is enough to prove the whole order, and equal dates may stand
        // either way round. Looking up a key absent from dates would add it with date 0, which
        // does no harm to want, already filled above.
        for (size_t i = 1; i < uids.size(); ++i) {
            EXPECT_GE(dates[uids[i - 1]], dates[uids[i]]) << "newest first, at " << i;
        }
    }
}

}  // namespace
}  // namespace mailer_test
