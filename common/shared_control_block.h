// The control block shared by SharedPtr and the framework's OruSharedRef: one
// record {object, use count, weak count, deleter}. OruSharedRef changes the
// counts atomically; SharedPtr, which stays on one thread, with plain loads
// and stores.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "common/framework_object.h"
#include "platform/oru/oru.h"

namespace common {

using SharedControlBlock = OruSharedControl;
using SharedDeleter = void (*)(void* object);

// A control block {object, use count 1, weakCount, deleter} from the
// framework's object allocator, for a non-null object. When the block cannot
// be allocated the object is handed to the deleter at once, so it does not
// leak, and the answer is null.
inline SharedControlBlock* NewControlBlock(void* object, int32_t weakCount, SharedDeleter deleter) {
    void* block = AllocateObject(sizeof(SharedControlBlock));
    if (block == nullptr) {
        if (deleter != nullptr) {
            deleter(object);
        }
        return nullptr;
    }
    return new (block) SharedControlBlock{object, 1, weakCount, deleter};
}

// Plain (not read-modify-write) count changes for single-thread references.
inline int32_t PlainLoad(const std::atomic<int32_t>& count) {
    return count.load(std::memory_order_relaxed);
}
inline void PlainAdd(std::atomic<int32_t>& count, int32_t delta) {
    count.store(count.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

}  // namespace common
