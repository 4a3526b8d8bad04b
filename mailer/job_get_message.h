// The GetMessage job (type 5, "TgoMailerJob_GetMessage"): opens one received
// message for display. It opens a session (7), selects "INBOX" (14), loads
// the message by its key (30, which gives the message handle), reads the
// message's information from the cache (23), builds the MessageParam the
// pages show, saves the message's index icon when it has one (51, to the
// mail API's index-icon path), hands the message to the proxy, marks it
// SEEN (68) when it was not seen yet, and stops the session (8).
//
// The message: key, sender {online id, address}, destinations {online id,
// name} (the members, at most 17), subject, date and expiry date in local
// time, isAvatarUrl, existMyselfTo, kind (from the kind code), title id,
// communication id, title name, content id, source, mail flags, body (the
// preview), icon path (empty without an index icon). For a data message or an
// invitation, a sender or destination without an online id takes the part of
// its label before the first '@'.
//
// Results: 0, or 1 on the cache only; -1 a request could not be posted; -2 a
// reply failed, or 23 or 51 did (pair (23 or 51, result); the proxy's message
// is then left as it was); -3 cancelled (ignored while the message is built
// and while the session stops). The message is handed over before the flag is
// set, so a later failure leaves it handed over.
#pragma once

#include <cstdint>

#include "core/message_param.h"
#include "mailapi/mail_api.h"
#include "mailer/content_job.h"
#include "mailer/get_message_job_machine.h"
#include "mailer/mailer_job_table.h"

namespace mailer {

class TgoMailerJobGetMessage;

// The entry actions of the GetMessage machine.
class TgoMailerJobGetMessageActions : public TgoMailerJobActions {
  public:
    ~TgoMailerJobGetMessageActions() override = default;
    virtual void StartSession();
    virtual void SelectFolder();
    virtual void GetMessage();
    virtual void GetDetail();
    // 68 with SEEN.
    virtual void MailSetFlag();
    virtual void StopSession();
    virtual void CancelRequest();
    virtual void End();

  private:
    TgoMailerJobGetMessage& Job() const;
};

class TgoMailerJobGetMessage
    : public TgoMachineJob<TgoContentJob, TgoMailerJobGetMessageActions,
                           TgoMailerJobGetMessageContext> {
  public:
    // The key and the proxy's job message of the arguments.
    TgoMailerJobGetMessage(const MailerJobEnvironment& environment,
                           const MailerJobArguments& arguments);
    ~TgoMailerJobGetMessage() override;

    const TgoMailerJobGetMessageState& GetState() const { return context_.GetState(); }

  protected:
    TgoSessionMachine& Machine() override { return context_; }

  private:
    friend class TgoMailerJobGetMessageActions;

    void GetDetail();

    OruString key_;
    core::MessageParam* target_;
    ::mailapi::MailMessageInfo info_;
};

// The message a page shows, from the record the row conversion made of the
// message's information (mailer/message_info_conversion.h); the icon path is
// left empty.
core::MessageParam MessageParamFromRecord(const core::MessageRecord& record);

}  // namespace mailer
