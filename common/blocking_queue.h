// TgoBlockingQueue: a bounded queue of cloned values with L priority levels
// (level 0 first), handed from producer threads to a consumer.
//
// One framework mutex ("<name>_mutex") guards the queue; pushers wait on
// "<name>_cond_full" while their level is full and consumers on
// "<name>_cond_empty" while every level is empty. Every change that can
// unblock a waiter broadcasts. Closing discards what is queued and wakes every
// waiter with kQueueClosed. A closed queue can be opened again; it is then
// empty.
//
// Waits have no limit unless the caller passes a time-out (microseconds);
// a wait that runs out answers kOruErrorTimeout.
#pragma once

#include <chrono>
#include <cstdint>

#include "common/framework_object.h"
#include "common/result.h"
#include "common/shared_ptr.h"
#include "common/value.h"
#include "common/vector.h"
#include "platform/oru/oru.h"

namespace common {

// The queue is closed (or closed while the caller waited).
inline constexpr int32_t kQueueClosed = StatusCode(0x80102c82u);

namespace detail {

struct QueueObjectName {
    char text[64];
};

// "<name><suffix>"; the framework keeps as much of it as its names hold.
QueueObjectName MakeQueueObjectName(const char* name, const char* suffix);

// Microseconds left until deadline, at least 1; 0 when it has passed.
uint32_t RemainingMicroseconds(std::chrono::steady_clock::time_point deadline);

}  // namespace detail

template <int L>
class TgoBlockingQueue : public FrameworkObject {
    static_assert(L >= 1, "a queue has at least one level");

  public:
    // Closed, each level reserved to capacity slots.
    TgoBlockingQueue(const char* name, int32_t capacity)
        : capacity_(capacity),
          lock_(detail::MakeQueueObjectName(name, "_mutex").text, 0),
          notFull_(detail::MakeQueueObjectName(name, "_cond_full").text, &lock_),
          notEmpty_(detail::MakeQueueObjectName(name, "_cond_empty").text, &lock_) {
        for (Vector<SharedPtr<Value>>& level : levels_) {
            level.Reserve(capacity > 0 ? capacity : 0);
        }
    }

    // Destroys the conditions and the mutex, then the levels with every
    // reference still queued. Wakes nobody: the users are gone by now.
    ~TgoBlockingQueue() = default;

    TgoBlockingQueue(const TgoBlockingQueue&) = delete;
    TgoBlockingQueue& operator=(const TgoBlockingQueue&) = delete;

    [[nodiscard]] Result Open() {
        const int32_t rc = lock_.Lock();
        if (rc != kOruOk) {
            return Result(rc);
        }
        open_ = true;
        (void)lock_.Unlock();
        return Result();
    }

    // Clears open, releases every queued reference (the levels are freed) and
    // wakes every waiter.
    [[nodiscard]] Result Close() {
        const int32_t rc = lock_.Lock();
        if (rc != kOruOk) {
            return Result(rc);
        }
        open_ = false;
        for (Vector<SharedPtr<Value>>& level : levels_) {
            level.Clear();
        }
        (void)notFull_.Broadcast();
        (void)notEmpty_.Broadcast();
        (void)lock_.Unlock();
        return Result();
    }

    // Appends a clone of value to the level, waiting while the level is full.
    // 0; kQueueClosed when the queue is closed or closes during the wait (the
    // value is then not cloned); kOruErrorInvalidArgument for a level not
    // below L; kOruErrorNoMemory when the clone cannot be made (nothing is
    // queued); kOruErrorTimeout when timeoutUs (0: no limit) ran out.
    [[nodiscard]] Result Push(const Value& value, int32_t level, uint32_t timeoutUs = 0) {
        if (level < 0 || level >= L) {
            return Result(kOruErrorInvalidArgument);
        }
        int32_t rc = lock_.Lock();
        if (rc != kOruOk) {
            return Result(rc);
        }
        const auto deadline = Deadline(timeoutUs);
        while (open_ && levels_[level].Count() >= capacity_) {
            rc = WaitOn(notFull_, timeoutUs, deadline);
            if (rc != kOruOk) {
                (void)lock_.Unlock();
                return Result(rc);
            }
        }
        if (!open_) {
            (void)lock_.Unlock();
            return Result(kQueueClosed);
        }
        SharedPtr<Value> clone;
        value.Clone(clone);
        if (!clone) {
            (void)lock_.Unlock();
            return Result(kOruErrorNoMemory);
        }
        levels_[level].PushBack(clone);
        // The count is plain: the producer's reference goes while the lock is
        // held, before a consumer can take and release the queue's one.
        clone.Reset();
        (void)notEmpty_.Broadcast();
        (void)lock_.Unlock();
        return Result();
    }

    // Waits until some level holds an element; takes nothing out. 0;
    // kQueueClosed at once on a closed queue, or when it closes during the
    // wait; kOruErrorTimeout when timeoutUs (0: no limit) ran out.
    [[nodiscard]] Result WaitNotEmpty(uint32_t timeoutUs = 0) {
        int32_t rc = lock_.Lock();
        if (rc != kOruOk) {
            return Result(rc);
        }
        const auto deadline = Deadline(timeoutUs);
        while (open_) {
            for (const Vector<SharedPtr<Value>>& level : levels_) {
                if (level.Count() > 0) {
                    (void)lock_.Unlock();
                    return Result();
                }
            }
            rc = WaitOn(notEmpty_, timeoutUs, deadline);
            if (rc != kOruOk) {
                (void)lock_.Unlock();
                return Result(rc);
            }
        }
        (void)lock_.Unlock();
        return Result(kQueueClosed);
    }

    // Never blocks: moves the level's first element into out and returns
    // true, or returns false and leaves out as it was when the level is empty
    // (or not below L).
    bool TryPop(SharedPtr<Value>& out, int32_t level) {
        if (level < 0 || level >= L) {
            return false;
        }
        if (lock_.Lock() != kOruOk) {
            return false;
        }
        Vector<SharedPtr<Value>>& list = levels_[level];
        if (list.Count() == 0) {
            (void)lock_.Unlock();
            return false;
        }
        out = list[0];
        list.Erase(list.begin());
        (void)notFull_.Broadcast();
        (void)lock_.Unlock();
        return true;
    }

    int32_t GetLevelCount() const noexcept { return L; }
    int32_t GetCapacity() const noexcept { return capacity_; }

  private:
    static std::chrono::steady_clock::time_point Deadline(uint32_t timeoutUs) {
        return std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutUs);
    }

    // One wait on cond; with a time-out, only as long as the deadline allows.
    static int32_t WaitOn(OruCond& cond, uint32_t timeoutUs,
                          std::chrono::steady_clock::time_point deadline) {
        if (timeoutUs == 0) {
            const int32_t rc = cond.Wait(0);
            return rc == kOruErrorTimeout ? kOruOk : rc;
        }
        const uint32_t left = detail::RemainingMicroseconds(deadline);
        if (left == 0) {
            return kOruErrorTimeout;
        }
        const int32_t rc = cond.Wait(left);
        return rc == kOruErrorTimeout ? kOruOk : rc;  // the loop re-tests, then the deadline
    }

    int32_t capacity_;
    bool open_ = false;
    Vector<SharedPtr<Value>> levels_[L];
    OruMutex lock_;
    OruCond notFull_;
    OruCond notEmpty_;
};

}  // namespace common
