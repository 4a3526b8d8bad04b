/*
 * Queues mail jobs on a single worker and turns their endings into results for the proxy's own
 * observers. An operation fills the job arguments and goes through QueueJob; the finish report
 * comes back through OnNotify to HandleFinishedJob, which merges what the job produced.
 * activeJobs_ follows the queue's order, so replies and cancels go to its first entry. The job
 * lock guards the queue and that list, the list lock guards the cached messages, and where both
 * are held the job lock is taken first. Jobs can be queued between Open and Close.
 */
#include "mailer/mailer_proxy.h"

#include <cstring>

#include "common/shared_ref.h"
#include "mailer/mailer_events.h"
#include "mailer/mailer_globals.h"
#include "mailer/mailer_reply_record.h"
#include "mailer/new_mail_watch_thread.h"

namespace mailer {

namespace {

constexpr uint32_t kQueuePriority = 0x100000FB;
constexpr uint32_t kWatchPriority = 0x10000104;
// 16384 bytes, used for the queue's worker and for the watch thread.
constexpr uint32_t kStackSize = 0x4000;
// In milliseconds; Close multiplies it by 1000 for the wait, so 10 becomes 10000 microseconds.
constexpr uint32_t kDrainPollMs = 10;
// The sub mode in which a new invitation is put into the cached list; in the others it is only
// kept for GetNewInvitation.
constexpr int32_t kSubModeInvitations = 2;

// The one proxy, and the reply callbacks running with it in hand; the
// destructor clears the pointer, then waits for those callbacks to leave.
std::atomic<TgoMailerProxy*> gInstance{nullptr};
// Raised before gInstance is read, so a callback that got hold of the proxy is already counted
// when the destructor looks.
std::atomic<int32_t> gCallbacksInside{0};

// Holds a lock for one scope; a lock that cannot be taken leaves held false.
class ScopedLock {
  public:
    explicit ScopedLock(OruMutex& mutex) : mutex_(mutex), held_(mutex.Lock() == kOruOk) {}
    ~ScopedLock() {
        if (held_) {
            (void)mutex_.Unlock();
        }
    }
    // A copy would unlock the same mutex a second time.
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

