// The operations whose handlers are not built yet. Each answers as the
// library does before it has started (posted 0, TestFolder and the counts 0,
// the other synchronous and the direct ones -1), so the module links and a
// caller sees a clean refusal. Each goes when its handler lands.
#include "mailapi/mail_api.h"

namespace mailapi {

int32_t QelWubMailApi_CreateMessage(MailApiBuilderHandle*, MailApiMessageBuilder*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SetFrom(MailApiBuilderHandle, const char*, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_AddRecipient(MailApiBuilderHandle, int32_t, const char*, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SetReplyTo(MailApiBuilderHandle, const char*, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SetSubject(MailApiBuilderHandle, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_AddHeader(MailApiBuilderHandle, const char*, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SetCharset(MailApiBuilderHandle, const char*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_AddBody(MailApiBuilderHandle, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_AddBodyAsIs(MailApiBuilderHandle, const char16_t*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_AddAttachmentFile(MailApiBuilderHandle, const char*, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_AddAttachmentData(MailApiBuilderHandle, int32_t, const void*, uint32_t, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

uint32_t QelWubMailApi_SendMessage(MailApiBuilderHandle, int32_t, const void*, const void*, const char*, uint8_t) {
    return 0;
}

int32_t QelWubMailApi_SetTimeBase() {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetTimeBase(uint64_t*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SetFetchInterval(int32_t, uint8_t) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetFetchInterval(int32_t*, uint8_t) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SetResidentValue(int32_t) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SearchInvite(int32_t) {
    return MAILAPI_ERROR_GENERAL;
}

uint32_t QelWubMailApi_SendInvite(const char*, const char*) {
    return 0;
}

const char* MailApiPhotoPath() {
    return "";
}

const char* MailApiIndexIconPath() {
    return "";
}

}  // namespace mailapi
