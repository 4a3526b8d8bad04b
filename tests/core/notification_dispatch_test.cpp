/*
 * Sends notifications through the dispatcher and checks which calls come out, and in what order.
 * The state, the page and the recording owner write into one shared log, so a row can expect a
 * transition followed by a page broadcast. Small factories build the events: plain ones, ones with
 * a payload, and job results. The fixture registers the page, opens the wait queue and attaches
 * context, owner and dialog parameters before a test dispatches anything.
 */
#include "core/notification_dispatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/gui_page.h"
#include "core/message_record.h"
#include "core/page_registry.h"
#include "recording_gui_owner.h"

namespace core {
namespace {

// Zero prints as a plain 0, as in SendFailed(7,0). Other codes go through unsigned, so a negative
// result such as 0x80102C00 prints as eight hex digits without a sign.
std::string Hex(int32_t code) {
    if (code == 0) {
        return "0";
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(code));
    return text;
}

// A state that takes every transition: it writes the transition's name (and
// the arguments that carry meaning) into the owner's log.
class LoggingState : public TgoGuiStateMachineState {
  public:
    LoggingState() : TgoGuiStateMachineState("Test::Logging", 99) {}
    // Points at the owner's call list, which SetUp assigns. It must be set before the first
    // transition, because the overrides use it unchecked.
    std::vector<std::string>* log = nullptr;

    // Transitions that are not overridden below end up here and are logged by the name the context
    // gives, such as Abort or OpenGui.
    void Default(TgoGuiStateMachineContext& c) override { log->push_back(c.GetTransition()); }
    void Accept(TgoGuiStateMachineContext&, const MessageParam& m) override {
        log->push_back("Accept(" + RecordingGuiOwner::Tag(m) + ")");
    }
    void AddDestination(TgoGuiStateMachineContext&, const common::Destination& d) override {
        log->push_back(std::string("AddDestination(") + d.GetOnlineId().GetText() + ")");
    }
    void Back(TgoGuiStateMachineContext&, int32_t position) override {
        log->push_back("Back(" + std::to_string(position) + ")");
    }
    // Logs four values: the item's id, the kind, the message tag and the sender's online id.
    void Confirm(TgoGuiStateMachineContext&, int32_t s, int32_t k, const MessageParam& m) override {
        log->push_back("Confirm(" + std::to_string(s) + "," + std::to_string(k) + "," +
                       RecordingGuiOwner::Tag(m) + "," + m.GetSender().GetOnlineId().GetText() + ")");
    }
    void DestinationCheckFailed(TgoGuiStateMachineContext& c, int32_t k, const common::Result& r) override {
        Error(c, k, r);
    }
    void ErrorOccurred(TgoGuiStateMachineContext& c, int32_t k, const common::Result& r) override {
        Error(c, k, r);
    }
    void InvalidFileTapped(TgoGuiStateMachineContext& c, int32_t k, const common::Result& r) override {
        Error(c, k, r);
    }
    // Two codes arrive here: 0x2020 with kind 11 for one destination too many, and 0x2021 with
    // kind 15 for an invalid online id.
    void MaxDestinationError(TgoGuiStateMachineContext& c, int32_t k, const common::Result& r) override {
        Error(c, k, r);
    }
    void SendFailed(TgoGuiStateMachineContext& c, int32_t k, const common::Result& r) override {
        Error(c, k, r);
    }
    void InputFromFriendList(TgoGuiStateMachineContext& c, const MessageParam& m) override { WithMessage(c, m); }
    void InputFromLogList(TgoGuiStateMachineContext& c, const MessageParam& m) override { WithMessage(c, m); }
    void MsgTo(TgoGuiStateMachineContext& c, const MessageParam& m) override { WithMessage(c, m); }
    void MsgToOk(TgoGuiStateMachineContext& c, const MessageParam& m) override { WithMessage(c, m); }
    void Submit(TgoGuiStateMachineContext& c, const MessageParam& m) override { WithMessage(c, m); }
    // Only the mode is logged. It is enough to show that the dialog's own parameters were passed
    // on and not the payload of the event.
    void RequestStart(TgoGuiStateMachineContext&, DialogParam p) override {
        log->push_back("RequestStart(" + std::to_string(p.GetMode()) + ")");
    }