  private:
    OruMutex& mutex_;
    bool held_;
};

}  // namespace

TgoMailerProxy::TgoMailerProxy(const void* dialogParam,
                               const CommunicationIdRecord& communicationId)
    : TgoMailerProxy(dialogParam, communicationId, DefaultMailApiOperations(),
                     DefaultMailerJobTable(), MailerSettings()) {}

// The job lock is recursive because HandleFinishedJob notifies the observers while holding it, and
// they may call a reader or an operation that takes it again on the same thread.
TgoMailerProxy::TgoMailerProxy(const void* dialogParam,
                               const CommunicationIdRecord& communicationId,
                               const MailApiOperations& api, const MailerJobTable& jobs,
                               const MailerSettings& settings)
    : communicationId_(communicationId),
      api_(api),
      jobs_(jobs),
      settings_(settings),
      jobLock_("TgoMailerProxy_Job", OruMutex::kAttrRecursive),
      listLock_("TgoMailerProxy_MailList") {
    // Without a parameter block the copy stays zero and GetSubMode answers 0. A block that is
    // given must be at least as long as this field, since the whole length is copied.
    std::memset(dialogParam_, 0, sizeof dialogParam_);
    if (dialogParam != nullptr) {
        std::memcpy(dialogParam_, dialogParam, sizeof dialogParam_);
    }
    std::memset(&listQuery_, 0, sizeof listQuery_);
    // Stored last, so a reply callback that finds the proxy finds its fields filled.
    gInstance.store(this);
}

TgoMailerProxy::~TgoMailerProxy() {
    if (jobQueue_ != nullptr || watchThread_ != nullptr) {
        (void)Close();
    }
    // Cleared only while it still points here, so destroying an older proxy does not take away a
    // newer one.
    TgoMailerProxy* self = this;
    (void)gInstance.compare_exchange_strong(self, nullptr);
    while (gCallbacksInside.load() != 0) {
        OruThread::Sleep(1);
    }
}

TgoMailerProxy* TgoMailerProxy::GetInstance() {
    return gInstance.load();
}

int32_t TgoMailerProxy::GetSubMode() const noexcept {
    int32_t subMode = 0;
    // Copied out because the value lies in a raw byte block, where reading through a cast pointer
    // could be misaligned.
    std::memcpy(&subMode, dialogParam_ + kDialogParamSubModeOffset, sizeof subMode);
    return subMode;
}

// ---------------------------------------------------------------------------
// Open and Close
// ---------------------------------------------------------------------------

common::Result TgoMailerProxy::Open() {
    const OruString communicationId = FormatCommunicationId(communicationId_);
    // Fixed here from the sub mode and the communication id; SyncMessage and the list operations
    // copy it into their jobs, so Open has to come before them.
    listQuery_ = BuildProxyListQuery(GetSubMode(), communicationId.GetText());
    ScopedLock hold(jobLock_);
    // The queue and the watch thread are each made only when absent, so a repeated Open keeps what
    // is there and tries again for what is not.
    if (jobQueue_ == nullptr) {
        OruJobQueueOption option;
        option.priority = kQueuePriority;
        option.stackSize = kStackSize;
        // One worker runs the jobs one after another, which is what lets activeJobs_[0] stand for
        // the running job.
        option.workerCount = 1;
        void* block = Oru_OperatorNew(sizeof(OruJobQueue));
        if (block == nullptr) {
            return common::Result(kOruErrorNoMemory);
        }
        // Built in a block from the platform's allocator so that a failed allocation can be
        // answered with an error; Close has to undo both steps by hand.
        jobQueue_ = new (block) OruJobQueue("QelHxMsgDlgMailJobQueue", &option);
    }
    if (watchThread_ == nullptr && settings_.watch) {
        watchThread_ =
            new TgoNewMailWatchThread("QelHxMsgDlgNewMailWatchThread", kWatchPriority, kStackSize);
        if (watchThread_ != nullptr) {
            watchThread_->ClearStop();
            // The thread gets the proxy's address, so it must be joined before the proxy goes.
            // When it cannot start it is deleted and Open still succeeds, without new-mail
            // signals.
            if (!watchThread_->Start(reinterpret_cast<uintptr_t>(this)).IsOk()) {
                delete watchThread_;
                watchThread_ = nullptr;
            }
        }
    }
    return common::Result();
}

// Waits until the finish calls of the remaining jobs have returned, so it must not be called from
// inside one, such as from an observer of a job's result.
common::Result TgoMailerProxy::Close() {
    // The watch ends first, and without the job lock: its thread may be waiting for that lock in
    // OnNewMailSignal, and a Join under the lock would then not return.
    if (watchThread_ != nullptr) {
        watchThread_->RequestStop();
        (void)watchThread_->Join();
        delete watchThread_;
        watchThread_ = nullptr;
    }
    OruJobQueue* queue = nullptr;
    {
        ScopedLock hold(jobLock_);
        // Taken out under the lock, so QueueJob refuses new work from here on. The drain below
        // runs without the lock because ending jobs need it in HandleFinishedJob.
        queue = jobQueue_;
        jobQueue_ = nullptr;
        if (!activeJobs_.IsEmpty()) {
            // Ends a mail API call the first job may be blocked in, which would otherwise hold up
            // the drain.
            CutSynchronousCall(*activeJobs_[0]);
        }
    }
    if (queue != nullptr) {
        if (queue->GetJobCount() > 0) {
            (void)queue->CancelAll();
        }
        // Polled every 10 ms, and left as soon as the last job's finish
        // call has returned (the finish of the Terminate job that a
        // teardown waited for is usually still running).
        while (queue->WaitAll(kDrainPollMs * 1000u) != kOruOk) {
        }
        // Counterpart of the placement construction in Open: the destructor first, then the block
        // goes back to the allocator it came from.
        queue->~OruJobQueue();
        Oru_OperatorDelete(queue);
    }
    return common::Result();
}

// ---------------------------------------------------------------------------
// Queuing
// ---------------------------------------------------------------------------

common::Result TgoMailerProxy::QueueJob(int32_t jobType, const MailerJobArguments& arguments) {
    // Without the machines' state objects (StartMailerGlobals not run) no
    // job can run.
    if (!MailerGlobalsBuilt()) {
        return common::Result(kOruErrorState);
    }
    // A table may leave a slot empty; its type is refused just like one out of range.
    if (jobType < 0 || jobType >= kJobTypeCount || jobs_.makers[jobType] == nullptr) {
        return common::Result(kOruErrorInvalidArgument);
    }
    // The job is made and observed before the job lock is taken: a job's
    // observer list is locked before the job lock when the job ends, so it is
    // never locked under the job lock.
    MailerJobEnvironment environment;
    // The operations go by pointer and must outlive the job, while the settings are copied into
    // it.
    environment.api = &api_;
    environment.callback = &TgoMailerProxy::OnMailApiReply;
    environment.settings = settings_;
    TgoMailerJob* job = jobs_.makers[jobType](jobType, environment, arguments);
    if (job == nullptr) {
        return common::Result(kOruErrorNoMemory);
    }
    // Observed before it is queued, since the worker may run it at once; a finish report that
    // nobody received would leave its entry in activeJobs_.
    job->AddObserver(this);
    // The queue holds its own reference; this one goes with the scope, and
    // with it the job when the queue refused it.
    OruSharedRef<OruJob> reference = common::MakeSharedRef<OruJob>(job);
    if (!reference) {
        return common::Result(kOruErrorNoMemory);
    }
    // Held over both Enqueue and PushBack, so a job that ends at once waits in HandleFinishedJob
    // until it is listed, and the list keeps the queue's order.
    ScopedLock hold(jobLock_);
    if (jobQueue_ == nullptr) {
        return common::Result(kOruErrorState);  // before Open or after Close
    }
    const int32_t rc = jobQueue_->Enqueue(&reference);
    if (rc != kOruOk) {
        return common::Result(rc);
    }
    // A plain pointer: the queue's reference keeps the job alive until its finish report, where
    // the entry is removed.
    activeJobs_.PushBack(job);
    return common::Result();
}

void TgoMailerProxy::CutSynchronousCall(TgoMailerJob& job) {
    // The mark is set before the call flag is read, while CallSynchronous raises its flag before
    // it reads the mark. In sequentially consistent order at least one side sees the other: the
    // job skips the call, or the call is cut here.
    job.MarkCancelRequested();
    if (job.IsInSynchronousCall()) {
        (void)api_.CancelReceive();
        (void)api_.CancelSearch();
    }
}

common::Result TgoMailerProxy::Initialize(bool flag) {
    (void)flag;
    return QueueJob(kJobTypeInitialize, MailerJobArguments());
}

// Cancels what is listed and then queues the Terminate job behind it, so that job gets its turn
// after the cancelled ones.
common::Result TgoMailerProxy::Terminate() {
    {
        ScopedLock hold(jobLock_);
        if (!activeJobs_.IsEmpty()) {
            TgoMailerJob& head = *activeJobs_[0];
            if (head.RequestCancel().GetCode() == kJobNoEventQueue) {
                // A job without an event queue cannot take JobCancel, so the request is left on it
                // as a mark.
                head.SetCancelPending();
            }
            // A job blocked in a synchronous call would not handle JobCancel until the call
            // returned, so the call itself is ended too.
            CutSynchronousCall(head);
            // With one worker the jobs behind the first have not started, so the mark alone is
            // enough for them.
            for (int32_t i = 1; i < activeJobs_.Count(); ++i) {
                activeJobs_[i]->SetCancelPending();
            }
        }
    }
    // Queued after the lock is released, because QueueJob locks the new job's observer list and
    // that must not happen under the job lock.
    const common::Result queued = QueueJob(kJobTypeTerminate, MailerJobArguments());
    if (!queued.IsOk()) {
        // No job will report the end in this case, so observers waiting for the teardown are told
        // here with -1.
        NotifyResult(kTerminateFinished,
                     TgoMailerJobResult(kJobTypeTerminate, kJobResultRequestNg, 0, 0));
    }
    return queued;
}

common::Result TgoMailerProxy::SyncMessage(uint32_t word) {
    // The job counts into these two fields; messageCount_ and unreadCount_ keep their earlier
    // values until it ends.
    syncMessageCount_.store(0);
    syncUnreadCount_.store(0);
    MailerJobArguments arguments;
    arguments.query = listQuery_;
    arguments.word = word;
    arguments.syncMessageCount = &syncMessageCount_;
    arguments.syncUnreadCount = &syncUnreadCount_;
    return QueueJob(kJobTypeSyncMessage, arguments);
}

// Cancels the first job only; those queued behind it still run. Unlike Terminate it does not cut a
// synchronous call. With nothing listed it answers success.
common::Result TgoMailerProxy::CancelJob() {
    ScopedLock hold(jobLock_);
    if (activeJobs_.IsEmpty()) {
        return common::Result();
    }
    TgoMailerJob& head = *activeJobs_[0];
    const common::Result cancelled = head.RequestCancel();
    // The cancel is remembered on the job, yet the caller still gets kJobNoEventQueue as the
    // result.
    if (cancelled.GetCode() == kJobNoEventQueue) {
        head.SetCancelPending();
    }
    return cancelled;
}

common::Result TgoMailerProxy::QueuePage(int32_t jobType, PageRequest page) {
    MailerJobArguments arguments;
    arguments.query = listQuery_;
    arguments.count = page.count;
    arguments.offset = page.offset;
    // The three list job types fill this one list, which works because they run in turn and each
    // finish empties it.
    arguments.resultList = &jobResultList_;
    return QueueJob(jobType, arguments);
}

common::Result TgoMailerProxy::GetMessagesInfo(int32_t pageSize) {
    // Kept for the next and previous pages and for the cap used when pages are merged.
    pageSize_.store(pageSize);
    {
        ScopedLock list(listLock_);
        // Emptied before the job is queued, so readers see no old messages while the first page is
        // on its way.
        cachedList_.GetVector().Clear();
    }
    return QueuePage(kJobTypeGetMessagesInfo, PageRequest{pageSize, 0});
}

common::Result TgoMailerProxy::GetNextMessagesInfo() {
    PageRequest page{};
    {
        // Released before QueuePage takes the job lock. HandleFinishedJob takes the job lock first
        // and then this one, so holding both here in the other order could deadlock.
        ScopedLock list(listLock_);
        page = NextPageRequest(cachedList_.GetVector(), pageSize_.load());
    }
    return QueuePage(kJobTypeGetNextMessagesInfo, page);
}

common::Result TgoMailerProxy::GetPreviousMessagesInfo() {
    PageRequest page{};
    {
        ScopedLock list(listLock_);
        page = PreviousPageRequest(cachedList_.GetVector(), pageSize_.load());
    }
    return QueuePage(kJobTypeGetPreviousMessagesInfo, page);
}

common::Result TgoMailerProxy::GetMessage(const OruString& key) {
    MailerJobArguments arguments;
    if (!arguments.key.Set(key.GetText(), key.GetLength())) {
        return common::Result(kOruErrorNoMemory);
    }
    // The job writes into a field of its own; GetCurrentMessage goes on answering the earlier
    // message until the job has ended.
    arguments.jobMessage = &jobMessage_;
    return QueueJob(kJobTypeGetMessage, arguments);
}

common::Result TgoMailerProxy::GetMessageDetail(const OruString& key, char* previewBuffer,
                                                uint32_t previewCapacity, uint32_t* previewLength,
                                                uint8_t* dataBuffer, uint32_t dataCapacity,
                                                uint32_t* dataLength, uint8_t markUsed) {
    MailerJobArguments arguments;
    if (!arguments.key.Set(key.GetText(), key.GetLength())) {
        return common::Result(kOruErrorNoMemory);
    }
    // The job writes through these pointers later, on the worker, so the caller must keep the
    // buffers and length places valid until kGetMessageDetailFinished.
    arguments.previewBuffer = previewBuffer;
    arguments.previewCapacity = previewCapacity;
    arguments.previewLength = previewLength;
    arguments.dataBuffer = dataBuffer;
    arguments.dataCapacity = dataCapacity;
    arguments.dataLength = dataLength;
    arguments.markUsed = markUsed;
    return QueueJob(kJobTypeGetMessageDetail, arguments);
}

common::Result TgoMailerProxy::SendMessage(const core::MessageParam& message) {
    MailerJobArguments arguments;
    // Needed only while QueueJob makes the job, which keeps its own copy of the message.
    arguments.message = &message;
    return QueueJob(kJobTypeSendMessage, arguments);
}

// Does not look at invitationJobRunning_; the callers in this code that react to new mail claim
// that mark first.
common::Result TgoMailerProxy::StartGetNewInvite() {
    MailerJobArguments arguments;
    arguments.jobInvitation = &jobInvitation_;
    return QueueJob(kJobTypeGetNewInvite, arguments);
}

// ---------------------------------------------------------------------------
// The new-mail watch's hand-overs
// ---------------------------------------------------------------------------

int32_t TgoMailerProxy::NotifySearchInviteCompleted() {
    ScopedLock hold(jobLock_);
    // The event is meant for a GetNewInvite job that is first in line; 0 tells the caller that no
    // job took it.
    if (activeJobs_.IsEmpty() || activeJobs_[0]->GetJobType() != kJobTypeGetNewInvite) {
        return 0;
    }
    if (!activeJobs_[0]
             ->PostEvent(common::Notification(kJobSearchInviteCompleted, -1, -1))
             .IsOk()) {
        return 0;
    }
    // Cleared once the event is in the job's queue, before the job has ended, so mail signalled
    // from now on queues a further job instead of being passed over.
    invitationJobRunning_.store(false);
    return 1;
}

void TgoMailerProxy::OnNewMailSignal() {
    // Decided under the job lock, so that the end of an Initialize job
    // (which reads new mail pending under it) cannot fall between the tests;
    // the job is queued after, and the running mark given back when it could
    // not be.
    {
        ScopedLock hold(jobLock_);
        if (!initialized_.load()) {
            // Several signals before the Initialize job ends fold into this one mark and lead to
            // one job.
            newMailPending_.store(true);
            return;
        }
        // Tests and claims the mark in one step, so two signals cannot both queue a job.
        if (invitationJobRunning_.exchange(true)) {
            return;
        }
    }
    StartInvitationJob();
}

void TgoMailerProxy::StartInvitationJob() {
    if (!StartGetNewInvite().IsOk()) {
        // The caller has claimed the mark; without giving it back, later signals would find it set
        // and queue nothing.
        invitationJobRunning_.store(false);
    }
}

// ---------------------------------------------------------------------------
// Replies and finished jobs
// ---------------------------------------------------------------------------

void TgoMailerProxy::OnMailApiReply(const MailApiEvent* event) {
    if (event == nullptr) {
        return;
    }
    gCallbacksInside.fetch_add(1);
    TgoMailerProxy* proxy = gInstance.load();
    if (proxy != nullptr) {
        // Held across OnReply, so the first job cannot leave the list and be freed while it is
        // handling the record.
        ScopedLock hold(proxy->jobLock_);
        if (!proxy->activeJobs_.IsEmpty()) {
            // Goes to the first job alone; a late reply whose request id is not in that job's map
            // is dropped there.
            const TgoMailerReplyRecord record(*event);
            (void)proxy->activeJobs_[0]->OnReply(record);
        }
    }
    gCallbacksInside.fetch_sub(1);
}

void TgoMailerProxy::OnNotify(const common::Value& event) {
    const common::Notification& notification = static_cast<const common::Notification&>(event);
    // Code and payload kind are both tested before the cast, which is valid only for a job result
    // notification. The started report falls through here.
    if (notification.GetCode() == kJobFinished &&
        notification.GetPayloadKind() == common::kPayloadJobResult) {
        OnJobFinished(*static_cast<const JobResultNotification&>(event).GetPayloadPointer());
    }
}

void TgoMailerProxy::NotifyResult(uint32_t code, const TgoMailerJobResult& finished) {
    JobResultNotification notification(code, -1, -1);
    notification.SetPayloadKind(JobResultNotification::kKind);
    notification.SetPayload(finished);
    Notify(notification);
}

void TgoMailerProxy::NotifyResultWithMessage(uint32_t code, const TgoMailerJobResult& finished,
                                             const core::MessageParam& message) {
    JobResultMessageNotification notification(code, -1, -1);
    notification.SetPayloadKind(JobResultMessageNotification::kKind);
    notification.SetFirst(finished);
    notification.SetSecond(message);
    Notify(notification);
}

void TgoMailerProxy::OnJobFinished(const TgoMailerJobResult& finished) {
    // The invitation job is started only after HandleFinishedJob has returned and released the job
    // lock, as QueueJob must lock a new observer list outside it.
    if (HandleFinishedJob(finished)) {
        StartInvitationJob();
    }
}

bool TgoMailerProxy::HandleFinishedJob(const TgoMailerJobResult& finished) {
    ScopedLock hold(jobLock_);
    bool startInvitation = false;
    if (!activeJobs_.IsEmpty()) {
        // With one worker the first entry is the job that has just ended. It is removed before the
        // results are sent, so an observer that asks for the job count no longer finds it there.
        activeJobs_.Erase(activeJobs_.begin());
    }
    const int32_t cap = MergeCapFor(pageSize_.load());
    switch (finished.GetJobType()) {
        case kJobTypeInitialize:
            initialized_.store(true);
            // New mail that came before: its job is queued once the job lock
            // is given back.
            if (newMailPending_.exchange(false) && !invitationJobRunning_.exchange(true)) {
                startInvitation = true;
            }
            NotifyResult(kInitializeFinished, finished);
            break;
        case kJobTypeSyncMessage:
            // Copied without a look at the result; after a job that wrote no counts, both are 0
            // from SyncMessage's reset.
            messageCount_.store(syncMessageCount_.load());
            unreadCount_.store(syncUnreadCount_.load());
            NotifyResult(kSyncMessageFinished, finished);
            break;
        case kJobTypeGetMessagesInfo:
        case kJobTypeGetNextMessagesInfo:
        case kJobTypeGetPreviousMessagesInfo: {
            // The items move into the cache; the next list job starts from
            // an empty result list.
            MessageItems page;
            // The swap leaves the job's list with the empty local vector and copies no items.
            page.Swap(jobResultList_.GetVector());
            {
                ScopedLock list(listLock_);
                MessageItems& cached = cachedList_.GetVector();
                if (finished.GetJobType() == kJobTypeGetMessagesInfo) {
                    // A first page replaces the cache even when it is empty; the other two types
                    // add to it, within the cap.
                    cached.Swap(page);
                } else if (finished.GetJobType() == kJobTypeGetNextMessagesInfo) {
                    AppendPage(cached, page, cap);
                } else {
                    PrependPage(cached, page, cap);
                }
            }
            // Sent after the list lock is released: that lock was not made recursive, and an
            // observer may answer by calling GetMailList on this same thread.
            NotifyResult(kMessagesInfoUpdated, finished);
            break;
        }
        case kJobTypeGetMessage:
            currentMessage_ = jobMessage_;
            NotifyResultWithMessage(kGetMessageFinished, finished, currentMessage_);
            break;
        case kJobTypeGetMessageDetail:
            // The detail went straight into the caller's buffers, so the message that goes with
            // this result is a default one.
            NotifyResultWithMessage(kGetMessageDetailFinished, finished, core::MessageParam());
            break;
        case kJobTypeSendMessage:
            NotifyResult(kSendMessageFinished, finished);
            break;
        case kJobTypeTerminate:
            // From here on new mail is only remembered, until an Initialize job ends again.
            initialized_.store(false);
            NotifyResult(kTerminateFinished, finished);
            break;
        case kJobTypeGetNewInvite: {
            // Running again only for another GetNewInvite job still queued,
            // so one lost completion does not hold back all later new mail.
            bool another = false;
            // For example, the first job took its completion event, which cleared the mark, and a
            // new signal queued a second job; when the first ends, the mark stays true for the
            // second.
            for (TgoMailerJob* job : activeJobs_) {
                another = another || job->GetJobType() == kJobTypeGetNewInvite;
            }
            invitationJobRunning_.store(another);
            MergeNewInvitation(finished);
            break;
        }
        default:
            break;
    }
    return startInvitation;
}

// Runs under the job lock held by HandleFinishedJob.
void TgoMailerProxy::MergeNewInvitation(const TgoMailerJobResult& finished) {
    if (!jobInvitation_.IsValid()) {
        return;  // the job found nothing (or failed before it read a record)
    }
    core::MessageRecord invitation = jobInvitation_;
    // Emptied at once, so a later job that finds nothing is not taken to have read this record
    // again.
    jobInvitation_ = core::MessageRecord();
    newInvitation_ = invitation;
    const OruString ours = FormatCommunicationId(communicationId_);
    // The list and the counts change only in the invitation sub mode and for this proxy's own
    // communication id; otherwise the record is just kept in newInvitation_.
    if (GetSubMode() != kSubModeInvitations || invitation.GetCommunicationId() != ours) {
        return;
    }
    bool inserted = false;
    {
        ScopedLock list(listLock_);
        inserted =
            InsertInvitation(cachedList_.GetVector(), invitation, MergeCapFor(pageSize_.load()));
    }
    if (!inserted) {
        return;  // already listed: the counts hold it
    }
    // Raised here so that no new sync is needed: 4 messages with 1 unread become 5 with 2.
    messageCount_.fetch_add(1);
    unreadCount_.fetch_add(1);
    // Carries the GetNewInvite job's result, so a list update can name that type as well as types
    // 2 to 4.
    NotifyResult(kMessagesInfoUpdated, finished);
}

// ---------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------

common::Result TgoMailerProxy::GetMailList(MessageItemList& out) {
    ScopedLock list(listLock_);
    // The caller gets its own list, so later merges add nothing to it and remove nothing from it.
    out.GetVector() = cachedList_.GetVector();
    return common::Result();
}

bool TgoMailerProxy::HasMoreMessages() {
    ScopedLock list(listLock_);
    // Measured against messageCount_, which a finished sync sets and a merged invitation raises,
    // so the answer is as recent as those.
    return HasMoreItems(cachedList_.GetVector(), messageCount_.load());
}

bool TgoMailerProxy::HasPreviousMessages() {
    ScopedLock list(listLock_);
    return HasPreviousItems(cachedList_.GetVector());
}

bool TgoMailerProxy::GetNextMessageKey(const OruString& key, OruString& out) {
    ScopedLock list(listLock_);
    return FindNextKey(cachedList_.GetVector(), key, out);
}

bool TgoMailerProxy::GetPreviousMessageKey(const OruString& key, OruString& out) {
    ScopedLock list(listLock_);
    return FindPreviousKey(cachedList_.GetVector(), key, out);
}

core::MessageParam TgoMailerProxy::GetCurrentMessage() {
    // Copied out under the job lock, since the end of another GetMessage job may replace the
    // message on the worker's thread.
    ScopedLock hold(jobLock_);
    return currentMessage_;
}

core::MessageRecord TgoMailerProxy::GetNewInvitation() {
    ScopedLock hold(jobLock_);
    return newInvitation_;
}

int32_t TgoMailerProxy::GetActiveJobCount() {
    ScopedLock hold(jobLock_);
    // Counts the running job together with those still waiting.
    return activeJobs_.Count();
}

// ---------------------------------------------------------------------------
// Factory
// ---------------------------------------------------------------------------

void CreateMailerProxy(common::Result& result, int32_t type, const void* dialogParam,
                       const CommunicationIdRecord* communicationId,
                       TgoMailerProxyInterface** out) {
    // An unknown type leaves the caller's pointer as it was, so the result code has to be read
    // before the pointer is used.
    if (type != kMailerProxyTypeDefault) {
        result.SetCode(kMailerProxyErrorUnknownType);
        return;
    }
    if (out == nullptr) {
        return;
    }
    const CommunicationIdRecord none{};
    *out = new TgoMailerProxy(dialogParam, communicationId != nullptr ? *communicationId : none);
}

void DestroyMailerProxy(common::Result& result, TgoMailerProxyInterface* proxy) {
    // The proxy's destructor closes what is still open and waits for jobs and callbacks, so this
    // call may block. Deleting a null pointer does nothing, and the code is then 0 as well.
    delete proxy;
    result.SetCode(0);
}

}  // namespace mailer
