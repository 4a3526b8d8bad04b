/*
 * One request is answered by a series of row events, and this job turns them into entries of the
 * caller's result list. GetMessagesInfo builds the query and issues the request; OnMessagesInfoRow
 * then handles each event until one with a zero first data word closes the series. The request id
 * has to stay registered in between, because each row finds its opcode through it. Rows also drive
 * the state machine directly on failure, cancel and completion.
 */
#include "mailer/job_get_messages_info.h"

#include "mailer/listable_query.h"

namespace mailer {

TgoMailerJobGetMessagesInfo& TgoMailerJobGetMessagesInfoActions::Job() const {
    return *static_cast<TgoMailerJobGetMessagesInfo*>(GetOwner());
}

void TgoMailerJobGetMessagesInfoActions::StartSessionForSearch() { Job().EnterStartSession(); }
void TgoMailerJobGetMessagesInfoActions::GetMessagesInfo() { Job().GetMessagesInfo(); }
void TgoMailerJobGetMessagesInfoActions::StopSessionForSearch() { Job().EnterStopSession(); }
void TgoMailerJobGetMessagesInfoActions::CancelRequest() { Job().EnterCancelRequest(); }
void TgoMailerJobGetMessagesInfoActions::End() { Job().EnterContentEnd(); }

TgoMailerJobGetMessagesInfo::TgoMailerJobGetMessagesInfo(int32_t jobType,
                                                         const MailerJobEnvironment& environment,
                                                         const MailerJobArguments& arguments)
    : TgoMachineJob(jobType, "TgoMailerJob_GetMessagesInfo", environment, kSearchSession),
      count_(arguments.count),
      offset_(arguments.offset),
      query_(arguments.query),
      resultList_(arguments.resultList) {}

TgoMailerJobGetMessagesInfo::~TgoMailerJobGetMessagesInfo() = default;

void TgoMailerJobGetMessagesInfo::GetMessagesInfo() {
    MailListQuery query = query_;
    // The conditions are added to a local copy, so query_ keeps what the caller supplied. If they
    // cannot be added, nothing is sent: the pair gets result 0 and the job takes the same event as
    // a request that could not be posted.
    if (!AppendListableConditions(query)) {
        SetError(kOpcodeGetMessagesInfo, 0);
        PostSelf(kJobRequestNg);
        return;
    }
    const int32_t session = GetSessionHandle();
    // The count is limited to the size of the entry array, so the API is not told of more sort
    // keys than kMaxEntries.
    const uint32_t sortKeys = query.sortKeyCount < MailListQuery::kMaxEntries
                                  ? query.sortKeyCount
                                  : MailListQuery::kMaxEntries;
    (void)IssueRequest(kOpcodeGetMessagesInfo, [&] {
        return Content().GetMessagesInfo(session, count_, offset_, query.sortKeys,
                                         static_cast<int32_t>(sortKeys), query.conditions,
                                         static_cast<int32_t>(query.conditionCount));
    });
}

void TgoMailerJobGetMessagesInfo::OnMessagesInfoRow(const MessagesInfoReplyNotification& row) {
    const TgoMailerReplyRecord& reply = *row.GetFirstPointer();
    const core::MessageRecord& record = *row.GetSecondPointer();
    uint32_t opcode = 0;
    (void)FindRequest(reply.GetRequestId(), &opcode);
    const int32_t result = reply.GetResult();
    // A cancelled answer counts as a cancel only in CancelRequest.
    const bool cancelled = result == kMailApiResultCancelled;
    // The cancelled code has its own test besides the one for negative results. Outside
    // CancelRequest it is a failure like the others and ends the job through ReplyNg.
    if (result < 0 || (cancelled && !context_.IsInCancelRequest())) {
        EraseRequest(reply.GetRequestId());
        SetError(opcode, result);
        context_.ReplyNg();
        return;
    }
    // During a cancel a row is not appended; it only moves the machine on. A handle below 1 means
    // there is no session to close, so the job ends, otherwise the session is stopped first.
    if (context_.IsInCancelRequest()) {
        if (GetSessionHandle() < 1) {
            context_.End();
        } else {
            context_.Stop();
        }
        return;
    }
    if (opcode != kOpcodeGetMessagesInfo) {
        return;
    }
    // Positions start at 1, which leaves 0 free to mark the final event. A page of two rows after
    // offset 10 arrives as 11, 12 and then 0, and only the last erases the request id.
    if (reply.GetData0() == 0) {
        EraseRequest(reply.GetRequestId());
        context_.ReplyOk();
        return;
    }
    // Without a list the rows are dropped, but the job still runs on to the final event.
    if (resultList_ != nullptr) {
        resultList_->GetVector().PushBack(
            core::MessageItem(reply.GetData0(), record.GetKey(), record));
    }
}

}  // namespace mailer
