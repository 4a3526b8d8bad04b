// The network platform stand-in: its directory, identities, address passes,
// handles and contexts, look-ups and the XML parser.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/hx/hx.h"
#include "platform/testing/hx_seam.h"

namespace {

// Fields are separated by tabs. Bob's number is 2^32 + 1, so it does not fit in 32 bits; Busy
// carries a status that a look-up has to hand back; and the last line has no number field, so the
// tests also show that the lines around such an entry stay usable.
const char kDirectory[] =
    "domain\tmail.example\n"
    "env\tsp-int\n"
    "self\tAlice\n"
    "commid\tNPWR00042\t7\n"
    "# a comment\n"
    "user\tAlice\t1001\n"
    "user\tBob\t4294967297\tcolour=0x11223344\tavatar=http://a.example/b.png\n"
    "user\tBusy\t3\tlookup=0x80550999\n"
    "user\tbad line without number\n";

class HxPlatform : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(qeltest::WriteHxDirectory(kDirectory));
        // The host's choice outlives a test: the identity test ends with "Nobody" chosen. It is
        // therefore set again before each test, as is the ready state.
        qeltest::SetHxSelf("");
        qeltest::SetHxReady(true);
    }
    void TearDown() override {
        // Whatever a test makes has to be deleted before its body returns. A Session declared in
        // the body meets this, because its destructor runs before TearDown.
        const qeltest::HxLiveCounts counts = qeltest::GetHxLiveCounts();
        EXPECT_EQ(counts.userHandles, 0);
        EXPECT_EQ(counts.titleContexts, 0);
        EXPECT_EQ(counts.transactions, 0);
    }

    static HxOnlineId Record(const char* id) {
        // Cleared first, so the bytes behind a short id are 0 and not old stack contents.
        HxOnlineId r{};
        std::snprintf(r.data, sizeof(r.data) + 1, "%s", id);
        return r;
    }

    // A context and transaction of the own identity.
    struct Session {
        int32_t handle = 0;
        int32_t context = -1;
        int32_t transaction = -1;
        // Each step feeds the next: the handle goes into the context, and the context's object
        // into the transaction. The object is released again at once, because a context whose
        // object is still taken answers kHxErrorBusy when it is deleted.
        Session() {
            HxId own;
            // EXPECT is used here because gtest's ASSERT macros return from the function, which a
            // constructor does not allow.
            EXPECT_EQ(HxManager_GetHxId(&own), 0);
            handle = HxUtility_CreateUserHandle(&own, &own, 0);
            context = HxUtility_CreateTitleContext(nullptr, &own, handle, 0);
            HxTitleContextObject* object = nullptr;
            EXPECT_EQ(HxUtility_GetTitleContextObject(context, &object), 0);
            transaction = HxUtility_CreateTransaction(object, 0, &object->hxId, 0);
            EXPECT_EQ(HxUtility_ReleaseTitleContextObject(object), 0);
        }
        // Deletes in the reverse order of creation, since a context with a transaction left on it
        // refuses to go. A request taken from the transaction must be released before this runs,
        // for the same reason.
        ~Session() {
            EXPECT_EQ(HxUtility_DeleteTransaction(transaction), 0);
            EXPECT_EQ(HxUtility_DeleteTitleContext(context, 0), 0);
            EXPECT_EQ(HxUtility_DeleteUserHandle(handle), 0);
        }
    };
};

