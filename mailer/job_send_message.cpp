/*
 * Composes one mail in the mail API's builder, sends it and, for an invitation, sends notices that
 * refer to it. The actions object forwards the machine's entry actions to the job; an action
 * typically finishes by posting an event to the job or issuing a request, and HandleEvent turns
 * that event or the reply into the next trigger. CreateMessage leaves the builder handle for
 * SendMessage, and the send's reply leaves the Message-ID the notices need, so the steps cannot
 * change places. The sending flag, kept in the actions object, tells CancelRequest whether the
 * send's answer is still due.
 */
#include "mailer/job_send_message.h"

#include <cstdio>
#include <cstring>

#include "common/destination.h"
#include "core/hx_identity.h"
#include "core/message_kind.h"
#include "mailer/mailer_events.h"
#include "platform/rtc/rtc.h"

namespace mailer {

namespace {

// The suffix a notice's recipient carries.
constexpr char kNoticeSuffix[] = "/vexa";
// The attachment given in memory goes out under this name.
constexpr char kAttachmentName[] = "Attachment.dat";
// The index-icon header names the icon's place among the parts.
constexpr char kIndexIconValue[] = "3";
// A Message-ID is kept to this many bytes.
constexpr int32_t kMaxMessageId = 255;
constexpr size_t kDateTextSize = 128;

// The kind code a sent message carries: 7 for a data message, 4 for an
// invitation (the receiving side's mapping read backwards).
const char* KindCodeText(int32_t kind) {
    return kind == core::kMessageKindData ? "7" : "4";
}

// These kinds get the own address as sender, the Bcc copy and the group headers in CreateMessage;
// other kinds go out as plain mail.
bool IsGroupMessage(int32_t kind) {
    return kind == core::kMessageKindData || kind == core::kMessageKindInvitation;
}

}  // namespace

// "<a@b>" has length 5, so the copy starts at the second character and takes 3, giving "a@b". "<>"
// becomes empty, which SendNextNotice then rejects.
OruString NoticeMessageId(const OruString& messageId) {
    const char* text = messageId.GetText();
    const int32_t length = messageId.GetLength();
    if (length >= 2 && text[0] == '<' && text[length - 1] == '>') {
        return OruString(text + 1, length - 2);
    }
    return messageId;
}

// A field outside its range is not copied and stays 0 in the record, so month 13 reaches the
// validity check as month 0. On the early false returns the caller's buffer is left untouched.
bool FormatExpiryHeader(const common::DateTimeValue& expiry, char* text, size_t size) {
    if (expiry == common::DateTimeValue()) {
        return false;
    }
    auto within = [](uint32_t value, uint32_t low, uint32_t high) {
        return value >= low && value <= high;
    };
    RtcDateTime record{};
    if (within(expiry.GetYear(), 1, 9999)) {
        record.year = expiry.GetYear();
    }
    if (within(expiry.GetMonth(), 1, 12)) {
        record.month = expiry.GetMonth();
    }
    if (within(expiry.GetDay(), 1, 31)) {
        record.day = expiry.GetDay();
    }
    if (within(expiry.GetHour(), 0, 23)) {
        record.hour = expiry.GetHour();
    }
    if (within(expiry.GetMinute(), 0, 59)) {
        record.minute = expiry.GetMinute();
    }
    if (within(expiry.GetSecond(), 0, 59)) {
        record.second = expiry.GetSecond();
    }
    // 999 ms becomes 999000 and is kept; 1000 ms would become 1000000, which is out of range and
    // leaves the field 0.
    const uint32_t microsecond = static_cast<uint32_t>(expiry.GetMillisecond()) * 1000u;
    if (within(microsecond, 0, 999999)) {
        record.microsecond = microsecond;
    }
    uint64_t tick = 0;
    // The check runs first, and the conversion is skipped when it fails, so a tick is computed
    // from a record that passed.
    if (Rtc_CheckDateTimeValid(&record) != 0 || Rtc_GetTickFromDateTime(&record, &tick) != 0) {
        return false;
    }
    std::memset(text, 0, size);
    return Rtc_FormatMailDate(text, size, &tick) == 0;
}

// The cast holds because OnStart sets this job as the owner. Before that the owner is null, so no
// action may run before the job has started.
TgoMailerJobSendMessage& TgoMailerJobSendMessageActions::Job() const {
    return *static_cast<TgoMailerJobSendMessage*>(GetOwner());
}

void TgoMailerJobSendMessageActions::CreateMessage() { Job().CreateMessage(); }
void TgoMailerJobSendMessageActions::SendMessage() { Job().SendMessage(); }
void TgoMailerJobSendMessageActions::SendInvite() { Job().SendInvite(); }
void TgoMailerJobSendMessageActions::CancelRequest() { Job().CancelRequest(); }
void TgoMailerJobSendMessageActions::End() { Job().End(); }

TgoMailerJobSendMessage::TgoMailerJobSendMessage(const MailerJobEnvironment& environment,
                                                 const MailerJobArguments& arguments)
    : TgoMachineJob(kJobTypeSendMessage, "TgoMailerJob_SendMessage", 0, environment) {
    // Without a message in the arguments, message_ keeps its default-constructed value.
    if (arguments.message != nullptr) {
        message_ = *arguments.message;
    }
}

TgoMailerJobSendMessage::~TgoMailerJobSendMessage() = default;

// Any result other than 0 is a failure here, positive ones included, unlike replies, where only
// negative and cancelled results fail. The failure event is already posted when this returns
// false, so callers must return at once and post nothing more.
template <class Step>
bool TgoMailerJobSendMessage::Build(uint32_t opcode, Step&& step) {
    const int32_t result = step();
    if (result != 0) {
        SetError(opcode, result);
        PostSelf(kJobReplyNg);
        return false;
    }
    return true;
}

bool TgoMailerJobSendMessage::AddGroupHeaders() {
    // Held in a local because the header table keeps a raw pointer into it until the loop is done.
    const OruString titleName = Oru_WStringToUtf8(message_.GetTitleName());
    struct Header {
        const char* name;
        const char* value;
    };
    const Header always[] = {
        {"X-GrpMsg-MessageKind", KindCodeText(message_.GetKind())},
        {"X-GrpMsg-TitleID", message_.GetTitleId().GetText()},
        {"X-GrpMsg-HXCommunicationID", message_.GetCommunicationId().GetText()},
        {"X-GrpMsg-ContentID", message_.GetContentId().GetText()},
        {"X-GrpMsg-TitleName", titleName.GetText()},
    };
    for (const Header& header : always) {
        if (!Build(kOpcodeAddHeader,
                   [&] { return Content().AddHeader(builder_, header.name, header.value); })) {
            return false;
        }
    }
    char expiry[kDateTextSize];
    // An expiry that cannot be written skips the header and the build goes on; only a refused
    // AddHeader call makes this step fail.
    if (FormatExpiryHeader(message_.GetExpiryDate(), expiry, sizeof expiry) &&
        !Build(kOpcodeAddHeader,
               [&] { return Content().AddHeader(builder_, "X-GrpMsg-ExpiredDate", expiry); })) {
        return false;
    }
    if (!message_.GetIconPath().IsEmpty() &&
        !Build(kOpcodeAddHeader, [&] {
            return Content().AddHeader(builder_, "X-GrpMsg-IndexIcon", kIndexIconValue);
        })) {
        return false;
    }
    return true;
}

// Runs the builder steps one after the other and returns at the first failure, for which Build has
// already posted JobReplyNg. JobReplyOk is posted only at the very end, so the send cannot start
// from a half-filled builder.
void TgoMailerJobSendMessage::CreateMessage() {
    const MailApiContentOperations& api = Content();
    builder_ = 0;
    if (!Build(kOpcodeCreateMessage, [&] { return api.CreateMessage(&builder_, nullptr); })) {
        return;
    }
    const bool group = IsGroupMessage(message_.GetKind());
    const common::Destination& sender = message_.GetSender();
    // The label is the fallback: it stays in place for a group message when the own address cannot
    // be read.
    OruString address = sender.GetLabel();
    if (group) {
        common::Result owned;
        OruString own;
        core::GetOwnAddress(owned, own);
        if (owned.IsOk()) {
            address = own;
        }
    }
    const char* senderName = sender.GetOnlineId().GetText();
    if (!Build(kOpcodeSetFrom, [&] { return api.SetFrom(builder_, address.GetText(), senderName); })) {
        return;
    }
    if (group && !Build(kOpcodeAddRecipient, [&] {
            return api.AddRecipient(builder_, kMailApiRecipientBcc, address.GetText(), senderName);
        })) {
        return;
    }
    for (const common::Destination& destination : message_.GetDestinations().GetVector()) {
        if (destination.GetKind() != common::kDestinationOrdinary) {
            continue;
        }
        if (!Build(kOpcodeAddRecipient, [&] {
                return api.AddRecipient(builder_, kMailApiRecipientTo,
                                        destination.GetLabel().GetText(),
                                        destination.GetOnlineId().GetText());
            })) {
            return;
        }
    }
    const OruString subject = Oru_WStringToUtf8(message_.GetSubject());
    if (!Build(kOpcodeSetSubject, [&] { return api.SetSubject(builder_, subject.GetText()); })) {
        return;
    }
    if (group && !AddGroupHeaders()) {
        return;
    }
    const OruString body = Oru_WStringToUtf8(message_.GetBody());
    if (!Build(kOpcodeAddBody, [&] { return api.AddBody(builder_, body.GetText()); })) {
        return;
    }
    // The two attachment modes exclude each other, and any other mode adds nothing. The icon below
    // does not depend on the mode.
    if (message_.GetAttachmentMode() == core::kAttachmentInMemory &&
        !Build(kOpcodeAddAttachmentData, [&] {
            return api.AddAttachmentData(builder_, kMailApiDataKindOctetStream,
                                         message_.GetAttachmentData(),
                                         message_.GetAttachmentSize(), kAttachmentName);
        })) {
        return;
    }
    if (message_.GetAttachmentMode() == core::kAttachmentFile &&
        !Build(kOpcodeAddAttachmentFile, [&] {
            return api.AddAttachmentFile(builder_, message_.GetAttachmentPath().GetText(),
                                         nullptr);
        })) {
        return;
    }
    if (!message_.GetIconPath().IsEmpty() && !Build(kOpcodeAddAttachmentFile, [&] {
            return api.AddAttachmentFile(builder_, message_.GetIconPath().GetText(), nullptr);
        })) {
        return;
    }
    PostSelf(kJobReplyOk);
}

void TgoMailerJobSendMessage::SendMessage() {
    // Set before the request goes out, so that a cancel handled before its
    // first reply waits for the send.
    actions_.SetSending(true);
    const ::mailapi::MailApiBuilderHandle builder = builder_;
    if (!IssueRequest(kOpcodeSendMessage, [&] {
            return Content().SendMessage(builder, kMailApiSendModeGroup, nullptr, nullptr,
                                         nullptr, 0);
        })) {
        // No answer will come for a request that was not issued, so the flag must be cleared here;
        // left set, a later cancel would wait for the deadline.
        actions_.SetSending(false);
    }
}

// Collects all notice recipients first, then sends only the first notice; HandleReply sends each
// further one when the previous is answered. A label "abc" becomes "abc/vexa".
void TgoMailerJobSendMessage::SendInvite() {
    invitationRecipients_.Clear();
    nextRecipient_ = 0;
    for (const common::Destination& destination : message_.GetDestinations().GetVector()) {
        if (destination.GetKind() != common::kDestinationOrdinary) {
            continue;
        }
        OruString recipient = destination.GetLabel();
        (void)recipient.Append(kNoticeSuffix);
        invitationRecipients_.PushBack(recipient);
    }
    // False here means the list is empty. A missing Message-ID returns true, having posted
    // JobReplyNg, so JobEnd is not posted on top of it.
    if (!SendNextNotice()) {
        PostSelf(kJobEnd);
    }
}

bool TgoMailerJobSendMessage::SendNextNotice() {
    if (nextRecipient_ >= invitationRecipients_.Count()) {
        return false;
    }
    const OruString messageId = NoticeMessageId(messageId_);
    if (messageId.IsEmpty()) {
        // The service could not tell which message a notice names.
        SetError(kOpcodeSendInvite, kMailApiErrorInvalidArgument);
        PostSelf(kJobReplyNg);
        return true;
    }
    // The index moves on before the reply arrives. With two recipients it goes 0, 1, 2, and the
    // third call finds 2 >= 2 and returns false.
    const OruString& recipient = invitationRecipients_[nextRecipient_++];
    (void)IssueRequest(kOpcodeSendInvite, [&] {
        return Content().SendInvite(messageId.GetText(), recipient.GetText());
    });
    return true;
}

void TgoMailerJobSendMessage::CancelRequest() {
    if (!IsCancelPending()) {
        (void)Api().CancelSend();
    }
    // The flag is already clear while the notices go out, so a cancel at that point ends the job
    // at once instead of waiting.
    if (!actions_.IsSending()) {
        ClearRequests();
        PostSelf(kJobEnd);
        return;
    }
    // The send's answer ends the job; a send that never answers is given up
    // after the mail API's bound.
    ArmDeadline(Content().SendAnswerBoundMs(), kJobDeadlinePassed);
}

// The deadline is disarmed first because the wait it bounds is over once the job ends.
void TgoMailerJobSendMessage::End() {
    DisarmDeadline();
    // The cancelled answer can be handled before the machine reaches CancelRequest; it then takes
    // the failure path with -2. If a cancel was requested, the result is corrected to -3 here,
    // before JobDone is posted.
    if (IsCancelRequested() && GetErrorCode() == kMailApiResultCancelled) {
        SetResult(kJobResultCancelled);
    }
    PostSelf(kJobDone);
}

void TgoMailerJobSendMessage::HandleEvent(const common::Notification& event) {
    switch (event.GetCode()) {
        case kJobStart:
            if (IsCancelPending()) {
                context_.Cancel();
            } else {
                context_.Start();
            }
            break;
        case kJobReply:
            HandleReply(*static_cast<const ReplyNotification&>(event).GetPayloadPointer());
            break;
        case kJobCancel:
            context_.Cancel();
            break;
        case kJobRequestNg:
            context_.RequestNg();
            break;
        case kJobReplyOk:
            context_.ReplyOk();
            break;
        case kJobReplyNg:
            context_.ReplyNg();
            break;
        case kJobEnd:
            context_.End();
            break;
        // Acts only while the machine still waits in CancelRequest, so a deadline event handled
        // after the answer has moved it on does nothing.
        case kJobDeadlinePassed:
            if (context_.IsInCancelRequest()) {
                actions_.SetSending(false);
                ClearRequests();
                context_.End();
            }
            break;
        default:
            break;
    }
}

// The order of the tests matters: cancelled answers, interim send answers, any answer during a
// cancel, failures, then success by opcode. The error pair is set before a trigger fires, because
// the trigger can run End, which reads the error code.
void TgoMailerJobSendMessage::HandleReply(const TgoMailerReplyRecord& reply) {
    const uint32_t requestId = reply.GetRequestId();
    const int32_t result = reply.GetResult();
    uint32_t opcode = reply.GetOpcode();
    (void)FindRequest(requestId, &opcode);
    if (result == kMailApiResultCancelled) {
        // A cancel only when the job was asked to; anywhere else a failure.
        EraseRequest(requestId);
        SetError(opcode, result);
        if (opcode == kOpcodeSendMessage) {
            actions_.SetSending(false);
        }
        if (context_.IsInCancelRequest()) {
            context_.End();
        } else {
            context_.ReplyNg();
        }
        return;
    }
    // Interim answers leave the request registered and the sending flag set, since the final
    // answer is still to come. Tested later, they would end a waiting cancel early or have their
    // payload taken for a Message-ID.
    if (opcode == kOpcodeSendMessage &&
        (result == kMailApiResultSendStarted || result == kMailApiResultSendProgress)) {
        return;
    }
    // While cancelling, any final answer ends the wait. Even a successful send stores no
    // Message-ID and starts no notices.
    if (context_.IsInCancelRequest()) {
        if (result < 0) {
            EraseRequest(requestId);
            SetError(opcode, result);
        }
        if (opcode == kOpcodeSendMessage) {
            actions_.SetSending(false);
        }
        context_.End();
        return;
    }
    if (result < 0) {
        EraseRequest(requestId);
        SetError(opcode, result);
        if (opcode == kOpcodeSendMessage) {
            actions_.SetSending(false);
        }
        context_.ReplyNg();
        return;
    }
    if (opcode == kOpcodeSendMessage) {
        const char* payload = reinterpret_cast<const char*>(reply.GetPayload());
        // The payload is bounded by its length, not by a terminator. 300 bytes are cut to 255, a
        // zero byte at offset 40 shortens that to 40, and a length of 0 or less gives an empty id.
        int32_t length = reply.GetPayloadLength() < kMaxMessageId ? reply.GetPayloadLength()
                                                                  : kMaxMessageId;
        const void* nul = length > 0 ? std::memchr(payload, '\0', static_cast<size_t>(length))
                                     : nullptr;
        if (nul != nullptr) {
            length = static_cast<int32_t>(static_cast<const char*>(nul) - payload);
        }
        (void)messageId_.Set(length > 0 ? payload : "", length > 0 ? length : 0);
        // Flag and request are settled before the trigger, because the trigger runs the next
        // state's entry action, which may issue requests of its own.
        actions_.SetSending(false);
        EraseRequest(requestId);
        if (message_.GetKind() == core::kMessageKindInvitation) {
            context_.SendXmppInvite();
        } else {
            context_.End();
        }
        return;
    }
    if (opcode == kOpcodeSendInvite) {
        EraseRequest(requestId);
        // While notices remain no trigger fires: the machine stays in its state and the next
        // answer comes back to this branch.
        if (!SendNextNotice()) {
            context_.End();
        }
    }
}

}  // namespace mailer
