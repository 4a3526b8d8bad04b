// The control block shared by SharedPtr and the framework's OruSharedRef: one
// record {object, use count, weak count, deleter}. OruSharedRef changes the
// counts atomically; SharedPtr, which stays on one thread, with plain loads
// and stores.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/oru/oru.h"

namespace common {

using SharedControlBlock = OruSharedControl;
using SharedDeleter = void (*)(void* object);

// Plain (not read-modify-write) count changes for single-thread references.
inline int32_t PlainLoad(const std::atomic<int32_t>& count) {
    return count.load(std::memory_order_relaxed);
}
inline void PlainAdd(std::atomic<int32_t>& count, int32_t delta) {
    count.store(count.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

}  // namespace common
