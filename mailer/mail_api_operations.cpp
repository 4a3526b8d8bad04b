#include "mailer/mail_api_operations.h"

namespace mailer {

namespace {

#ifndef QEL_MAILER_HAS_MAILAPI
// Until the mail service client is linked: every posted operation is
// refused and every direct one answers "not started".
uint32_t NoStart(MailApiCallback, int32_t, int32_t) { return 0; }
void NoStop() {}
int32_t NotStarted() { return -1; }
int32_t NoStringMode(int32_t) { return -1; }
uint32_t NoSession(int32_t, void*) { return 0; }
uint32_t NoStopSession(int32_t) { return 0; }
uint32_t NoSelect(int32_t, const char*) { return 0; }
int32_t NoTest(int32_t, const char*) { return 0; }

constexpr MailApiOperations kDefault = {
    &NoStart,   &NoStop,        &NotStarted, &NotStarted,    &NotStarted,
    &NoStringMode, &NoSession, &NoStopSession, &NoSession, &NoStopSession,
    &NoSelect,  &NoTest,
};
#endif

}  // namespace

const MailApiOperations& DefaultMailApiOperations() {
    return kDefault;
}

}  // namespace mailer
