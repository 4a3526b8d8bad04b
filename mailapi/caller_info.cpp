#include "mailapi/caller_info.h"

#include <cstring>

#if __has_include("platform/appmgr/appmgr_app.h")
#include "platform/appmgr/appmgr.h"
#define QEL_APPMGR_HAS_APP_INFO 1
#endif

namespace mailapi {

int32_t ReadCallerTitleId(int32_t processId, char (&titleId)[kTitleIdTextSize]) {
    std::memset(titleId, 0, sizeof titleId);
#ifdef QEL_APPMGR_HAS_APP_INFO
    uint8_t record[APPMGR_APP_INFO_SIZE] = {};
    const int32_t rc = AppMgr_GetAppInfo(processId, record);
    if (rc != 0) {
        return rc;
    }
    static_assert(APPMGR_TITLE_ID_MAX < kTitleIdTextSize);
    std::memcpy(titleId, record + APPMGR_APP_INFO_TITLE_ID_OFFSET, APPMGR_TITLE_ID_MAX);
    titleId[APPMGR_TITLE_ID_MAX] = '\0';
    return 0;
#else
    // The application manager of this build keeps no information record
    // yet: the title id is empty.
    (void)processId;
    return 0;
#endif
}

}  // namespace mailapi