  private:
    // Shared by the five error transitions. The name comes from the context, so one format serves
    // them all, for example SendFailed(12,0x80102CF1).
    void Error(TgoGuiStateMachineContext& c, int32_t k, const common::Result& r) {
        log->push_back(std::string(c.GetTransition()) + "(" + std::to_string(k) + "," + Hex(r.GetCode()) + ")");
    }
    void WithMessage(TgoGuiStateMachineContext& c, const MessageParam& m) {
        log->push_back(std::string(c.GetTransition()) + "(" + RecordingGuiOwner::Tag(m) + ")");
    }
};

// A registered page that logs the broadcasts.
class BroadcastLog : public TgoPageHandler {
  public:
    // The same list as the state's, so a broadcast shows its place after the transition.
    std::vector<std::string>* log = nullptr;
    void OnShown() override { log->push_back("pages shown"); }
    void OnActivated() override { log->push_back("pages activated"); }
    void GetPageName(OruIdParam& out) const override { out = OruIdParam(0x1234u); }
};

// A message with nothing but a key. The key is what the tag in the log shows, so Keyed("m")
// becomes Submit(m).
MessageParam Keyed(const char* key) {
    MessageParam m;
    m.SetKey(common::StringKey(OruString(key)));
    return m;
}

// Returns a function that builds and dispatches the event only when its row runs. The payload is
// captured by value because the function outlives this call.
template <class T>
std::function<void(TgoNotificationDispatcher&)> With(uint32_t code, T payload) {
    return [code, payload](TgoNotificationDispatcher& d) {
        common::PayloadNotification<T> n(code, -1, -1);
        // The kind is derived from T, so the mark on the notification agrees with the payload type
        // it holds.
        n.SetPayloadKind(common::PayloadKindOf<T>::value);
        n.SetPayload(payload);
        d.Dispatch(n);
    };
}

std::function<void(TgoNotificationDispatcher&)> Plain(uint32_t code) {
    return [code](TgoNotificationDispatcher& d) { d.Dispatch(common::Notification(code, -1, -1)); };
}

// Builds a finished job's notification. The two message codes also carry a message with the key
// "job", which returns in logs such as UpdateInvitationConfirmGui(2,job); the other codes carry
// only the result.
std::function<void(TgoNotificationDispatcher&)> Job(uint32_t code, int32_t result, int32_t error) {
    return [=](TgoNotificationDispatcher& d) {
        // The third value follows from the error code: 1 if there is one, otherwise 0.
        const mailer::TgoMailerJobResult r(0, result, error != 0 ? 1 : 0, error);
        if (code == mailer::kGetMessageFinished || code == mailer::kGetMessageDetailFinished) {
            mailer::JobResultMessageNotification n(code, -1, -1);
            n.SetPayloadKind(common::kPayloadJobResultAndMessageParam);
            n.SetFirst(r);
            n.SetSecond(Keyed("job"));
            d.Dispatch(n);
        } else {
            mailer::JobResultNotification n(code, -1, -1);
            n.SetPayloadKind(common::kPayloadJobResult);
            n.SetPayload(r);
            d.Dispatch(n);
        }
    };
}

class DispatchTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A static local, so the registry globals are started once per process even if the suite
        // is set up again.
        static const int32_t rc = StartPageRegistryGlobals();
        ASSERT_EQ(rc, 0);
    }
    void SetUp() override {
        state_.log = &owner_.calls;
        pages_.log = &owner_.calls;
        common::Result r;
        RegisterPage(r, &pages_);
        // Mode 2 is the starting value; the table test overwrites it for each row.
        parameters_.SetWord(DialogParam::kModeOffset, 2);
        dispatcher_.SetWaitQueue(&waitQueue_);
        ASSERT_TRUE(waitQueue_.Open().IsOk());
        // The dispatcher gets pointers to fixture members, so later changes to the parameters
        // reach it without attaching again.
        dispatcher_.Attach(&context_, &owner_, &parameters_);
    }
    void TearDown() override {
        common::Result r;
        // The registry was given a pointer to this fixture's page, so the page must be taken out
        // before the fixture is destroyed.
        UnregisterPage(r, &pages_);
    }

    RecordingGuiOwner owner_;
    LoggingState state_;
    BroadcastLog pages_;
    // Members are built in order of declaration, so the owner and the state have to stand above
    // the context that is built from them.
    TgoGuiStateMachineContext context_{owner_, state_};
    DialogParam parameters_{};
    common::TgoBlockingQueue<1> waitQueue_{"TestWaitQueue", 16};
    TgoNotificationDispatcher dispatcher_;
};