TEST_F(HxPlatform, OwnIdentityAndCommunicationIdComeFromTheDirectory) {
    HxId own;
    ASSERT_EQ(HxManager_GetHxId(&own), 0);
    EXPECT_STREQ(own.onlineId.data, "Alice");
    // The number is stored low byte first: 1001 is 0x03E9, so byte 0 holds 0xE9 and byte 1 holds
    // 0x03.
    EXPECT_EQ(own.number[0], 1001 & 0xFF);
    EXPECT_EQ(own.number[1], 1001 >> 8);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&own);
    // The five letters of "Alice" take bytes 0 to 4. The rest up to byte 23 must be zero, so no
    // old contents remain in the record.
    for (size_t i = 5; i < 24; ++i) {
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
    HxCommunicationId commid;
    ASSERT_EQ(HxManager_GetCommunicationId(&commid), 0);
    EXPECT_STREQ(commid.data, "NPWR00042");
    EXPECT_EQ(commid.number, 7);

    // The host's account choice wins over the "self" line.
    qeltest::SetHxSelf("Bob");
    ASSERT_EQ(HxManager_GetHxId(&own), 0);
    EXPECT_STREQ(own.onlineId.data, "Bob");
    // Byte 4 holds bits 32 to 39, so a number cut to 32 bits would leave 0 here.
    EXPECT_EQ(own.number[4], 1);  // 4294967297 = 0x1_00000001
    // A chosen name that has no user line does not fall back to the "self" line; the result is the
    // not-signed-in status.
    qeltest::SetHxSelf("Nobody");
    EXPECT_EQ(HxManager_GetHxId(&own), kHxErrorNotSignedIn);
}

TEST_F(HxPlatform, DirectoryIsReadAgainWhenItChanges) {
    HxId own;
    // This first call makes sure the old directory has been used, so a stale copy would still
    // answer "Alice" after the rewrite.
    ASSERT_EQ(HxManager_GetHxId(&own), 0);
    // Alice keeps a user line here, so only the lack of a "self" line can cause the failure. The
    // commid line is gone too, and asking for it gives the same status.
    ASSERT_TRUE(qeltest::WriteHxDirectory("domain\tx.example\nuser\tAlice\t1\n"));
    EXPECT_EQ(HxManager_GetHxId(&own), kHxErrorNotSignedIn);  // no self line now
    HxCommunicationId commid;
    EXPECT_EQ(HxManager_GetCommunicationId(&commid), kHxErrorNotSignedIn);
}

TEST_F(HxPlatform, OpenNoticeIsRecorded) {
    char buffer[32] = "HxMessageDialog";
    // The count may already include notices from earlier tests, so only its increase by one is
    // checked.
    const int32_t before = qeltest::GetHxOpenNotice().count;
    EXPECT_EQ(HxManager_NotifyDialogOpen("HxMessageDialog", "NPWR00042_07", buffer), 0);
    const qeltest::HxOpenNotice notice = qeltest::GetHxOpenNotice();
    EXPECT_EQ(notice.count, before + 1);
    EXPECT_EQ(notice.name, "HxMessageDialog");
    EXPECT_EQ(notice.communicationId, "NPWR00042_07");
}

TEST_F(HxPlatform, AddressPassesAreBoundedByTheCallersSizes) {
    HxId bob;
    HxOnlineId record = Record("Bob");
    Session s;
    ASSERT_EQ(HxUtility_GetHxIdByOnlineId(s.transaction, &record, &bob, 0), 0);
    // The address is the online id, an "@" and the directory's domain: 3 + 1 + 12 = 16 characters,
    // and 17 bytes with the terminator.
    const std::string text = "Bob@mail.example";
    const uint32_t needed = static_cast<uint32_t>(text.size() + 1);

    uint32_t size = 0;
    // With no object and no work buffer the call only reports the size needed, so a caller can ask
    // first and then provide the memory.
    ASSERT_EQ(HxCommon_InitAddressFromHxId(nullptr, &bob, nullptr, 0, &size), 0);
    EXPECT_EQ(size, needed);
    char work[64];
    HxAddress object{};
    // 16 bytes would hold the text but not its terminator, so they are refused. The array really
    // has 64 bytes, which shows that the passed size is the bound.
    EXPECT_EQ(HxCommon_InitAddressFromHxId(&object, &bob, work, needed - 1, nullptr),
              kHxErrorBufferTooSmall);
    ASSERT_EQ(HxCommon_InitAddressFromHxId(&object, &bob, work, needed, nullptr), 0);

    struct Case {
        uint32_t size;
        int32_t expected;
    };
    const Case cases[] = {{0, kHxErrorBufferTooSmall}, {needed - 1, kHxErrorBufferTooSmall},
                          {needed, 0}, {needed + 10, 0}};
    for (const Case& c : cases) {
        char out[64];
        // The filler makes a write visible: after a refusal the first byte must still be "#", so
        // not even a cut address may appear.
        std::memset(out, '#', sizeof(out));
        EXPECT_EQ(HxCommon_GetAddressText(&object, out, c.size, nullptr), c.expected) << c.size;
        if (c.expected == 0) {
            EXPECT_EQ(std::string(out), text);
        } else {
            EXPECT_EQ(out[0], '#') << "nothing is written into a short buffer";
        }
    }
    uint32_t textSize = 0;
    // A null buffer with size 0 is a question for the size and succeeds, while a real buffer with
    // size 0, the first case above, is too small.
    ASSERT_EQ(HxCommon_GetAddressText(&object, nullptr, 0, &textSize), 0);
    EXPECT_EQ(textSize, needed);

    // An identity without an online id has no address, so even the size question is refused.
    HxId empty{};
    EXPECT_EQ(HxCommon_InitAddressFromHxId(nullptr, &empty, nullptr, 0, &size),
              kHxErrorInvalidArgument);
}

