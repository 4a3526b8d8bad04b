/*
 * Sets the platform's hx state for tests and reads its counters and open notice back.
 * WriteHxDirectory works through the file system instead: it writes the text to a temporary file
 * under the root folder and renames that over the real one, so a reader finds either the old text
 * or the new, never a part.
 */
#include "platform/testing/hx_seam.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <string>

#include "platform/hx/hx_state.h"
#include "platform/kernel/device_path.h"
#include "platform/oru/oru.h"

namespace qeltest {

void SetHxManagerState(int32_t state) { QelHxState_SetManagerState(state); }

void SetHxReady(bool ready) { QelHxState_SetReady(ready ? 1 : 0); }

void SetHxSelf(const char* onlineId) { QelHxState_SetSelf(onlineId); }

bool WriteHxDirectory(const std::string& text) {
    char root[PATH_MAX];
    if (!qelplatform::RootFolder(root, sizeof(root))) {
        return false;
    }
    const std::string folder = std::string(root) + "/hx";
    const std::string path = folder + "/directory";
    const std::string temporary = path + ".tmp";
    (void)std::remove(temporary.c_str());
    (void)::mkdir(root, 0755);
    (void)::mkdir(folder.c_str(), 0755);
    // The folder calls above may fail because the folders already exist; a folder that is really
    // absent shows up here as a failed open.
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is tested first so that the file is closed even after a short write, and because
    // buffered bytes may fail only when flushed there.
    if (std::fclose(file) != 0 || !written) {
        return false;
    }
    // A new inode each time, so the platform sees the change even within one
    // clock tick.
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

HxLiveCounts GetHxLiveCounts() {
    QelHxLiveCounts counts{};
    QelHxState_GetLiveCounts(&counts);
    return HxLiveCounts{counts.userHandles, counts.titleContexts, counts.transactions};
}

HxOpenNotice GetHxOpenNotice() {
    char name[64];
    char commid[64];
    const int32_t count = QelHxState_GetOpenNotice(name, sizeof(name), commid, sizeof(commid));
    return HxOpenNotice{count, name, commid};
}

// The limits go to both the hx state and OruHttpFile, which keeps the two in step.
void SetHttpTimeouts(uint32_t connectMs, uint32_t idleMs, uint32_t totalMs) {
    QelHxState_SetHttpTimeouts(connectMs, idleMs, totalMs);
    OruHttpFile::SetTimeouts(OruHttpTimeouts{connectMs, idleMs, totalMs});
}

}  // namespace qeltest
