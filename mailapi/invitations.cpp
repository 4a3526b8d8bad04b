/*
 * Sends two invitation requests to the resident service from the Receive worker. The public calls
 * check that the library is usable, build a request and hand it over; the handlers then run on the
 * worker and call ServiceRequest. The search is synchronous and its caller gets the result
 * directly, while the send returns a request id, or 0, and its handler reports the outcome through
 * one event. WriteInviteRecord checks and packs the notice before anything is sent.
 */
#include "mailapi/invitations.h"

#include "mailapi/cancel_flags.h"
#include "mailapi/event_delivery.h"
#include "mailapi/library_state.h"
#include "mailapi/mail_api.h"
#include "mailapi/mail_api_globals.h"
#include "mailapi/service_records.h"
#include "mailapi/service_request.h"
#include "mailapi/worker.h"

#include <cstring>

namespace mailapi {

namespace {

constexpr char kPlatformSuffix[] = "/vexa";
constexpr size_t kSuffixLength = sizeof kPlatformSuffix - 1;

bool Usable() {
    return MailApiGlobalsBuilt() && IsStarted();
}

bool EndsWithSuffix(const char* text, size_t length) {
    return length >= kSuffixLength &&
           std::memcmp(text + length - kSuffixLength, kPlatformSuffix, kSuffixLength) == 0;
}

}  // namespace

int32_t WriteInviteRecord(uint8_t (&record)[kInviteRecordSize], const char* messageId,
                          const char* recipient) {
    std::memset(record, 0, sizeof record);
    if (messageId == nullptr || recipient == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    const char* id = messageId;
    size_t idLength = std::strlen(messageId);
    // Brackets come off only as a pair: "<a@b>" of length 5 becomes "a@b" of length 3, while
    // "<a@b" is kept as it is. "<>" leaves length 0 and is refused below.
    if (idLength >= 2 && id[0] == '<' && id[idLength - 1] == '>') {
        ++id;
        idLength -= 2;
    }
    const size_t recipientLength = std::strlen(recipient);
    const bool suffixed = EndsWithSuffix(recipient, recipientLength);
    // The length as sent, counting the suffix if it must be added: "bob" gives 3 + 5 = 8 for
    // "bob/vexa", so a recipient without the suffix may have at most 59 characters.
    const size_t sentLength = recipientLength + (suffixed ? 0 : kSuffixLength);
    if (idLength == 0 || idLength > kInviteMessageIdSize - 1 || recipientLength == 0 ||
        sentLength > kInviteRecipientSize - 1) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    // The limits above leave at least one zero byte from the memset after each text, which ends
    // it.
    std::memcpy(record, id, idLength);
    uint8_t* to = record + kInviteRecipientOffset;
    std::memcpy(to, recipient, recipientLength);
    if (!suffixed) {
        std::memcpy(to + recipientLength, kPlatformSuffix, kSuffixLength);
    }
    return MAILAPI_OK;
}

int32_t HandleSearchInvite(MailApiRequest&) {
    uint8_t record[kWordRecordSize];
    WriteWordRecord(record, 0);
    uint8_t answer[kWordAnswerSize] = {};
    return ServiceRequest(kMethodSearchInvite, record, sizeof record, answer, sizeof answer,
                          kNoWorker, nullptr) == MAILAPI_OK
               ? MAILAPI_OK
               : MAILAPI_ERROR_GENERAL;
}

int32_t HandleSendInvite(MailApiRequest& request) {
    uint8_t record[kInviteRecordSize];
    MailApiEvent& event = request.event;
    event.result = WriteInviteRecord(record, reinterpret_cast<const char*>(request.args[0]),
                                     reinterpret_cast<const char*>(request.args[1]));
    if (event.result == MAILAPI_OK) {
        uint8_t answer[kWordAnswerSize] = {};
        uint32_t length = 0;
        const int32_t rc = ServiceRequest(kMethodInviteNotice, record, sizeof record, answer,
                                          sizeof answer, kNoWorker, nullptr, &length);
        event.result = rc == MAILAPI_OK && ReadWordAnswer(ServiceAnswer{answer, length}) >= 0
                           ? MAILAPI_OK
                           : MAILAPI_ERROR_GENERAL;
    }
    DeliverEvent(&event);
    // The outcome travels in the event, so the handler itself answers OK even when the notice
    // failed.
    return MAILAPI_OK;
}

int32_t QelWubMailApi_SearchInvite(int32_t) {
    if (!Usable()) {
        return MAILAPI_ERROR_GENERAL;
    }
    auto* request = new MailApiRequest(MAILAPI_OP_SEARCH_INVITE);
    if (request == nullptr) {
        return MAILAPI_ERROR_GENERAL;
    }
    return CallSynchronously(kWorkerReceive, request);
}

uint32_t QelWubMailApi_SendInvite(const char* messageId, const char* recipient) {
    if (!Usable()) {
        return 0;
    }
    auto* request = new MailApiRequest(MAILAPI_OP_SEND_INVITE);
    if (request == nullptr) {
        return 0;
    }
    // Both texts are copied into the request, as the worker may read them after this call has
    // returned. When a copy fails the request has not been posted, so it is still deleted here.
    if (!CopyTextArgument(request, 0, messageId, true) ||
        !CopyTextArgument(request, 1, recipient, true)) {
        delete request;
        return 0;
    }
    return PostRequest(kWorkerReceive, request);
}

}  // namespace mailapi
