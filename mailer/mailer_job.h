// TgoMailerJob: the base of every mailer job. Adds to the message job the
// observable job interface through which the proxy watches the job, the job
// type, the error pair, the cancel marks, the map of mail-API requests in
// flight and the shared reply handler.
//
// Threads: Run, the machine and every action run on the mail job queue's
// worker. OnReply runs on a mail API worker (under the proxy's job lock);
// RequestCancel and the cancel marks come from the UI or the host's thread.
// The request map is guarded by the job's own lock "TgoMailerJob_Request",
// which covers posting a request together with recording its id (a reply may
// come back before the posting call returns) and OnReply's look-up, never a
// push into the event queue (a push may wait for room).
#pragma once

#include <atomic>
#include <cstdint>

#include "common/notification.h"
#include "common/observable.h"
#include "common/result.h"
#include "common/vector.h"
#include "mailer/mail_api_operations.h"
#include "mailer/mailer_events.h"
#include "mailer/mailer_proxy_interface.h"
#include "mailer/mailer_reply_record.h"
#include "mailer/mailer_settings.h"
#include "mailer/message_job.h"
#include "platform/oru/oru.h"

namespace mailer {

// The mail API's result for an operation its cancel ended.
inline constexpr int32_t kMailApiResultCancelled = 5;
// The mail API's result for a busy account.
inline constexpr int32_t kMailApiErrorAccountBusy = -13;

// The job face the proxy sees: observable (mutex "TgoMailerJobInterface"),
// takes replies and cancel requests.
class TgoMailerJobInterface : public common::TgoObservable {
  public:
    TgoMailerJobInterface() : common::TgoObservable("TgoMailerJobInterface") {}
    ~TgoMailerJobInterface() override = default;

    [[nodiscard]] virtual common::Result OnReply(const TgoMailerReplyRecord& record) = 0;
    [[nodiscard]] virtual common::Result RequestCancel() = 0;
};

// What every job takes from the proxy that makes it.
struct MailerJobEnvironment {
    // The mail API the job calls; never null.
    const MailApiOperations* api = nullptr;
    // The callback the Initialize job starts the mail API with.
    MailApiCallback callback = nullptr;
    MailerSettings settings;
};

class TgoMailerJob : public TgoMessageJob, public TgoMailerJobInterface {
  public:
    using TgoMessageJob::operator new;
    using TgoMessageJob::operator delete;

    // Framework job (name, flag); the interface with an empty observer list;
    // error pair (0, 0); no cancel marks; empty request map.
    TgoMailerJob(int32_t jobType, const char* name, uint32_t flag,
                 const MailerJobEnvironment& environment);
    ~TgoMailerJob() override;

    // The finish report: notifies the observers with JobFinished carrying
    // {job type, result, error opcode, error code}, where a job the framework
    // cancelled while its result was 0 reports -4.
    void Finish(int32_t result) override;
    // The framework's cancel also marks the job cancel-requested.
    void Cancel() override;

    // The shared reply handler (a mail API worker, under the proxy's job
    // lock). A request id not in the map is dropped (0). A reply of opcode
    // 19 becomes JobMessagesInfoReply: a row is converted into a
    // MessageRecord here, while its texts are still valid (a payload that is
    // not a whole record is dropped); the final event (no payload, data 0 is
    // 0) carries a default record. Any other reply becomes JobReply with a
    // copy of the record. The post's result.
    [[nodiscard]] common::Result OnReply(const TgoMailerReplyRecord& record) override;
    // Marks the job cancel-requested, ends its interruptible sleeps and posts
    // JobCancel: the post's result (kJobNoEventQueue before the job runs).
    [[nodiscard]] common::Result RequestCancel() override;

    int32_t GetJobType() const noexcept { return jobType_; }
    uint32_t GetErrorOpcode() const noexcept { return errorOpcode_; }
    int32_t GetErrorCode() const noexcept { return errorCode_; }
    void SetError(uint32_t opcode, int32_t code) noexcept {
        errorOpcode_ = opcode;
        errorCode_ = code;
    }

