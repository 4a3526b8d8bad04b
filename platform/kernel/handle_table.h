// Small positive ids for kernel objects. An id carries its slot and a
// generation, so an id that was closed (or never issued) is refused even after
// its slot is reused.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace qelplatform {

// Keeps values in a vector whose slots are reused but never erased, so a slot's index stays good
// for the life of the table. Add takes the first unused slot, or appends one, and Fill packs the
// id; Get and Remove go through Find, which checks the id against the slot. The public methods
// hold lock_ throughout, while Fill and Find rely on their caller holding it.
template <class T>
class HandleTable {
public:
    static constexpr uint32_t kSlotBits = 12;
    static constexpr uint32_t kMaxSlots = (1u << kSlotBits) - 1;

    // A new id (> 0), or 0 when the table is full.
    int32_t Add(T value) {
        std::lock_guard<std::mutex> hold(lock_);
        for (uint32_t k = 0; k < slots_.size(); ++k) {
            if (!slots_[k].used) {
                return Fill(k, std::move(value));
            }
        }
        if (slots_.size() >= kMaxSlots) {
            return 0;
        }
        slots_.push_back(Slot{});
        return Fill(static_cast<uint32_t>(slots_.size() - 1), std::move(value));
    }

    bool Get(int32_t id, T* out) const {
        std::lock_guard<std::mutex> hold(lock_);
        const Slot* slot = Find(id);
        if (slot == nullptr) {
            return false;
        }
        *out = slot->value;
        return true;
    }

    bool Remove(int32_t id, T* out) {
        std::lock_guard<std::mutex> hold(lock_);
        Slot* slot = const_cast<Slot*>(Find(id));
        if (slot == nullptr) {
            return false;
        }
        if (out != nullptr) {
            *out = std::move(slot->value);
        }
        // Drops the table's own reference even when the caller passed no out. The value's
        // destructor may run here under lock_, so it must not call back into this table. The
        // generation stays, for Fill to advance.
        slot->value = T();
        slot->used = false;
        return true;
    }

private:
    struct Slot {
        T value{};
        uint32_t generation = 0;
        bool used = false;
    };

    int32_t Fill(uint32_t index, T value) {
        Slot& slot = slots_[index];
        slot.value = std::move(value);
        slot.used = true;
        // Generations have 19 bits and run 1 to 524287, then back to 1. Slot 0 gives id 4097 (1 <<
        // 12 | 1) at first and 8193 after one reuse; the largest id is exactly INT32_MAX, so the
        // sign bit stays clear.
        slot.generation = (slot.generation + 1) & ((1u << (31 - kSlotBits)) - 1);
        if (slot.generation == 0) {
            slot.generation = 1;
        }
        return static_cast<int32_t>((slot.generation << kSlotBits) | (index + 1));
    }

    const Slot* Find(int32_t id) const {
        if (id <= 0) {
            return nullptr;
        }
        uint32_t raw = static_cast<uint32_t>(id);
        uint32_t index = (raw & kMaxSlots);
        if (index == 0 || index > slots_.size()) {
            return nullptr;
        }
        // The low 12 bits hold the index plus one, hence the minus one here.
        const Slot& slot = slots_[index - 1];
        if (!slot.used || slot.generation != (raw >> kSlotBits)) {
            return nullptr;
        }
        return &slot;
    }

    mutable std::mutex lock_;
    std::vector<Slot> slots_;
};

}  // namespace qelplatform
