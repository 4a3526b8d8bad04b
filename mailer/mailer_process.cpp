#include "mailer/mailer_process.h"

#include "platform/kernel/kernel.h"
#if __has_include("platform/processmgr/processmgr.h")
#include "platform/processmgr/processmgr.h"
#define QEL_MAILER_HAS_PROCESSMGR 1
#endif

namespace mailer {

int32_t CurrentProcessId() {
    return Threadmgr_GetProcessId();
}

int32_t QueryProcessMark() {
#ifdef QEL_MAILER_HAS_PROCESSMGR
    return Processmgr_Unknown143BC4D6();
#else
    return 0;
#endif
}

}  // namespace mailer
