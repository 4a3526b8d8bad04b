// The GUI owner with recording pages and a scripted check job: what each
// page action hands the pages, the page map, the result record, the data
// request and the destination check's outcomes.
#include "core/gui_owner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/notification.h"
#include "core/dialog_factories.h"
#include "core/host_address.h"
#include "core/image_cache.h"
#include "core/image_queue_gate.h"
#include "fake_mailer_proxy.h"
#include "dialog_test_globals.h"
#include "tools/host/host_memory.h"

namespace core {
namespace {

// The current test's log, written by every page method and by the page destructor. It has to point
// at a live vector as long as any page exists, so the fixture sets it before the owner opens a
// page and clears it only after the pages are closed.
std::vector<std::string>* g_pageLog = nullptr;

// Two decimals for each channel, so {1, 0.5, 0, 1} reads "1.00,0.50,0.00,1.00". snprintf cuts a
// text that does not fit the array.
std::string Colour(const BgColor& c) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f,%.2f,%.2f,%.2f", c.r, c.g, c.b, c.a);
    return text;
}

std::string Ids(const common::DestinationList& list) {
    std::string out;
    for (const common::Destination& d : list.GetVector()) {
        // The comma goes in only once something has been written, so an empty list gives an empty
        // string and "alice" with "bob" gives "alice,bob".
        out += (out.empty() ? "" : ",") + std::string(d.GetOnlineId().GetText());
    }
    return out;
}

// A page that logs what it is handed: "kind op field=value ...".
class RecordingPage : public TgoGuiBase {
  public:
    // The kind is kept as a bare pointer and has to outlive the page; the factory passes string
    // literals.
    RecordingPage(const char* kind, bool withMailer) : TgoGuiBase(kind), kind_(kind), withMailer_(withMailer) {}
    // Logging here lets a test tell a page that was only closed from one that was also deleted.
    ~RecordingPage() override { g_pageLog->push_back(std::string(kind_) + " deleted"); }
    void Open(common::Result& r, const PageArgument& a) override { Log("open", a), r.SetCode(0); }
    void Close(common::Result& r) override {
        g_pageLog->push_back(std::string(kind_) + " close");
        r.SetCode(0);
    }
    void Update(common::Result& r, const PageArgument& a) override { Log("update", a), r.SetCode(0); }

