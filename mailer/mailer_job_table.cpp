#include "mailer/mailer_job_table.h"

#include "mailer/job_initialize.h"
#include "mailer/job_terminate.h"

namespace mailer {

namespace {

// Ends as soon as it starts, with -1 and the pair (0, 0).
class TgoMailerJobUnbuilt : public TgoMailerJob {
  public:
    TgoMailerJobUnbuilt(int32_t jobType, const MailerJobEnvironment& environment)
        : TgoMailerJob(jobType, MailerJobName(jobType), 0, environment) {}

  protected:
    void HandleEvent(const common::Notification& event) override {
        if (event.GetCode() == kJobStart) {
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

constexpr const char* kJobNames[kJobTypeCount] = {
    "TgoMailerJob_Initialize",       "TgoMailerJob_SyncMessage",     "TgoMailerJob_GetMessagesInfo",
    "TgoMailerJob_GetMessagesInfo",  "TgoMailerJob_GetMessagesInfo", "TgoMailerJob_GetMessage",
    "TgoMailerJob_GetMessageDetail", "TgoMailerJob_SendMessage",     "TgoMailerJob_Terminate",
    "TgoMailerJob_GetNewInvite",
};

constexpr MailerJobTable kDefaultTable = {{
    &MakeInitialize,  // 0
    &MakeUnbuiltJob,  // 1 SyncMessage
    &MakeUnbuiltJob,  // 2 GetMessagesInfo
    &MakeUnbuiltJob,  // 3
    &MakeUnbuiltJob,  // 4
    &MakeUnbuiltJob,  // 5 GetMessage
    &MakeUnbuiltJob,  // 6 GetMessageDetail
    &MakeUnbuiltJob,  // 7 SendMessage
    &MakeTerminate,   // 8
    &MakeUnbuiltJob,  // 9 GetNewInvite
}};

}  // namespace

const MailerJobTable& DefaultMailerJobTable() {
    return kDefaultTable;
}

const char* MailerJobName(int32_t jobType) {
    return jobType >= 0 && jobType < kJobTypeCount ? kJobNames[jobType] : "";
}

TgoMailerJob* MakeUnbuiltJob(int32_t jobType, const MailerJobEnvironment& environment,
                             const MailerJobArguments&) {
    return new TgoMailerJobUnbuilt(jobType, environment);
}

}  // namespace mailer
