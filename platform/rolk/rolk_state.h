// Settable state behind the request library's client; reached by the test
// seam in platform/testing/ (rolk_seam.h) and by nothing else.
#pragma once

#include <cstdint>

// The client operations the seam counts and scripts.
enum RolkOperation : uint32_t {
    kRolkOpCreateClient = 0,
    kRolkOpConnect,
    kRolkOpDisconnect,
    kRolkOpAbortAndDisconnect,
    kRolkOpDestroy,
    kRolkOpStartCall,
    kRolkOpWait,
    kRolkOpFetchResult,
    kRolkOpReceiveNotification,
    kRolkOperationCount,
};

extern "C" {

// The next `count` calls of the operation answer `code` without doing
// anything (count 0 clears the script).
void QelRolkState_Script(uint32_t operation, uint32_t count, int32_t code);
// Calls of the operation since the last reset (scripted ones included).
uint32_t QelRolkState_Count(uint32_t operation);
// The parameter block of the last client created for the service (184 bytes
// into `block`); 0 when none was, else 1.
int32_t QelRolkState_LastBlock(const char* serviceName, uint8_t* block);
// Clears scripts, counts and blocks.
void QelRolkState_Reset(void);

}  // extern "C"
