#include "mailapi/mail_api.h"
#include "mailapi/string_mode.h"

namespace mailapi {

uint32_t QelWubMailApi_Start(MailApiCallback, int32_t, int32_t) {
    return 0;
}

void QelWubMailApi_Stop() {}

int32_t QelWubMailApi_CancelReceive() {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_CancelSend() {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_CancelSearch() {
    return MAILAPI_ERROR_GENERAL;
}

MailApiBuilderHandle QelWubMailApi_GetSendingMessage() {
    return 0;
}

int32_t QelWubMailApi_SetStringMode(int32_t) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetStringMode() {
    return MAILAPI_ERROR_GENERAL;
}

uint32_t QelWubMailApi_StartSessionForSearch(int32_t, MailApiSession*) {
    return 0;
}

uint32_t QelWubMailApi_StopSessionForSearch(MailApiSessionHandle) {
    return 0;
}

}  // namespace mailapi
