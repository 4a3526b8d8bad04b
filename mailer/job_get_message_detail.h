// The GetMessageDetail job (type 6, "TgoMailerJob_GetMessageDetail"): takes
// the data out of a received message into the caller's buffers. It opens a
// session (7), selects "INBOX" (14), loads the message (30), reads its
// information (23), copies the preview text and the content of the first
// application/octet-stream part (40, 41, 47), marks the message's data used
// (68, ATTACHMENT_USED) when the caller asks, and stops the session (8).
//
// Preview: the UTF-8 preview of the message's information, without a
// terminator, at most the preview capacity: a preview longer than that is cut
// after its last whole character (a character is never split); its byte
// count goes through the preview-length pointer.
// Data: the first part of type index 5, written by the mail API into the data
// buffer, at most the data capacity, its byte count through the data-length
// pointer. A part that does not fit (the mail API cuts it, result 2) fails the
// job: pair (47, 2), the message is not marked used. A message without such a
// part leaves the data buffer and the data length as they were.
// The buffers and length places are the caller's and must stay valid until
// the job has finished; null ones are left out (a null buffer counts as a
// capacity of 0).
//
// Results: 0, or 1 on the cache only; -1 a request could not be posted; -2 a
// reply failed, or 23, 40, 41 or 47 did (pair (opcode, result); what was
// copied before stays copied); -3 cancelled (ignored while copying and while
// the session stops).
#pragma once

#include <cstdint>

#include "mailapi/mail_api.h"
#include "mailer/content_job.h"
#include "mailer/get_message_detail_job_machine.h"
#include "mailer/mailer_job_table.h"

namespace mailer {

class TgoMailerJobGetMessageDetail;

// The entry actions of the GetMessageDetail machine.
class TgoMailerJobGetMessageDetailActions : public TgoMailerJobActions {
  public:
    ~TgoMailerJobGetMessageDetailActions() override = default;
    virtual void StartSession();
    virtual void SelectFolder();
    virtual void GetMessage();
    virtual void GetMessageDetail();
    // 68 with ATTACHMENT_USED.
    virtual void MailSetFlag();
    virtual void StopSession();
    virtual void CancelRequest();
    virtual void End();

  private:
    TgoMailerJobGetMessageDetail& Job() const;
};

class TgoMailerJobGetMessageDetail
    : public TgoMachineJob<TgoContentJob, TgoMailerJobGetMessageDetailActions,
                           TgoMailerJobGetMessageDetailContext> {
  public:
    // The key, the buffers, their capacities, the length places and the
    // mark-used flag of the arguments.
    TgoMailerJobGetMessageDetail(const MailerJobEnvironment& environment,
                                 const MailerJobArguments& arguments);
    ~TgoMailerJobGetMessageDetail() override;

    const TgoMailerJobGetMessageDetailState& GetState() const { return context_.GetState(); }

  protected:
    TgoSessionMachine& Machine() override { return context_; }

  private:
    friend class TgoMailerJobGetMessageDetailActions;

    void GetMessageDetail();
    void CopyPreview();
    // The data part; false when a call failed (its pair recorded, Reply_Ng
    // posted).
    bool CopyData();

    OruString key_;
    char* previewBuffer_;
    uint32_t previewCapacity_;
    uint32_t* previewLength_;
    uint8_t* dataBuffer_;
    uint32_t dataCapacity_;
    uint32_t* dataLength_;
    uint8_t markUsed_;
    ::mailapi::MailMessageInfo info_;
};

// How many bytes of a UTF-8 text of `length` bytes fit into `capacity`: all
// of them when they fit; else the bytes of the whole characters among the
// first `capacity` (the character-set converter's UTF-8 counter; `capacity`
// itself when it cannot count them). Never more than `capacity`.
uint32_t PreviewCopyLength(const char* text, uint32_t length, uint32_t capacity);

}  // namespace mailer