  private:
    // The argument's dynamic type picks the fields to write, and the first cast that succeeds
    // wins. The page's own kind plays no part: the msgto page is handed a SendPageArgument just as
    // the send page is. An argument of none of these types leaves only the kind and the operation.
    void Log(const char* op, const PageArgument& a) {
        std::string line = std::string(kind_) + " " + op;
        if (auto* s = dynamic_cast<const SendPageArgument*>(&a)) {
            line += " command=" + std::to_string(s->command) + " destination=" +
                    s->destination.GetOnlineId().GetText() + " to=" + Ids(s->message.GetDestinations()) +
                    " option=" + std::to_string(s->sendOption) + " colour=" + Colour(s->colour);
        } else if (auto* l = dynamic_cast<const ListPageArgument*>(&a)) {
            line += " command=" + std::to_string(l->command) + " selection=" + std::to_string(l->selection) +
                    " colour=" + Colour(l->colour);
        } else if (auto* c = dynamic_cast<const InvitationConfirmPageArgument*>(&a)) {
            line += " command=" + std::to_string(c->command) + " selection=" + std::to_string(c->selection) +
                    " kind=" + std::to_string(c->selectionKind) + " key=" + c->message.GetKey().Get().GetText() +
                    " colour=" + Colour(c->colour);
        } else if (auto* g = dynamic_cast<const GetDataPageArgument*>(&a)) {
            line += " command=" + std::to_string(g->command) + " colour=" + Colour(g->colour);
        } else if (auto* d = dynamic_cast<const MessageDialogArgument*>(&a)) {
            line += " kind=" + std::to_string(d->kind) + " code=" + std::to_string(d->code) + " text=" +
                    d->text.GetText() + " value=" + std::to_string(d->value);
        }
        line += withMailer_ ? " mailer" : "";
        g_pageLog->push_back(line);
    }
    const char* kind_;
    bool withMailer_;
};

// A check job whose outcome the test sets before it runs.
class ScriptedCheck : public TgoHxCheckJobInterface {
  public:
    explicit ScriptedCheck(const common::DestinationList& list) : TgoHxCheckJobInterface("ScriptedCheck"), list_(list) {}
    void SetFinishCallback(FinishCallback f, void* u) override {
        callback_ = f;
        user_ = u;
    }
    // From here until ReleaseSelfReference the job holds a reference to itself.
    void SetSelfReference(const OruSharedRef<TgoHxCheckJobInterface>& self) override { self_ = self; }
    void ReleaseSelfReference() override { self_.Reset(); }
    const common::DestinationList& GetDestinations() const override { return list_; }
    int32_t GetLastError() const override { return error_; }
    const HxIdTable& GetIdentityTable() const override { return table_; }
    // Ids that begin with "no" come out unresolved: kind 1, no new label and a zero identity
    // record. The others get the label "<id>@example.org" and a marked record. The return value is
    // 0 in either case; the scripted status travels through GetLastError instead.
    int32_t Run() override {
        for (int32_t i = 0; i < list_.Count(); ++i) {
            common::Destination& d = list_.GetVector()[i];
            if (std::string(d.GetOnlineId().GetText()).rfind("no", 0) == 0) {
                d.SetKind(1);
            } else {
                d.SetLabel(OruString((std::string(d.GetOnlineId().GetText()) + "@example.org").c_str()));
                // Record i belongs to destination i: {"alice", "bob"} marks records 0 and 1 with
                // 'A' and 'B', while {"nox", "bob", "noy"} marks only record 1, with 'B'.
                BytesOf(table_.records[i])[0] = static_cast<uint8_t>('A' + i);
            }
        }
        // Read when the job runs, so a test has to set s_error before it starts the check.
        error_ = s_error;
        return 0;
    }
    void Finish(int32_t r) override {
        // This local reference keeps the job alive to the end of the function. Without it,
        // dropping self_ could delete the object while its own method is still running.
        OruSharedRef<TgoHxCheckJobInterface> self = self_;
        if (callback_ != nullptr) {
            callback_(r, self, user_);
        }
        ReleaseSelfReference();
    }
    // Static because the factory creates the job during the owner's check, where the test has no
    // hold on the instance. SetUp puts it back to 0.
    static int32_t s_error;

  private:
    common::DestinationList list_;
    HxIdTable table_{};
    int32_t error_ = 0;
    FinishCallback callback_ = nullptr;
    void* user_ = nullptr;
    OruSharedRef<TgoHxCheckJobInterface> self_;
};
int32_t ScriptedCheck::s_error = 0;

// The owner's one observer: the codes it notified.
class CodeLog : public common::ObserverInterface {
  public:
    // The cast is unchecked, so each event sent to this observer has to be a common::Notification.
    // The lock and the signal allow it to arrive on another thread than the one waiting.
    void OnNotify(const common::Value& e) override {
        std::lock_guard<std::mutex> guard(lock_);
        codes_.push_back(static_cast<const common::Notification&>(e).GetCode());
        changed_.notify_all();
    }
    // n counts the codes since the test began, not the new ones, and the whole list is returned.
    // After five seconds the wait gives up and returns what there is, so the caller has to check
    // the size or the contents.
    std::vector<uint32_t> WaitFor(size_t n) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(5), [&] { return codes_.size() >= n; });
        return codes_;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<uint32_t> codes_;
};

// Where a factory function takes a mailer, the page records only whether the pointer was set,
// which is how the log shows that the owner passed it on.
PageFactory RecordingFactory() {
    PageFactory f;
    f.createSendGui = [](mailer::TgoMailerProxyInterface* m) -> TgoGuiBase* { return new RecordingPage("send", m != nullptr); };
    f.createListGui = [](mailer::TgoMailerProxyInterface* m) -> TgoGuiBase* { return new RecordingPage("list", m != nullptr); };
    f.createInvitationConfirmGui = [](mailer::TgoMailerProxyInterface* m) -> TgoGuiBase* {
        return new RecordingPage("confirm", m != nullptr);
    };
    f.createMsgToGui = []() -> TgoGuiBase* { return new RecordingPage("msgto", false); };
    f.createMessageDialog = []() -> TgoGuiBase* { return new RecordingPage("dialog", false); };
    f.createGetDataGui = [](mailer::TgoMailerProxyInterface* m) -> TgoGuiBase* { return new RecordingPage("getdata", m != nullptr); };
    f.createHxCheckJob = [](const common::DestinationList& l) -> TgoHxCheckJobInterface* { return new ScriptedCheck(l); };
    return f;
}

