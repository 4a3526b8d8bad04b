/*
 * Keeps the fetch interval in the registry, passes settings to the resident service and holds a
 * time base in memory. Each API call first requires the library to be built and started. The
 * interval calls then check the registry key before using it, and setting it also notifies the
 * service. Registry failures leave their code in an atomic that stays until it is overwritten or
 * cleared.
 */
#include "mailapi/service_settings.h"

#include "mailapi/cancel_flags.h"
#include "mailapi/library_state.h"
#include "mailapi/mail_api.h"
#include "mailapi/mail_api_globals.h"
#include "mailapi/service_records.h"
#include "mailapi/service_request.h"

#include "platform/regmgr/regmgr.h"
#include "platform/rtc/rtc.h"

#include <atomic>

namespace mailapi {

namespace {

constexpr char kFetchIntervalKey[] = "fetch_interval";

std::atomic<uint64_t> g_timeBase{0};
std::atomic<int32_t> g_lastRegistryError{0};

bool Usable() {
    return MailApiGlobalsBuilt() && IsStarted();
}

// Any non-zero selector picks the second category; both use the same key name.
const char* Category(uint8_t keySelector) {
    return keySelector == 0 ? "/CONFIG/MAIL" : "/CONFIG/HX2/WUBMSG";
}

// A registry failure: its code is kept, the result is -21.
int32_t RegistryFailed(int32_t code) {
    // A later success does not reset this code, so it may belong to an earlier call.
    g_lastRegistryError.store(code);
    return MAILAPI_ERROR_REGISTRY;
}

// The key must exist and be an integer.
int32_t CheckKey(const char* category) {
    RegMgrKeyInfo key{sizeof(RegMgrKeyInfo), kFetchIntervalKey, 0, 0};
    const int32_t rc = RegMgr_GetKeysInfo(category, &key, 1);
    if (rc != 0) {
        return RegistryFailed(rc);
    }
    // A key of another type gives -1 and leaves the stored registry code alone, since the registry
    // call itself succeeded.
    return key.type == REGMGR_TYPE_INT ? MAILAPI_OK : MAILAPI_ERROR_GENERAL;
}

// A resident method without a cancel test: 0, or -1 for any failure.
int32_t ResidentCall(uint32_t method, const uint8_t* record, uint32_t size) {
    uint8_t answer[kWordAnswerSize] = {};
    // Results that ServiceRequest tells apart, such as -20 for not connected, all become -1 here.
    return ServiceRequest(method, record, size, answer, sizeof answer, kNoWorker, nullptr) ==
                   MAILAPI_OK
               ? MAILAPI_OK
               : MAILAPI_ERROR_GENERAL;
}

}  // namespace

void StoreTimeBase() {
    uint64_t tick = 0;
    (void)Rtc_GetCurrentTick(&tick);
    g_timeBase.store(tick);
}

int32_t LastRegistryError() {
    return g_lastRegistryError.load();
}

void ClearLastRegistryError() {
    g_lastRegistryError.store(0);
}

int32_t QelWubMailApi_SetTimeBase() {
    // Usability is tested before arguments throughout, so a null pointer passed before the start
    // gives -1 and not the invalid-argument code.
    if (!Usable()) {
        return MAILAPI_ERROR_GENERAL;
    }
    StoreTimeBase();
    return MAILAPI_OK;
}

int32_t QelWubMailApi_GetTimeBase(uint64_t* tick) {
    if (!Usable()) {
        return MAILAPI_ERROR_GENERAL;
    }
    if (tick == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    *tick = g_timeBase.load();
    return MAILAPI_OK;
}

int32_t QelWubMailApi_GetFetchInterval(int32_t* value, uint8_t keySelector) {
    if (!Usable()) {
        return MAILAPI_ERROR_GENERAL;
    }
    if (value == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    const char* category = Category(keySelector);
    int32_t rc = CheckKey(category);
    if (rc != MAILAPI_OK) {
        return rc;
    }
    // The registry writes straight into the caller's variable; no range is applied to the value.
    rc = RegMgr_GetKeyInt(category, kFetchIntervalKey, value);
    return rc == 0 ? MAILAPI_OK : RegistryFailed(rc);
}

int32_t QelWubMailApi_SetFetchInterval(int32_t value, uint8_t keySelector) {
    if (!Usable()) {
        return MAILAPI_ERROR_GENERAL;
    }
    const char* category = Category(keySelector);
    int32_t rc = CheckKey(category);
    if (rc != MAILAPI_OK) {
        return rc;
    }
    // The registry is written before the service is told. If the notification then fails, the call
    // returns -1 but the new interval stays stored.
    rc = RegMgr_SetKeyInt(category, kFetchIntervalKey, value);
    if (rc != 0) {
        return RegistryFailed(rc);
    }
    uint8_t record[kWordRecordSize];
    // The record tells which category changed, not the new interval. The selector is reduced to 1
    // or 0, so 7 is sent as 1.
    WriteWordRecord(record, keySelector != 0 ? 1 : 0);
    return ResidentCall(kMethodFetchInterval, record, sizeof record);
}

int32_t QelWubMailApi_SetResidentValue(int32_t value) {
    if (!Usable()) {
        return MAILAPI_ERROR_GENERAL;
    }
    uint8_t record[kPairRecordSize];
    // The cast keeps the bits of a negative value: -1 travels as 0xFFFFFFFF.
    WritePairRecord(record, 1, static_cast<uint32_t>(value));
    return ResidentCall(kMethodResidentValue, record, sizeof record);
}

}  // namespace mailapi
