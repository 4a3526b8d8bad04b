// Destination (online id, label, kind) and DestinationList, the value
// classes of a message's sender and recipients.
#pragma once

#include <cstdint>

#include "common/notification.h"
#include "common/value.h"
#include "common/vector.h"
#include "platform/oru/oru.h"

namespace common {

// Kinds of destination.
inline constexpr int32_t kDestinationOrdinary = 0;
// An online id that the host's identity record marks ("x" in byte 20): it did
// not resolve to a network identity.
inline constexpr int32_t kDestinationMarked = 1;

class Destination : public Value {
  public:
    // Both texts empty, kind 0.
    Destination() = default;
    // Kind 0.
    Destination(const OruString& onlineId, const OruString& label)
        : onlineId_(onlineId), label_(label) {}

    void Clone(SharedPtr<Value>& out) const override { CloneAs(*this, out); }
    // Valid when the online id is not empty.
    bool IsValid() const override { return !onlineId_.IsEmpty(); }

    // Compare the online ids only (byte-wise), not the labels or kinds.
    bool operator==(const Destination& other) const noexcept;
    bool operator!=(const Destination& other) const noexcept { return !(*this == other); }

    const OruString& GetOnlineId() const noexcept { return onlineId_; }
    void SetOnlineId(const OruString& onlineId) { onlineId_ = onlineId; }
    const OruString& GetLabel() const noexcept { return label_; }
    void SetLabel(const OruString& label) { label_ = label; }
    int32_t& GetKind() noexcept { return kind_; }
    const int32_t& GetKind() const noexcept { return kind_; }
    void SetKind(const int32_t& kind) noexcept { kind_ = kind; }

  private:
    OruString onlineId_;
    OruString label_;
    int32_t kind_ = kDestinationOrdinary;
};

template <>
struct PayloadKindOf<Destination> {
    static constexpr int32_t value = kPayloadDestination;
};

// A list of destinations, manipulated through its vector. Copies take the
// source vector's capacity.
class DestinationList : public Value {
  public:
    DestinationList() = default;

    void Clone(SharedPtr<Value>& out) const override { CloneAs(*this, out); }
    // Valid when every destination is (an empty list is valid).
    bool IsValid() const override;

    Vector<Destination>& GetVector() noexcept { return destinations_; }
    const Vector<Destination>& GetVector() const noexcept { return destinations_; }
    int32_t Count() const noexcept { return destinations_.Count(); }

  private:
    Vector<Destination> destinations_;
};

}  // namespace common
