#include "platform/testing/hx_seam.h"

#include "platform/hx/hx_state.h"

namespace qeltest {

void SetHxManagerState(int32_t state) {
    QelHxState_SetManagerState(state);
}

}  // namespace qeltest
