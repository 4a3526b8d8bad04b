#include "mailer/mailer_globals.h"

#include "common/module_global.h"
#include "mailer/initialize_job_machine.h"
#include "mailer/terminate_job_machine.h"

namespace mailer {

namespace {

// In the order of building.
constexpr common::ModuleGlobalEntry kMailerGlobals[] = {
    {"initialize machine", &StartInitializeMachineGlobals},
    {"terminate machine", &StartTerminateMachineGlobals},
};

}  // namespace

int32_t StartMailerGlobals() {
    return common::StartModuleGlobalList(
        kMailerGlobals, static_cast<int32_t>(sizeof kMailerGlobals / sizeof kMailerGlobals[0]));
}

bool MailerGlobalsBuilt() {
    return InitializeMachineGlobalsBuilt() && TerminateMachineGlobalsBuilt();
}

}  // namespace mailer
