// StringKey: a value holding one key text (a message's UID text, for
// example). Valid when the key is not empty.
#pragma once

#include "common/value.h"
#include "platform/oru/oru.h"

namespace common {

class StringKey : public Value {
  public:
    StringKey() = default;
    explicit StringKey(const OruString& key) : key_(key) {}

    void Clone(SharedPtr<Value>& out) const override { CloneAs(*this, out); }
    bool IsValid() const override { return !key_.IsEmpty(); }

    void Set(const OruString& key) { key_ = key; }
    const OruString& Get() const noexcept { return key_; }

    // Byte-wise equality of the NUL-terminated texts.
    bool operator==(const StringKey& other) const noexcept;
    bool operator!=(const StringKey& other) const noexcept { return !(*this == other); }
    // Byte-wise order of the NUL-terminated texts, every byte taken as
    // unsigned: a strict weak ordering, so ordered containers can key by it.
    bool operator<(const StringKey& other) const noexcept;

  private:
    OruString key_;
};

// Byte-wise comparison of two NUL-terminated texts, bytes as unsigned; null
// reads as the empty text. Negative, 0 or positive as strcmp.
int CompareTexts(const char* a, const char* b) noexcept;

}  // namespace common
