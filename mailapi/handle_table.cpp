/*
 * Maps small integer handles to record pointers through a fixed array of atomic slots.
 * RegisterHandle gives a record its id, and FindHandleRecord turns the id back into the pointer
 * after checking the range, the slot and the record's magic. The table frees no record, so a
 * record must stay readable while its slot points to it.
 */
#include "mailapi/handle_table.h"

#include <atomic>

namespace mailapi {

namespace {

// Slot 0 is never used: 0 is no handle. Constant-initialised; records are
// added without a lock (a compare-and-swap claims a free slot) and never
// taken out until module stop.
std::atomic<void*> g_slots[kHandleTableSize];

bool InRange(MailApiHandle handle) {
    return handle > 0 && handle < kHandleTableSize;
}

}  // namespace

uint32_t ReadMagic(const void* record) {
    // Pairs with the release store in WriteMagic: a thread that sees the magic also sees the
    // fields written before it, so set-up has to write the magic last.
    return __atomic_load_n(static_cast<const uint32_t*>(record), __ATOMIC_ACQUIRE);
}

void WriteMagic(void* record, uint32_t magic) {
    __atomic_store_n(static_cast<uint32_t*>(record), magic, __ATOMIC_RELEASE);
}

void SetBuiltInHandle(MailApiHandle handle, void* record) {
    if (handle > 0 && handle < kFirstCallerHandle) {
        g_slots[handle].store(record, std::memory_order_release);
    }
}

MailApiHandle RegisterHandle(void* record) {
    if (record == nullptr) {
        return 0;
    }
    // The search covers the built-in ids too, and comes before any claim so that a known record
    // keeps its id.
    for (MailApiHandle id = 1; id < kHandleTableSize; ++id) {
        if (g_slots[id].load(std::memory_order_acquire) == record) {
            return id;
        }
    }
    for (MailApiHandle id = kFirstCallerHandle; id < kHandleTableSize; ++id) {
        void* expected = nullptr;
        if (g_slots[id].compare_exchange_strong(expected, record, std::memory_order_acq_rel)) {
            return id;
        }
        // A failed exchange leaves the slot's content in `expected`; if that is this record,
        // another thread registered it since the search.
        if (expected == record) {
            return id;
        }
    }
    return 0;
}

void* FindHandleRecord(MailApiHandle handle, uint32_t magic) {
    if (!InRange(handle)) {
        return nullptr;
    }
    void* record = g_slots[handle].load(std::memory_order_acquire);
    if (record == nullptr || ReadMagic(record) != magic) {
        return nullptr;
    }
    return record;
}

void ClearHandleTable() {
    for (auto& slot : g_slots) {
        slot.store(nullptr, std::memory_order_release);
    }
}

}  // namespace mailapi
