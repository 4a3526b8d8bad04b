/*
 * Starts the pages' globals, stopping at the first failure, and registers this library's create
 * and release functions with the core.
 */
#include "pages/page_library.h"

#include "core/dialog_factories.h"
#include "pages/app/common/src/activity_panel/activity_panel_effects.h"
#include "pages/get_data_gui.h"
#include "pages/job_hx_check.h"
#include "pages/message_dialog.h"
#include "pages/page_ids.h"

namespace pages {

int32_t StartPageGlobals() {
    const int32_t rc = StartPageIdGlobals();
    if (rc != 0) {
        return rc;
    }
    return StartActivityPanelGlobals();
}

void InstallPages() {
    // Starts from the factory already installed, because SetPageFactory receives the whole struct:
    // entries not assigned below are passed back with the values they had.
    core::PageFactory factory = core::GetPageFactory();
    factory.createGetDataGui = &CreateGetDataGui;
    factory.createMessageDialog = &CreateMessageDialog;
    factory.createHxCheckJob = &CreateHxCheckJob;
    factory.createActivityPanelShaders = &CreateActivityPanelShaders;
    factory.releaseActivityPanelShaders = &ReleaseActivityPanelShaders;
    core::SetPageFactory(factory);
}

}  // namespace pages
