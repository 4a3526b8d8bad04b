// TgoMailerProxy: the one implementation of TgoMailerProxyInterface (whose
// header states the operations' contract). It queues each operation's job
// on the job queue "QelHxMsgDlgMailJobQueue" (one worker), hands every mail
// API reply to the job at the head of its active list, runs the new-mail
// watch thread, and stores what finished jobs deliver.
//
// Locks: the job lock "TgoMailerProxy_Job" (recursive) guards the queue
// pointer, the active list, reply delivery and the handling of finished
// jobs; the list lock "TgoMailerProxy_MailList" guards the cached list and
// is always taken after the job lock. A job's observer list is locked before
// the job lock (the job notifies its end, the proxy handles it), so jobs are
// made and observed before the job lock is taken, and an observer of the
// proxy must not call an operation that queues a job from its OnNotify (the
// controller re-posts). Observers are notified on the job queue's worker
// with the job lock held. Flags and counts are atomics.
//
// There is one proxy at a time: the constructor stores its address in a
// process-wide pointer through which the static reply callback finds it.
//
// Changes from the plain queue-and-forget behaviour, all on purpose:
// - an operation that cannot make or queue its job returns that code (no
//   memory, no queue, the queue's refusal); a Terminate that cannot be
//   queued also notifies 0x4002 {8, -1, 0, 0} so a waiting teardown ends;
// - Terminate first cancels the head job (cancel-pending when it has not
//   started), marks every other queued job cancel-pending, and cuts a
//   synchronous mail-API call of the head job (CancelReceive, CancelSearch);
// - Close ends the watch thread's wait at once (a wake local to the process)
//   and cuts a synchronous call of the head job before it drains the queue;
// - a finished GetNewInvite job's invitation is taken and cleared, and a key
//   already cached is not inserted again;
// - merges (types 3, 4, 9) keep the larger of 100 and the page size.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/observable.h"
#include "common/result.h"
#include "core/message_param.h"
#include "core/message_record.h"
#include "mailer/mail_api_operations.h"
#include "mailer/mail_list.h"
#include "mailer/mail_list_query.h"
#include "mailer/mailer_job.h"
#include "mailer/mailer_job_table.h"
#include "mailer/mailer_proxy_interface.h"
#include "mailer/mailer_settings.h"
#include "platform/oru/oru.h"

namespace mailer {

class TgoNewMailWatchThread;

class TgoMailerProxy : public common::ObserverInterface, public TgoMailerProxyInterface {
  public:
    // The default mail API, job table and settings.
    TgoMailerProxy(const void* dialogParam, const CommunicationIdRecord& communicationId);
    // The given mail API operations, job table and settings (each copied).
    TgoMailerProxy(const void* dialogParam, const CommunicationIdRecord& communicationId,
                   const MailApiOperations& api, const MailerJobTable& jobs,
                   const MailerSettings& settings);
    // Closes first when Close was not called; clears the process-wide pointer
    // and waits for a reply callback still running.
    ~TgoMailerProxy() override;

    TgoMailerProxy(const TgoMailerProxy&) = delete;
    TgoMailerProxy& operator=(const TgoMailerProxy&) = delete;

    // The one proxy, or null.
    static TgoMailerProxy* GetInstance();
    // The mail API callback: delivers the event to the head active job
    // (dropped when there is none). Mail API worker threads.
    static void OnMailApiReply(const MailApiEvent* event);

    // The jobs' reports: 0x4014 (nothing further) and 0x401B.
    void OnNotify(const common::Value& event) override;

    // Queues a GetNewInvite job (type 9); 0 or the queuing's failure.
    [[nodiscard]] common::Result StartGetNewInvite();
    // Posts JobSearchInviteCompleted to the head job when it is of type 9 and
    // clears invitation job running: 1 when posted, else 0.
    int32_t NotifySearchInviteCompleted();
    // A new-mail signal of the watch: remembered while not initialized;
    // otherwise starts a GetNewInvite job unless one is running.
    void OnNewMailSignal();

    bool IsInitialized() const noexcept { return initialized_.load(); }
    bool IsInvitationJobRunning() const noexcept { return invitationJobRunning_.load(); }
    void SetInvitationJobRunning(bool running) noexcept { invitationJobRunning_.store(running); }
    bool IsNewMailPending() const noexcept { return newMailPending_.load(); }

