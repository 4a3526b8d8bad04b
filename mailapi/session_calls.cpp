/*
 * Builds and sends the short records that carry just a session's sequence number and id. Each send
 * uses up a number even when the request fails, so numbers are not reused.
 */
#include "mailapi/session_calls.h"

#include "mailapi/service_records.h"
#include "mailapi/service_request.h"

namespace mailapi {

// The first number after ClearSession is 1, which the connect record takes. Callers here hold no
// lock of this function's own.
uint32_t NextSequence(MailApiSession* session) {
    return ++session->sequence;
}

void SendKeepAlive(MailApiSession* session, uint32_t workerIndex) {
    (void)SendSessionMethod(session, kMethodKeepAlive, false, workerIndex);
}

int32_t SendSessionMethod(MailApiSession* session, uint32_t method, bool zeroThirdWord,
                          uint32_t workerIndex) {
    uint8_t answer[kWordAnswerSize] = {};
    if (zeroThirdWord) {
        uint8_t record[kSessionZeroRecordSize];
        WriteSessionZeroRecord(record, NextSequence(session), session->sessionId);
        return ServiceRequest(method, record, sizeof record, answer, sizeof answer, workerIndex,
                              nullptr);
    }
    uint8_t record[kSessionRecordSize];
    WriteSessionRecord(record, NextSequence(session), session->sessionId);
    return ServiceRequest(method, record, sizeof record, answer, sizeof answer, workerIndex,
                          nullptr);
}

}  // namespace mailapi
