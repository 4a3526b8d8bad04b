// Test seam of the request library's client: scripted answers, call counts
// and each service's last parameter block.
#pragma once

#include "platform/rolk/rolk_state.h"

#include <array>
#include <cstdint>

namespace qeltest {

// The next `count` calls of the operation answer `code` and do nothing else.
void ScriptRolk(RolkOperation operation, uint32_t count, int32_t code);
// Calls of the operation since the last reset, scripted ones included.
uint32_t RolkCallCount(RolkOperation operation);
// The block of the last client created for the service; false when none.
bool LastRolkBlock(const char* serviceName, std::array<uint8_t, 184>* block);
// Scripts, counts and blocks cleared.
void ResetRolk();

}  // namespace qeltest