TEST_F(HxPlatform, StrToUIntTakesDecimalDigitsOnly) {
    struct Case {
        const char* text;
        int32_t status;
        uint32_t value;
    };
    // 4294967295 is the largest 32-bit value, and one more is refused instead of wrapping to 0.
    // "00000000001" would be only 1, but its eleven characters are one more than the ten digits of
    // the largest value, and it is refused too.
    const Case cases[] = {
        {"0", 0, 0},          {"42", 0, 42},        {"4294967295", 0, 4294967295u},
        {"4294967296", kHxErrorInvalidArgument, 0}, {"", kHxErrorInvalidArgument, 0},
        {"-1", kHxErrorInvalidArgument, 0},         {" 1", kHxErrorInvalidArgument, 0},
        {"12a", kHxErrorInvalidArgument, 0},        {"00000000001", kHxErrorInvalidArgument, 0},
    };
    for (const Case& c : cases) {
        // 7 is none of the expected values, so a call that reports success without writing a
        // result is caught.
        uint32_t value = 7;
        EXPECT_EQ(HxCommon_StrToUInt(c.text, &value), c.status) << c.text;
        if (c.status == 0) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(HxPlatform, LookUpAnswersTheDirectorysUsersAndStatuses) {
    Session s;
    struct Case {
        const char* id;
        int32_t status;
    };
    // "bob" fails although "Bob" exists, so ids are compared with case. Busy exists as well, but
    // its lookup field replaces the normal answer. The cast is needed because 0x80550999 is above
    // the largest int32_t and becomes a negative status.
    const Case cases[] = {{"Bob", 0}, {"Nobody", kHxErrorNoSuchUser}, {"bob", kHxErrorNoSuchUser},
                          {"Busy", static_cast<int32_t>(0x80550999u)}};
    for (const Case& c : cases) {
        HxOnlineId record = Record(c.id);
        HxId out{};
        EXPECT_EQ(HxUtility_GetHxIdByOnlineId(s.transaction, &record, &out, 0), c.status) << c.id;
        if (c.status == 0) {
            EXPECT_STREQ(out.onlineId.data, c.id);
        }
    }
    HxOnlineId record = Record("Bob");
    HxId out;
    // The last argument must be 0; any other use of this call here passes 0 and gets past that
    // check.
    EXPECT_EQ(HxUtility_GetHxIdByOnlineId(s.transaction, &record, &out, 1), kHxErrorInvalidArgument);
    EXPECT_EQ(HxUtility_GetHxIdByOnlineId(-5, &record, &out, 0), kHxErrorNotFound);

    HxUserProfile profile;
    ASSERT_EQ(HxUtility_GetHxIdByOnlineId(s.transaction, &record, &out, 0), 0);
    // The same call with 4 in place of 3 is refused below. The colour and the picture address come
    // from the optional fields of Bob's line.
    ASSERT_EQ(HxUtility_GetUserProfile(s.transaction, &out, 3, 2, &profile), 0);
    EXPECT_EQ(profile.colour, 0x11223344u);
    EXPECT_STREQ(profile.avatarUrl, "http://a.example/b.png");
    EXPECT_EQ(profile.secondPictureKind, 0);
    EXPECT_EQ(HxUtility_GetUserProfile(s.transaction, &out, 4, 2, &profile), kHxErrorInvalidArgument);
}

TEST_F(HxPlatform, ContextsAndTransactionsAreCountedAndRefusedWhileInUse) {
    HxId own;
    ASSERT_EQ(HxManager_GetHxId(&own), 0);
    // Unlike Session, this passes 0 for the user handle, and the context is still made. Context
    // ids may be 0, whereas a transaction id has to be above 0.
    const int32_t context = HxUtility_CreateTitleContext(nullptr, &own, 0, 0);
    ASSERT_GE(context, 0);
    HxTitleContextObject* object = nullptr;
    ASSERT_EQ(HxUtility_GetTitleContextObject(context, &object), 0);
    EXPECT_STREQ(object->envLabel, "sp-int");
    const int32_t transaction = HxUtility_CreateTransaction(object, 0, &own, 0);
    ASSERT_GT(transaction, 0);
    EXPECT_EQ(HxUtility_DeleteTitleContext(context, 0), kHxErrorBusy);  // object taken
    ASSERT_EQ(HxUtility_ReleaseTitleContextObject(object), 0);
    EXPECT_EQ(HxUtility_DeleteTitleContext(context, 0), kHxErrorBusy);  // transaction left
    HxRequest* request = nullptr;
    ASSERT_EQ(HxUtility_GetRequest(transaction, &request), 0);
    // The label of the directory's env line reaches the request through the context its
    // transaction was made on.
    EXPECT_STREQ(request->envLabel, "sp-int");
    EXPECT_EQ(request->kind, 0);
    EXPECT_EQ(HxUtility_DeleteTransaction(transaction), kHxErrorBusy);  // record taken
    ASSERT_EQ(HxUtility_ReleaseRequest(request), 0);
    const qeltest::HxLiveCounts live = qeltest::GetHxLiveCounts();
    EXPECT_EQ(live.titleContexts, 1);
    EXPECT_EQ(live.transactions, 1);
    // Aborting marks the request but does not remove the transaction, which still has to be
    // deleted before its context can go.
    EXPECT_EQ(HxUtility_AbortTransaction(transaction), 0);
    EXPECT_EQ(request->aborted.load(), 1);
    EXPECT_EQ(HxUtility_DeleteTransaction(transaction), 0);
    EXPECT_EQ(HxUtility_DeleteTitleContext(context, 0), 0);
    EXPECT_EQ(HxUtility_DeleteTitleContext(context, 0), kHxErrorNotFound);
}

// --- XML -------------------------------------------------------------------

const HxXmlElement kTable[] = {{"root", 0}, {"a", 1}, {"b", 1}, {"c", 2}};

// Writes one event as "event level/index name", with "=value" added when there is a value. Event 1
// is an element's start, 2 its end, 3 its text and 4 an attribute. The index is the element's
// place among the table entries of its level, so "b" is 1/1 wherever it stands in the document.
// Returning 0 lets the parser go on.
int32_t Log(void* context, int32_t event, int32_t level, int32_t index, const char* name,
               const char* value) {
    auto* log = static_cast<std::vector<std::string>*>(context);
    log->push_back(std::to_string(event) + " " + std::to_string(level) + "/" +
                   std::to_string(index) + " " + name + (value ? std::string("=") + value : ""));
    return 0;
}

class HxXml : public HxPlatform {
  protected:
    // The events of a document fed in pieces of `piece` bytes, and the
    // status of the last feed.
    int32_t Parse(const std::string& doc, size_t piece, std::vector<std::string>* log,
                  HxXmlCallback callback = &Log) {
        // Each parse gets its own session and request, so no parser state passes from one document
        // to the next.
        Session s;
        HxRequest* request = nullptr;
        EXPECT_EQ(HxUtility_GetRequest(s.transaction, &request), 0);
        EXPECT_EQ(HxUtility_InitXmlParser(request, kTable, 4, callback, log), 0);
        int32_t rc = 0;
        // Feeding stops at the first status other than 0, and that status is the result. What the
        // request's end call returns is not part of it.
        for (size_t at = 0; at < doc.size() && rc == 0; at += piece) {
            const std::string chunk = doc.substr(at, piece);
            rc = HxUtility_ParseXmlData(request, chunk.data(), static_cast<uint32_t>(chunk.size()));
        }
        (void)HxUtility_EndHttpRequest(request);
        // This has to happen before the session leaves scope, or deleting its transaction would
        // answer busy.
        EXPECT_EQ(HxUtility_ReleaseRequest(request), 0);
        return rc;
    }
};

TEST_F(HxXml, EventsAreTheSameWhereverTheChunksSplit) {
    const std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root v=\"1\"><a x=\"p\" y=\"q\">one &amp; "
        "<!-- c -->two</a><skip><a>hidden</a><c>no</c></skip><b><c>deep</c>tail</b>"
        "<a>&#x65E5;</a></root>";
    // The text around "&amp;" and the comment arrives as a single event, "one & two". "skip" is
    // not in the table, so nothing inside it is reported, not even its "a" and "c". After "c"
    // ends, "tail" belongs to "b" again. The character U+65E5 comes out as its three UTF-8 bytes.
    const std::vector<std::string> expected = {
        "1 0/0 root", "4 0/0 v=1", "1 1/0 a", "4 1/0 x=p", "4 1/0 y=q", "3 1/0 a=one & two",
        "2 1/0 a", "1 1/1 b", "1 2/0 c", "3 2/0 c=deep", "2 2/0 c", "3 1/1 b=tail", "2 1/1 b",
        "1 1/0 a", "3 1/0 a=\xE6\x97\xA5", "2 1/0 a", "2 0/0 root"};
    // Pieces of one byte split every tag, entity and attribute; the last round feeds the whole
    // document at once.
    for (size_t piece = 1; piece <= doc.size(); ++piece) {
        std::vector<std::string> log;
        ASSERT_EQ(Parse(doc, piece, &log), 0) << piece;
        ASSERT_EQ(log, expected) << "pieces of " << piece;
    }
}

TEST_F(HxXml, RefusesDoctypesAndMalformedDocuments) {
    struct Case {
        const char* doc;
        int32_t status;
    };
    const Case cases[] = {
        {"<!DOCTYPE root [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><root>&x;</root>",
         kHxXmlErrorDoctype},
        {"<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]><root>&b;</root>",
         kHxXmlErrorDoctype},
        {"<root><a></b></root>", kHxXmlErrorParse},
        {"<root>&undefined;</root>", kHxXmlErrorParse},
        {"<root></root><second/>", kHxXmlErrorParse},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        // With pieces of 7 bytes the nine characters of "<!DOCTYPE" fall into two feeds, so the
        // refusal cannot depend on seeing the word whole.
        EXPECT_EQ(Parse(c.doc, 7, &log), c.status) << c.doc;
    }
}

TEST_F(HxXml, TextIsCutAtItsBoundAndACallbackErrorStops) {
    std::vector<std::string> log;
    const std::string doc = "<root><a>" + std::string(10000, 'x') + "</a><b>after</b></root>";
    // The document has 10032 bytes, which makes eleven feeds. Text beyond the bound is dropped
    // without an error, and what is kept still comes as one event, third after the starts of
    // "root" and "a".
    ASSERT_EQ(Parse(doc, 999, &log), 0);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[2], "3 1/0 a=" + std::string(kHxXmlTextMax, 'x'));

    // Without captures the lambda converts to a plain callback pointer. It logs first and then
    // returns -77 for "b", so the event that stops the parse is itself in the log.
    auto stopAtB = [](void* context, int32_t event, int32_t level, int32_t index, const char* name,
                      const char* value) -> int32_t {
        Log(context, event, level, index, name, value);
        return index == 1 && level == 1 ? -77 : 0;
    };
    log.clear();
    EXPECT_EQ(Parse("<root><b>x</b><a>y</a></root>", 3, &log, stopAtB), -77);
    // Neither the text of "b" nor the later "a" is reported, and the callback's own value comes
    // back as the status of the feed.
    EXPECT_EQ(log.back(), "1 1/1 b");
}

}  // namespace
