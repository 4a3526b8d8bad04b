// MessageRecord: what the mail cache knows about one received message.
// MessageItem: one entry of the mailer's message lists {id, key, record}.
// Plain values: every copy owns its texts.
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

// The message kind of a stored message kind code (the X-GrpMsg-MessageKind
// header): 4 invitation (7), 7 data message (5), 9 gives 6, 1 to 3 give
// themselves; every other code gives 0.
int32_t MessageKindFromCode(int32_t code) noexcept;

class MessageRecord : public common::Value {
  public:
    MessageRecord() = default;
    MessageRecord(const MessageRecord&) = default;
    MessageRecord& operator=(const MessageRecord&) = default;
    ~MessageRecord() override = default;

    void Clone(common::SharedPtr<common::Value>& out) const override {
        common::CloneAs(*this, out);
    }
    // Valid when the key's text is not empty.
    bool IsValid() const override { return key_.IsValid(); }

    void SetKey(const common::StringKey& key) { key_ = key; }
    const common::StringKey& GetKey() const noexcept { return key_; }
    void SetDate(const common::DateTimeValue& date) { date_ = date; }
    const common::DateTimeValue& GetDate() const noexcept { return date_; }
    void SetSender(const common::Destination& sender) { sender_ = sender; }
    const common::Destination& GetSender() const noexcept { return sender_; }
    void SetSubject(const OruWString& subject) { subject_ = subject; }
    const OruWString& GetSubject() const noexcept { return subject_; }
    void SetDestinations(const common::DestinationList& list) { destinations_ = list; }
    const common::DestinationList& GetDestinations() const noexcept { return destinations_; }
    void SetOtherDestinations(const common::DestinationList& list) { otherDestinations_ = list; }
    const common::DestinationList& GetOtherDestinations() const noexcept {
        return otherDestinations_;
    }
    void SetBody(const OruWString& body) { body_ = body; }
    const OruWString& GetBody() const noexcept { return body_; }
    void SetMailFlags(const uint32_t& flags) noexcept { mailFlags_ = flags; }
    const uint32_t& GetMailFlags() const noexcept { return mailFlags_; }
    void SetSize(int32_t size) noexcept { size_ = size; }
    int32_t GetSize() const noexcept { return size_; }
    void SetGroupId(const OruString& id) { groupId_ = id; }
    const OruString& GetGroupId() const noexcept { return groupId_; }
    void SetMessageKindCode(const int32_t& code) noexcept { messageKindCode_ = code; }
    const int32_t& GetMessageKindCode() const noexcept { return messageKindCode_; }
    void SetTitleId(const OruString& id) { titleId_ = id; }
    const OruString& GetTitleId() const noexcept { return titleId_; }
    void SetCommunicationId(const OruString& id) { communicationId_ = id; }
    const OruString& GetCommunicationId() const noexcept { return communicationId_; }
    void SetTitleName(const OruWString& name) { titleName_ = name; }
    const OruWString& GetTitleName() const noexcept { return titleName_; }
    void SetContentId(const OruString& id) { contentId_ = id; }
    const OruString& GetContentId() const noexcept { return contentId_; }
    // All zero when the message has none.
    void SetExpiryDate(const common::DateTimeValue& date) { expiryDate_ = date; }
    const common::DateTimeValue& GetExpiryDate() const noexcept { return expiryDate_; }
    void SetSource(const OruString& source) { source_ = source; }
    const OruString& GetSource() const noexcept { return source_; }
    void SetIsAvatarUrl(uint8_t flag) noexcept { isAvatarUrl_ = flag; }
    uint8_t GetIsAvatarUrl() const noexcept { return isAvatarUrl_; }
    void SetExistMyselfTo(uint8_t flag) noexcept { existMyselfTo_ = flag; }
    uint8_t GetExistMyselfTo() const noexcept { return existMyselfTo_; }
    void SetKind(const int32_t& kind) noexcept { kind_ = kind; }
    const int32_t& GetKind() const noexcept { return kind_; }

    // The mail flags word under the name the pages use.
    uint32_t GetNumber() const noexcept { return mailFlags_; }
    // A word the list page fills (the number of listed messages) and hands
    // on with a confirmed item; not part of the stored message.
    void SetValueA(int32_t value) noexcept { valueA_ = value; }
    int32_t GetValueA() const noexcept { return valueA_; }

  private:
    common::StringKey key_;
    common::DateTimeValue date_;
    common::Destination sender_;
    OruWString subject_;
    common::DestinationList destinations_;
    common::DestinationList otherDestinations_;
    OruWString body_;
    uint32_t mailFlags_ = 0;
    int32_t size_ = 0;
    OruString groupId_;
    int32_t messageKindCode_ = 0;
    OruString titleId_;
    OruString communicationId_;
    OruWString titleName_;
    OruString contentId_;
    common::DateTimeValue expiryDate_;
    OruString source_;
    uint8_t isAvatarUrl_ = 0;
    uint8_t existMyselfTo_ = 0;
    int32_t kind_ = 0;
    int32_t valueA_ = 0;
};

class MessageItem : public common::Value {
  public:
    // Id 0 (no message), empty key, default record.
    MessageItem() = default;
    MessageItem(int32_t id, const common::StringKey& key, const MessageRecord& record)
        : id_(id), key_(key), record_(record) {}
    MessageItem(const MessageItem&) = default;
    MessageItem& operator=(const MessageItem&) = default;
    ~MessageItem() override = default;

    void Clone(common::SharedPtr<common::Value>& out) const override {
        common::CloneAs(*this, out);
    }
    // Valid when the id is not 0.
    bool IsValid() const override { return id_ != 0; }

    void Set(int32_t id, const common::StringKey& key, const MessageRecord& record) {
        id_ = id;
        key_ = key;
        record_ = record;
    }
    // Position in its list, counted from 1.
    void SetId(int32_t id) noexcept { id_ = id; }
    int32_t GetId() const noexcept { return id_; }
    void SetKey(const common::StringKey& key) { key_ = key; }
    const common::StringKey& GetKey() const noexcept { return key_; }
    void SetRecord(const MessageRecord& record) { record_ = record; }
    const MessageRecord& GetRecord() const noexcept { return record_; }

  private:
    int32_t id_ = 0;
    common::StringKey key_;
    MessageRecord record_;
};

}  // namespace core

template <>
struct common::PayloadKindOf<core::MessageItem> {
    static constexpr int32_t value = common::kPayloadMessageItem;
};
