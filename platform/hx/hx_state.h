// Settable state behind the network platform stand-in; reached by the test
// seam in platform/testing/, by the host (the account it runs as) and by
// tools, never by the module.
#pragma once

#include <cstdint>

extern "C" {

void QelHxState_SetManagerState(int32_t state);
// The own account's online id, in place of the directory's "self" line;
// null or "" goes back to the directory's.
void QelHxState_SetSelf(const char* onlineId);
// Whether HxUtility_IsInitialized answers 1 (the default) or 0.
void QelHxState_SetReady(int32_t ready);
// HTTP bounds of the platform's requests and downloads, in milliseconds: the
// connection, the longest wait for more data, and the whole transfer.
void QelHxState_SetHttpTimeouts(uint32_t connectMs, uint32_t idleMs, uint32_t totalMs);

struct QelHxLiveCounts {
    int32_t userHandles;
    int32_t titleContexts;
    int32_t transactions;
};
void QelHxState_GetLiveCounts(QelHxLiveCounts* out);

// The last open notice: its name and communication id texts (copied, cut to
// the sizes given) and how many notices came. Returns the count.
int32_t QelHxState_GetOpenNotice(char* name, uint32_t nameSize, char* communicationId,
                                 uint32_t communicationIdSize);

}  // extern "C"
