// The Terminate job (type 8, "TgoMailerJob_Terminate"): aborts what the mail
// API's workers do and stops the library. It cannot be cancelled and ends
// with 0 (or -4 when the framework cancels it), also when the mail API was
// never started.
#pragma once

#include <cstdint>

#include "mailer/job_machine_pattern.h"
#include "mailer/mailer_job.h"
#include "mailer/terminate_job_machine.h"

namespace mailer {

class TgoMailerJobTerminate;

class TgoMailerJobTerminateActions : public TgoMailerJobActions {
  public:
    ~TgoMailerJobTerminateActions() override = default;
    // CancelReceive, CancelSearch, CancelSend and Stop, in this order, their
    // results ignored; then JobEnd.
    virtual void Terminate();
    // JobDone.
    virtual void End();

  private:
    TgoMailerJobTerminate& Job() const;
};

class TgoMailerJobTerminate : public TgoMachineJob<TgoMailerJob, TgoMailerJobTerminateActions,
                                                   TgoMailerJobTerminateContext> {
  public:
    explicit TgoMailerJobTerminate(const MailerJobEnvironment& environment);
    ~TgoMailerJobTerminate() override;

    const TgoMailerJobTerminateState& GetState() const { return context_.GetState(); }

  protected:
    // JobStart "Start", JobReply the reply handler, JobEnd "End"; everything
    // else (JobCancel too) is ignored.
    void HandleEvent(const common::Notification& event) override;

  private:
    friend class TgoMailerJobTerminateActions;
};

}  // namespace mailer
