/*
 * Jobs that work inside a mail session share this event loop and session handling. HandleEvent
 * translates queued events into state machine calls, the Enter methods issue requests or post
 * follow-up events, and HandleReply matches answers to requests by id. A successful start reply
 * stores the session handle, which stopping and cancelling depend on afterwards. Error recording
 * keeps the first real failure, with an exception for busy answers that were retried.
 */
#include "mailer/job_machine_pattern.h"

namespace mailer {

TgoMailerSessionJob::TgoMailerSessionJob(int32_t jobType, const char* name, uint32_t flag,
                                         const MailerJobEnvironment& environment,
                                         SessionOpcodes opcodes)
    : TgoMailerJob(jobType, name, flag, environment), opcodes_(opcodes) {}

TgoMailerSessionJob::~TgoMailerSessionJob() = default;

void TgoMailerSessionJob::HandleEvent(const common::Notification& event) {
    TgoSessionMachine& machine = Machine();
    switch (event.GetCode()) {
        case kJobStart:
            // A job cancelled while still queued gets Cancel in place of Start.
            if (IsCancelPending()) {
                machine.Cancel();
            } else {
                machine.Start();
            }
            break;
        case kJobReply:
            HandleReply(*static_cast<const ReplyNotification&>(event).GetPayloadPointer());
            break;
        case kJobMessagesInfoReply:
            OnMessagesInfoRow(static_cast<const MessagesInfoReplyNotification&>(event));
            break;
        case kJobCancel:
            machine.Cancel();
            break;
        case kJobRequestNg:
            machine.RequestNg();
            break;
        case kJobReplyOk:
            machine.ReplyOk();
            break;
        case kJobReplyNg:
            machine.ReplyNg();
            break;
        case kJobEnd:
            machine.End();
            break;
        case kJobSetFlagOn:
            machine.SetFlag(1);
            break;
        case kJobSetFlagOff:
            machine.SetFlag(0);
            break;
        case kJobStop:
            machine.Stop();
            break;
        default:
            // Codes unknown to this class go to the derived job, which is how GetNewInvite
            // receives its search and deadline events.
            OnOtherEvent(event);
            break;
    }
}

void TgoMailerSessionJob::EnterStartSession() {
    const MailApiOperations& api = Api();
    // The opcode pair given at construction selects the kind of session, so start and stop have to
    // come from the same kind.
    const bool search = opcodes_.start == kOpcodeStartSessionForSearch;
    (void)IssueRequest(opcodes_.start, [&] {
        return search ? api.StartSessionForSearch(kMailApiSessionMode, nullptr)
                      : api.StartSession(kMailApiSessionMode, nullptr);
    });
}

void TgoMailerSessionJob::EnterStopSession() {
    const MailApiOperations& api = Api();
    const bool search = opcodes_.stop == kOpcodeStopSessionForSearch;
    (void)IssueRequest(opcodes_.stop, [&] {
        return search ? api.StopSessionForSearch(sessionHandle_) : api.StopSession(sessionHandle_);
    });
}

// The two API cancels are skipped when a cancel is already pending; the clean-up below runs either
// way.
void TgoMailerSessionJob::EnterCancelRequest() {
    if (!IsCancelPending()) {
        (void)Api().CancelReceive();
        (void)Api().CancelSearch();
    }
    ClearRequests();
    // A handle of 0 or less means no session was opened, so the job can end; with handle 5, for
    // example, kJobStop is posted so that the session gets closed.
    PostSelf(sessionHandle_ <= 0 ? kJobEnd : kJobStop);
}

void TgoMailerSessionJob::EnterEnd() {
    PostSelf(kJobDone);
}

// The first failure is kept, and opcode 0 means none is recorded yet. A busy pair is only
// provisional: if a retry succeeds and opcode 23 later fails with -6, that pair replaces it and
// clears the mark, so a failing stop afterwards leaves (23, -6) in place.
void TgoMailerSessionJob::RecordFailure(uint32_t opcode, int32_t result) {
    if (GetErrorOpcode() == 0 || busyPairRecorded_) {
        SetError(opcode, result);
        busyPairRecorded_ = false;
    }
}

void TgoMailerSessionJob::FailSynchronous(uint32_t opcode, int32_t result) {
    RecordFailure(opcode, result);
    // Posted and not called directly, because callers run inside an entry action and the machine
    // should finish its transition first.
    PostSelf(kJobReplyNg);
}

void TgoMailerSessionJob::HandleBusy(uint32_t requestId, uint32_t opcode) {
    EraseRequest(requestId);
    SetError(opcode, kMailApiErrorAccountBusy);
    busyPairRecorded_ = true;
    ++busyAnswers_;
    // The answer just received is already counted. With a limit of 3, the first two busy answers
    // are retried and the third fails the job with the busy pair recorded.
    if (busyAnswers_ >= Settings().busyLimit) {
        Machine().ReplyNg();
        return;
    }
    // Re-enters the session-opening state, which asks again at once; the
    // delay holds back the next event (and every job queued behind this one),
    // and any cancel ends it.
    Machine().AccountBusy();
    (void)SleepInterruptibly(Settings().busyDelayMs);
}

void TgoMailerSessionJob::HandleReply(const TgoMailerReplyRecord& reply) {
    const uint32_t requestId = reply.GetRequestId();
    const int32_t result = reply.GetResult();
    uint32_t opcode = 0;
    const bool known = FindRequest(requestId, &opcode) != 0;
    TgoSessionMachine& machine = Machine();

    // Must come before the general handling of negative results, which would end the job without a
    // retry.
    if (known && opcode == opcodes_.start && result == kMailApiErrorAccountBusy) {
        HandleBusy(requestId, opcode);
        return;
    }
    // Tested before the unknown-id check below, since the cleared map makes ids unknown during a
    // cancel and the machine would stay in CancelRequest.
    if (result >= 0 && machine.IsInCancelRequest()) {
        // The request id stays; the map was cleared when the cancel began.
        if (sessionHandle_ < 1) {
            machine.End();
        } else {
            machine.Stop();
        }
        return;
    }
    if (result >= 0) {
        if (!known) {
            return;
        }
        if (opcode == opcodes_.start) {
            sessionHandle_ = reply.GetData1();
            // An opened session resets the count, so the limit applies to consecutive busy
            // answers.
            busyAnswers_ = 0;
            EraseRequest(requestId);
            if (result == 1) {
                machine.ConnectionCacheOnly();
            } else {
                machine.ConnectionServer();
            }
        } else if (opcode == opcodes_.stop) {
            EraseRequest(requestId);
            machine.End();
        } else {
            // The id is not erased here: a request may be answered by several events, and only the
            // branch handler can tell which is the last.
            OnReplyBranch(opcode, reply);
        }
        return;
    }
    // Negative results get here with unknown ids too, and during a cancel as well.
    EraseRequest(requestId);
    RecordFailure(opcode, result);
    machine.ReplyNg();
}

}  // namespace mailer
