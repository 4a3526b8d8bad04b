/*
 * Brings the inbox up to date over a mail session, then counts its messages for the caller. The
 * actions object forwards the machine's entry actions to the job; session and folder handling come
 * from the base classes, and the steps here share the session handle they provide. Synchronous
 * steps post their outcome as an event, while requests are answered through OnReplyBranch, which
 * fires the trigger directly.
 */
#include "mailer/job_sync_message.h"

#include "mailer/listable_query.h"

namespace mailer {

namespace {

constexpr char kInbox[] = "INBOX";

}  // namespace

TgoMailerJobSyncMessage& TgoMailerJobSyncMessageActions::Job() const {
    return *static_cast<TgoMailerJobSyncMessage*>(GetOwner());
}

void TgoMailerJobSyncMessageActions::StartSession() { Job().EnterStartSession(); }
void TgoMailerJobSyncMessageActions::SyncFolders() { Job().SyncFolders(); }
void TgoMailerJobSyncMessageActions::SelectFolder() { Job().EnterSelectFolder(); }
void TgoMailerJobSyncMessageActions::GetNewMessagesByUid() { Job().GetNewMessagesByUid(); }
void TgoMailerJobSyncMessageActions::GetMessagesInfoCount() { Job().GetMessagesInfoCount(); }
void TgoMailerJobSyncMessageActions::StopSession() { Job().EnterStopSession(); }
void TgoMailerJobSyncMessageActions::CancelRequest() { Job().EnterCancelRequest(); }
void TgoMailerJobSyncMessageActions::End() { Job().EnterContentEnd(); }

TgoMailerJobSyncMessage::TgoMailerJobSyncMessage(const MailerJobEnvironment& environment,
                                                 const MailerJobArguments& arguments)
    : TgoMachineJob(kJobTypeSyncMessage, "TgoMailerJob_SyncMessage", environment,
                    kReceiveSession),
      query_(arguments.query),
      messageCount_(arguments.syncMessageCount),
      unreadCount_(arguments.syncUnreadCount) {}

TgoMailerJobSyncMessage::~TgoMailerJobSyncMessage() = default;

// Only a result of exactly 1 lets the job go on without a request. Any other result, unless a
// cancel cut the call short, leads to a session check, whose reply moves the machine on.
void TgoMailerJobSyncMessage::SyncFolders() {
    const int32_t session = GetSessionHandle();
    const int32_t valid = CallSynchronous([&] { return Api().TestFolder(session, kInbox); });
    if (valid == 1) {
        PostSelf(kJobReplyOk);
        return;
    }
    // Tested before the request below, so that a cancelled job does not start new work on the
    // session.
    if (IsCutByCancel(valid)) {
        FailSynchronous(kOpcodeTestFolder, valid);
        return;
    }
    (void)IssueRequest(kOpcodeCheckSession, [&] { return Content().CheckSession(session); });
}

void TgoMailerJobSyncMessage::GetNewMessagesByUid() {
    const int32_t session = GetSessionHandle();
    (void)IssueRequest(kOpcodeGetNewMessagesByUid,
                       [&] { return Content().GetNewMessagesByUid(session, 0); });
}

// The call's result is either the count or, when negative, an error: 12 is stored as 12. On false,
// count is unwritten and JobReplyNg is already posted, so the caller just returns.
bool TgoMailerJobSyncMessage::Count(const MailListQuery& query, uint32_t* count) {
    const int32_t session = GetSessionHandle();
    const int32_t result = CallSynchronous([&] {
        return Content().GetMessagesInfoCount(session, query.conditions,
                                              static_cast<int32_t>(query.conditionCount));
    });
    if (result < 0 || IsCutByCancel(result)) {
        SetError(kOpcodeGetMessagesInfoCount, result);
        PostSelf(kJobReplyNg);
        return false;
    }
    *count = static_cast<uint32_t>(result);
    return true;
}

void TgoMailerJobSyncMessage::GetMessagesInfoCount() {
    // Works on a copy, so the conditions added here do not pile up in query_.
    MailListQuery query = query_;
    if (!AppendListableConditions(query)) {
        SetError(kOpcodeGetMessagesInfoCount, kMailApiErrorInvalidArgument);
        PostSelf(kJobReplyNg);
        return;
    }
    uint32_t listable = 0;
    if (!Count(query, &listable)) {
        return;
    }
    // Stored before the second count runs; if that one fails, the total is already updated and the
    // unread counter keeps its old value. Either counter may be null.
    if (messageCount_ != nullptr) {
        messageCount_->store(listable);
    }
    uint32_t unseen = 0;
    // Narrows the same query, so unseen messages are counted among the listable ones: of 40
    // listable with 5 unseen, 40 and 5 are stored.
    if (!AppendCondition(query, kJoinAnd, kFieldSeen, kOperatorEqual, "0")) {
        SetError(kOpcodeGetMessagesInfoCount, kMailApiErrorInvalidArgument);
        PostSelf(kJobReplyNg);
        return;
    }
    if (!Count(query, &unseen)) {
        return;
    }
    if (unreadCount_ != nullptr) {
        unreadCount_->store(unseen);
    }
    PostSelf(kJobReplyOk);
}

void TgoMailerJobSyncMessage::OnReplyBranch(uint32_t opcode, const TgoMailerReplyRecord& reply) {
    if (opcode != kOpcodeCheckSession && opcode != kOpcodeGetNewMessagesByUid) {
        TgoContentJob::OnReplyBranch(opcode, reply);
        return;
    }
    // A reply with another value here fires nothing and keeps its request registered, so the
    // machine stays where it is.
    if (reply.GetData0() == 0) {
        EraseRequest(reply.GetRequestId());
        context_.ReplyOk();
    }
}

}  // namespace mailer
