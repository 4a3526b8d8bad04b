/*
 * Gives the Initialize job its two process queries, each a direct call into the platform.
 */
#include "mailer/mailer_process.h"

#include "platform/kernel/kernel.h"
#include "platform/processmgr/processmgr.h"

namespace mailer {

int32_t CurrentProcessId() {
    return Threadmgr_GetProcessId();
}

int32_t QueryProcessMark() {
    return Processmgr_Unknown143BC4D6();
}

}  // namespace mailer
