/*
 * Binds the mailer's operation table to the mail service client, as one constant handed out by
 * reference.
 */
#include "mailer/mail_api_operations.h"

namespace mailer {

namespace {

// Entries are matched by position: the three cancels share one type, so swapping them would still
// compile.
constexpr MailApiOperations kMailApi = {
    &mailapi::QelWubMailApi_Start,
    &mailapi::QelWubMailApi_Stop,
    &mailapi::QelWubMailApi_CancelReceive,
    &mailapi::QelWubMailApi_CancelSend,
    &mailapi::QelWubMailApi_CancelSearch,
    &mailapi::QelWubMailApi_SetStringMode,
    &mailapi::QelWubMailApi_StartSession,
    &mailapi::QelWubMailApi_StopSession,
    &mailapi::QelWubMailApi_StartSessionForSearch,
    &mailapi::QelWubMailApi_StopSessionForSearch,
    &mailapi::QelWubMailApi_SelectFolder,
    &mailapi::QelWubMailApi_TestFolder,
    kDefaultContentOperations,
};

}  // namespace

const MailApiOperations& DefaultMailApiOperations() {
    return kMailApi;
}

}  // namespace mailer
