// TgoNewMailWatchThread: waits on the resident mail service's event flag
// "QelWubMailResidentWubMail" for the life of the proxy, one second at a
// time, and turns its bits into mailer work: 0x100 (the invitation search
// completed) is handed to a GetNewInvite job at the head of the proxy's
// active list, then 0x2 (new mail) starts a GetNewInvite job, or is
// remembered until the proxy is initialized. Other bits are ignored; the
// wait (mode 5) clears what it returns.
//
// A flag that cannot be opened (the service is not up yet) is opened again
// once per wait time-out. RequestStop sets the stop byte and ends the wait in
// progress at once, by a wake local to this process (never a bit on the
// shared flag), so Close joins the thread without waiting out a second.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/tgo_thread.h"
#include "platform/oru/oru.h"

namespace mailer {

class TgoMailerProxy;

class TgoNewMailWatchThread : public common::TgoThread {
  public:
    static constexpr const char* kFlagName = "QelWubMailResidentWubMail";
    static constexpr uint32_t kNewMailBit = 0x2;
    static constexpr uint32_t kSearchCompletedBit = 0x100;
    static constexpr uint32_t kWaitUs = 1000000;

    // Stop byte clear.
    TgoNewMailWatchThread(const char* name, uint32_t priority, uint32_t stackSize);
    // Stops and joins a thread still running.
    ~TgoNewMailWatchThread() override;

    void ClearStop() noexcept { stop_.store(false); }
    // Sets the stop byte and ends the current wait at once. Any thread.
    void RequestStop();
    bool IsStopRequested() const noexcept { return stop_.load(); }

    // The body; the argument is the TgoMailerProxy. Returns 0.
    int32_t Run(uintptr_t argument) override;

  private:
    // Waits one wait time-out, or less when stopped; false when stopped.
    bool WaitBeforeReopen();
    void HandleBits(TgoMailerProxy& proxy, uint32_t bits);

    std::atomic<bool> stop_{false};
    // Guards the flag id, so RequestStop's wake never reaches a closed id.
    OruMutex lock_;
    OruCond wake_;
    int32_t flagId_ = 0;
};

}  // namespace mailer
