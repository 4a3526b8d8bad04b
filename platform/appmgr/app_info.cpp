/*
 * Answers questions about the calling process from settable state and records launch requests
 * without starting anything. Setters supply the title id, the parameters and forced errors that
 * the AppMgr calls read; launch texts go the other way, from AppMgr_LaunchAppByUri to
 * QelAppMgrState_GetLaunch. It all sits in one AppState whose mutex is held through each access,
 * and results are copied out under it. Argument and process checks precede the forced errors, so a
 * bad call gets its own error even while a failure is set.
 */
#include "platform/appmgr/appmgr.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/appmgr/appmgr_app_host.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr size_t kLaunchesKept = 16;

struct Launch {
    std::string text;
    uint32_t flags;
};

struct AppState {
    std::mutex lock;
    std::string titleId;
    std::map<int32_t, std::string> params;
    int32_t infoFailure = 0;
    int32_t paramFailure = 0;
    std::vector<Launch> launches;
};

// Built on first use and never destroyed: the module and the host may call
// in while the process ends.
AppState& State() {
    static AppState* state = new AppState;
    return *state;
}

bool IsOwnProcess(int32_t processId) {
    return processId == 0 || processId == Threadmgr_GetProcessId();
}

}  // namespace

extern "C" {

int32_t AppMgr_GetAppInfo(int32_t processId, void* record) {
    if (record == nullptr) {
        return APPMGR_ERROR_INVALID_ARGUMENT;
    }
    if (!IsOwnProcess(processId)) {
        return APPMGR_ERROR_NO_SUCH_PROCESS;
    }
    AppState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.infoFailure != 0) {
        return s.infoFailure;
    }
    uint8_t* bytes = static_cast<uint8_t*>(record);
    std::memset(bytes, 0, APPMGR_APP_INFO_SIZE);
    // Cut to 15 characters: they fill bytes 12 to 26 at most, and byte 27 keeps the zero from the
    // memset as terminator. A longer id is stored whole and cut only here.
    const size_t n = s.titleId.size() < APPMGR_TITLE_ID_MAX ? s.titleId.size() : APPMGR_TITLE_ID_MAX;
    std::memcpy(bytes + APPMGR_APP_INFO_TITLE_ID_OFFSET, s.titleId.data(), n);
    return 0;
}

int32_t AppMgr_GetAppParamString(int32_t processId, int32_t param, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return APPMGR_ERROR_INVALID_ARGUMENT;
    }
    if (!IsOwnProcess(processId)) {
        return APPMGR_ERROR_NO_SUCH_PROCESS;
    }
    AppState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.paramFailure != 0) {
        return s.paramFailure;
    }
    // operator[] would add an empty entry here and turn a missing parameter into a set one.
    const auto it = s.params.find(param);
    if (it == s.params.end()) {
        return APPMGR_ERROR_NO_SUCH_PARAM;
    }
    if (it->second.size() + 1 > size) {
        return APPMGR_ERROR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
    return 0;
}

int32_t AppMgr_LaunchAppByUri(uint32_t flags, const char* uri) {
    if (uri == nullptr || *uri == '\0') {
        return APPMGR_ERROR_INVALID_ARGUMENT;
    }
    AppState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The seventeenth request drops the oldest, so index 0 then names the second one made and the
    // count stays at 16.
    if (s.launches.size() == kLaunchesKept) {
        s.launches.erase(s.launches.begin());
    }
    s.launches.push_back(Launch{uri, flags});
    return 0;
}

void QelAppMgrState_SetTitleId(const char* titleId) {
    AppState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.titleId = titleId != nullptr ? titleId : "";
}

void QelAppMgrState_SetAppParam(int32_t param, const char* value) {
    AppState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Null erases, while an empty text stays set and reads back as a lone NUL with result 0.
    if (value == nullptr) {
        s.params.erase(param);
    } else {
        s.params[param] = value;
    }
}

void QelAppMgrState_FailAppInfo(int32_t result) {
    AppState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.infoFailure = result;
}

void QelAppMgrState_FailAppParams(int32_t result) {
    AppState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.paramFailure = result;
}

void QelAppMgrState_ResetApp(void) {
    AppState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.titleId.clear();
    s.params.clear();
    s.infoFailure = 0;
    s.paramFailure = 0;
    s.launches.clear();
}

int32_t QelAppMgrState_GetLaunch(int32_t index, char* text, size_t size, uint32_t* flags) {
    AppState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // An index out of range leaves both outputs untouched, so the count alone can be asked for
    // with index -1 and null pointers.
    if (index >= 0 && static_cast<size_t>(index) < s.launches.size()) {
        if (text != nullptr && size > 0) {
            // strncpy writes no NUL when the text fills its limit, so the last byte is set by
            // hand; size 1 gives an empty text.
            std::strncpy(text, s.launches[index].text.c_str(), size - 1);
            text[size - 1] = '\0';
        }
        if (flags != nullptr) {
            *flags = s.launches[index].flags;
        }
    }
    return static_cast<int32_t>(s.launches.size());
}

}  // extern "C"
