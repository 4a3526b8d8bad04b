/*
 * Supplies the request steps and cancel handling shared by the mailer's content jobs. The entry
 * actions issue a request with the current session handle; its reply comes back through
 * HandleEvent, which sorts out cancelled answers and passes the rest to the base class.
 * OnReplyBranch then closes a successful step by erasing the request id and firing ReplyOk.
 */
#include "mailer/content_job.h"

#include "mailer/mailer_events.h"

namespace mailer {

namespace {

constexpr char kInbox[] = "INBOX";

}  // namespace

TgoContentJob::TgoContentJob(int32_t jobType, const char* name,
                             const MailerJobEnvironment& environment, SessionOpcodes opcodes)
    : TgoMailerSessionJob(jobType, name, 0, environment, opcodes) {}

TgoContentJob::~TgoContentJob() = default;

void TgoContentJob::EnterSelectFolder() {
    const int32_t session = GetSessionHandle();
    (void)IssueRequest(kOpcodeSelectFolder, [&] { return Api().SelectFolder(session, kInbox); });
}

void TgoContentJob::EnterGetMessage(const OruString& key) {
    const int32_t session = GetSessionHandle();
    (void)IssueRequest(kOpcodeGetMessage,
                       [&] { return Content().GetMessage(session, key.GetText(), 0); });
}

void TgoContentJob::EnterMailSetFlag(const OruString& key, uint32_t flagBits) {
    const int32_t session = GetSessionHandle();
    (void)IssueRequest(kOpcodeMailSetFlag,
                       [&] { return Content().MailSetFlag(session, key.GetText(), flagBits, 1); });
}

void TgoContentJob::EnterContentEnd() {
    // Both conditions are needed: a cancelled answer in a job nobody asked to cancel stays an
    // ordinary failure. The result is replaced before EnterEnd finishes the job.
    if (IsCancelRequested() && GetErrorCode() == kMailApiResultCancelled) {
        SetResult(kJobResultCancelled);
    }
    EnterEnd();
}

bool TgoContentJob::IsCutByCancel(int32_t result) const noexcept {
    return result == kMailApiResultCancelled && IsCancelRequested();
}

void TgoContentJob::HandleEvent(const common::Notification& event) {
    if (event.GetCode() == kJobReply) {
        const TgoMailerReplyRecord& reply =
            *static_cast<const ReplyNotification&>(event).GetPayloadPointer();
        TgoSessionMachine& machine = Machine();
        // In the CancelRequest state a cancelled answer is the expected one and goes to the base
        // class. Elsewhere the id is looked up first, because the opcode found there is needed for
        // the failure record and is gone once the id is erased.
        if (reply.GetResult() == kMailApiResultCancelled && !machine.IsInCancelRequest()) {
            uint32_t opcode = 0;
            if (FindRequest(reply.GetRequestId(), &opcode) == 0) {
                return;  // a request of an earlier step, already given up
            }
            EraseRequest(reply.GetRequestId());
            RecordFailure(opcode, kMailApiResultCancelled);
            machine.ReplyNg();
            return;
        }
    }
    TgoMailerSessionJob::HandleEvent(event);
}

void TgoContentJob::OnReplyBranch(uint32_t opcode, const TgoMailerReplyRecord& reply) {
    switch (opcode) {
        case kOpcodeGetMessage:
            // Kept before ReplyOk fires, so that the step that follows finds the handle in place.
            messageHandle_ = reply.GetData1();
            [[fallthrough]];
        case kOpcodeSelectFolder:
        case kOpcodeMailSetFlag:
            EraseRequest(reply.GetRequestId());
            Machine().ReplyOk();
            break;
        default:
            break;
    }
}

}  // namespace mailer
