/*
 * Turns a job type number into a job object. The makers share one signature so that they fit a
 * table indexed by type; each passes on what its job class needs, and the proxy calls the entry of
 * the type it queues. The framework names sit in a second table with the same index, and a further
 * maker, outside the default table, gives a job that ends at once.
 */
#include "mailer/mailer_job_table.h"

#include "mailer/job_get_message.h"
#include "mailer/job_get_message_detail.h"
#include "mailer/job_get_messages_info.h"
#include "mailer/job_get_new_invite.h"
#include "mailer/job_initialize.h"
#include "mailer/job_send_message.h"
#include "mailer/job_sync_message.h"
#include "mailer/job_terminate.h"

namespace mailer {

namespace {

// Ends as soon as it starts, with -1 and the pair (0, 0).
class TgoMailerJobUnbuilt : public TgoMailerJob {
  public:
    TgoMailerJobUnbuilt(int32_t jobType, const MailerJobEnvironment& environment)
        : TgoMailerJob(jobType, MailerJobName(jobType), 0, environment) {}

  protected:
    // Needs no machine: JobStart alone is answered, other events are ignored, and the error pair
    // stays as the base constructor left it.
    void HandleEvent(const common::Notification& event) override {
        if (event.GetCode() == kJobStart) {
            // Set before JobDone is posted, since that event ends the run loop and the result has
            // to be in place by then.
            SetResult(kJobResultRequestNg);
            PostSelf(kJobDone);
        }
    }
};

TgoMailerJob* MakeInitialize(int32_t, const MailerJobEnvironment& environment,
                             const MailerJobArguments&) {
    return new TgoMailerJobInitialize(environment);
}

TgoMailerJob* MakeTerminate(int32_t, const MailerJobEnvironment& environment,
                            const MailerJobArguments&) {
    return new TgoMailerJobTerminate(environment);
}

TgoMailerJob* MakeSyncMessage(int32_t, const MailerJobEnvironment& environment,
                              const MailerJobArguments& arguments) {
    return new TgoMailerJobSyncMessage(environment, arguments);
}

// Types 2, 3 and 4 share this class, so the type is passed on: the proxy reads it from the finish
// report to decide whether the page replaces the cached list, goes behind it or goes in front.
TgoMailerJob* MakeGetMessagesInfo(int32_t jobType, const MailerJobEnvironment& environment,
                                  const MailerJobArguments& arguments) {
    return new TgoMailerJobGetMessagesInfo(jobType, environment, arguments);
}

TgoMailerJob* MakeGetMessage(int32_t, const MailerJobEnvironment& environment,
                             const MailerJobArguments& arguments) {
    return new TgoMailerJobGetMessage(environment, arguments);
}

TgoMailerJob* MakeGetMessageDetail(int32_t, const MailerJobEnvironment& environment,
                                   const MailerJobArguments& arguments) {
    return new TgoMailerJobGetMessageDetail(environment, arguments);
}

TgoMailerJob* MakeSendMessage(int32_t, const MailerJobEnvironment& environment,
                              const MailerJobArguments& arguments) {
    return new TgoMailerJobSendMessage(environment, arguments);
}

TgoMailerJob* MakeGetNewInvite(int32_t, const MailerJobEnvironment& environment,
                               const MailerJobArguments& arguments) {
    return new TgoMailerJobGetNewInvite(environment, arguments);
}

// Indexed by job type in the order of kDefaultTable. Raising kJobTypeCount without adding a name
// would leave a null entry, which MailerJobName would hand out.
constexpr const char* kJobNames[kJobTypeCount] = {
    "TgoMailerJob_Initialize",       "TgoMailerJob_SyncMessage",     "TgoMailerJob_GetMessagesInfo",
    "TgoMailerJob_GetMessagesInfo",  "TgoMailerJob_GetMessagesInfo", "TgoMailerJob_GetMessage",
    "TgoMailerJob_GetMessageDetail", "TgoMailerJob_SendMessage",     "TgoMailerJob_Terminate",
    "TgoMailerJob_GetNewInvite",
};

// The position is the job type, so rows must not be reordered. A row left out would be null, and
// QueueJob refuses such a type as an invalid argument.
constexpr MailerJobTable kDefaultTable = {{
    &MakeInitialize,        // 0
    &MakeSyncMessage,       // 1
    &MakeGetMessagesInfo,   // 2
    &MakeGetMessagesInfo,   // 3
    &MakeGetMessagesInfo,   // 4
    &MakeGetMessage,        // 5
    &MakeGetMessageDetail,  // 6
    &MakeSendMessage,       // 7
    &MakeTerminate,         // 8
    &MakeGetNewInvite,      // 9
}};

}  // namespace

const MailerJobTable& DefaultMailerJobTable() {
    return kDefaultTable;
}

const char* MailerJobName(int32_t jobType) {
    // Both ends are checked before indexing, so -1 and kJobTypeCount itself give the empty name.
    return jobType >= 0 && jobType < kJobTypeCount ? kJobNames[jobType] : "";
}

// Has the signature of MailerJobMaker, so it fits any slot of a job table; the type decides the
// job's name and what its finish report says.
TgoMailerJob* MakeUnbuiltJob(int32_t jobType, const MailerJobEnvironment& environment,
                             const MailerJobArguments&) {
    return new TgoMailerJobUnbuilt(jobType, environment);
}

}  // namespace mailer
