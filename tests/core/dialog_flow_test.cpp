// Whole dialogs through the exports, with the script pages and a fake
// mailer: each mode's ends, the failures the dialog must survive, and the
// races, forced by ordering the posts.
#include <chrono>
#include <cstring>
#include <thread>

#include "core/dialog_controller.h"
#include "core/dialog_factories.h"
#include "core/plugin_exports.h"
#include "dialog_flow_fixture.h"
#include "platform/appmgr/appmgr.h"
#include "platform/oru/oru_host.h"
#include "platform/testing/appmgr_app_seam.h"
#include "tools/host/script_pages/script_pages.h"

namespace core {
namespace {

using Answer = FakeMailerProxy::Answer;

// The finish code of an aborted dialog, next to the 0 and 1 that the tests below expect after a
// send and after a cancel.
constexpr uint32_t kFinishAborted = 2;

// Compares whole lines, so a log entry with further fields does not match a shorter one.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

// Matches the start of a call, so "CancelJob" fits whatever its arguments are. Keep the
// parenthesis where names share a start: "GetMessage(" must not match "GetMessageDetail(" or
// "GetMessagesInfo(".
bool Called(FakeMailerProxy* mailer, const std::string& prefix) {
    for (const std::string& call : mailer->Calls()) {
        if (call.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Waits (5 s at most) until the mailer was called so.
bool WaitForCall(FakeMailerProxy* mailer, const std::string& prefix) {
    // Polling is for jobs that never answer, where Settle would keep seeing a busy mailer and use
    // up its whole 10 seconds. The call is looked for before the time, so one made already
    // succeeds at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Called(mailer, prefix)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A 16-character id has no terminating zero in its record, so the length is bounded instead of
// trusting one to follow.
std::string OnlineIdAt(const uint8_t* area, size_t index) {
    const char* id = reinterpret_cast<const char*>(area + kWorkHxIdOffset + index * kHxIdSize);
    return std::string(id, strnlen(id, 16));
}

// The working message the owner holds, read on the UI thread.
MessageParam OwnerMessage() {
    // Stays default constructed when there is no owner, so the caller sees an empty message.
    MessageParam m;
    struct Box {
        MessageParam* out;
    } box{&m};
    (void)OruHost_RunOnUi(
        [](void* b) {
            TgoGuiStateMachine* owner = GetDialogController().GetOwner();
            if (owner != nullptr) {
                *static_cast<Box*>(b)->out = owner->GetMessageParam();
            }
        },
        &box);
    return m;
}

TEST_F(DialogFlowTest, SendToGivenDestinations) {
    // The counters are not tied to one dialog, so they are reset for the exact counts at the end
    // to mean this one.
    OruDist_ResetCalls();
    SetMode(kModeSend, 2);
    SetSendRequest({"alice", "bob"}, "Come and play");
    Start();
    EXPECT_EQ(Pages(), std::vector<std::string>{"page send command=1 option=0 to=alice,bob"});

    ASSERT_TRUE(Raise("submit"));
    EXPECT_TRUE(Called(Mailer(), "SendMessage(2)"));
    // Request 1 asks the host to finish. The test plays the host, so it has to call Finish and
    // Shutdown itself afterwards.
    EXPECT_EQ(Requests(), std::vector<int32_t>{1});
    EXPECT_TRUE(Pages().empty());
    // Raise settles before it returns, so both wait dialogs have come and gone by now. Only the
    // log can show that they were open.
    const std::vector<std::string> log = TakeLog();
    EXPECT_TRUE(Has(log, "open dialog command=1"));  // the check, then the wait
    EXPECT_TRUE(Has(log, "open dialog command=2"));  // sending
    EXPECT_TRUE(Has(log, "close send"));

    Finish();
    EXPECT_EQ(ResultCode(), 0);
    EXPECT_EQ(FinishCode(), 0u);
    EXPECT_EQ(Word(kWorkResultDestinationCount), 2u);
    EXPECT_EQ(Word(kWorkStatusOffset), 1u);
    Shutdown();
    // The sent dialog hands back the resolved identities: the id and the
    // account's number at byte 24.
    EXPECT_EQ(OnlineIdAt(Area(), 0), "alice");
    EXPECT_EQ(Area()[kWorkHxIdOffset + 24], 1);
    EXPECT_EQ(OnlineIdAt(Area(), 1), "bob");
    EXPECT_EQ(Area()[kWorkHxIdOffset + kHxIdSize + 24], 2);
    EXPECT_EQ(OnlineIdAt(Area(), 2), "");
    EXPECT_EQ(qeltest::Launches().size(), 0u);
    EXPECT_EQ(FakeMailerProxy::Current(), nullptr);
    OruDistCalls dist;
    char path[16];
    // Read after Shutdown, so that the counts cover the whole dialog including its end.
    OruDist_GetCalls(&dist, path, sizeof path);
    EXPECT_EQ(dist.prepared, 1);
    EXPECT_EQ(dist.applied, 1);
    EXPECT_STREQ(path, "/dist");
    EXPECT_EQ(dist.ended, 1);
}

// Follows typed ids through the editor: each one is checked on its own, a failed one shows a
// dialog and leaves the list as it was, and only "msgto-ok" hands the list to the send page. The
// message is empty until then, which is why its count is still 0 after the first successful check.
TEST_F(DialogFlowTest, TypedDestinationIsCheckedThenAddedByTheEditor) {
    SetMode(kModeSend, 1);
    SetSendRequest({});
    Start();
    EXPECT_EQ(PageOf("send"), "page send command=0 option=0 to=");
    ASSERT_TRUE(Raise("msgto"));
    EXPECT_EQ(PageOf("msgto"), "page msgto command=0 option=0 to=");

    ASSERT_TRUE(Raise("add bob"));
    // The editor shows command 4 after an id was added and command 5 after the failure dialog was
    // closed, with the same list in both.
    EXPECT_EQ(PageOf("msgto"), "page msgto command=4 option=0 to=bob");
    // A typed check's success keeps the working message as it was.
    EXPECT_EQ(OwnerMessage().GetDestinations().Count(), 0);

    // The id has a valid form but no entry in the directory, so it fails in the lookup. "9bad"
    // further down fails earlier, on its form, and ends in a different dialog kind.
    ASSERT_TRUE(Raise("add nobody"));  // not in the directory
    EXPECT_EQ(PageOf("dialog"), "page dialog kind=8 code=0x00000000 text=\"  nobody\\n\"");
    ASSERT_TRUE(Raise("entered"));
    EXPECT_EQ(PageOf("msgto"), "page msgto command=5 option=0 to=bob");

    ASSERT_TRUE(Raise("add 9bad"));  // fails the online-id check
    // The error state shows the error text as it stands: the failed ids of
    // the last check.
    EXPECT_EQ(PageOf("dialog"), "page dialog kind=15 code=0x80102C00 text=\"  nobody\\n\"");
    ASSERT_TRUE(Raise("entered"));

    ASSERT_TRUE(Raise("msgto-ok"));
    EXPECT_EQ(PageOf("send"), "page send command=0 option=0 to=bob");
    ASSERT_TRUE(Raise("submit"));
    EXPECT_TRUE(Called(Mailer(), "SendMessage(1)"));
    Finish();
    EXPECT_EQ(ResultCode(), 0);
    Shutdown();
    EXPECT_EQ(OnlineIdAt(Area(), 0), "bob");
}

// Runs the ways a send can end without success. A cancel gives finish code 1, with result code 3
// when the destinations were given and 1 when they were to be typed. A failed send gives 1 and
// finish code 0 once its dialog is closed. In the last case "zed" is unknown, so the first
// "entered" only returns to the send page, and the cancel after it decides the result.
TEST_F(DialogFlowTest, CancelAndFailureEnds) {
    struct Case {
        const char* what;
        std::vector<std::string> to;
        Answer send;
        std::vector<std::string> words;
        std::string dialog;  // the dialog shown before the last word
        int32_t resultCode;
        uint32_t finish;
    };
    const Case cases[] = {
        {"cancel with given destinations", {"alice"}, Answer{}, {"send-canceled", "entered"},
         "page dialog kind=3 code=0x00000000 text=\"\"", 3, 1},
        {"cancel with typed destinations", {}, Answer{}, {"send-canceled", "entered"},
         "page dialog kind=3 code=0x00000000 text=\"\"", 1, 1},
        {"send refused by the service", {"alice"}, Answer{-2, -15, 0, false}, {"submit", "entered"},
         "page dialog kind=12 code=0x80102CF1 text=\"\"", 1, 0},
        {"send failed", {"alice"}, Answer{-1, -8, 0, false}, {"submit", "entered"},
         "page dialog kind=7 code=0x80102CEA text=\"\"", 1, 0},
        {"destination unknown, then cancel", {"alice", "zed"}, Answer{}, {"submit", "entered", "send-canceled", "entered"},
         "page dialog kind=3 code=0x00000000 text=\"\"", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set in every case, including those with a plain Answer{}, because the failure chosen by
        // one case would otherwise still apply to the next.
        FakeMailerProxy::SetDefaultAnswer(mailer::kJobTypeSendMessage, c.send);
        std::memset(area_, 0, kWorkAreaSize);
        SetMode(kModeSend, 1);
        SetSendRequest(c.to);
        shutDown_ = false;
        Start();
        for (size_t i = 0; i < c.words.size(); ++i) {
            // The dialog is checked just before the last word, since that word closes it. For the
            // five-step path of an unknown destination this means the cancel question and not the
            // earlier error.
            if (i + 1 == c.words.size()) {
                EXPECT_EQ(PageOf("dialog"), c.dialog);
            }
            ASSERT_TRUE(Raise(c.words[i])) << c.words[i];
        }
        EXPECT_TRUE(Pages().empty());
        Finish();
        EXPECT_EQ(ResultCode(), c.resultCode);
        EXPECT_EQ(FinishCode(), c.finish);
        Shutdown();
    }
}

// Takes one message from the list to its confirm page and accepts it. The order matters at the
// end: Finish fills in the result record, but the launch must not happen before Shutdown.
TEST_F(DialogFlowTest, ListConfirmAndAcceptLaunches) {
    MessageRecord record;
    record.SetKey(common::StringKey(OruString("1001")));
    record.SetSender(common::Destination(OruString("alice"), OruString()));
    record.SetSize(3);
    Answer later;
    FakeMailerProxy::SetDefaultAnswer(mailer::kJobTypeGetMessagesInfo, later);
    SetMode(kModeList, 2);
    Open();
    // The mailer exists only once Open has run, and the wake-up starts the first job, so its data
    // must be put in between the two. Start would leave no room for that.
    Mailer()->SetMailList({MessageItem(1, common::StringKey(OruString("1001")), record)});
    MessageParam invitation;
    // The key holds characters that need escaping in a query. In the launch text '&' becomes %26,
    // '=' becomes %3D and the space becomes %20, while the result record carries the key
    // unchanged.
    invitation.SetKey(common::StringKey(OruString("u&x=1 2")));
    invitation.SetKind(kMessageKindInvitation);
    invitation.SetTitleId(OruString("QTVR40210"));
    invitation.SetCommunicationId(OruString("ABCD12345_00"));
    invitation.SetSender(common::Destination(OruString("alice"), OruString()));
    invitation.SetBody(OruWString(u"Let's play"));
    Mailer()->SetJobMessage(invitation);
    WakeUp();
    Settle();
    EXPECT_TRUE(Called(Mailer(), "GetMessagesInfo(200)"));
    EXPECT_EQ(PageOf("list"), "page list command=2 items=1");

    // Choosing an item cancels a job and then fetches the message by its listed key, 1001. The
    // page shows the key of the message that the fetch delivered, which is why it differs from the
    // one asked for.
    ASSERT_TRUE(Raise("confirm 1"));
    EXPECT_TRUE(Called(Mailer(), "CancelJob"));
    EXPECT_TRUE(Called(Mailer(), "GetMessage(1001)"));
    EXPECT_EQ(PageOf("confirm"), "page confirm command=2 key=u&x=1 2");
    ASSERT_TRUE(Raise("accept"));
    EXPECT_EQ(Requests(), std::vector<int32_t>{1});
    Finish();
    EXPECT_EQ(ResultCode(), 2);
    EXPECT_EQ(FinishCode(), 0u);
    // The record of the accepted message: its key, the sender's identity,
    // the body as UTF-8.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Area() + kWorkResultRecord)), "u&x=1 2");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Area() + kWorkResultRecord + 88)), "alice");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Area() + kWorkResultRecord + 124)), "Let's play");
    // Accepting and finishing must not launch anything yet; the same list is read again after
    // Shutdown and then holds one entry.
    EXPECT_TRUE(qeltest::Launches().empty());
    Shutdown();
    const std::vector<qeltest::LaunchRequest> launches = qeltest::Launches();
    // A fatal check, because the lines below read the first entry and would go past the end of an
    // empty list.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].flags, 0x120000u);
    EXPECT_EQ(launches[0].text,
              "qvpy:play?hxcommid=ABCD12345_00&titleid=QTVR40210&type=INVITATION_MESSAGE&uid=u%26x%3D1%202");
}

// The dialog starts on the confirm page with no list behind it, so "back" ends it, with result
// code 3 and finish code 1. The key goes to the mailer as the caller wrote it. The dialog is shut
// down by TearDown.
TEST_F(DialogFlowTest, ConfirmModeEndsByBack) {
    SetMode(kModeConfirm, 2);
    SetListKey("2002");
    Start();
    EXPECT_TRUE(Called(Mailer(), "GetMessage(2002)"));
    EXPECT_EQ(PageOf("confirm"), "page confirm command=2 key=2002");
    ASSERT_TRUE(Raise("back"));
    Finish();
    EXPECT_EQ(ResultCode(), 3);
    EXPECT_EQ(FinishCode(), 1u);
}

TEST_F(DialogFlowTest, GetDataFillsTheCallersBuffers) {
    // Option 1 sets the lowest bit, which comes out as the last argument of the mailer call.
    SetMode(kModeGetData, 1, 1);
    SetDataRequest("3003", 4, 64);
    Open();
    Mailer()->SetDetail("hello", "DATA");
    WakeUp();
    Settle();
    // The preview buffer has 4 bytes; the mark-used bit of the option is set.
    EXPECT_TRUE(Called(Mailer(), "GetMessageDetail(3003,4,64,1)"));
    Finish();
    EXPECT_EQ(ResultCode(), 4);
    // "hello" has five bytes and the buffer four, so "hell" is stored with length 4 and no
    // terminating zero. "DATA" fits its 64 bytes, and its length is the real one, not the
    // capacity.
    EXPECT_EQ(Word(kWorkResultPreviewLength), 4u);
    EXPECT_EQ(Word(kWorkResultDataLength), 4u);
    EXPECT_EQ(std::memcmp(preview_, "hell", 4), 0);
    EXPECT_EQ(std::memcmp(data_, "DATA", 4), 0);
}

// The stated capacity of 100 must become 0 when there is no buffer, or the mailer would be told to
// write to a null address. Option 4 leaves the lowest bit clear, so the last argument is 0.
TEST_F(DialogFlowTest, ACallerBufferNotGivenHasNoRoom) {
    SetMode(kModeGetData, 1, 4);
    SetDataRequest("3003", 0, 64);  // no preview buffer, its capacity word says 100
    Start();
    EXPECT_TRUE(Called(Mailer(), "GetMessageDetail(3003,0,64,0)"));
}

// An Open that fails writes result -1 and its error code straight away. Everything after it must
// be harmless: wake-ups ask for the finish once, no new mailer is made, and Finish and Shutdown
// leave the result, the status word and the table alone.
TEST_F(DialogFlowTest, ADialogThatCannotOpenEndsAtOnceAndWritesNothingMore) {
    struct Case {
        const char* what;
        int32_t mode;
        bool proxy;
        bool dataRequest;
    } cases[] = {
        {"no mailer proxy", kModeList, false, false},
        {"a data fetch without its request", kModeGetData, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.proxy) {
            SetMailerProxyFactory(MailerProxyFactory());
        } else {
            // The case before removed the factory. It has to be put back, or this case would fail
            // for want of a mailer and not for its missing request.
            FakeMailerProxy::Install();
        }
        std::memset(area_, 0, kWorkAreaSize);
        SetMode(c.mode);
        SetTable({"carol"});
        // 7 is a marker: a Finish that wrote the status word, as it does after a normal send,
        // would replace it.
        SetStatus(7);
        shutDown_ = false;
        Open();
        EXPECT_EQ(ResultCode(), -1);
        EXPECT_EQ(FinishCode(), 0x80102C00u);
        const int32_t made = FakeMailerProxy::MadeCount();
        const size_t requests = Requests().size();
        WakeUp();
        WakeUp();
        Settle();
        // The request list grows over the cases, so the count is compared with the one taken
        // before. Two wake-ups must add one request, not two.
        EXPECT_EQ(Requests().size(), requests + 1);
        EXPECT_EQ(FakeMailerProxy::MadeCount(), made);
        Finish();
        Shutdown();
        EXPECT_EQ(ResultCode(), -1);
        EXPECT_EQ(FinishCode(), 0x80102C00u);
        EXPECT_EQ(Word(kWorkStatusOffset), 7u);
        EXPECT_EQ(OnlineIdAt(Area(), 0), "carol");
    }
}

// With a subject, 512 units are accepted and 513 refused; without one, 513 units open as well. So
// the limit on the body depends on the subject being there.
TEST_F(DialogFlowTest, BodyLengthsInSendMode) {
    struct Case {
        size_t units;
        bool subject;
        bool opens;
    } cases[] = {{512, true, true}, {513, true, false}, {513, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        std::memset(area_, 0, kWorkAreaSize);
        SetMode(kModeSend, 1);
        SetSendRequest({"alice"}, c.subject ? "s" : nullptr);
        SetBody(std::u16string(c.units, u'a'));
        shutDown_ = false;
        Open();
        if (c.opens) {
            EXPECT_TRUE(GetDialogController().IsOpen());
            EXPECT_EQ(FinishCode(), 0u);
        } else {
            // The refusal's own record: result code 0, its finish code.
            EXPECT_FALSE(GetDialogController().IsOpen());
            EXPECT_EQ(ResultCode(), 0);
            EXPECT_EQ(FinishCode(), 0x80020403u);
        }
        // The host goes on with the remaining calls after a refusal too. They are made for both
        // outcomes, and the refusal's finish code has to survive them.
        WakeUp();
        Settle();
        Finish();
        Shutdown();
        if (!c.opens) {
            EXPECT_EQ(FinishCode(), 0x80020403u);
            // Shut down left the body as the caller wrote it.
            EXPECT_EQ(LoadU16(Area() + kWorkBodyOffset + 1024), u'a');
        }
    }
}

// Twenty records are offered and the page must stop at u15, the sixteenth. With no request at all
// the dialog still opens, with an empty list and command 0 instead of 1.
TEST_F(DialogFlowTest, SendRequestShapes) {
    struct Case {
        const char* what;
        bool request;
        size_t records;
        const char* page;
    } cases[] = {
        {"no send request sends with count 0", false, 0, "page send command=0 option=0 to="},
        {"at most 16 records are read", true, 20,
         "page send command=1 option=0 to=u0,u1,u2,u3,u4,u5,u6,u7,u8,u9,u10,u11,u12,u13,u14,u15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(area_, 0, kWorkAreaSize);
        SetMode(kModeSend, 1);
        if (c.request) {
            std::vector<std::string> to;
            for (size_t i = 0; i < c.records; ++i) {
                to.push_back("u" + std::to_string(i));
            }
            SetSendRequest(to);
        }
        shutDown_ = false;
        Start();
        EXPECT_EQ(PageOf("send"), c.page);
        Shutdown();
    }
}

// An id is accepted as up to nine characters, an underscore and exactly two digits: "ABCD12345_07"
// splits into "ABCD12345" and 7. Ten characters, a single digit or anything after the digits give
// an empty record with number 0. Only an empty parameter falls back to the id registered in the
// test directory, QELX00001 with 7.
TEST_F(DialogFlowTest, CommunicationIdRecord) {
    struct Case {
        const char* param;  // application parameter 7, null when not set
        const char* text;
        uint8_t number;
    } cases[] = {
        {"ABCD12345_07", "ABCD12345", 7},
        {"AB_99", "AB", 99},
        {"ABCDEFGHIJ_01", "", 0},  // ten characters
        {"ABCD12345_7", "", 0},
        {"ABCD12345_07x", "", 0},
        {"", "QELX00001", 7},  // the registered one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        qeltest::SetAppParam(APPMGR_PARAM_COMMUNICATION_ID, c.param);
        std::memset(area_, 0, kWorkAreaSize);
        SetMode(kModeList);
        shutDown_ = false;
        Open();
        const mailer::CommunicationIdRecord& record = GetDialogController().GetCommunicationIdRecord();
        // The length is bounded by the array because the longest id may fill it and leave no room
        // for a terminating zero.
        EXPECT_EQ(std::string(record.text, strnlen(record.text, sizeof record.text)), c.text);
        EXPECT_EQ(record.number, c.number);
        Shutdown();
    }
}

TEST_F(DialogFlowTest, TeardownOutlivesADataJobStillWriting) {
    // The data job never answers but a cancel, and writes its lengths even
    // then: teardown must keep the owner until the mailer is closed.
    Answer silent;
    silent.silent = true;
    silent.writeLengthsAlways = true;
    FakeMailerProxy::SetDefaultAnswer(mailer::kJobTypeGetMessageDetail, silent);
    FakeMailerProxy::SetCancelDelay(5);
    SetMode(kModeGetData, 1);
    SetDataRequest("3003", 16, 16);
    Open();
    Mailer()->SetDetail("preview", "data");
    WakeUp();
    // Shutdown has to meet a job that is already running, so the test waits for the call itself.
    // Settle would wait for a mailer that cannot become idle.
    ASSERT_TRUE(WaitForCall(Mailer(), "GetMessageDetail(3003,16,16,0)"));
    const auto started = std::chrono::steady_clock::now();
    Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    // By the end of Shutdown the mailer must be gone, since nothing may write the lengths once the
    // owner is released.
    EXPECT_EQ(FakeMailerProxy::Current(), nullptr);
}

TEST_F(DialogFlowTest, AMailerThatNeverAnswersStillShutsDownInBounds) {
    Answer silent;
    silent.silent = true;
    // Without an answer to Initialize the list page still opens, but with command 0 and no items.
    // The silent Terminate is what makes the shutdown wait.
    FakeMailerProxy::SetDefaultAnswer(mailer::kJobTypeInitialize, silent);
    FakeMailerProxy::SetDefaultAnswer(mailer::kJobTypeTerminate, silent);
    SetMode(kModeList);
    Open();
    WakeUp();
    // The mailer is left out of the wait, as its unanswered job would keep it busy until the 10
    // seconds ran out.
    Settle(false);
    EXPECT_EQ(PageOf("list"), "page list command=0 items=0");
    const auto started = std::chrono::steady_clock::now();
    Finish();
    Shutdown();
    const auto spent = std::chrono::steady_clock::now() - started;
    // The lower bound proves that the shutdown really waited for the mailer, and the upper one
    // that it gave up. Result code -1 remains because nobody ended the dialog.
    EXPECT_GE(spent, std::chrono::milliseconds(900));  // the wait for TerminateFinished
    EXPECT_LT(spent, std::chrono::seconds(3));
    EXPECT_EQ(ResultCode(), -1);
}

TEST_F(DialogFlowTest, CanceledOvertakesTheSendWait) {
    SetMode(kModeSend, 1);
    SetSendRequest({"alice"});
    Start();
    // The second wait dialog is the send wait's: its Canceled is posted
    // before the wait's own SendWaitSucceeded.
    OruHost_RunOnUi([](void*) { script_pages::AnswerDialogOnOpen(1, 2, "canceled"); }, nullptr);
    ASSERT_TRUE(Raise("submit"));
    // The cancel arrives first, so the wait's own success must be ignored when it comes. The
    // message is not sent, and the send page is updated in place while the dialog goes on.
    EXPECT_FALSE(Called(Mailer(), "SendMessage"));
    EXPECT_EQ(Pages(), std::vector<std::string>{"page send command=1 option=0 to=alice"});
    EXPECT_TRUE(Has(TakeLog(), "update send command=1"));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(DialogFlowTest, CanceledOvertakesTheDataStart) {
    SetMode(kModeGetData, 1);
    SetDataRequest("3003", 16, 16);
    // Set up before Start, because the wait dialog already opens during the wake-up. There is no
    // page to return to in this mode, so the cancel ends the dialog with result code 5 and the
    // data is never asked for.
    OruHost_RunOnUi([](void*) { script_pages::AnswerDialogOnOpen(1, 1, "canceled"); }, nullptr);
    Start();
    EXPECT_FALSE(Called(Mailer(), "GetMessageDetail"));
    EXPECT_EQ(Requests(), std::vector<int32_t>{1});
    Finish();
    EXPECT_EQ(ResultCode(), 5);
}

TEST_F(DialogFlowTest, CanceledDuringTheCheckCancelsIt) {
    // The delayed user keeps the check running long enough for the cancel to come in the middle of
    // it.
    WriteHxDirectory("user\tslow\t9\tdelay=400\n");
    SetMode(kModeSend, 1);
    SetSendRequest({"alice", "slow"});
    Start();
    OruHost_RunOnUi([](void*) { script_pages::AnswerDialogOnOpen(1, 1, "canceled"); }, nullptr);
    ASSERT_TRUE(Raise("submit"));
    // The sleep is longer than the delay of 400, so the late answer has arrived before anything is
    // checked. Settle alone looks at the UI thread, the mailer, the image jobs and the main queue,
    // and could return while the check still runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Settle();
    // The check ended after the cancel: it neither resolved the message nor
    // moved the dialog on.
    EXPECT_EQ(Pages(), std::vector<std::string>{"page send command=1 option=0 to=alice,slow"});
    const MessageParam message = OwnerMessage();
    // Fatal, because the next line reads the first element. Its empty label shows that the late
    // answer did not resolve the destination.
    ASSERT_EQ(message.GetDestinations().Count(), 2);
    EXPECT_TRUE(message.GetDestinations().GetVector()[0].GetLabel().IsEmpty());
    EXPECT_FALSE(Called(Mailer(), "SendMessage"));
}

TEST_F(DialogFlowTest, ACheckThatCannotBeMadeFails) {
    // Works on a copy of the current factory and replaces one entry, so the pages are still made
    // as before and only the check job is missing.
    PageFactory pages = GetPageFactory();
    pages.createHxCheckJob = [](const common::DestinationList&) -> TgoHxCheckJobInterface* { return nullptr; };
    SetPageFactory(pages);
    SetMode(kModeSend, 1);
    SetSendRequest({"alice"});
    Start();
    ASSERT_TRUE(Raise("submit"));
    EXPECT_EQ(PageOf("dialog"), "page dialog kind=9 code=0x80102C00 text=\"\"");
    // Closing the error returns to the send page with its destination kept, so the user can try
    // again; the failure does not end the dialog.
    ASSERT_TRUE(Raise("entered"));
    EXPECT_EQ(PageOf("send"), "page send command=1 option=0 to=alice");
}

// An abort during a send does not end the dialog. It cancels the job, and the answer to that
// cancel brings the send page back, so no finish request may be seen.
TEST_F(DialogFlowTest, AbortWhileSendingOnlyCancelsTheJob) {
    Answer slow;
    slow.silent = true;
    FakeMailerProxy::SetDefaultAnswer(mailer::kJobTypeSendMessage, slow);
    SetMode(kModeSend, 1);
    SetSendRequest({"alice"});
    Start();
    // The send never answers by itself, so the mailer is left out of this wait. After the abort
    // the job is cancelled and the full Settle below works again.
    ASSERT_TRUE(Raise("submit", false));
    EXPECT_EQ(PageOf("dialog"), "page dialog kind=2 code=0x00000000 text=\"\"");
    common::Result posted;
    GetDialogController().PostAbort(posted);
    ASSERT_TRUE(posted.IsOk());
    Settle();
    // The cancelled send comes back as SendMessageCanceled: the page again.
    EXPECT_TRUE(Called(Mailer(), "CancelJob"));
    EXPECT_EQ(Pages(), std::vector<std::string>{"page send command=1 option=0 to=alice"});
    EXPECT_TRUE(Requests().empty());
}

// With no job to cancel, the abort asks for the finish at once and gives finish code 2 with result
// code -1. The list page stays open until Shutdown, so its close line is looked for only after
// that.
TEST_F(DialogFlowTest, AbortOnAPageEndsAsAborted) {
    SetMode(kModeList);
    Start();
    common::Result posted;
    GetDialogController().PostAbort(posted);
    Settle();
    EXPECT_EQ(Requests(), std::vector<int32_t>{1});
    Finish();
    EXPECT_EQ(FinishCode(), kFinishAborted);
    EXPECT_EQ(ResultCode(), -1);
    Shutdown();
    // The page that the abort left open is closed by teardown.
    EXPECT_TRUE(Has(TakeLog(), "close list"));
}

}  // namespace
}  // namespace core
