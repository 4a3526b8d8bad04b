/*
 * Forwards scripts, counts and resets to the request client's state.
 */
#include "platform/testing/rolk_seam.h"

namespace qeltest {

void ScriptRolk(RolkOperation operation, uint32_t count, int32_t code) {
    QelRolkState_Script(operation, count, code);
}

uint32_t RolkCallCount(RolkOperation operation) {
    return QelRolkState_Count(operation);
}

bool LastRolkBlock(const char* serviceName, std::array<uint8_t, 184>* block) {
    // Null is turned away before data() is reached; an answer other than 1 reads as false.
    return block != nullptr && QelRolkState_LastBlock(serviceName, block->data()) == 1;
}

void ResetRolk() {
    QelRolkState_Reset();
}

}  // namespace qeltest