// The key is fixed at "w", which a page's log line can show. The labels stay empty, so a label
// found later must come from a check.
MessageParam WithDestinations(const std::vector<std::string>& ids) {
    MessageParam m;
    m.SetKey(common::StringKey(OruString("w")));
    common::DestinationList list;
    for (const std::string& id : ids) {
        list.GetVector().PushBack(common::Destination(OruString(id.c_str()), OruString()));
    }
    m.SetDestinations(list);
    return m;
}

class GuiOwnerTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(StartDialogTestGlobals(), 0); }
    void SetUp() override {
        g_pageLog = &pageLog_;
        // Set anew for each test because a test may replace it, as the closing test does with a
        // factory that makes no list page.
        SetPageFactory(RecordingFactory());
        (void)OpenDialogImageQueue();
        mailer_.Open();
        owner_.AddObserver(&codes_);
        // Not all zeros, so that a page argument that was given no colour stands out in the log.
        owner_.SetBgColor(BgColor{1.0f, 0.5f, 0.0f, 1.0f});
        owner_.SetSendOption(6);
        ScriptedCheck::s_error = 0;
    }
    void TearDown() override {
        CloseDialogImageQueue();
        // Closing the pages writes to the log, so this has to come before g_pageLog is cleared.
        owner_.CloseAllPages();
        g_pageLog = nullptr;
    }

    std::vector<std::string> pageLog_;
    CodeLog codes_;
    FakeMailerProxy mailer_;
    // Keep this member last: members are destroyed in reverse order, so the owner goes while the
    // log, the observer and the mailer it was given still exist.
    TgoGuiStateMachine owner_{&codes_, &mailer_, WithDestinations({"alice", "bob"})};
};

TEST_F(GuiOwnerTest, PageActionsHandEachPageItsArgument) {
    // "carol" shows up only in the editor's update line; the send page's lines and the editor's
    // open line have an empty destination.
    owner_.AddPendingDestination(common::Destination(OruString("carol"), OruString()));
    owner_.OpenSendGui(1);
    owner_.UpdateSendGui(0);
    owner_.OpenMsgToGui(1);
    owner_.UpdateMsgToGui(4);
    // For the list page, the number given to the open call is the selection, with command 0, while
    // the number given to the update is the command, with selection 0.
    owner_.OpenListGui(-1);
    owner_.UpdateListGui(2);
    owner_.OpenInvitationConfirmGui(3, 7, WithDestinations({}));
    owner_.UpdateInvitationConfirmGui(2, MessageParam());
    owner_.OpenGetDataGui();
    // Unlike the updates above, this one hands over no background colour, hence the four zeros
    // expected below.
    owner_.UpdateGetDataGui(1);
    owner_.OpenMessageDialog(9, -5, OruString("t"));
    // Six kinds of page are open side by side; an update goes to the page already open and adds
    // none.
    EXPECT_EQ(owner_.GetOpenPageCount(), 6);
    const std::string colour = "colour=1.00,0.50,0.00,1.00";
    EXPECT_EQ(pageLog_, (std::vector<std::string>{
                            "send open command=1 destination= to=alice,bob option=6 " + colour + " mailer",
                            "send update command=0 destination= to=alice,bob option=6 " + colour + " mailer",
                            "msgto open command=1 destination= to=alice,bob option=6 " + colour,
                            // The editor's update carries the typed destination awaiting its check.
                            "msgto update command=4 destination=carol to=alice,bob option=6 " + colour,
                            "list open command=0 selection=-1 " + colour + " mailer",
                            "list update command=2 selection=0 " + colour + " mailer",
                            "confirm open command=0 selection=3 kind=7 key=w " + colour + " mailer",
                            "confirm update command=2 selection=0 kind=0 key= " + colour + " mailer",
                            "getdata open command=0 " + colour + " mailer",
                            "getdata update command=1 colour=0.00,0.00,0.00,0.00 mailer",
                            "dialog open kind=9 code=-5 text=t value=0",
                        }));
}

