/*
 * Builds the state objects the job machines need by handing one table of start functions to the
 * framework's ordered start list, and answers whether they are all there. The proxy asks that
 * question before it queues a job, so the start must have run by then. The table and the check
 * list the same eight machines, and a machine added to one has to be added to the other.
 */
#include "mailer/mailer_globals.h"

#include "common/module_global.h"
#include "mailer/get_message_detail_job_machine.h"
#include "mailer/get_message_job_machine.h"
#include "mailer/get_messages_info_job_machine.h"
#include "mailer/get_new_invite_job_machine.h"
#include "mailer/initialize_job_machine.h"
#include "mailer/send_message_job_machine.h"
#include "mailer/sync_message_job_machine.h"
#include "mailer/terminate_job_machine.h"

namespace mailer {

namespace {

// In the order of building.
constexpr common::ModuleGlobalEntry kMailerGlobals[] = {
    {"initialize machine", &StartInitializeMachineGlobals},
    {"terminate machine", &StartTerminateMachineGlobals},
    {"sync message machine", &StartSyncMessageMachineGlobals},
    {"get messages info machine", &StartGetMessagesInfoMachineGlobals},
    {"get message machine", &StartGetMessageMachineGlobals},
    {"get message detail machine", &StartGetMessageDetailMachineGlobals},
    {"send message machine", &StartSendMessageMachineGlobals},
    {"get new invite machine", &StartGetNewInviteMachineGlobals},
};

}  // namespace

int32_t StartMailerGlobals() {
    return common::StartModuleGlobalList(
        kMailerGlobals, static_cast<int32_t>(sizeof kMailerGlobals / sizeof kMailerGlobals[0]));
}

// Stops at the first machine that is not built; a single false here makes the proxy's QueueJob
// refuse jobs of every type.
bool MailerGlobalsBuilt() {
    return InitializeMachineGlobalsBuilt() && TerminateMachineGlobalsBuilt() &&
           SyncMessageMachineGlobalsBuilt() && GetMessagesInfoMachineGlobalsBuilt() &&
           GetMessageMachineGlobalsBuilt() && GetMessageDetailMachineGlobalsBuilt() &&
           SendMessageMachineGlobalsBuilt() && GetNewInviteMachineGlobalsBuilt();
}

}  // namespace mailer
