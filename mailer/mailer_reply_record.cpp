/*
 * Decides which bytes of a mail API event outlive its callback and keeps that copy apart from the
 * live pointer. The event constructor delegates to the field-by-field one, which judges and copies
 * the payload, and then adds the live pointer itself. Copy construction leaves that pointer out,
 * and assignment goes through a copy, so both follow the same rule.
 */
#include "mailer/mailer_reply_record.h"

#include "mailer/mail_api_operations.h"

namespace mailer {

namespace {

// Opcodes whose reply keeps its payload with data 0 equal to 0: the start of
// a session (7, 9) and the end of a send (67).
bool KeepsPayloadAtDataZero(uint32_t opcode) {
    return opcode == 7 || opcode == 9 || opcode == 67;
}

}  // namespace

TgoMailerReplyRecord::TgoMailerReplyRecord(uint32_t requestId, uint32_t opcode, int32_t result,
                                           int32_t data0, int32_t data1, const void* payload,
                                           int32_t payloadLength)
    : requestId_(requestId), opcode_(opcode), result_(result), data0_(data0), data1_(data1) {
    // With data 0 at 0, opcode 9 keeps its bytes and opcode 8 does not; a negative data 0 keeps
    // none for any opcode.
    const bool keep = payload != nullptr && opcode != kOpcodeGetMessagesInfo &&
                      (data0 >= 1 || (data0 == 0 && KeepsPayloadAtDataZero(opcode)));
    if (!keep || payloadLength <= 0) {
        return;
    }
    const int32_t length = payloadLength < kMaxPayload ? payloadLength : kMaxPayload;
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    payload_.Reserve(length);
    payload_.Insert(payload_.end(), bytes, bytes + length);
    payloadLength_ = length;
}

// The length is capped while still unsigned: 0x80000000 cast directly would turn negative and lose
// the payload, but capped it becomes 65536.
TgoMailerReplyRecord::TgoMailerReplyRecord(const ::mailapi::MailApiEvent& event)
    : TgoMailerReplyRecord(event.requestId, event.opcode, event.result, event.data0, event.data1,
                           reinterpret_cast<const void*>(event.payload),
                           event.payloadLength > static_cast<uint32_t>(kMaxPayload)
                               ? kMaxPayload
                               : static_cast<int32_t>(event.payloadLength)) {
    livePayload_ = reinterpret_cast<const void*>(event.payload);
    livePayloadLength_ = livePayload_ != nullptr ? event.payloadLength : 0;
}

TgoMailerReplyRecord::TgoMailerReplyRecord(const TgoMailerReplyRecord& other)
    : common::Value(other),
      requestId_(other.requestId_),
      opcode_(other.opcode_),
      result_(other.result_),
      data0_(other.data0_),
      data1_(other.data1_),
      payloadLength_(other.payloadLength_),
      payload_(other.payload_),
      reserved_(other.reserved_) {}

TgoMailerReplyRecord& TgoMailerReplyRecord::operator=(const TgoMailerReplyRecord& other) {
    if (this != &other) {
        // The bytes are copied before any field here changes; the swap then leaves the old bytes
        // to copy, which releases them at the end of the block.
        TgoMailerReplyRecord copy(other);
        requestId_ = copy.requestId_;
        opcode_ = copy.opcode_;
        result_ = copy.result_;
        data0_ = copy.data0_;
        data1_ = copy.data1_;
        payloadLength_ = copy.payloadLength_;
        payload_.Swap(copy.payload_);
        reserved_ = copy.reserved_;
        // This object may itself have been built from an event, so its old live pointer has to go.
        livePayload_ = nullptr;
        livePayloadLength_ = 0;
    }
    return *this;
}

}  // namespace mailer