    // Cancel pending: set by the proxy when a cancel came before the job had
    // an event queue; it also marks the job cancel-requested.
    void SetCancelPending();
    bool IsCancelPending() const noexcept { return cancelPending_.load(std::memory_order_acquire); }
    // Cancel requested: any cancel of this job was asked for (RequestCancel,
    // cancel pending, the framework's, the proxy's Terminate). Ends the
    // job's interruptible sleeps.
    void MarkCancelRequested();
    bool IsCancelRequested() const noexcept {
        return cancelRequested_.load(std::memory_order_seq_cst);
    }
    // The job is inside CallSynchronous.
    bool IsInSynchronousCall() const noexcept {
        return inSynchronousCall_.load(std::memory_order_seq_cst);
    }

    // Request map: request id -> opcode of the requests in flight.
    void AddRequest(uint32_t requestId, uint32_t opcode);
    // 1 and the opcode when the id is in the map, else 0 (opcode untouched).
    int32_t FindRequest(uint32_t requestId, uint32_t* opcode);
    void EraseRequest(uint32_t requestId);
    void ClearRequests();
    int32_t GetRequestCount();

    const MailerJobEnvironment& GetEnvironment() const noexcept { return environment_; }
    const MailApiOperations& Api() const noexcept { return *environment_.api; }
    const MailerSettings& Settings() const noexcept { return environment_.settings; }

  protected:
    // NotifyStarted, then JobStart (0x101) into the job's own queue.
    void OnStart() override;
    // JobStarted {0x4014, job type, -1} to the observers.
    void NotifyStarted();

    // Posts a plain event {code, -1, -1} to the job itself.
    void PostSelf(uint32_t code);

    // Issues one posted mail-API request: post() calls the operation and
    // returns its request id. Under the request lock, so the id is in the map
    // before the reply can be looked up. A request id of 0: the error pair
    // (opcode, 0) is recorded, JobRequestNg posted, false returned.
    template <class Post>
    bool IssueRequest(uint32_t opcode, Post&& post) {
        uint32_t requestId = 0;
        if (requestLock_.Lock() == kOruOk) {
            requestId = post();
            if (requestId != 0) {
                AddRequestLocked(requestId, opcode);
            }
            (void)requestLock_.Unlock();
        }
        if (requestId == 0) {
            SetError(opcode, 0);
            PostSelf(kJobRequestNg);
            return false;
        }
        return true;
    }

    // Runs one synchronous mail-API call, marked so that the proxy's
    // Terminate can end it (CancelReceive and CancelSearch). When the job was
    // asked to cancel before the call, the call is not made and the answer is
    // the mail API's cancelled result (5).
    template <class Call>
    int32_t CallSynchronous(Call&& call) {
        inSynchronousCall_.store(true, std::memory_order_seq_cst);
        if (cancelRequested_.load(std::memory_order_seq_cst)) {
            inSynchronousCall_.store(false, std::memory_order_seq_cst);
            return kMailApiResultCancelled;
        }
        const int32_t result = call();
        inSynchronousCall_.store(false, std::memory_order_seq_cst);
        return result;
    }

  private:
    void AddRequestLocked(uint32_t requestId, uint32_t opcode);
    int32_t IndexOfLocked(uint32_t requestId) const;

    struct RequestEntry {
        uint32_t requestId;
        uint32_t opcode;
    };

    int32_t jobType_;
    uint32_t errorOpcode_ = 0;
    int32_t errorCode_ = 0;
    std::atomic<bool> cancelPending_{false};
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> inSynchronousCall_{false};
    OruMutex requestLock_;
    common::Vector<RequestEntry> requests_;  // ordered by request id
    MailerJobEnvironment environment_;
};

}  // namespace mailer
