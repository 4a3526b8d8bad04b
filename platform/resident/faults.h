// The misbehaviour mailresidentd can be told to show (mailresidentd ctl):
// replaced answers, busy answers, pending sends, delays, short answers, an
// over-large new-list count, dropped notifications and flag bits, a full
// disk and partial deliveries. Counts of -1 mean "until reset".
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace resident {

inline constexpr int64_t kForever = -1;

// What the next call of a method meets.
struct CallPlan {
    bool replaced = false;  // answer `result` (and its words) without the work
    int32_t result = 0;
    bool hasReply = false;
    uint32_t reply = 0;
    bool hasDetail = false;
    uint32_t detail = 0;
    uint32_t delayMs = 0;
    int64_t shortBytes = -1;  // answer at most this many bytes
};

class Faults {
  public:
    // Takes one use of each fault set for the method.
    CallPlan Take(uint32_t method);
    // True (and one use taken) when a send call should answer 1 (pending).
    bool TakePending();
    // The count 0x8A/0x8B should report instead of the real one, or -1.
    int64_t CountOver();
    // True (one use taken) when the next notification is to be dropped.
    bool TakeDropNotification();
    // The bits that are really to be set: the dropped ones taken out.
    uint32_t FilterBits(uint32_t bits);

    void SetAnswer(uint32_t method, const CallPlan& plan, int64_t count);
    void SetPending(int64_t count);
    void SetDelay(uint32_t method, uint32_t ms, int64_t count);
    void SetShort(uint32_t method, uint32_t bytes, int64_t count);
    void SetCountOver(int64_t count);
    void SetDropNotifications(int64_t count);
    void SetDropBits(uint32_t bits, int64_t count);
    void SetDiskFull(bool on);
    void SetPartial(bool on);
    bool DiskFull();
    bool Partial();
    void Reset();

  private:
    template <typename T>
    struct Counted {
        T value{};
        int64_t left = 0;
    };
    // Takes one use; true when the fault applies.
    template <typename T>
    static bool Use(Counted<T>& counted);

    std::mutex mutex_;
    std::map<uint32_t, Counted<CallPlan>> answers_;
    std::map<uint32_t, Counted<uint32_t>> delays_;
    std::map<uint32_t, Counted<uint32_t>> shorts_;
    Counted<bool> pending_;
    int64_t countOver_ = -1;
    Counted<bool> dropNotifications_;
    std::map<uint32_t, Counted<bool>> dropBits_;
    bool diskFull_ = false;
    bool partial_ = false;
};

}  // namespace resident
