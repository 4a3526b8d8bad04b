/*
 * Carries out the steps of the GetMessage job. The machine calls the entry actions, which forward
 * to the job that owns them; most pass on to shared steps, while GetDetail does the work specific
 * to this job. It turns the cached information into the message a page shows, hands it over, and
 * posts the trigger that decides whether the message is marked as seen or the session is stopped
 * at once.
 */
#include "mailer/job_get_message.h"

#include <cstring>

#include "core/message_kind.h"
#include "mailer/message_info_conversion.h"

namespace mailer {

// The unchecked cast holds only while these actions are owned by a TgoMailerJobGetMessage.
TgoMailerJobGetMessage& TgoMailerJobGetMessageActions::Job() const {
    return *static_cast<TgoMailerJobGetMessage*>(GetOwner());
}

void TgoMailerJobGetMessageActions::StartSession() { Job().EnterStartSession(); }
void TgoMailerJobGetMessageActions::SelectFolder() { Job().EnterSelectFolder(); }
void TgoMailerJobGetMessageActions::GetMessage() { Job().EnterGetMessage(Job().key_); }
void TgoMailerJobGetMessageActions::GetDetail() { Job().GetDetail(); }
void TgoMailerJobGetMessageActions::MailSetFlag() {
    Job().EnterMailSetFlag(Job().key_, core::kMailFlagSeen);
}
void TgoMailerJobGetMessageActions::StopSession() { Job().EnterStopSession(); }
void TgoMailerJobGetMessageActions::CancelRequest() { Job().EnterCancelRequest(); }
void TgoMailerJobGetMessageActions::End() { Job().EnterContentEnd(); }

TgoMailerJobGetMessage::TgoMailerJobGetMessage(const MailerJobEnvironment& environment,
                                               const MailerJobArguments& arguments)
    : TgoMachineJob(kJobTypeGetMessage, "TgoMailerJob_GetMessage", environment,
                    kReceiveSession),
      key_(arguments.key),
      target_(arguments.jobMessage) {
    std::memset(&info_, 0, sizeof info_);
}

TgoMailerJobGetMessage::~TgoMailerJobGetMessage() = default;

// Copies field by field, so a field added to both types has to be added here as well.
core::MessageParam MessageParamFromRecord(const core::MessageRecord& record) {
    core::MessageParam message;
    message.SetKey(record.GetKey());
    message.SetSender(record.GetSender());
    message.SetDestinations(record.GetDestinations());
    message.SetSubject(record.GetSubject());
    message.SetDate(record.GetDate());
    message.SetIsAvatarUrl(record.GetIsAvatarUrl());
    message.SetExistMyselfTo(record.GetExistMyselfTo());
    message.SetKind(record.GetKind());
    message.SetTitleId(record.GetTitleId());
    message.SetCommunicationId(record.GetCommunicationId());
    message.SetTitleName(record.GetTitleName());
    message.SetContentId(record.GetContentId());
    message.SetExpiryDate(record.GetExpiryDate());
    message.SetSource(record.GetSource());
    message.SetMailFlags(record.GetMailFlags());
    message.SetBody(record.GetBody());
    return message;
}

// Runs while the session and the message handle from the earlier steps are still open. Each
// failure returns before the handover and before the trigger is posted.
void TgoMailerJobGetMessage::GetDetail() {
    std::memset(&info_, 0, sizeof info_);
    const int32_t session = GetSessionHandle();
    const int32_t read = CallSynchronous(
        [&] { return Content().GetMessageInfo(session, key_.GetText(), &info_); });
    if (read != 0) {
        FailSynchronous(kOpcodeGetMessageInfo, read);
        return;
    }
    core::MessageRecord record;
    ConvertMessageInfo(info_, record);
    core::MessageParam message = MessageParamFromRecord(record);
    // The key the job was asked for replaces the one from the converted record.
    message.SetKey(common::StringKey(key_));
    if (info_.indexIcon >= 1) {
        const char* iconPath = Content().IndexIconPath();
        const OruString path(iconPath != nullptr ? iconPath : "");
        // indexIcon counts from 1 and 0 means no icon, while parts count from 0: indexIcon 3 saves
        // part 2.
        const int32_t part = static_cast<int32_t>(info_.indexIcon - 1);
        const int32_t handle = GetMessageHandle();
        const int32_t saved = CallSynchronous(
            [&] { return Content().SavePartToFile(handle, part, path.GetText()); });
        if (saved != 0) {
            FailSynchronous(kOpcodeSavePartToFile, saved);
            return;
        }
        // Set after the save succeeded, so a message never names an icon file that was not
        // written.
        message.SetIconPath(path);
    }
    // Without a target the handover is skipped, but the flag step still follows.
    if (target_ != nullptr) {
        *target_ = message;
    }
    // SEEN clear posts the trigger that leads to MailSetFlag; SEEN set goes to StopSession. The
    // message handed over keeps the flags as read, so a new message still shows as unseen there.
    PostSelf((message.GetMailFlags() & core::kMailFlagSeen) == 0 ? kJobSetFlagOn
                                                                  : kJobSetFlagOff);
}

}  // namespace mailer
