/*
 * Hands the answer a test chooses to the process query's state.
 */
#include "platform/testing/processmgr_seam.h"

#include "platform/processmgr/processmgr_state.h"

namespace qeltest {

void SetProcessQueryAnswer(int32_t answer) {
    QelProcessmgrState_SetAnswer(answer);
}

}  // namespace qeltest
