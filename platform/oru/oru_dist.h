// Three framework calls the dialog makes without relying on what they do:
// at open it makes the text "/dist" and passes it through two calls (the
// first turns it into a text the second takes), and at the end of teardown
// it makes one call without arguments. The stand-in records them; part of
// oru.h.
#pragma once

#include <cstdint>

class OruString;

// The text the second call takes, made from `text` (here: the same text).
// 0, kOruErrorInvalidArgument for a null output.
int32_t Oru_PrepareDistPath(const OruString& text, OruString* out);
// Takes the text the first call made. 0.
int32_t Oru_ApplyDistPath(const OruString& path);
// The dialog's last framework call at teardown. 0.
int32_t Oru_EndDialogSession();

// The host's and the seam's view of the records: how many times each call
// was made and the last text the second took (cut to `size`).
struct OruDistCalls {
    int32_t prepared;
    int32_t applied;
    int32_t ended;
};
void OruDist_GetCalls(OruDistCalls* out, char* lastPath, uint32_t size);
void OruDist_ResetCalls();
