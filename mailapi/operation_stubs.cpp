// The operations whose handlers are not built yet: every operation has its
// handler now.
#include "mailapi/mail_api.h"