TEST_F(DispatchTest, EveryCodeOfTheFourRanges) {
    common::Destination typed(OruString("bob"), OruString());
    MessageRecord record;
    record.SetKey(common::StringKey(OruString("k9")));
    record.SetSender(common::Destination(OruString("alice"), OruString()));
    // The confirm event takes its kind from the record's size: id 4, size 9, key k9 and sender
    // alice give Confirm(4,9,k9,alice).
    record.SetSize(9);
    const MessageItem item(4, common::StringKey(OruString("k9")), record);

    // One event with the dialog mode it runs in and the exact calls it must cause. An empty log
    // means that the event is ignored.
    struct Row {
        const char* what;
        int32_t mode;
        std::function<void(TgoNotificationDispatcher&)> event;
        std::vector<std::string> log;
    };
    // In the job rows a result of -3 means cancelled, which a sync treats as fine. Error -30 gives
    // kind 14. Error -15 gives kind 12 in the sync, list and send rows. Other failed sends give
    // kind 7, and failed initialize or detail jobs kind 9. The list info code 0x4004 is looked at
    // in modes 2 and 3 only. A damaged database at initialize reports the error and still shows
    // the pages.
    const std::vector<Row> rows = {
        {"abort", 2, Plain(0x1001), {"Abort"}},
        {"send canceled", 2, Plain(0x2003), {"SendCanceled"}},
        {"submit", 2, With(0x2004, Keyed("m")), {"Submit(m)"}},
        {"list cancel", 2, Plain(0x2005), {"ListCancel"}},
        {"confirm: key and sender of the record, its size as the kind", 2, With(0x2006, item),
         {"Confirm(4,9,k9,alice)"}},
        {"accept", 2, With(0x2007, Keyed("a")), {"Accept(a)"}},
        {"back: the item's id", 2, With(0x200A, item), {"Back(4)"}},
        {"accept message", 2, With(0x200B, Keyed("b")), {"Accept(b)"}},
        {"confirm close", 2, Plain(0x200C), {"ConfirmClose"}},
        {"invalid file", 2, Plain(0x200D), {"InvalidFileTapped(10,0x80102C00)"}},
        {"canceled, then the pages", 2, Plain(0x200E), {"Canceled", "pages activated"}},
        {"entered, then the pages", 2, Plain(0x200F), {"Entered", "pages activated"}},
        {"friend list", 2, With(0x2011, Keyed("f")), {"InputFromFriendList(f)"}},
        {"log list", 2, With(0x2012, Keyed("l")), {"InputFromLogList(l)"}},
        {"open gui", 2, Plain(0x2018), {"OpenGui"}},
        {"msg to", 2, With(0x2019, Keyed("t")), {"MsgTo(t)"}},
        {"msg to ok", 2, With(0x201A, Keyed("o")), {"MsgToOk(o)"}},
        {"delete", 2, Plain(0x201C), {"Delete"}},
        {"cancel", 2, Plain(0x201D), {"Cancel"}},
        {"add destination", 2, With(0x201E, typed), {"AddDestination(bob)"}},
        {"delete destination", 2, Plain(0x201F), {"DeleteDestination"}},
        {"seventeenth destination", 2, Plain(0x2020), {"MaxDestinationError(11,0x80102C00)"}},
        {"invalid online id", 2, Plain(0x2021), {"MaxDestinationError(15,0x80102C00)"}},
        {"request start: the dialog's own parameters", 4, With(0x2030, Keyed("x")), {"RequestStart(4)"}},
        {"get data start", 2, Plain(0x2031), {"GetDataStart"}},
        {"check failed: the owner's kind and code", 2, Plain(0x3005), {"DestinationCheckFailed(8,0x8055070C)"}},
        {"all destinations fine", 2, Plain(0x3006), {"AllDestinationSendPossible"}},
        {"send failed event", 2, Plain(0x3009), {"SendFailed(7,0x80102C00)"}},
        {"game load possible", 2, Plain(0x300C), {"GameLoadPossible"}},
        {"send wait succeeded", 2, Plain(0x300D), {"SendWaitSucceeded"}},
        {"get data succeeded", 2, Plain(0x300E), {"GetDataSucceeded"}},

        {"initialize: failed with a code", 2, Job(0x4001, -2, -19), {"ErrorOccurred(9,0x80102CF5)"}},
        {"initialize: cache only", 2, Job(0x4001, 1, 0), {"GetDataCanceled"}},
        {"initialize: result 1 with a code", 2, Job(0x4001, 1, -19), {"ErrorOccurred(9,0x80102CF5)"}},
        {"initialize: damaged database", 2, Job(0x4001, 0, -30), {"ErrorOccurred(14,0x80102CF9)", "pages shown"}},
        {"initialize: fine", 2, Job(0x4001, 0, 0), {"pages shown"}},
        {"sync: refused", 2, Job(0x4003, -2, -15),
         {"SetErrorKind(12)", "SetErrorCode(0x80102CF1)", "GetWubMailRequestFailed"}},
        {"sync: damaged", 2, Job(0x4003, -1, -30), {"ErrorOccurred(14,0x80102CF9)"}},
        {"sync: other failure", 2, Job(0x4003, -1, -5), {"UpdateListGui(3)", "UpdateInvitationConfirmGui(3,-)"}},
        {"sync: fine", 2, Job(0x4003, 0, 0),
         {"UpdateListGui(1)", "UpdateInvitationConfirmGui(1,-)", "UpdateGetDataGui(1)"}},
        {"sync: cancelled counts as fine", 2, Job(0x4003, -3, 0),
         {"UpdateListGui(1)", "UpdateInvitationConfirmGui(1,-)", "UpdateGetDataGui(1)"}},
        {"list info in mode 2", 2, Job(0x4004, 0, 0), {"UpdateListGui(2)"}},
        {"list info failure in mode 3", 3, Job(0x4004, -2, -7), {"UpdateListGui(3)"}},
        {"list info refused in mode 3", 3, Job(0x4004, -2, -15),
         {"SetErrorKind(12)", "SetErrorCode(0x80102CF1)", "GetWubMailRequestFailed"}},
        {"list info in mode 1 is not looked at", 1, Job(0x4004, -2, -15), {}},
        {"list info in mode 4 is not looked at", 4, Job(0x4004, 0, 0), {}},
        {"message: fine", 2, Job(0x4005, 0, 0), {"UpdateInvitationConfirmGui(2,job)", "UpdateGetDataGui(2)"}},
        {"message: failure", 2, Job(0x4005, -2, -3), {"UpdateInvitationConfirmGui(3,job)"}},
        {"detail: fine", 4, Job(0x4006, 0, 0), {"GetDataSucceeded"}},
        {"detail: cancelled", 4, Job(0x4006, -3, 0), {"GetDataCanceled"}},
        {"detail: failed without a code", 4, Job(0x4006, -1, 0), {"ErrorOccurred(9,0)"}},
        {"detail: damaged", 4, Job(0x4006, -2, -30), {"ErrorOccurred(14,0x80102CF9)"}},
        {"send: fine", 1, Job(0x4007, 0, 0), {"SendSucceeded"}},
        {"send: cancelled", 1, Job(0x4007, -3, 0), {"SendMessageCanceled", "pages activated"}},
        {"send: refused", 1, Job(0x4007, -2, -15), {"SendFailed(12,0x80102CF1)"}},
        {"send: damaged", 1, Job(0x4007, -2, -30), {"SendFailed(14,0x80102CF9)"}},
        {"send: other failure", 1, Job(0x4007, -1, -8), {"SendFailed(7,0x80102CEA)"}},
        {"send: a code without a dialog code", 1, Job(0x4007, -1, -9), {"SendFailed(7,0)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The log grows with each call, so it is emptied before each row to hold that row's calls
        // alone.
        owner_.calls.clear();
        // Set again for each row, since refused jobs call the owner's error setters. The failed
        // destination check reads these two values and must report 8 and 0x8055070C.
        owner_.errorKind = 8;
        owner_.errorCode = static_cast<int32_t>(0x8055070Cu);
        parameters_.SetWord(DialogParam::kModeOffset, static_cast<uint32_t>(row.mode));
        row.event(dispatcher_);
        EXPECT_EQ(owner_.calls, row.log);
    }
}

TEST_F(DispatchTest, CodesTheTableDoesNotListChangeNothing) {
    // Mostly direct neighbours of handled codes, such as 0x1000 and 0x1002 around 0x1001, so a
    // range check that is too wide would be caught. Code 0x4002 is left out because it feeds the
    // wait queue.
    for (uint32_t code : {0x1000u, 0x1002u, 0x2002u, 0x2008u, 0x2009u, 0x2010u, 0x2013u, 0x2017u, 0x2022u,
                          0x202Fu, 0x2032u, 0x3004u, 0x3007u, 0x3008u, 0x300Au, 0x300Bu, 0x300Fu, 0x4000u,
                          0x4008u, 0x5001u}) {
        SCOPED_TRACE(code);
        owner_.calls.clear();
        dispatcher_.Dispatch(common::Notification(code, -1, -1));
        EXPECT_TRUE(owner_.calls.empty());
    }
}

TEST_F(DispatchTest, MsgToCancelDropsTheUnresolvedDestinations) {
    common::DestinationList list;
    // Kind 1 marks the destinations to be dropped: of a, b, c and d with kinds 0, 1, 0, 1 only a
    // and c remain, in their old order.
    const int32_t kinds[] = {0, 1, 0, 1};
    const char* ids[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
        common::Destination d(OruString(ids[i]), OruString());
        d.SetKind(kinds[i]);
        list.GetVector().PushBack(d);
    }
    owner_.message = Keyed("w");
    owner_.message.SetDestinations(list);
    dispatcher_.Dispatch(common::Notification(0x201B, -1, -1));
    // The shortened message is stored in the owner before the state hears of the cancel, so the
    // state already finds the new list there.
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{"SetMessageParam(w)", "MsgToCancel"}));
    ASSERT_EQ(owner_.message.GetDestinations().Count(), 2);
    EXPECT_EQ(owner_.message.GetDestinations().GetVector()[0].GetOnlineId(), "a");
    EXPECT_EQ(owner_.message.GetDestinations().GetVector()[1].GetOnlineId(), "c");
}

