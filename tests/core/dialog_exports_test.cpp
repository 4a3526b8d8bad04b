// What the exports read from the work area and write back: the destination
// table, the send request's parts, the caller's application parameters, the
// wake-up by mode, finish and shut down.
#include <cstring>

#include "core/dialog_controller.h"
#include "core/host_address.h"
#include "dialog_flow_fixture.h"
#include "platform/appmgr/appmgr.h"
#include "platform/oru/oru_host.h"
#include "platform/testing/appmgr_app_seam.h"
#include "platform/testing/clock_seam.h"

namespace core {
namespace {

// Copies the owner's message on the UI thread. The callback writes through a pointer to the local
// m, so the function relies on OruHost_RunOnUi returning only after the callback has run. Without
// an owner, m stays default constructed, so a dialog that did not open reads as an empty message
// rather than as an error.
MessageParam OwnerMessage() {
    MessageParam m;
    (void)OruHost_RunOnUi(
        [](void* out) {
            TgoGuiStateMachine* owner = GetDialogController().GetOwner();
            if (owner != nullptr) {
                *static_cast<MessageParam*>(out) = owner->GetMessageParam();
            }
        },
        &m);
    return m;
}

// Writes the list in the notation that SetTable takes: ids joined by commas, with "[x]" after each
// one of kind 1. So alice with another kind and bob with kind 1 give "alice,bob[x]", and an empty
// list gives "".
std::string Describe(const common::DestinationList& list) {
    std::string out;
    for (const common::Destination& d : list.GetVector()) {
        out += (out.empty() ? "" : ",") + std::string(d.GetOnlineId().GetText()) + (d.GetKind() == 1 ? "[x]" : "");
    }
    return out;
}

TEST_F(DialogFlowTest, DestinationsOfTheTableAndOfTheSendRequest) {
    struct Case {
        const char* what;
        std::vector<std::string> table;
        bool request;
        std::vector<std::string> to;  // with `request`: the records; "null": a count of 3 and no array
        std::string message;
    } cases[] = {
        {"the table up to its first empty record", {"alice", "bob[x]", "", "carol"}, false, {}, "alice,bob[x]"},
        {"a 16-character id is read whole", {"abcdefghijklmnop"}, false, {}, "abcdefghijklmnop"},
        {"an empty first record: none", {"", "alice"}, false, {}, ""},
        {"the request's records replace the table's, kind 0", {"carol"}, true, {"alice", "bob"}, "alice,bob"},
        {"a request of no records keeps the table's", {"carol[x]"}, true, {}, "carol[x]"},
        {"three records without an array give none", {"carol"}, true, {"null"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one work area. Without the clearing, a request address or table records
        // of the case before would reach the next one, and a case without a request would read a
        // stale one.
        std::memset(area_, 0, kWorkAreaSize);
        SetMode(kModeSend, 1);
        // An empty id copies no bytes, so its record stays zero from the memset above. In the
        // first case that zero record ends the table, and "carol" behind it must not show up.
        SetTable(c.table);
        if (c.request) {
            // The "null" case first builds a request for which SetSendRequest writes neither array
            // nor count, then raises only the count to 3. The address has to be widened from the
            // 32-bit word in the work area to a pointer.
            if (!c.to.empty() && c.to[0] == "null") {
                SetSendRequest({});
                const uint32_t request = Word(DialogParam::kSendRequestOffset);
                StoreU32(static_cast<uint8_t*>(WidenHostAddress(request)) + SendRequestView::kCountOffset, 3);
            } else {
                SetSendRequest(c.to);
            }
        }
        // The Shutdown of the case before set this flag. Clearing it lets TearDown shut this
        // case's dialog down if the test stops early.
        shutDown_ = false;
        Open();
        // Nothing has woken the dialog yet, so this shows what Open alone put in the message. It
        // must be read before Shutdown, while there is still an owner.
        EXPECT_EQ(Describe(OwnerMessage().GetDestinations()), c.message);
        Shutdown();
    }
}

TEST_F(DialogFlowTest, ShutdownWritesBackTheDestinationsAndTheBody) {
    SetMode(kModeSend, 1);
    SetTable({"alice", "bob[x]"});
    SetBody(u"Body text");
    Start();
    ASSERT_TRUE(Raise("send-canceled"));
    ASSERT_TRUE(Raise("entered"));
    // Ended by the user (result code 1): the message's own destinations go
    // back, "x" in byte 20 for the unresolved one.
    std::memset(area_ + kWorkHxIdOffset, 0xEE, 16 * kHxIdSize);
    // Filling the records and clearing the body removes what SetTable and SetBody wrote, so the
    // values checked below can only come from the write-back.
    std::memset(area_ + kWorkBodyOffset, 0, kBodyBytes);
    Finish();
    Shutdown();
    // Six bytes take in the zero after the id. Had only the five letters been written, the 0xEE
    // fill would show here.
    EXPECT_EQ(std::memcmp(area_ + kWorkHxIdOffset, "alice\0", 6), 0);
    EXPECT_EQ(area_[kWorkHxIdOffset + kHxIdMarkOffset], 0);
    EXPECT_EQ(std::memcmp(area_ + kWorkHxIdOffset + kHxIdSize, "bob\0", 4), 0);
    EXPECT_EQ(area_[kWorkHxIdOffset + kHxIdSize + kHxIdMarkOffset], 'x');
    EXPECT_EQ(area_[kWorkHxIdOffset + 2 * kHxIdSize], 0);  // the rest zeroed
    EXPECT_EQ(LoadU16(area_ + kWorkBodyOffset), u'B');
}

// The body is put in after Start, so the dialog was opened on an empty one. If Shutdown wrote that
// empty text back, the first unit would be 0 instead of 'k'.
TEST_F(DialogFlowTest, AnEmptyBodyLeavesTheWorkAreasBody) {
    SetMode(kModeList);
    Start();
    SetBody(u"kept");
    Finish();
    Shutdown();
    EXPECT_EQ(LoadU16(area_ + kWorkBodyOffset), u'k');
}

// Finish must write its whole result on every call, not just on the first. The words are noted
// after one call, the result part is overwritten, and a second call has to bring the same values
// back.
TEST_F(DialogFlowTest, FinishWritesTheSameResultEachTime) {
    SetMode(kModeList);
    Start();
    ASSERT_TRUE(Raise("list-cancel"));
    // The words the result part carries, and the status word.
    const size_t words[] = {kWorkResultMode, kWorkResultSubMode, kWorkResultCallerWord, kWorkResultCode,
                            kWorkResultFinishCode, kWorkResultDestinationCount, kWorkResultPreviewLength,
                            kWorkResultDataLength, kWorkStatusOffset};
    Finish();
    std::vector<uint32_t> first;
    for (size_t w : words) {
        first.push_back(Word(w));
    }
    // Within the filled range, a word that the second Finish left alone would read 0x55555555 and
    // fail the comparison.
    std::memset(area_ + kWorkResultOffset, 0x55, kWorkResultSize + 4);
    Finish();
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) {
        EXPECT_EQ(Word(words[i]), first[i]) << words[i];
    }
    // Index 3 is kWorkResultCode in the list above, so reordering that list would change what is
    // checked here.
    EXPECT_EQ(first[3], 3u);
}

TEST_F(DialogFlowTest, SendRequestPartsBecomeTheMessage) {
    // The frozen time makes the expiry exact: 23:00:30 plus 90 minutes passes midnight and gives
    // 00:30:30 on the 25th. The fraction of a second given here does not appear in the expected
    // text.
    qeltest::FreezeClock(qeltest::TickOf(2026, 12, 24, 23, 0, 30, 123456));
    struct Case {
        uint16_t expiry;
        std::string date;  // FormatFull of the expiry ("" none)
    } cases[] = {{0, ""}, {90, "2026-12-25 00:30:30.000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expiry);
        std::memset(area_, 0, kWorkAreaSize);
        SetMode(kModeSend, 2);
        SetSendRequest({"alice"}, "Sub\xC3\xA9", c.expiry);
        shutDown_ = false;
        Open();
        const MessageParam m = OwnerMessage();
        EXPECT_EQ(m.GetKind(), kMessageKindInvitation);
        // The two UTF-8 bytes C3 A9 must arrive as the single UTF-16 unit 00E9, which shows the
        // subject is converted and not widened byte by byte.
        EXPECT_EQ(std::u16string(m.GetSubject().GetText()), u"Sub\u00e9");
        // Year 0 stands for a message without expiry and is turned into "", so both cases fit one
        // comparison.
        EXPECT_EQ(m.GetExpiryDate().GetYear() == 0 ? std::string() : m.GetExpiryDate().FormatFull().GetText(), c.date);
        Shutdown();
    }
    qeltest::ReleaseClock();
}

// A title name that is set but empty falls back to the title id, while one that is not set leaves
// the name empty. The title id and content id stay the same in all three cases.
TEST_F(DialogFlowTest, CallerIdentityFromTheApplication) {
    struct Case {
        const char* titleName;  // parameter 10, null when not set
        std::u16string expected;
    } cases[] = {{"Star Runner", u"Star Runner"}, {"", u"QELT10000"}, {nullptr, u""}};
    qeltest::SetAppTitleId("QELT10000");
    qeltest::SetAppParam(APPMGR_PARAM_CONTENT_ID, "content-1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titleName == nullptr ? "(none)" : c.titleName);
        qeltest::SetAppParam(APPMGR_PARAM_TITLE_NAME, c.titleName);
        std::memset(area_, 0, kWorkAreaSize);
        SetMode(kModeList);
        shutDown_ = false;
        Open();
        const MessageParam m = OwnerMessage();
        EXPECT_EQ(std::string(m.GetTitleId().GetText()), "QELT10000");
        EXPECT_EQ(std::string(m.GetContentId().GetText()), "content-1");
        EXPECT_EQ(std::u16string(m.GetTitleName().GetText()), c.expected);
        Shutdown();
    }
}

TEST_F(DialogFlowTest, WakeUpByMode) {
    struct Case {
        int32_t mode;
        bool key;
        std::string page;  // the first page line ("" none)
    } cases[] = {
        {kModeList, false, "page list command=2 items=0"},
        {kModeConfirm, false, "page list command=2 items=0"},  // no key: the list
        {kModeConfirm, true, "page confirm command=2 key=k"},
        {5, false, ""},
        {0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::memset(area_, 0, kWorkAreaSize);
        SetMode(c.mode);
        if (c.key) {
            SetListKey("k");
        }
        shutDown_ = false;
        Open();
        // Waking twice checks that a repeated call asks the mailer again. Only the first page line
        // is compared, and for modes 5 and 0 there must be none.
        WakeUp();
        WakeUp();
        Settle();
        const std::vector<std::string> pages = Pages();
        EXPECT_EQ(pages.empty() ? std::string() : pages[0], c.page);
        // Every wake-up asks the mailer to initialize, whatever the mode.
        int32_t initializes = 0;
        for (const std::string& call : Mailer()->Calls()) {
            initializes += call == "Initialize" ? 1 : 0;
        }
        EXPECT_EQ(initializes, 2);
        Shutdown();
    }
}

// The four bytes are red, green, blue and alpha, each divided by 255. 128 gives about 0.50196,
// hence the tolerance for green, while 255 and 0 give exactly 1 and 0.
TEST_F(DialogFlowTest, ColourBytesBecomeFloats) {
    SetMode(kModeList);
    const uint8_t colour[4] = {255, 128, 0, 255};
    std::memcpy(area_ + kWorkColourOffset, colour, 4);
    Open();
    const BgColor c = GetDialogController().GetColour();
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_NEAR(c.g, 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
}

}  // namespace
}  // namespace core
