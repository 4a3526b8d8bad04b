/*
 * Carries a mail job between the framework that runs it, the mail API that answers its requests
 * and the observers that wait for its end. A request's id is recorded with its opcode; a reply is
 * matched against that record and becomes an event in the job's own queue, which the run loop
 * handles later on the job's thread. The request lock guards the map alone and is released before
 * an event is posted.
 */
#include "mailer/mailer_job.h"

#include "mailer/message_info_conversion.h"

namespace mailer {

TgoMailerJob::TgoMailerJob(int32_t jobType, const char* name, uint32_t flag,
                           const MailerJobEnvironment& environment)
    : TgoMessageJob(name, flag),
      jobType_(jobType),
      requestLock_("TgoMailerJob_Request"),
      environment_(environment) {}

TgoMailerJob::~TgoMailerJob() = default;

void TgoMailerJob::Finish(int32_t result) {
    // Only a result of 0 is replaced: a job that already failed with -1 still reports -1 when it
    // was cancelled as well.
    if (IsCanceled() && result == kJobResultOk) {
        result = kJobResultFrameworkCancelled;
    }
    JobResultNotification finished(kJobFinished, -1, -1);
    finished.SetPayloadKind(JobResultNotification::kKind);
    finished.SetPayload(TgoMailerJobResult(jobType_, result, errorOpcode_, errorCode_));
    Notify(finished);
}

void TgoMailerJob::Cancel() {
    // Marked before the framework's cancel runs, so a CallSynchronous that has not begun its call
    // by then skips it.
    cancelRequested_.store(true, std::memory_order_seq_cst);
    TgoMessageJob::Cancel();
}

void TgoMailerJob::OnStart() {
    // Reported before JobStart is queued, so the observers hear of the start ahead of anything the
    // machine does.
    NotifyStarted();
    PostSelf(kJobStart);
}

void TgoMailerJob::NotifyStarted() {
    const common::Notification started(kJobStarted, jobType_, -1);
    Notify(started);
}

void TgoMailerJob::PostSelf(uint32_t code) {
    // Only the job's own thread posts to itself, while its queue is open.
    (void)PostEvent(common::Notification(code, -1, -1));
}

common::Result TgoMailerJob::OnReply(const TgoMailerReplyRecord& record) {
    uint32_t opcode = 0;
    // The look-up leaves the entry in the map, so the later rows and the final event of one list
    // request still find it. It also answers 0 when the lock cannot be taken, and the reply is
    // then dropped like an unknown one.
    if (FindRequest(record.GetRequestId(), &opcode) == 0) {
        return common::Result();
    }
    if (opcode != kOpcodeGetMessagesInfo) {
        ReplyNotification reply(kJobReply, -1, -1);
        reply.SetPayloadKind(ReplyNotification::kKind);
        reply.SetPayload(record);
        return PostEvent(reply);
    }
    MessagesInfoReplyNotification row(kJobMessagesInfoReply, -1, -1);
    row.SetPayloadKind(MessagesInfoReplyNotification::kKind);
    row.SetFirst(record);
    const void* live = record.GetLivePayload();
    if (live != nullptr) {
        // A row: its texts live only now. Anything but a whole record is
        // dropped.
        if (record.GetLivePayloadLength() != sizeof(mailapi::MailMessageInfo)) {
            return common::Result();
        }
        ConvertMessageInfo(*static_cast<const mailapi::MailMessageInfo*>(live),
                           *row.GetSecondPointer());
    }
    // Without a payload: the final event, with a default record.
    return PostEvent(row);
}

common::Result TgoMailerJob::RequestCancel() {
    // Marked first, so the request stays recorded even when the post fails because the job has no
    // queue yet.
    MarkCancelRequested();
    return PostEvent(common::Notification(kJobCancel, -1, -1));
}

void TgoMailerJob::SetCancelPending() {
    // Stored before the requested mark, so a thread that sees the requested mark set from here
    // also sees the pending one.
    cancelPending_.store(true, std::memory_order_release);
    MarkCancelRequested();
}

void TgoMailerJob::MarkCancelRequested() {
    // Set before the sleeps are ended, so a job woken by the interrupt finds the mark.
    cancelRequested_.store(true, std::memory_order_seq_cst);
    InterruptSleeps();
}

// The caller holds the request lock. A plain scan that does not rely on the id order.
int32_t TgoMailerJob::IndexOfLocked(uint32_t requestId) const {
    for (int32_t i = 0; i < requests_.Count(); ++i) {
        if (requests_[i].requestId == requestId) {
            return i;
        }
    }
    return -1;
}

void TgoMailerJob::AddRequestLocked(uint32_t requestId, uint32_t opcode) {
    const int32_t at = IndexOfLocked(requestId);
    // A known id takes the new opcode, which keeps one entry per id.
    if (at >= 0) {
        requests_[at].opcode = opcode;
        return;
    }
    // Stops at the first larger id: with 3 and 7 in the map, 5 stops at 7 and is inserted between
    // them.
    RequestEntry* position = requests_.begin();
    while (position != requests_.end() && position->requestId < requestId) {
        ++position;
    }
    requests_.Insert(position, RequestEntry{requestId, opcode});
}

void TgoMailerJob::AddRequest(uint32_t requestId, uint32_t opcode) {
    if (requestLock_.Lock() != kOruOk) {
        return;
    }
    AddRequestLocked(requestId, opcode);
    (void)requestLock_.Unlock();
}

int32_t TgoMailerJob::FindRequest(uint32_t requestId, uint32_t* opcode) {
    if (requestLock_.Lock() != kOruOk) {
        return 0;
    }
    const int32_t at = IndexOfLocked(requestId);
    if (at >= 0 && opcode != nullptr) {
        *opcode = requests_[at].opcode;
    }
    (void)requestLock_.Unlock();
    return at >= 0 ? 1 : 0;
}

void TgoMailerJob::EraseRequest(uint32_t requestId) {
    if (requestLock_.Lock() != kOruOk) {
        return;
    }
    const int32_t at = IndexOfLocked(requestId);
    if (at >= 0) {
        requests_.Erase(requests_.begin() + at);
    }
    (void)requestLock_.Unlock();
}

void TgoMailerJob::ClearRequests() {
    if (requestLock_.Lock() != kOruOk) {
        return;
    }
    requests_.Clear();
    (void)requestLock_.Unlock();
}

// Answers 0 for an empty map and also when the lock cannot be taken.
int32_t TgoMailerJob::GetRequestCount() {
    if (requestLock_.Lock() != kOruOk) {
        return 0;
    }
    const int32_t count = requests_.Count();
    (void)requestLock_.Unlock();
    return count;
}

}  // namespace mailer
