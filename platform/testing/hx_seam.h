// Test seam of the network platform stand-in.
#pragma once

#include <cstdint>
#include <string>

namespace qeltest {

// The answer of HxManager_GetState (1 by default).
void SetHxManagerState(int32_t state);
// Whether the look-up library is ready (true by default).
void SetHxReady(bool ready);
// The own account, over the directory's "self" line ("" goes back to it).
void SetHxSelf(const char* onlineId);
// Writes $QEL_ROOT/hx/directory with the text given (lines of tab-separated
// fields); the platform reads it again at its next call.
bool WriteHxDirectory(const std::string& text);

struct HxLiveCounts {
    int32_t userHandles;
    int32_t titleContexts;
    int32_t transactions;
};
HxLiveCounts GetHxLiveCounts();

struct HxOpenNotice {
    int32_t count;
    std::string name;
    std::string communicationId;
};
HxOpenNotice GetHxOpenNotice();

// HTTP bounds in milliseconds of the platform's requests (hx) and of
// OruHttpFile: connect, idle and total.
void SetHttpTimeouts(uint32_t connectMs, uint32_t idleMs, uint32_t totalMs);

}  // namespace qeltest