TEST_F(GuiOwnerTest, ClosingTakesThePageOutOfTheMapAndDeletesIt) {
    owner_.OpenSendGui(1);
    owner_.CloseSendGui();
    owner_.CloseSendGui();
    owner_.UpdateSendGui(1);  // nothing is open: nothing happens
    EXPECT_EQ(owner_.GetOpenPageCount(), 0);
    // Open, close and deleted make three lines; the second close and the update after it add
    // nothing.
    EXPECT_EQ(pageLog_.size(), 3u);
    EXPECT_EQ(pageLog_[1], "send close");
    EXPECT_EQ(pageLog_[2], "send deleted");

    // A page the factory cannot make is not opened; the rest goes on.
    PageFactory none = RecordingFactory();
    none.createListGui = [](mailer::TgoMailerProxyInterface*) -> TgoGuiBase* { return nullptr; };
    SetPageFactory(none);
    owner_.OpenListGui(0);
    owner_.UpdateListGui(2);
    owner_.CloseListGui();
    EXPECT_EQ(owner_.GetOpenPageCount(), 0);
}

TEST_F(GuiOwnerTest, ResultRecordAndRequests) {
    const DialogResult fresh = owner_.GetResult();
    // -1 stands until SetResultCode is called.
    EXPECT_EQ(fresh.GetResultCode(), -1);
    EXPECT_EQ(fresh.GetFinishCode(), 0u);
    // The two destinations of the fixture's message, "alice" and "bob".
    EXPECT_EQ(fresh.GetWord(DialogResult::kDestinationCountOffset), 2u);

    owner_.SetResultCode(2);
    owner_.SetFinishStatus(1);
    ResultMessageRecord record{};
    // Marks the first byte so that the record's place in the result can be seen at kRecordOffset.
    record.bytes[0] = 'k';
    owner_.SetResultRecord(record);
    const DialogResult done = owner_.GetResult();
    EXPECT_EQ(done.GetResultCode(), 2);
    EXPECT_EQ(done.GetFinishCode(), 1u);
    EXPECT_EQ(done.bytes[DialogResult::kRecordOffset], 'k');

    owner_.RequestFinish();
    EXPECT_EQ(owner_.GetStatus(), 1);
    owner_.OpenFriendList();
    EXPECT_EQ(owner_.GetStatus(), 2);
    owner_.OpenLogList();
    EXPECT_EQ(owner_.GetStatus(), 3);
    owner_.PostOpenGui();
    owner_.PostSendWaitSucceeded();
    EXPECT_EQ(codes_.WaitFor(2), (std::vector<uint32_t>{0x2018, 0x300D}));
}

TEST_F(GuiOwnerTest, DataRequestMarksUsedByTheLowTwoBitsOfTheOption) {
    // The request and the parameter block hold addresses as 32-bit words, so the buffers they
    // point to come from LowMemory.
    host::LowMemory memory;
    uint8_t* request = memory.Allocate(DataRequestView::kSize);
    std::memcpy(request, "key72", 5);
    uint8_t* preview = memory.Allocate(10);
    StoreU32(request + DataRequestView::kPreviewOffset, host::LowMemory::AddressOf(preview));
    StoreU32(request + DataRequestView::kPreviewCapacityOffset, 10);
    StoreU32(request + DataRequestView::kDataCapacityOffset, 99);  // no buffer: no room
    // 0 and 4 have both low bits clear and give a last argument of 0; 1, 2 and 3 have at least one
    // of them set and give 1. The 4 shows that a higher bit does not count.
    for (uint32_t option : {0u, 4u, 1u, 2u, 3u}) {
        DialogParam p{};
        p.SetWord(DialogParam::kSendOptionOffset, option);
        p.SetWord(DialogParam::kDataRequestOffset, host::LowMemory::AddressOf(request));
        owner_.SetDataRequest(p);
        owner_.RequestMessageData();
    }
    // The call list is read only once the mailer has gone idle, so that all five requests are in
    // it.
    ASSERT_TRUE(mailer_.WaitIdle(5000));
    std::vector<std::string> details;
    for (const std::string& call : mailer_.Calls()) {
        if (call.rfind("GetMessageDetail", 0) == 0) {
            details.push_back(call);
        }
    }
    EXPECT_EQ(details, (std::vector<std::string>{"GetMessageDetail(key72,10,0,0)", "GetMessageDetail(key72,10,0,0)",
                                                 "GetMessageDetail(key72,10,0,1)", "GetMessageDetail(key72,10,0,1)",
                                                 "GetMessageDetail(key72,10,0,1)"}));
}

