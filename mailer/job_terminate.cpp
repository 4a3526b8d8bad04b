#include "mailer/job_terminate.h"

namespace mailer {

TgoMailerJobTerminate& TgoMailerJobTerminateActions::Job() const {
    return *static_cast<TgoMailerJobTerminate*>(GetOwner());
}

void TgoMailerJobTerminateActions::Terminate() {
    TgoMailerJobTerminate& job = Job();
    const MailApiOperations& api = job.Api();
    (void)api.CancelReceive();
    (void)api.CancelSearch();
    (void)api.CancelSend();
    api.Stop();
    job.PostSelf(kJobEnd);
}

void TgoMailerJobTerminateActions::End() {
    Job().PostSelf(kJobDone);
}

TgoMailerJobTerminate::TgoMailerJobTerminate(const MailerJobEnvironment& environment)
    : TgoMachineJob(kJobTypeTerminate, "TgoMailerJob_Terminate", 0, environment) {}

TgoMailerJobTerminate::~TgoMailerJobTerminate() = default;

void TgoMailerJobTerminate::HandleEvent(const common::Notification& event) {
    switch (event.GetCode()) {
        case kJobStart:
            context_.Start();  // the cancel-pending flag is not consulted
            break;
        case kJobReply: {
            // The job puts nothing into its map, so OnReply drops every reply
            // before it gets here; a failed one would only be recorded.
            const TgoMailerReplyRecord& reply =
                *static_cast<const ReplyNotification&>(event).GetPayloadPointer();
            if (reply.GetResult() < 0) {
                uint32_t opcode = 0;
                (void)FindRequest(reply.GetRequestId(), &opcode);
                EraseRequest(reply.GetRequestId());
                SetError(opcode, reply.GetResult());
            }
            break;
        }
        case kJobEnd:
            context_.End();
            break;
        default:
            break;
    }
}

}  // namespace mailer
