/*
 * Starting the mail API takes one asynchronous request, followed by a synchronous switch of its
 * string mode. This job has its own event and reply handling and keeps no session handle.
 * HandleEvent passes events to the state machine, whose entry actions do the work and post the
 * next event back to the job. HandleReply judges the answer to the start request, and the string
 * mode is set only after that has succeeded.
 */
#include "mailer/job_initialize.h"

#include <cstring>

#include "mailer/mailer_process.h"

namespace mailer {

namespace {

// The mail API's service parameter for a process the query marks, and for
// any other.
constexpr int32_t kServiceParameterMarked = 3;
constexpr int32_t kServiceParameterPlain = 2;

}  // namespace

TgoMailerJobInitialize& TgoMailerJobInitializeActions::Job() const {
    return *static_cast<TgoMailerJobInitialize*>(GetOwner());
}

void TgoMailerJobInitializeActions::Initialize() {
    TgoMailerJobInitialize& job = Job();
    // Any non-zero answer selects 3, and only 0 selects 2.
    const int32_t parameter =
        QueryProcessMark() != 0 ? kServiceParameterMarked : kServiceParameterPlain;
    const MailApiCallback callback = job.GetEnvironment().callback;
    const MailApiOperations& api = job.Api();
    (void)job.IssueRequest(kOpcodeStart,
                           [&] { return api.Start(callback, CurrentProcessId(), parameter); });
}

// This call returns its result at once and no reply event follows, so the action itself posts the
// outcome: kJobEnd on success, or kJobReplyNg once the error pair is recorded.
void TgoMailerJobInitializeActions::SetParameterCharset() {
    TgoMailerJobInitialize& job = Job();
    const int32_t result = job.Api().SetStringMode(kMailApiStringModeUtf8);
    if (result != 0) {
        job.SetError(kOpcodeSetStringMode, result);
        job.PostSelf(kJobReplyNg);
        return;
    }
    job.PostSelf(kJobEnd);
}

void TgoMailerJobInitializeActions::CancelRequest() {
    TgoMailerJobInitialize& job = Job();
    (void)job.Api().CancelReceive();
    (void)job.Api().CancelSearch();
    // With the map empty, a late answer to the start request is no longer known. The kJobEnd
    // posted next lets the cancel finish without waiting for that answer.
    job.ClearRequests();
    job.PostSelf(kJobEnd);
}

void TgoMailerJobInitializeActions::End() {
    Job().PostSelf(kJobDone);
}

TgoMailerJobInitialize::TgoMailerJobInitialize(const MailerJobEnvironment& environment)
    : TgoMachineJob(kJobTypeInitialize, "TgoMailerJob_Initialize", 0, environment) {}

TgoMailerJobInitialize::~TgoMailerJobInitialize() = default;

// Codes outside this list are ignored.
void TgoMailerJobInitialize::HandleEvent(const common::Notification& event) {
    switch (event.GetCode()) {
        case kJobStart:
            context_.Start();  // the cancel-pending flag is not consulted
            break;
        case kJobReply:
            HandleReply(*static_cast<const ReplyNotification&>(event).GetPayloadPointer());
            break;
        case kJobCancel:
            context_.Cancel();
            break;
        case kJobRequestNg:
            context_.RequestNg();
            break;
        case kJobReplyOk:
            context_.ReplyOk();
            break;
        case kJobReplyNg:
            context_.ReplyNg();
            break;
        case kJobEnd:
            context_.End();
            break;
        default:
            break;
    }
}

// The sign of the result decides first. A negative one fails the job whether or not its id is
// known; opcode then keeps its initial 0 if the look-up does not set it.
void TgoMailerJobInitialize::HandleReply(const TgoMailerReplyRecord& reply) {
    uint32_t opcode = 0;
    const bool known = FindRequest(reply.GetRequestId(), &opcode) != 0;
    if (reply.GetResult() >= 0) {
        // States are compared by address, since each is one shared object. This test comes before
        // the look at the id because CancelRequest has cleared the map, and a reply arriving then
        // would otherwise be dropped as unknown.
        if (&context_.GetState() == &TgoMailerJobInitializeSm::CancelRequest()) {
            context_.End();
        } else if (known && opcode == kOpcodeStart) {
            EraseRequest(reply.GetRequestId());
            context_.ReplyOk();
        }
        // An unknown id, or an opcode other than the start, changes nothing.
        return;
    }
    EraseRequest(reply.GetRequestId());
    SetError(opcode, reply.GetResult());
    context_.ReplyNg();
}

}  // namespace mailer
