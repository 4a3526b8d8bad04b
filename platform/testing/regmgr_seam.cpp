#include "platform/testing/regmgr_seam.h"

#include "platform/regmgr/regmgr_state.h"

namespace qeltest {

void FailRegistryCalls(RegistryCall call, int32_t code, int32_t count) {
    QelRegMgrState_FailCalls(static_cast<int32_t>(call), code, count);
}

int32_t SetRegistryKeyType(const char* category, const char* name, uint32_t type) {
    return QelRegMgrState_SetKeyType(category, name, type);
}

}  // namespace qeltest
