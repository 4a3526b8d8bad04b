// State shared by the two halves of the service client: the connection
// (resident_connection.cpp) and the route of one call (service_route.cpp).
#pragma once

#include "mailapi/service_client.h"

#include "platform/oru/oru.h"
#include "platform/rolk/rolk.h"

#include <atomic>
#include <cstdint>

namespace mailapi {

// A lock that a waiter gives up on after a bound, or at once when the
// client is aborted. Held across passes of the resident-call thread, so it
// is a flag under a mutex rather than the mutex itself.
class SessionGate {
  public:
    SessionGate();
    // True when taken; false after timeoutUs (0: no bound) or once aborted.
    [[nodiscard]] bool Acquire(uint64_t timeoutUs);
    void Release();
    // Wakes every waiter so that it sees the abort.
    void WakeAll();

  private:
    OruMutex mutex_;
    OruCond cond_;
    bool held_ = false;
};

// Pauses that the abort (or the thread's stop byte) ends at once.
class AbortablePause {
  public:
    AbortablePause();
    // False when ended early by the abort or the stop byte.
    bool Sleep(uint64_t microseconds);
    void WakeAll();

  private:
    OruMutex mutex_;
    OruCond cond_;
};

// Up to this many calls given up at their bound are kept, so that their
// answers, when they come, are fetched and their slots freed.
inline constexpr int kAbandonedCalls = 8;

struct ClientSlot {
    RolkClient* client = nullptr;
    void* memory = nullptr;
    std::atomic<uint32_t> abandoned[kAbandonedCalls] = {};
};

struct ServiceClientState {
    ClientSlot resident;
    ClientSlot proxy;
    uint32_t connectionState = 0;  // under conStateMutex
    OruMutex* conStateMutex = nullptr;
    OruMutex* getNewMutex = nullptr;
    // Guards the clients' lives (the thread's rebuild) against the abort.
    OruMutex* clientsMutex = nullptr;
    SessionGate* session = nullptr;
    AbortablePause* pause = nullptr;
    int32_t counter = 0;  // kernel semaphore "QelWubMailApi_MwRolkCounter", 0 when absent
    int32_t thread = -1;  // the resident-call thread
    std::atomic<uint8_t> stop{0};
    std::atomic<uint8_t> startFailed{0};
    std::atomic<uint8_t> reconnectNeeded{0};
    std::atomic<uint8_t> getNewInFlight{0};
    std::atomic<bool> aborting{false};
    std::atomic<ProgressDelivery> progress{nullptr};
    std::atomic<int32_t> processId{0};
    std::atomic<int32_t> serviceParameter{0};
};

inline constexpr uint32_t kCounterUnits = 5;

ServiceClientState& ClientState();

[[nodiscard]] uint32_t ReadConnectionState();
void WriteConnectionState(uint32_t state);

// Takes `units` of the counter within timeoutUs (0: no bound); false after
// the bound, on the abort or when there is no counter.
[[nodiscard]] bool TakeCounter(int32_t units, uint64_t timeoutUs);
void GiveCounter(int32_t units);

// Fetches the answers of calls given up earlier, freeing their slots.
void DrainAbandonedCalls(ClientSlot& slot);
void AbandonCall(ClientSlot& slot, uint32_t callId);

// Runs one call on a client (no counter, no session lock): Call of the
// route. progressWord is the word that the progress queries name.
[[nodiscard]] int32_t CallClient(ClientSlot& slot, bool proxy, uint32_t method, const void* input,
                                 uint32_t inputSize, int32_t* serviceResult, void* output,
                                 uint32_t outputSize, uint32_t* outLength, uint32_t* callId,
                                 MailApiEvent* progress, uint32_t progressWord);

[[nodiscard]] bool IsPeerGone(int32_t code);
[[nodiscard]] bool IsWaitTimeout(int32_t code);

}  // namespace mailapi
