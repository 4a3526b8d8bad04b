// The GetNewInvite job (type 9, "TgoMailerJob_GetNewInvite"): fetches the
// invitation that has just arrived while the dialog is open. It asks the
// resident service to search for invitations (78) and waits until the
// new-mail watch reports the search complete (JobSearchInviteCompleted), at
// most the invite wait of the settings: then it goes on as if the search had
// completed, so an invitation whose completion signal was lost is still
// fetched. It opens a session (7), selects "INBOX" (14), lists the new
// messages (18), takes the first whose type word is 2, reads its information
// (23), builds a MessageRecord of it (the row conversion's, with
// otherDestinations, isAvatarUrl and existMyselfTo left at their defaults)
// into the proxy's job invitation, and stops the session (8).
//
// Results: 0, or 1 on the cache only; -1 a request could not be posted; -2
// the search could not start (78, answer), a reply failed, or no invitation
// was among the new messages ((23, -6): the record is then left as it was);
// -3 cancelled, also while waiting (at once).
#pragma once

#include <cstdint>

#include "core/message_record.h"
#include "mailapi/mail_api.h"
#include "mailer/content_job.h"
#include "mailer/get_new_invite_job_machine.h"
#include "mailer/mailer_job_table.h"

namespace mailer {

class TgoMailerJobGetNewInvite;

// The entry actions of the GetNewInvite machine.
class TgoMailerJobGetNewInviteActions : public TgoMailerJobActions {
  public:
    ~TgoMailerJobGetNewInviteActions() override = default;
    // 78; then the bounded wait for the search's completion.
    virtual void SearchInvite();
    virtual void StartSession();
    virtual void SelectFolder();
    virtual void GetNewMessagesByUid();
    virtual void GetNewInvite();
    virtual void StopSession();
    virtual void CancelRequest();
    virtual void End();
    // Leaving SearchInvite ends the wait.
    virtual void EndSearchWait();

  private:
    TgoMailerJobGetNewInvite& Job() const;
};

class TgoMailerJobGetNewInvite
    : public TgoMachineJob<TgoContentJob, TgoMailerJobGetNewInviteActions,
                           TgoMailerJobGetNewInviteContext> {
  public:
    // The proxy's job invitation of the arguments.
    TgoMailerJobGetNewInvite(const MailerJobEnvironment& environment,
                             const MailerJobArguments& arguments);
    ~TgoMailerJobGetNewInvite() override;

    const TgoMailerJobGetNewInviteState& GetState() const { return context_.GetState(); }
    // The UID of the invitation found among the new messages ("" until then).
    const OruString& GetFoundUid() const noexcept { return foundUid_; }

  protected:
    TgoSessionMachine& Machine() override { return context_; }
    // 18: an event per new message keeps the first UID of type word 2; the
    // final one erases the id and is Reply_Ok. Others: the shared branches.
    void OnReplyBranch(uint32_t opcode, const TgoMailerReplyRecord& reply) override;
    // JobSearchInviteCompleted, and the invite wait's end: the search is
    // taken as completed.
    void OnOtherEvent(const common::Notification& event) override;

  private:
    friend class TgoMailerJobGetNewInviteActions;

    void SearchInvite();
    void GetNewMessagesByUid();
    void GetNewInvite();

    OruString foundUid_;
    core::MessageRecord* target_;
    ::mailapi::MailMessageInfo info_;
};

}  // namespace mailer
