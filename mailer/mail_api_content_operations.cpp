/*
 * Turns the mail API's call bound from microseconds into whole milliseconds, capped at UINT32_MAX.
 */
#include "mailer/mail_api_content_operations.h"

#include "mailapi/bounds.h"

namespace mailer {

uint32_t MailApiSendAnswerBoundMs() {
    const uint64_t ms = ::mailapi::GetMailApiBounds().callUs / 1000u;
    return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

}  // namespace mailer