TEST_F(DispatchTest, WithoutADialogOnlyThePagesAndTheWaitQueueHear) {
    // Null context and owner stand for no open dialog. The dispatcher must not touch either of
    // them, although events may still arrive.
    dispatcher_.Attach(nullptr, nullptr, &parameters_);
    owner_.calls.clear();
    for (uint32_t code : {0x1001u, 0x2004u, 0x200Eu, 0x200Fu, 0x3005u, 0x4001u, 0x4007u}) {
        dispatcher_.Dispatch(common::Notification(code, -1, -1));
    }
    // Of the seven codes only 0x200E and 0x200F leave an entry, one page broadcast each; the
    // transitions that go with them are dropped.
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{"pages activated", "pages activated"}));

    // TerminateFinished is what teardown waits for: one entry each.
    Job(0x4002, 0, 0)(dispatcher_);
    // Waiting does not take the entry out. Two terminate events therefore allow exactly two pops,
    // and the third finds the queue empty.
    EXPECT_TRUE(waitQueue_.WaitNotEmpty(1).IsOk());
    Job(0x4002, 0, 0)(dispatcher_);
    common::SharedPtr<common::Value> entry;
    EXPECT_TRUE(waitQueue_.TryPop(entry, 0));
    EXPECT_EQ(static_cast<const common::Notification&>(*entry).GetCode(), 0x4002u);
    EXPECT_TRUE(waitQueue_.TryPop(entry, 0));
    EXPECT_FALSE(waitQueue_.TryPop(entry, 0));
}

