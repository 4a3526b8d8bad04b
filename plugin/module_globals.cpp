/*
 * Builds the module's globals from one ordered table that pairs a name with a start function.
 * Stopping does not walk the table: it runs the framework's exit handlers.
 */
#include "plugin/module_globals.h"

#include "common/module_global.h"
#include "core/dialog_globals.h"
#include "core/image_cache.h"
#include "core/trace.h"
#include "mailapi/mail_api_globals.h"
#include "mailer/mailer_globals.h"
#include "platform/oru/oru.h"

namespace plugin {

namespace {

// In the order of building; objects that later ones use come first.
constexpr common::ModuleGlobalEntry kModuleGlobals[] = {
    {"trace", &core::StartTraceGlobals},
    {"image cache", &core::StartImageCacheGlobals},
    {"mailapi", &mailapi::StartMailApiGlobals},
    {"mailer", &mailer::StartMailerGlobals},
    {"dialog", &core::StartDialogGlobals},
};

}  // namespace

int32_t StartModuleGlobals() {
    // The count comes from the array itself, so a new row needs no change here.
    return common::StartModuleGlobalList(
        kModuleGlobals, static_cast<int32_t>(sizeof kModuleGlobals / sizeof kModuleGlobals[0]));
}

void StopModuleGlobals() {
    Oru_RunExitHandlers();
}

}  // namespace plugin
