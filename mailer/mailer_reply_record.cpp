#include "mailer/mailer_reply_record.h"

namespace mailer {

namespace {

// Opcodes whose reply keeps its payload with data 0 equal to 0: the start of
// a session (7, 9) and the end of a send (67).
bool KeepsPayloadAtDataZero(uint32_t opcode) {
    return opcode == 7 || opcode == 9 || opcode == 67;
}

}  // namespace

TgoMailerReplyRecord::TgoMailerReplyRecord(uint32_t requestId, uint32_t opcode, int32_t result,
                                           int32_t data0, uint32_t data1, const void* payload,
                                           int32_t payloadLength)
    : requestId_(requestId), opcode_(opcode), result_(result), data0_(data0), data1_(data1) {
    const bool keep =
        payload != nullptr && (data0 >= 1 || (data0 == 0 && KeepsPayloadAtDataZero(opcode)));
    if (!keep || payloadLength <= 0) {
        return;
    }
    const int32_t length = payloadLength < kMaxPayload ? payloadLength : kMaxPayload;
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    payload_.Reserve(length);
    payload_.Insert(payload_.end(), bytes, bytes + length);
    payloadLength_ = length;
}

}  // namespace mailer
