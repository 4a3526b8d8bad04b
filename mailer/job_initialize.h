// The Initialize job (type 0, "TgoMailerJob_Initialize"): starts the mail API
// with the proxy's reply callback, waits for its initialisation and switches
// the mail API's texts to UTF-8. It always starts, even when cancelled before
// it ran. Results: 0, -1 the start could not be posted (pair (0, 0)), -2 the
// initialisation (pair (0, result)) or the string mode (pair (5, result))
// failed, -3 cancelled while the start was in flight.
#pragma once

#include <cstdint>

#include "mailer/initialize_job_machine.h"
#include "mailer/job_machine_pattern.h"
#include "mailer/mailer_job.h"

namespace mailer {

class TgoMailerJobInitialize;

// The entry actions of the Initialize machine.
class TgoMailerJobInitializeActions : public TgoMailerJobActions {
  public:
    ~TgoMailerJobInitializeActions() override = default;
    // QelWubMailApi_Start (opcode 0) with the job's callback, the process id
    // and service parameter 3 when the process query answers non-zero, else
    // 2; by the request rule.
    virtual void Initialize();
    // QelWubMailApi_SetStringMode(1): JobEnd, or pair (5, r) and JobReplyNg.
    virtual void SetParameterCharset();
    // CancelReceive, CancelSearch, the map cleared, JobEnd.
    virtual void CancelRequest();
    // JobDone.
    virtual void End();

  private:
    TgoMailerJobInitialize& Job() const;
};

class TgoMailerJobInitialize : public TgoMachineJob<TgoMailerJob, TgoMailerJobInitializeActions,
                                                    TgoMailerJobInitializeContext> {
  public:
    explicit TgoMailerJobInitialize(const MailerJobEnvironment& environment);
    ~TgoMailerJobInitialize() override;

    // The current state of the machine (tests and traces).
    const TgoMailerJobInitializeState& GetState() const { return context_.GetState(); }

  protected:
    void HandleEvent(const common::Notification& event) override;

  private:
    friend class TgoMailerJobInitializeActions;

    // A reply with a result of 0 or more ends a cancel (End); otherwise the
    // opcode-0 reply is Reply_Ok. A negative one records (opcode, result)
    // and is Reply_Ng.
    void HandleReply(const TgoMailerReplyRecord& reply);
};

}  // namespace mailer
