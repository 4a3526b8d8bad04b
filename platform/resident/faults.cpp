/*
 * Keeps the configured faults under one mutex and hands them out as calls ask for them. Setters
 * store a value with a number of uses, the taking methods spend those uses through `Use`, and
 * plain switches stay as set until changed. Setting a fault again replaces its value and count, so
 * uses do not add up.
 */
#include "platform/resident/faults.h"

namespace resident {

// Zero left means off, a positive count goes down by one, and a negative one applies without being
// spent: a count of 2 gives true, true, false. Callers must hold `mutex_`, since nothing here
// locks.
template <typename T>
bool Faults::Use(Counted<T>& counted) {
    if (counted.left == 0) {
        return false;
    }
    if (counted.left > 0) {
        --counted.left;
    }
    return true;
}

CallPlan Faults::Take(uint32_t method) {
    std::lock_guard<std::mutex> hold(mutex_);
    CallPlan plan;
    auto answer = answers_.find(method);
    if (answer != answers_.end() && Use(answer->second)) {
        // This copies the whole plan, so it has to come before the delay and short steps; run
        // later, it would wipe what they wrote.
        plan = answer->second.value;
        plan.replaced = true;
    }
    auto delay = delays_.find(method);
    if (delay != delays_.end() && Use(delay->second)) {
        plan.delayMs = delay->second.value;
    }
    auto cut = shorts_.find(method);
    if (cut != shorts_.end() && Use(cut->second)) {
        plan.shortBytes = cut->second.value;
    }
    return plan;
}

bool Faults::TakePending() {
    std::lock_guard<std::mutex> hold(mutex_);
    return Use(pending_);
}

int64_t Faults::CountOver() {
    std::lock_guard<std::mutex> hold(mutex_);
    return countOver_;
}

bool Faults::TakeDropNotification() {
    std::lock_guard<std::mutex> hold(mutex_);
    return Use(dropNotifications_);
}

uint32_t Faults::FilterBits(uint32_t bits) {
    std::lock_guard<std::mutex> hold(mutex_);
    uint32_t kept = bits;
    for (auto& [dropped, counted] : dropBits_) {
        // Matching uses the original `bits`, so overlapping masks each spend a use, while a mask
        // with no common bit spends none. Bits 0x3 with a live mask 0x6 leave 0x1.
        if ((bits & dropped) != 0 && Use(counted)) {
            kept &= ~dropped;
        }
    }
    return kept;
}

void Faults::SetAnswer(uint32_t method, const CallPlan& plan, int64_t count) {
    std::lock_guard<std::mutex> hold(mutex_);
    answers_[method] = {plan, count};
}

void Faults::SetPending(int64_t count) {
    std::lock_guard<std::mutex> hold(mutex_);
    pending_ = {true, count};
}

void Faults::SetDelay(uint32_t method, uint32_t ms, int64_t count) {
    std::lock_guard<std::mutex> hold(mutex_);
    delays_[method] = {ms, count};
}

void Faults::SetShort(uint32_t method, uint32_t bytes, int64_t count) {
    std::lock_guard<std::mutex> hold(mutex_);
    shorts_[method] = {bytes, count};
}

void Faults::SetCountOver(int64_t count) {
    std::lock_guard<std::mutex> hold(mutex_);
    countOver_ = count;
}

void Faults::SetDropNotifications(int64_t count) {
    std::lock_guard<std::mutex> hold(mutex_);
    dropNotifications_ = {true, count};
}

void Faults::SetDropBits(uint32_t bits, int64_t count) {
    std::lock_guard<std::mutex> hold(mutex_);
    dropBits_[bits] = {true, count};
}

void Faults::SetDiskFull(bool on) {
    std::lock_guard<std::mutex> hold(mutex_);
    diskFull_ = on;
}

void Faults::SetPartial(bool on) {
    std::lock_guard<std::mutex> hold(mutex_);
    partial_ = on;
}

bool Faults::DiskFull() {
    std::lock_guard<std::mutex> hold(mutex_);
    return diskFull_;
}

bool Faults::Partial() {
    std::lock_guard<std::mutex> hold(mutex_);
    return partial_;
}

void Faults::Reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    answers_.clear();
    delays_.clear();
    shorts_.clear();
    pending_ = {};
    // Off is -1 here, because 0 would be a count to report; the counted faults are off at 0.
    countOver_ = -1;
    dropNotifications_ = {};
    dropBits_.clear();
    diskFull_ = false;
    partial_ = false;
}

}  // namespace resident
