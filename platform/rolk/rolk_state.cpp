/*
 * Keeps what tests set and read about the request client: per-operation scripts and call counts,
 * and the last parameter block for each service name. The client's hooks, RolkScripted and
 * RolkRecordBlock, use up the scripts and record calls and blocks, while the QelRolkState
 * functions set, read and clear them. One mutex guards it all.
 */
#include "platform/rolk/rolk_state.h"

#include "platform/rolk/rolk.h"
#include "platform/rolk/rolk_state_internal.h"

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Script {
    uint32_t left = 0;
    int32_t code = 0;
};

std::mutex gLock;
std::array<Script, kRolkOperationCount> gScripts;
std::array<uint32_t, kRolkOperationCount> gCounts{};
// Built on first use, so it does not depend on the order of static initialisation. Callers hold
// gLock.
std::map<std::string, std::array<uint8_t, kRolkParamBlockSize>>& Blocks() {
    static std::map<std::string, std::array<uint8_t, kRolkParamBlockSize>> blocks;
    return blocks;
}

}  // namespace

namespace qelplatform {

bool RolkScripted(uint32_t operation, int32_t* code) {
    if (operation >= kRolkOperationCount) {
        return false;
    }
    std::lock_guard<std::mutex> hold(gLock);
    // Counted before the script is looked at, so scripted calls count too. After a script of 2,
    // two calls answer its code and the third returns false with *code untouched.
    ++gCounts[operation];
    Script& script = gScripts[operation];
    if (script.left == 0) {
        return false;
    }
    --script.left;
    *code = script.code;
    return true;
}

void RolkRecordBlock(const uint8_t* block) {
    // The name field may fill its whole width without a NUL, hence strnlen.
    std::string name(reinterpret_cast<const char*>(block),
                     strnlen(reinterpret_cast<const char*>(block), kRolkServiceNameSize));
    std::lock_guard<std::mutex> hold(gLock);
    std::memcpy(Blocks()[name].data(), block, kRolkParamBlockSize);
}

}  // namespace qelplatform

extern "C" {

void QelRolkState_Script(uint32_t operation, uint32_t count, int32_t code) {
    if (operation >= kRolkOperationCount) {
        return;
    }
    std::lock_guard<std::mutex> hold(gLock);
    gScripts[operation] = Script{count, code};
}

uint32_t QelRolkState_Count(uint32_t operation) {
    if (operation >= kRolkOperationCount) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(gLock);
    return gCounts[operation];
}

int32_t QelRolkState_LastBlock(const char* serviceName, uint8_t* block) {
    if (serviceName == nullptr || block == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(gLock);
    auto found = Blocks().find(serviceName);
    if (found == Blocks().end()) {
        return 0;
    }
    std::memcpy(block, found->second.data(), kRolkParamBlockSize);
    return 1;
}

void QelRolkState_Reset(void) {
    std::lock_guard<std::mutex> hold(gLock);
    gScripts = {};
    gCounts = {};
    Blocks().clear();
}

}  // extern "C"
