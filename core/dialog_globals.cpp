/*
 * Hands one ordered table of start functions to the shared list starter. A row's position decides
 * when its global is built, so a new one must come after those it uses.
 */
#include "core/dialog_globals.h"

#include "common/module_global.h"
#include "core/dialog_controller.h"
#include "core/gui_state_machine.h"
#include "core/image_queue_gate.h"
#include "core/page_registry.h"

namespace core {

int32_t StartDialogGlobals() {
    static constexpr common::ModuleGlobalEntry kGlobals[] = {
        {"image queue gate", &StartImageQueueGateGlobals},
        {"page registry", &StartPageRegistryGlobals},
        {"gui states", &StartGuiStateMachineGlobals},
        {"dialog controller", &StartDialogControllerGlobals},
    };
    return common::StartModuleGlobalList(kGlobals, static_cast<int32_t>(sizeof kGlobals / sizeof kGlobals[0]));
}

}  // namespace core
