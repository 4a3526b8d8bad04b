/*
 * Builds and tears down the base of a run, with the clock frozen before the plug-in loads and the
 * globals built last.
 */
#include "tools/pagetool/stand_in.h"

#include <cstdio>

#include "core/dialog_globals.h"
#include "core/dialog_plugin.h"
#include "core/image_cache.h"
#include "pages/page_library.h"
#include "platform/oru/oru_host.h"

namespace pagetool {

bool StartStandIn(const std::string& resources, bool withDialogCore) {
    OruHost_FreezeTime();
    if (OruHost_LoadPlugin(core::kDialogPluginName, resources.c_str()) != kOruOk) {
        std::printf("error cannot load the resources %s\n", resources.c_str());
        return false;
    }
    // Without the dialog core its two starts are skipped; any failing start stops those after it.
    const bool built = (!withDialogCore ||
                        (core::StartImageCacheGlobals() == 0 && core::StartDialogGlobals() == 0)) &&
                       pages::StartPageGlobals() == 0;
    if (!built) {
        std::printf("error the globals cannot be built\n");
    }
    return built;
}

void StopStandIn() {
    // The release handlers run while the plug-in is still loaded.
    Oru_RunExitHandlers();
    (void)OruHost_UnloadPlugin(core::kDialogPluginName);
}

}  // namespace pagetool
