// TgoMailerReplyRecord: one mail API event carried into a job, and the two
// notifications that carry it into the job's event queue.
//
// The event's payload lives only during the mail API's callback, so the
// record keeps a copy of the bytes, bounded by the payload length the event
// states, and only when the event has a payload pointer and either data 0 is
// 1 or more (progress, new-message ids), or data 0 is 0 and the opcode is 7,
// 9 or 67 (the session text, the sent message's Message-ID). Otherwise it
// keeps no bytes and its payload length is 0. A row of the message list
// (opcode 19) keeps no bytes either: it is converted into a MessageRecord
// while the callback runs, and a byte image of it would only hold pointers
// that die with the callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/notification.h"
#include "common/value.h"
#include "common/vector.h"
#include "core/message_record.h"
#include "mailapi/mail_api.h"

namespace mailer {

class TgoMailerReplyRecord : public common::Value {
  public:
    // Payloads longer than this are not copied (no event of the mail API
    // carries more than a list row).
    static constexpr int32_t kMaxPayload = 65536;

    TgoMailerReplyRecord() = default;
    // Copies every field but the live payload, which only the record built
    // from the event has.
    TgoMailerReplyRecord(const TgoMailerReplyRecord& other);
    TgoMailerReplyRecord& operator=(const TgoMailerReplyRecord& other);
    // The event's words; payload and payloadLength as the event states them
    // (payload null or a length of 0 or less: no bytes).
    TgoMailerReplyRecord(uint32_t requestId, uint32_t opcode, int32_t result, int32_t data0,
                         int32_t data1, const void* payload, int32_t payloadLength);
    // The record of one mail API event.
    explicit TgoMailerReplyRecord(const ::mailapi::MailApiEvent& event);

    void Clone(common::SharedPtr<common::Value>& out) const override {
        common::CloneAs(*this, out);
    }
    bool IsValid() const override { return true; }

    uint32_t GetRequestId() const noexcept { return requestId_; }
    uint32_t GetOpcode() const noexcept { return opcode_; }
    int32_t GetResult() const noexcept { return result_; }
    int32_t GetData0() const noexcept { return data0_; }
    int32_t GetData1() const noexcept { return data1_; }
    // Bytes kept (0 when none).
    int32_t GetPayloadLength() const noexcept { return payloadLength_; }
    const uint8_t* GetPayload() const noexcept { return payload_.Data(); }
    // The event's own payload and its length, valid only while the mail
    // API's callback runs: null and 0 in every copy (and so in every event
    // queued to a job).
    const void* GetLivePayload() const noexcept { return livePayload_; }
    uint32_t GetLivePayloadLength() const noexcept { return livePayloadLength_; }

  private:
    uint32_t requestId_ = 0;
    uint32_t opcode_ = 0;
    int32_t result_ = 0;
    int32_t data0_ = 0;
    int32_t data1_ = 0;
    int32_t payloadLength_ = 0;
    common::Vector<uint8_t> payload_;
    uint32_t reserved_ = 0;
    const void* livePayload_ = nullptr;
    uint32_t livePayloadLength_ = 0;
};

}  // namespace mailer

template <>
struct common::PayloadKindOf<mailer::TgoMailerReplyRecord> {
    static constexpr int32_t value = common::kPayloadReplyRecord;
};

namespace mailer {

// Payload kind 6: JobReply.
using ReplyNotification = common::PayloadNotification<TgoMailerReplyRecord>;
// Payload kind 7: JobMessagesInfoReply, a reply record and the row it
// carried as a MessageRecord (a default record for the final event).
using MessagesInfoReplyNotification =
    common::TwoPartNotification<TgoMailerReplyRecord, core::MessageRecord,
                                common::kPayloadReplyAndMessageRecord>;

}  // namespace mailer
