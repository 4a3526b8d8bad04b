// The SendMessage job (type 7, "TgoMailerJob_SendMessage"): sends the message
// the user composed and, for an invitation, one invitation notice per
// recipient.
//
// CreateMessage fills the mail API's built-in builder in this order: the
// builder (56); From (57) with the sender's address and online id as name,
// where for a data message (kind 5) or an invitation (kind 7) the own address
// (core::GetOwnAddress) takes the place of the sender's label when it can be
// had; for kinds 5 and 7 a Bcc (58, kind 2) to that address, so the sender
// keeps a copy; a To (58, kind 0) per destination of kind 0, in order, with its
// label as address and its online id as name (destinations of another kind
// are left out); the subject (60); for kinds 5 and 7 the group headers (61)
// "X-GrpMsg-MessageKind" ("7" for kind 5, "4" for kind 7), "X-GrpMsg-TitleID",
// "X-GrpMsg-HXCommunicationID", "X-GrpMsg-ContentID", "X-GrpMsg-TitleName",
// then "X-GrpMsg-ExpiredDate" (the expiry, a UTC date, as a mail date; left
// out when the message has none or the clock cannot write it) and
// "X-GrpMsg-IndexIcon" "3" (only with an icon path); the body (63); the
// attachment by mode: 1 the data in memory (66) as "Attachment.dat", 2 the
// file at the attachment path (65); last the icon file (65). Texts go to the
// mail API in UTF-8. The first failing step ends the job: pair (its opcode,
// its result), -2, nothing sent.
//
// SendMessage posts 67 (mode -1); its final reply carries the Message-ID. A
// data message then ends with 0; an invitation goes on to SendInvite: one
// notice (79) per destination of kind 0, its label with "/vexa" appended, one
// after the other, each with the Message-ID without its angle brackets
// (removed only when it has both). An empty Message-ID fails the first notice
// with (79, -8) without a call. No destination of kind 0: no notice, 0.
//
// Results: 0 sent; -1 a request could not be posted (pair (opcode, 0)); -2 a
// builder step, the send or a notice failed (pair (opcode, result); no notice
// after a failed send, none after a failed notice); -3 cancelled. A cancelled
// answer (5) counts as a cancel only when the job was asked to cancel (then
// -3); otherwise it is a failure (-2 with (opcode, 5)): such a send never
// reports 0 and sends no notice. A cancel while the send is in flight cancels
// it (CancelSend) and waits for its answer, at most the mail API's bound of
// one call; before the job started it calls nothing.
#pragma once

#include <cstdint>

#include "common/vector.h"
#include "core/message_param.h"
#include "mailer/job_machine_pattern.h"
#include "mailer/mail_api_content_operations.h"
#include "mailer/mailer_job.h"
#include "mailer/mailer_job_table.h"
#include "mailer/send_message_job_machine.h"
#include "platform/oru/oru.h"

namespace mailer {

class TgoMailerJobSendMessage;

// The entry actions of the SendMessage machine, and the sending byte: set
// while the send (67) is in flight.
class TgoMailerJobSendMessageActions : public TgoMailerJobActions {
  public:
    ~TgoMailerJobSendMessageActions() override = default;
    virtual void CreateMessage();
    virtual void SendMessage();
    virtual void SendInvite();
    virtual void CancelRequest();
    virtual void End();

    bool IsSending() const noexcept { return sending_; }
    void SetSending(bool sending) noexcept { sending_ = sending; }

  private:
    TgoMailerJobSendMessage& Job() const;

    bool sending_ = false;
};

class TgoMailerJobSendMessage
    : public TgoMachineJob<TgoMailerJob, TgoMailerJobSendMessageActions,
                           TgoMailerJobSendMessageContext> {
  public:
    // A copy of the arguments' message (its attachment data stays the
    // caller's and must live until the job has finished).
    TgoMailerJobSendMessage(const MailerJobEnvironment& environment,
                            const MailerJobArguments& arguments);
    ~TgoMailerJobSendMessage() override;

    const TgoMailerJobSendMessageState& GetState() const { return context_.GetState(); }
    // The Message-ID of the sent message, as its reply carried it.
    const OruString& GetMessageId() const noexcept { return messageId_; }

  protected:
    // JobStart ("Cancel" when cancel-pending), JobReply (the reply handler),
    // JobCancel, JobRequestNg, JobReplyOk, JobReplyNg, JobEnd, and the end of
    // the wait for a cancelled send's answer.
    void HandleEvent(const common::Notification& event) override;

  private:
    friend class TgoMailerJobSendMessageActions;

    void CreateMessage();
    void SendMessage();
    void SendInvite();
    void CancelRequest();
    void End();
    void HandleReply(const TgoMailerReplyRecord& reply);
    // The next notice; false when none is left.
    bool SendNextNotice();
    // Runs one builder step: false (pair (opcode, result), JobReplyNg) when
    // it failed.
    template <class Step>
    bool Build(uint32_t opcode, Step&& step);
    bool AddGroupHeaders();

    const MailApiContentOperations& Content() const noexcept { return Api().content; }

    core::MessageParam message_;
    ::mailapi::MailApiBuilderHandle builder_ = 0;
    OruString messageId_;
    common::Vector<OruString> invitationRecipients_;
    int32_t nextRecipient_ = 0;
};

// The Message-ID as a notice names it: without its angle brackets when it
// has both ('<' first and '>' last), else as it is.
OruString NoticeMessageId(const OruString& messageId);

// The "X-GrpMsg-ExpiredDate" value of an expiry date (UTC fields): the
// fields in their ranges, checked, turned into a tick and written as a mail
// date. False when the date is all zero or the clock refuses a step.
bool FormatExpiryHeader(const common::DateTimeValue& expiry, char* text, size_t size);

}  // namespace mailer
