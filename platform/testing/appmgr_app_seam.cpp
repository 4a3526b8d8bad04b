/*
 * Passes test settings for the application state on to the QelAppMgrState functions, and gathers
 * the recorded launches into a vector the test owns.
 */
#include "platform/testing/appmgr_app_seam.h"

#include "platform/appmgr/appmgr_app_host.h"

namespace qeltest {

void SetAppTitleId(const char* titleId) {
    QelAppMgrState_SetTitleId(titleId);
}

void SetAppParam(int32_t param, const char* value) {
    QelAppMgrState_SetAppParam(param, value);
}

void FailAppInfo(int32_t result) {
    QelAppMgrState_FailAppInfo(result);
}

void FailAppParams(int32_t result) {
    QelAppMgrState_FailAppParams(result);
}

void ResetAppState() {
    QelAppMgrState_ResetApp();
}

std::vector<LaunchRequest> Launches() {
    std::vector<LaunchRequest> out;
    // Index -1 with no buffer asks only for the number of launches, which then bounds the loop.
    const int32_t count = QelAppMgrState_GetLaunch(-1, nullptr, 0, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        char text[2048];
        uint32_t flags = 0;
        QelAppMgrState_GetLaunch(i, text, sizeof text, &flags);
        // The text is copied into a std::string, so the result outlives the loop's buffer.
        out.push_back(LaunchRequest{text, flags});
    }
    return out;
}

}  // namespace qeltest
