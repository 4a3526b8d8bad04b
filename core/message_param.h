// MessageParam: the message the dialog handles, either the one the user is
// about to send or a received one that a page shows. A plain value: every
// copy owns its texts; only the attachment data is a borrowed pointer.
#pragma once

#include <cstdint>

#include "common/date_time_value.h"
#include "common/destination.h"
#include "common/notification.h"
#include "common/string_key.h"
#include "common/value.h"
#include "core/message_kind.h"
#include "platform/oru/oru.h"

namespace core {

// Attachment modes.
inline constexpr int32_t kAttachmentNone = 0;
// The data lies in memory at the attachment data pointer, sent as
// "Attachment.dat".
inline constexpr int32_t kAttachmentInMemory = 1;
// The file at the attachment path is attached.
inline constexpr int32_t kAttachmentFile = 2;

class MessageParam : public common::Value {
  public:
    MessageParam() = default;
    MessageParam(const MessageParam&) = default;
    MessageParam& operator=(const MessageParam&) = default;
    ~MessageParam() override = default;

    void Clone(common::SharedPtr<common::Value>& out) const override {
        common::CloneAs(*this, out);
    }
    // Valid when the key's text is not empty.
    bool IsValid() const override { return key_.IsValid(); }

    // Whether the expiry date, read as local time, lies before the current
    // local time. True as well when the clock cannot give or convert the
    // current time or rejects the expiry date.
    bool IsExpired() const;
    // The source is exactly "server".
    bool IsFromServer() const;

    void SetKey(const common::StringKey& key) { key_ = key; }
    const common::StringKey& GetKey() const noexcept { return key_; }
    void SetSender(const common::Destination& sender) { sender_ = sender; }
    const common::Destination& GetSender() const noexcept { return sender_; }
    // Replaces the whole list by a copy.
    void SetDestinations(const common::DestinationList& destinations) { destinations_ = destinations; }
    const common::DestinationList& GetDestinations() const noexcept { return destinations_; }
    void SetDate(const common::DateTimeValue& date) { date_ = date; }
    const common::DateTimeValue& GetDate() const noexcept { return date_; }
    void SetSubject(const OruWString& subject) { subject_ = subject; }
    const OruWString& GetSubject() const noexcept { return subject_; }
    void SetBody(const OruWString& body) { body_ = body; }
    const OruWString& GetBody() const noexcept { return body_; }
    void SetIsAvatarUrl(uint8_t flag) noexcept { isAvatarUrl_ = flag; }
    uint8_t GetIsAvatarUrl() const noexcept { return isAvatarUrl_; }
    void SetExistMyselfTo(uint8_t flag) noexcept { existMyselfTo_ = flag; }
    uint8_t GetExistMyselfTo() const noexcept { return existMyselfTo_; }
    void SetKind(const int32_t& kind) noexcept { kind_ = kind; }
    const int32_t& GetKind() const noexcept { return kind_; }
    void SetTitleId(const OruString& titleId) { titleId_ = titleId; }
    const OruString& GetTitleId() const noexcept { return titleId_; }
    void SetCommunicationId(const OruString& id) { communicationId_ = id; }
    const OruString& GetCommunicationId() const noexcept { return communicationId_; }
    void SetTitleName(const OruWString& name) { titleName_ = name; }
    const OruWString& GetTitleName() const noexcept { return titleName_; }
    void SetContentId(const OruString& id) { contentId_ = id; }
    const OruString& GetContentId() const noexcept { return contentId_; }
    void SetIconPath(const OruString& path) { iconPath_ = path; }
    const OruString& GetIconPath() const noexcept { return iconPath_; }
    void SetAttachmentType(const int32_t& type) noexcept { attachmentType_ = type; }
    const int32_t& GetAttachmentType() const noexcept { return attachmentType_; }
    void SetAttachmentSize(uint32_t size) noexcept { attachmentSize_ = size; }
    uint32_t GetAttachmentSize() const noexcept { return attachmentSize_; }
    void SetAttachmentMode(const int32_t& mode) noexcept { attachmentMode_ = mode; }
    const int32_t& GetAttachmentMode() const noexcept { return attachmentMode_; }
    // The caller's block; copies share it, nothing here frees it.
    void SetAttachmentData(const void* data) noexcept { attachmentData_ = data; }
    const void* GetAttachmentData() const noexcept { return attachmentData_; }
    void SetAttachmentPath(const OruString& path) { attachmentPath_ = path; }
    const OruString& GetAttachmentPath() const noexcept { return attachmentPath_; }
    // A year of 0 means the message has no expiry.
    void SetExpiryDate(const common::DateTimeValue& date) { expiryDate_ = date; }
    const common::DateTimeValue& GetExpiryDate() const noexcept { return expiryDate_; }
    void SetSource(const OruString& source) { source_ = source; }
    const OruString& GetSource() const noexcept { return source_; }
    void SetMailFlags(uint32_t flags) noexcept { mailFlags_ = flags; }
    uint32_t GetMailFlags() const noexcept { return mailFlags_; }
    // The mail flags word under the name the pages use.
    void SetNumber(uint32_t flags) noexcept { mailFlags_ = flags; }
    uint32_t GetNumber() const noexcept { return mailFlags_; }

  private:
    common::StringKey key_;
    common::Destination sender_;
    common::DestinationList destinations_;
    common::DateTimeValue date_;
    OruWString subject_;
    OruWString body_;
    uint8_t isAvatarUrl_ = 0;
    uint8_t existMyselfTo_ = 0;
    int32_t kind_ = kMessageKindNone;
    OruString titleId_;
    OruString communicationId_;
    OruWString titleName_;
    OruString contentId_;
    OruString iconPath_;
    int32_t attachmentType_ = -1;
    uint32_t attachmentSize_ = 0;
    int32_t attachmentMode_ = kAttachmentNone;
    const void* attachmentData_ = nullptr;
    OruString attachmentPath_;
    common::DateTimeValue expiryDate_;
    OruString source_;
    uint32_t mailFlags_ = 0;
};

}  // namespace core

template <>
struct common::PayloadKindOf<core::MessageParam> {
    static constexpr int32_t value = common::kPayloadMessageParam;
};