// The outcome depends on the destinations as well as on the status. 0x8055081B with "alice"
// resolved is a success; with "nox" and "noy" unresolved it reports kind 8 and lists both.
// 0x80550702 reports kind 9 with the status as the error code. The cases share one owner, so their
// order matters: each starts from the identity table the one before left.
TEST_F(GuiOwnerTest, CheckOutcomes) {
    struct Case {
        const char* what;
        std::vector<std::string> ids;
        int32_t status;
        uint32_t code;
        int32_t kind;
        std::string text;
        int32_t errorCode;
        std::string destinationsAfter;  // the working message's, with labels
        uint8_t firstIdentity;  // a failed check keeps the last successful one's table
    } cases[] = {
        {"every destination resolved", {"alice", "bob"}, 0, 0x3006, 0, "", 0, "alice@example.org,bob@example.org", 'A'},
        {"no such user counts as resolved", {"alice"}, static_cast<int32_t>(0x8055081Bu), 0x3006, 0, "", 0,
         "alice@example.org", 'A'},
        {"two of three unresolved", {"nox", "bob", "noy"}, static_cast<int32_t>(0x8055081Bu), 0x3005, 8,
         "  nox\n  noy\n", 0, "-,-", 'A'},
        {"a failed look-up", {"alice"}, static_cast<int32_t>(0x80550702u), 0x3005, 9, "", static_cast<int32_t>(0x80550702u),
         "-,-", 'A'},
        {"an empty list", {}, 0, 0x3006, 0, "", 0, "", 0},
    };
    // Counts the codes over all the cases, as WaitFor does; each check is expected to notify
    // exactly one.
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two destinations without labels, so "-,-" afterwards means that a failed check left the
        // working message alone.
        owner_.SetMessageParam(WithDestinations({"old", "list"}));
        owner_.SetErrorKind(0);
        owner_.SetErrorCode(0);
        owner_.SetErrorText(OruString());
        ScriptedCheck::s_error = c.status;
        owner_.StartSendDestinationCheck(WithDestinations(c.ids));
        const std::vector<uint32_t> codes = codes_.WaitFor(++seen);
        ASSERT_EQ(codes.size(), seen);
        EXPECT_EQ(codes.back(), c.code);
        // Read as soon as the code arrives, so the owner has to store the error and the message
        // before it notifies.
        EXPECT_EQ(owner_.GetErrorKind(), c.kind);
        EXPECT_EQ(std::string(owner_.GetErrorText().GetText()), c.text);
        EXPECT_EQ(owner_.GetErrorCode(), c.errorCode);
        std::string after;
        for (const common::Destination& d : owner_.GetMessageParam().GetDestinations().GetVector()) {
            after += (after.empty() ? "" : ",") + std::string(d.GetLabel().IsEmpty() ? "-" : d.GetLabel().GetText());
        }
        EXPECT_EQ(after, c.destinationsAfter);
        EXPECT_EQ(BytesOf(owner_.GetHxIdTable().records[0])[0], c.firstIdentity);
    }

    // A typed destination's success keeps the message and the table.
    owner_.SetMessageParam(WithDestinations({"old"}));
    // The scripted status is still 0 from the last case. The job marks record 0 of its own table
    // with 'A' for "carol", so the 0 expected below shows that the owner kept the zeroed table of
    // the empty-list case.
    owner_.StartInputDestinationCheck(common::Destination(OruString("carol"), OruString()));
    EXPECT_EQ(codes_.WaitFor(++seen).back(), 0x3006u);
    EXPECT_EQ(Ids(owner_.GetMessageParam().GetDestinations()), "old");
    EXPECT_EQ(BytesOf(owner_.GetHxIdTable().records[0])[0], 0);
}

}  // namespace
}  // namespace core
