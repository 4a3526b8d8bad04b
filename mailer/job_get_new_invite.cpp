/*
 * A search for invitations is started first, and the job then waits for either its completion
 * event or a deadline. Both lead to the same machine transition, after which the session steps run
 * and the new messages are listed. OnReplyBranch picks one UID out of that listing and keeps it in
 * foundUid_, which GetNewInvite later uses to read the message and fill the caller's record. The
 * listing therefore has to finish before GetNewInvite runs.
 */
#include "mailer/job_get_new_invite.h"

#include <cstring>

#include "common/destination.h"
#include "mailer/mailer_events.h"
#include "mailer/message_info_conversion.h"

namespace mailer {

namespace {

// The type word of an invitation among the new messages.
constexpr int32_t kNewMessageInvitation = 2;
// A UID is taken to this many bytes.
constexpr int32_t kMaxFoundUid = 70;

}  // namespace

TgoMailerJobGetNewInvite& TgoMailerJobGetNewInviteActions::Job() const {
    return *static_cast<TgoMailerJobGetNewInvite*>(GetOwner());
}

void TgoMailerJobGetNewInviteActions::SearchInvite() { Job().SearchInvite(); }
void TgoMailerJobGetNewInviteActions::StartSession() { Job().EnterStartSession(); }
void TgoMailerJobGetNewInviteActions::SelectFolder() { Job().EnterSelectFolder(); }
void TgoMailerJobGetNewInviteActions::GetNewMessagesByUid() { Job().GetNewMessagesByUid(); }
void TgoMailerJobGetNewInviteActions::GetNewInvite() { Job().GetNewInvite(); }
void TgoMailerJobGetNewInviteActions::StopSession() { Job().EnterStopSession(); }
void TgoMailerJobGetNewInviteActions::CancelRequest() { Job().EnterCancelRequest(); }
void TgoMailerJobGetNewInviteActions::End() { Job().EnterContentEnd(); }
// Disarming on the way out of the state keeps the deadline from firing during a later step.
void TgoMailerJobGetNewInviteActions::EndSearchWait() { Job().DisarmDeadline(); }

TgoMailerJobGetNewInvite::TgoMailerJobGetNewInvite(const MailerJobEnvironment& environment,
                                                   const MailerJobArguments& arguments)
    : TgoMachineJob(kJobTypeGetNewInvite, "TgoMailerJob_GetNewInvite", environment,
                    kReceiveSession),
      target_(arguments.jobInvitation) {
    std::memset(&info_, 0, sizeof info_);
}

TgoMailerJobGetNewInvite::~TgoMailerJobGetNewInvite() = default;

void TgoMailerJobGetNewInvite::SearchInvite() {
    // The session is still 0; the operation takes no session.
    const int32_t started =
        CallSynchronous([&] { return Content().SearchInvite(GetSessionHandle()); });
    // A search that did not start has no completion to wait for, so the job fails here and no
    // deadline is armed.
    if (started != 0) {
        FailSynchronous(kOpcodeSearchInvite, started);
        return;
    }
    ArmDeadline(Settings().inviteWaitMs, kJobDeadlinePassed);
}

void TgoMailerJobGetNewInvite::GetNewMessagesByUid() {
    const int32_t session = GetSessionHandle();
    (void)IssueRequest(kOpcodeGetNewMessagesByUid,
                       [&] { return Content().GetNewMessagesByUid(session, 0); });
}

void TgoMailerJobGetNewInvite::GetNewInvite() {
    if (foundUid_.IsEmpty()) {
        // No invitation among the new messages: the look-up refuses an empty
        // id, so it is not asked.
        FailSynchronous(kOpcodeGetMessageInfo, kMailApiErrorInvalidId);
        return;
    }
    std::memset(&info_, 0, sizeof info_);
    const int32_t session = GetSessionHandle();
    const int32_t read = CallSynchronous(
        [&] { return Content().GetMessageInfo(session, foundUid_.GetText(), &info_); });
    if (read != 0) {
        FailSynchronous(kOpcodeGetMessageInfo, read);
        return;
    }
    // The record is built locally and copied to the target at the very end, so a failed look-up
    // leaves the caller's record untouched.
    core::MessageRecord record;
    ConvertMessageInfo(info_, record);
    // The key and the three fields below are set after the conversion, so these values replace
    // whatever it wrote there.
    record.SetKey(common::StringKey(foundUid_));
    record.SetOtherDestinations(common::DestinationList());
    record.SetIsAvatarUrl(0);
    record.SetExistMyselfTo(0);
    if (target_ != nullptr) {
        *target_ = record;
    }
    // Posted even when there is no target: the read itself decides success.
    PostSelf(kJobReplyOk);
}

// HandleReply in the base class calls this only for known requests with a result of 0 or more, so
// no error check is needed here. Other opcodes go on to the shared handling.
void TgoMailerJobGetNewInvite::OnReplyBranch(uint32_t opcode, const TgoMailerReplyRecord& reply) {
    if (opcode != kOpcodeGetNewMessagesByUid) {
        TgoContentJob::OnReplyBranch(opcode, reply);
        return;
    }
    // A zero first data word closes the listing. The id is erased only now, because the events
    // before it are looked up by the same id.
    if (reply.GetData0() == 0) {
        EraseRequest(reply.GetRequestId());
        context_.ReplyOk();
        return;
    }
    // The emptiness test makes the first match win: with type words 1, 2, 2 the UID of the second
    // event is kept and the third is ignored.
    if (reply.GetData1() == kNewMessageInvitation && foundUid_.IsEmpty() &&
        reply.GetPayloadLength() > 0) {
        const char* uid = reinterpret_cast<const char*>(reply.GetPayload());
        // The payload need not be terminated, so its length is limited first and the NUL is
        // searched for only within that limit. A payload of 100 bytes is cut to 70; if a NUL
        // stands at index 12, the UID is 12 bytes long.
        int32_t length = reply.GetPayloadLength() < kMaxFoundUid ? reply.GetPayloadLength()
                                                                 : kMaxFoundUid;
        const void* nul = std::memchr(uid, '\0', static_cast<size_t>(length));
        if (nul != nullptr) {
            length = static_cast<int32_t>(static_cast<const char*>(nul) - uid);
        }
        (void)foundUid_.Set(uid, length);
    }
}

void TgoMailerJobGetNewInvite::OnOtherEvent(const common::Notification& event) {
    // A passed deadline is treated exactly like a completed search, so a lost completion event
    // delays the job but does not fail it.
    if (event.GetCode() == kJobSearchInviteCompleted || event.GetCode() == kJobDeadlinePassed) {
        context_.SearchInviteCompleted();
    }
}

}  // namespace mailer

