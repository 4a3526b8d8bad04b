#include "mailer/mailer_globals.h"

namespace mailer {

int32_t StartMailerGlobals() {
    return 0;
}

}  // namespace mailer
