/*
 * Carries one request through cancel tests, routing and result mapping. ServiceRequest hands the
 * records to RouteServiceMethod, which reports on two levels: its own return tells whether the
 * call ran, and the service result tells what the service answered. The method's number range then
 * picks the table that maps the service result. A mail method that answered -1 sends a second
 * request through ServiceRequest to learn the detail. The receive worker's latest request word is
 * kept in an atomic, so another thread can read it.
 */
#include "mailapi/service_request.h"

#include "mailapi/cancel_flags.h"
#include "mailapi/service_client.h"
#include "mailapi/service_records.h"

#include <atomic>

namespace mailapi {

namespace {

std::atomic<uint32_t> g_lastReceiveWord{0};

// The cast to unsigned lets the labels be written as 0x8068.... values, which are negative when
// held in an int32_t.
int32_t MapCommon(int32_t serviceResult) {
    switch (static_cast<uint32_t>(serviceResult)) {
        case 0:
            return MAILAPI_OK;
        case 0x80686201u:
            return MAILAPI_ERROR_ACCOUNT_BUSY;
        case 0x80686202u:
            return MAILAPI_ERROR_SERVICE_19;
        case 0x80686203u:
            return MAILAPI_ERROR_NOT_CONNECTED;
        case 0x80686205u:
            return MAILAPI_ERROR_REGISTRY;
        case 0x80686208u:
            return MAILAPI_ERROR_SERVICE_15;
        default:
            return MAILAPI_ERROR_GENERAL;
    }
}

// A reply code that was not fetched reads as 0. An answer of 8 bytes, for example, lacks word 4 at
// offset 16 and so ends as MAILAPI_ERROR_SMTP_NO_REPLY.
int32_t MapReplyCode(int32_t reply) {
    switch (reply) {
        case 421:
            return MAILAPI_ERROR_SMTP_SERVICE;
        case 450:
        case 451:
        case 452:
        case 454:
        case 530:
        case 550:
        case 552:
        case 554:
            return MAILAPI_ERROR_SMTP_MAILBOX;
        case 500:
        case 501:
        case 502:
        case 503:
        case 504:
        case 555:
            return MAILAPI_ERROR_SMTP_SYNTAX;
        case 0:
            return MAILAPI_ERROR_SMTP_NO_REPLY;
        default:
            return MAILAPI_ERROR_SMTP_OTHER;
    }
}

// The detail query of a mail method that answered -1: 0xFE {0, the failed
// request's second word}.
int32_t DetailOf(const void* input, uint32_t inputSize) {
    // A request shorter than 8 bytes, such as the 4-byte pid record, has no second word, and the
    // query then carries 0.
    const uint32_t second =
        AnswerWord(ServiceAnswer{static_cast<const uint8_t*>(input), inputSize}, 4);
    uint8_t record[kPairRecordSize];
    WritePairRecord(record, 0, second);
    uint8_t answer[kDetailAnswerSize] = {};
    uint32_t length = 0;
    // kNoWorker keeps the query apart from the failed request's worker, so that worker's cancel
    // byte does not apply to it. Comparing with MAILAPI_OK also turns a result of 1 into a failed
    // query.
    if (ServiceRequest(kMethodDetail, record, sizeof record, answer, sizeof answer, kNoWorker,
                       nullptr, &length) != MAILAPI_OK) {
        return MAILAPI_ERROR_GENERAL;
    }
    return ReadDetailAnswer(ServiceAnswer{answer, length}) == 1 ? MAILAPI_ERROR_SERVICE_46
                                                                : MAILAPI_ERROR_SERVICE_47;
}

int32_t MapMailMethod(uint32_t method, int32_t serviceResult, const void* input,
                      uint32_t inputSize) {
    switch (serviceResult) {
        case 0:
        case 2:
        case 3:
        case 4:
        case 6:
            return MAILAPI_OK;
        case 1:
            return MAILAPI_RESULT_CACHE_ONLY;
        case -33:
            return MAILAPI_ERROR_CACHE_DATABASE;
        case -15:
            return MAILAPI_ERROR_SERVICE_18;
        case -14:
            return MAILAPI_ERROR_SERVICE_48;
        case -11:
        case -10:
        case -9:
            return MAILAPI_ERROR_SERVICE_47;
        case -7:
            return MAILAPI_ERROR_GENERAL;
        case -1:
            // A detail query that fails is answered as failed, not asked
            // about in turn.
            return method == kMethodDetail ? MAILAPI_ERROR_GENERAL : DetailOf(input, inputSize);
        default:
            // The small codes are tested first; the 0x8068.... codes and unlisted values such as
            // -2 reach the common table here.
            return MapCommon(serviceResult);
    }
}

int32_t MapSendMethod(uint32_t method, int32_t serviceResult, const ServiceAnswer& answer) {
    switch (serviceResult) {
        case 0:
            return MAILAPI_OK;
        case -2:
            return MAILAPI_ERROR_SERVICE_15;
        case -3:
            return MAILAPI_RESULT_CANCELLED;
        case -4:
            return MAILAPI_ERROR_CACHE_DATABASE;
        case -1:
            // Only 0x200 has its answer read for a reply code. A resume made inside the route
            // still counts as 0x200 here, because the route does not change this method number.
            return method == kMethodSend ? MapReplyCode(ReadSendReplyCode(answer))
                                         : MAILAPI_ERROR_GENERAL;
        default:
            return MAILAPI_ERROR_GENERAL;
    }
}

int32_t MapGroupMethod(int32_t serviceResult) {
    switch (serviceResult) {
        case 1:
            return MAILAPI_OK;
        case -1:
            return MAILAPI_ERROR_CACHE_DATABASE;
        default:
            return MapCommon(serviceResult);
    }
}

}  // namespace

int32_t ServiceRequest(uint32_t method, const void* input, uint32_t inputSize, void* output,
                       uint32_t outputSize, uint32_t workerIndex, MailApiEvent* progress,
                       uint32_t* outLength) {
    if (outLength != nullptr) {
        *outLength = 0;
    }
    if (TakeCancelByte(workerIndex)) {
        return MAILAPI_RESULT_CANCELLED;
    }
    if (workerIndex == kWorkerReceive && inputSize >= 4) {
        // This comes after the first cancel test, so a request that was never sent does not
        // replace the stored word.
        g_lastReceiveWord.store(
            AnswerWord(ServiceAnswer{static_cast<const uint8_t*>(input), inputSize}, 0));
    }
    int32_t serviceResult = 0;
    uint32_t length = 0;
    const int32_t routed = RouteServiceMethod(method, input, inputSize, &serviceResult, output,
                                              outputSize, &length, progress);
    // The length is passed on before the result is judged, so callers also get it for failed and
    // cancelled calls.
    if (outLength != nullptr) {
        *outLength = length;
    }
    if (routed != 0) {
        return routed;
    }
    // A send the service has completed cannot be taken back, so reporting it as cancelled would
    // mislead the caller.
    if (TakeCancelByte(workerIndex) && !(method == kMethodSend && serviceResult == 0)) {
        return MAILAPI_RESULT_CANCELLED;
    }
    const ServiceAnswer answer{static_cast<const uint8_t*>(output), length};
    // The ranges leave gaps that go to the common table: method 0x00, 0x301 just above the send
    // range, and everything from 0x2000. For example, 0x300 uses the send table but 0x301 does
    // not.
    if (method >= 0x01 && method <= 0xFF) {
        return MapMailMethod(method, serviceResult, input, inputSize);
    }
    if (method >= 0x100 && method <= 0x300) {
        return MapSendMethod(method, serviceResult, answer);
    }
    if (method >= 0x1001 && method <= 0x1016) {
        return MapGroupMethod(serviceResult);
    }
    return MapCommon(serviceResult);
}

// Reads 0 until the receive worker has sent its first request.
uint32_t LastReceiveRequestWord() {
    return g_lastReceiveWord.load();
}

}  // namespace mailapi
