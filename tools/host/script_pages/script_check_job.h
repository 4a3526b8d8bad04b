// The scripted destination check job of the script build: it resolves each
// destination without a label through the network platform's look-up (so the
// account directory under $QEL_ROOT/hx scripts its answers: a missing user
// is 0x8055081B, "lookup=" and "delay=" set a status and a delay), marks a
// destination that does not resolve with kind 1, gives a resolved one its
// address text as label and its identity in the table, and keeps the code of
// the last failed look-up. A cancel aborts the look-up in progress.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/hx_check_job.h"
#include "platform/oru/oru.h"

namespace script_pages {

class ScriptHxCheckJob : public core::TgoHxCheckJobInterface {
  public:
    explicit ScriptHxCheckJob(const common::DestinationList& list);
    ~ScriptHxCheckJob() override;

    void SetFinishCallback(FinishCallback callback, void* userArgument) override;
    void SetSelfReference(const OruSharedRef<core::TgoHxCheckJobInterface>& self) override;
    void ReleaseSelfReference() override;
    const common::DestinationList& GetDestinations() const override { return list_; }
    int32_t GetLastError() const override { return lastError_; }
    const core::HxIdTable& GetIdentityTable() const override { return identities_; }

    void Cancel() override;
    int32_t Run() override;
    void Finish(int32_t result) override;

  private:
    void Resolve();

    common::DestinationList list_;
    core::HxIdTable identities_{};
    int32_t lastError_ = 0;
    FinishCallback callback_ = nullptr;
    void* userArgument_ = nullptr;
    OruMutex selfLock_;
    OruSharedRef<core::TgoHxCheckJobInterface> self_;
    std::atomic<int32_t> transaction_{0};
};

}  // namespace script_pages