    // What the dialog reads besides the interface.
    core::MessageParam GetCurrentMessage();
    core::MessageRecord GetNewInvitation();
    const MailListQuery& GetListQuery() const noexcept { return listQuery_; }
    OruString GetCommunicationIdText() const { return FormatCommunicationId(communicationId_); }
    int32_t GetSubMode() const noexcept;
    // Queued and running jobs of the active list.
    int32_t GetActiveJobCount();

    // TgoMailerProxyInterface.
    [[nodiscard]] common::Result Open() override;
    [[nodiscard]] common::Result Close() override;
    [[nodiscard]] common::Result Initialize(bool flag) override;
    [[nodiscard]] common::Result Terminate() override;
    [[nodiscard]] common::Result SyncMessage(uint32_t word) override;
    [[nodiscard]] common::Result CancelJob() override;
    [[nodiscard]] common::Result GetMessagesInfo(int32_t pageSize) override;
    [[nodiscard]] common::Result GetNextMessagesInfo() override;
    [[nodiscard]] common::Result GetPreviousMessagesInfo() override;
    [[nodiscard]] common::Result GetMailList(MessageItemList& out) override;
    bool HasMoreMessages() override;
    bool HasPreviousMessages() override;
    [[nodiscard]] common::Result GetMessage(const OruString& key) override;
    [[nodiscard]] common::Result GetMessageDetail(const OruString& key, char* previewBuffer,
                                                  uint32_t previewCapacity, uint32_t* previewLength,
                                                  uint8_t* dataBuffer, uint32_t dataCapacity,
                                                  uint32_t* dataLength, uint8_t markUsed) override;
    bool GetNextMessageKey(const OruString& key, OruString& out) override;
    bool GetPreviousMessageKey(const OruString& key, OruString& out) override;
    [[nodiscard]] common::Result SendMessage(const core::MessageParam& message) override;
    uint32_t GetUnreadMessageCount() override { return unreadCount_.load(); }
    uint32_t GetMessageCount() override { return messageCount_.load(); }

  private:
    // Makes the job of jobType, registers the proxy as its observer, queues
    // it and appends it to the active list; under the job lock.
    common::Result QueueJob(int32_t jobType, const MailerJobArguments& arguments);
    // Queues a list job of jobType for the page.
    common::Result QueuePage(int32_t jobType, PageRequest page);
    // Ends a synchronous mail-API call of the head job; under the job lock.
    void CutSynchronousCall(TgoMailerJob& job);
    void OnJobFinished(const TgoMailerJobResult& finished);
    // Stores what the finished job delivered and notifies; under the job
    // lock. True when a GetNewInvite job is to be queued now.
    bool HandleFinishedJob(const TgoMailerJobResult& finished);
    // Queues a GetNewInvite job for which the running mark is set already,
    // clearing the mark when it cannot be queued. Never under the job lock.
    void StartInvitationJob();
    // Takes the finished GetNewInvite job's invitation and merges it.
    void MergeNewInvitation(const TgoMailerJobResult& finished);
    void NotifyResult(uint32_t code, const TgoMailerJobResult& finished);
    void NotifyResultWithMessage(uint32_t code, const TgoMailerJobResult& finished,
                                 const core::MessageParam& message);

    uint8_t dialogParam_[kDialogParamSize];
    CommunicationIdRecord communicationId_;
    MailApiOperations api_;
    MailerJobTable jobs_;
    MailerSettings settings_;

    OruMutex jobLock_;
    OruMutex listLock_;
    OruJobQueue* jobQueue_ = nullptr;
    common::Vector<TgoMailerJob*> activeJobs_;
    MailListQuery listQuery_;
    std::atomic<int32_t> pageSize_{0};
    MessageItemList cachedList_;
    core::MessageParam currentMessage_;
    core::MessageRecord newInvitation_;
    std::atomic<uint32_t> messageCount_{0};
    std::atomic<uint32_t> unreadCount_{0};
    MessageItemList jobResultList_;
    std::atomic<uint32_t> syncMessageCount_{0};
    std::atomic<uint32_t> syncUnreadCount_{0};
    core::MessageParam jobMessage_;
    core::MessageRecord jobInvitation_;
    TgoNewMailWatchThread* watchThread_ = nullptr;
    std::atomic<bool> initialized_{false};
    std::atomic<bool> invitationJobRunning_{false};
    std::atomic<bool> newMailPending_{false};
};

}  // namespace mailer
