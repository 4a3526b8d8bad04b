// TgoContentJob: what the session jobs that read or change content
// (SyncMessage, GetMessagesInfo, GetMessage, GetMessageDetail, GetNewInvite)
// add to the pattern of TgoMailerSessionJob.
//
// - The cancelled answer (result 5) of a request counts as a cancel only in
//   the job's CancelRequest state; anywhere else it is a failure: the
//   request id is erased, (opcode, 5) recorded unless a pair is recorded
//   already, and "Reply_Ng" fired. It never opens a session nor completes a
//   step.
// - A job that was asked to cancel (any cancel: RequestCancel, cancel
//   pending, the framework's, Terminate's) and failed on a cancelled answer
//   ends with -3, like every other cancelled job: its End action sees to it.
// - A synchronous call answers 5 when it was cut by a cancel (or not made,
//   the job being asked to cancel before it); IsCutByCancel tells that apart
//   from a count or a result that happens to be 5.
// - The requests several jobs issue: select "INBOX" (14), load the message
//   (30, whose reply gives the message handle) and set its flag bits (68),
//   with their reply branches (each "Reply_Ok").
#pragma once

#include <cstdint>

#include "mailer/job_machine_pattern.h"
#include "mailer/mail_api_content_operations.h"
#include "platform/oru/oru.h"

namespace mailer {

class TgoContentJob : public TgoMailerSessionJob {
  public:
    TgoContentJob(int32_t jobType, const char* name, const MailerJobEnvironment& environment,
                  SessionOpcodes opcodes);
    ~TgoContentJob() override;

    // Data 1 of the load-message reply; 0 before.
    int32_t GetMessageHandle() const noexcept { return messageHandle_; }

    // The shared entry actions.
    // SelectFolder: opcode 14 with the session and "INBOX".
    void EnterSelectFolder();
    // GetMessage: opcode 30 with the session, the key and flag 0.
    void EnterGetMessage(const OruString& key);
    // MailSetFlag: opcode 68 setting the flag bits of the message.
    void EnterMailSetFlag(const OruString& key, uint32_t flagBits);
    // End: -3 for a job asked to cancel that failed on a cancelled answer,
    // then JobDone.
    void EnterContentEnd();

  protected:
    const MailApiContentOperations& Content() const noexcept { return Api().content; }

    // Whether a synchronous call's answer is the cut of a cancel.
    bool IsCutByCancel(int32_t result) const noexcept;

    // The cancelled answer outside CancelRequest is a failure (above); every
    // other event goes the pattern's way.
    void HandleEvent(const common::Notification& event) override;
    // 14, 30 and 68: the request id erased, "Reply_Ok" (30 keeps data 1 as
    // the message handle first).
    void OnReplyBranch(uint32_t opcode, const TgoMailerReplyRecord& reply) override;

  private:
    int32_t messageHandle_ = 0;
};

}  // namespace mailer