TEST(DialogErrorTest, MailResultsToDialogCodes) {
    // From -1 to -21 the listed codes count up in step, 0x80102CE2 plus the positive number: -8
    // gives 0x80102CEA and -21 gives 0x80102CF7. Gaps such as -9 and -14 give 0, and from -30 on
    // the step no longer holds. Results 1 and -48 share a code, as do -1 and -60, so a dialog code
    // cannot be turned back into a mail result.
    const struct {
        int32_t mail;
        uint32_t dialog;
    } rows[] = {
        {1, 0x80102CE2},   {-1, 0x80102CE3},  {-2, 0x80102CE4},  {-3, 0x80102CE5},  {-4, 0x80102CE6},
        {-5, 0x80102CE7},  {-6, 0x80102CE8},  {-7, 0x80102CE9},  {-8, 0x80102CEA},  {-13, 0x80102CEF},
        {-15, 0x80102CF1}, {-16, 0x80102CF2}, {-17, 0x80102CF3}, {-18, 0x80102CF4}, {-19, 0x80102CF5},
        {-20, 0x80102CF6}, {-21, 0x80102CF7}, {-30, 0x80102CF9}, {-40, 0x80102CFB}, {-41, 0x80102CFC},
        {-42, 0x80102CFD}, {-43, 0x80102CFE}, {-45, 0x80102CFF}, {-46, 0x80102CE0}, {-47, 0x80102CE1},
        {-48, 0x80102CE2}, {-60, 0x80102CE3},
        {0, 0},            {2, 0},            {-9, 0},           {-14, 0},          {-22, 0},
        {-44, 0},          {-59, 0},          {-61, 0},          {INT32_MIN, 0},
    };
    for (const auto& row : rows) {
        // Compared as unsigned, because these codes have the top bit set and would be negative as
        // int32_t.
        EXPECT_EQ(static_cast<uint32_t>(TgoNotificationDispatcher::ToDialogError(row.mail)), row.dialog)
            << row.mail;
    }
}

}  // namespace
}  // namespace core
