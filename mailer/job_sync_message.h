// The SyncMessage job (type 1, "TgoMailerJob_SyncMessage"): brings the mail
// service's view of the inbox up to date and counts what the dialog can
// list. Online it opens a session, checks it (15, else 16), selects "INBOX"
// and fetches the new messages (18); on the cache only it just selects
// "INBOX". Then it counts, with the proxy's list query and the listable
// conditions (mailer/listable_query.h), the messages (first count) and the
// unseen ones among them (second count), writes both counts into the proxy
// and stops the session.
//
// Results: 0 online, 1 on the cache only; -1 a request could not be posted
// (pair (opcode, 0)); -2 a reply or a count failed (the count's pair is
// always recorded; a reply's only when none is); -3 cancelled (a cancel is
// ignored while counting and while the session stops). The counts are
// written before the session stops, so they stay written whatever follows.
#pragma once

#include <atomic>
#include <cstdint>

#include "mailer/content_job.h"
#include "mailer/mail_list_query.h"
#include "mailer/mailer_job_table.h"
#include "mailer/sync_message_job_machine.h"

namespace mailer {

class TgoMailerJobSyncMessage;

// The entry actions of the SyncMessage machine.
class TgoMailerJobSyncMessageActions : public TgoMailerJobActions {
  public:
    ~TgoMailerJobSyncMessageActions() override = default;
    virtual void StartSession();
    // 15 with "INBOX": true is Reply_Ok at once; otherwise 16 is posted.
    virtual void SyncFolders();
    virtual void SelectFolder();
    // 18 with flag 0; its final event is Reply_Ok.
    virtual void GetNewMessagesByUid();
    // The two counts (21), written through the count targets.
    virtual void GetMessagesInfoCount();
    virtual void StopSession();
    virtual void CancelRequest();
    virtual void End();

  private:
    TgoMailerJobSyncMessage& Job() const;
};

class TgoMailerJobSyncMessage
    : public TgoMachineJob<TgoContentJob, TgoMailerJobSyncMessageActions,
                           TgoMailerJobSyncMessageContext> {
  public:
    // The query and the two count targets of the arguments.
    TgoMailerJobSyncMessage(const MailerJobEnvironment& environment,
                            const MailerJobArguments& arguments);
    ~TgoMailerJobSyncMessage() override;

    const TgoMailerJobSyncMessageState& GetState() const { return context_.GetState(); }

  protected:
    TgoSessionMachine& Machine() override { return context_; }
    // 16 and 18: the final event (data 0 = 0) erases the id and is Reply_Ok;
    // an event per new message changes nothing. Others: the shared branches.
    void OnReplyBranch(uint32_t opcode, const TgoMailerReplyRecord& reply) override;

  private:
    friend class TgoMailerJobSyncMessageActions;

    void SyncFolders();
    void GetNewMessagesByUid();
    void GetMessagesInfoCount();
    // One count (21) with the conditions; false (pair (21, result) recorded,
    // Reply_Ng posted) when it failed or was cut by a cancel.
    bool Count(const MailListQuery& query, uint32_t* count);

    MailListQuery query_;
    std::atomic<uint32_t>* messageCount_;
    std::atomic<uint32_t>* unreadCount_;
};

}  // namespace mailer
