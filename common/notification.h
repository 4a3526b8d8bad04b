// Notification: the event record of the whole dialog {payload kind, code,
// argument 1, argument 2}. PayloadNotification adds one value whose kind the
// payload kind names, so that a receiver can cast it.
#pragma once

#include <cstdint>

#include "common/value.h"

namespace common {

// Payload kinds.
inline constexpr int32_t kPayloadNone = 0;
inline constexpr int32_t kPayloadMessageParam = 3;
inline constexpr int32_t kPayloadDestination = 5;
inline constexpr int32_t kPayloadReplyRecord = 6;
inline constexpr int32_t kPayloadReplyAndMessageRecord = 7;
inline constexpr int32_t kPayloadMessageItem = 8;
inline constexpr int32_t kPayloadJobResult = 10;
inline constexpr int32_t kPayloadJobResultAndMessageParam = 11;

class Notification : public Value {
  public:
    Notification() noexcept = default;
    Notification(uint32_t code, int32_t argument1, int32_t argument2) noexcept
        : code_(code), argument1_(argument1), argument2_(argument2) {}

    void Clone(SharedPtr<Value>& out) const override { CloneAs(*this, out); }
    bool IsValid() const override { return true; }

    void Set(uint32_t code, int32_t argument1, int32_t argument2) noexcept {
        code_ = code;
        argument1_ = argument1;
        argument2_ = argument2;
    }
    void SetCode(uint32_t code) noexcept { code_ = code; }
    uint32_t GetCode() const noexcept { return code_; }
    void SetArg1(int32_t argument) noexcept { argument1_ = argument; }
    int32_t GetArg1() const noexcept { return argument1_; }
    void SetArg2(int32_t argument) noexcept { argument2_ = argument; }
    int32_t GetArg2() const noexcept { return argument2_; }
    void SetPayloadKind(int32_t kind) noexcept { payloadKind_ = kind; }
    int32_t GetPayloadKind() const noexcept { return payloadKind_; }

  private:
    int32_t payloadKind_ = kPayloadNone;
    uint32_t code_ = 0;
    int32_t argument1_ = 0;
    int32_t argument2_ = 0;
};

// The payload kind of a payload type; each payload type's header specializes
// it (Destination 5, MessageParam 3, MessageItem 8, the mailer's records).
template <class T>
struct PayloadKindOf;

template <class T>
class PayloadNotification : public Notification {
  public:
    static constexpr int32_t kKind = PayloadKindOf<T>::value;

    PayloadNotification() = default;
    PayloadNotification(uint32_t code, int32_t argument1, int32_t argument2)
        : Notification(code, argument1, argument2) {}

    // Copies the four fields and the payload; the clone carries this
    // instance's payload kind whatever kind the source had.
    void Clone(SharedPtr<Value>& out) const override {
        PayloadNotification* copy = new PayloadNotification(*this);
        if (copy != nullptr) {
            copy->SetPayloadKind(kKind);
        }
        out = SharedPtr<Value>(copy);
    }
    bool IsValid() const override { return payload_.IsValid(); }

    virtual void SetPayload(const T& payload) { payload_ = payload; }
    virtual void GetPayload(T& out) const { out = payload_; }
    virtual T* GetPayloadPointer() { return &payload_; }
    const T* GetPayloadPointer() const { return &payload_; }

  private:
    T payload_;
};

// A notification carrying two values: a first payload (the mailer's reply
// record or job result), then a message (payload kinds 7 and 11). It is valid
// when every part that can tell whether it is valid says so.
template <class First, class Second, int32_t Kind>
class TwoPartNotification : public Notification {
  public:
    static constexpr int32_t kKind = Kind;

    TwoPartNotification() = default;
    TwoPartNotification(uint32_t code, int32_t argument1, int32_t argument2)
        : Notification(code, argument1, argument2) {}

    // Copies the fields and both parts; the clone carries this instance's
    // payload kind.
    void Clone(SharedPtr<Value>& out) const override {
        TwoPartNotification* copy = new TwoPartNotification(*this);
        if (copy != nullptr) {
            copy->SetPayloadKind(kKind);
        }
        out = SharedPtr<Value>(copy);
    }
    bool IsValid() const override { return PartValid(first_) && PartValid(second_); }

    virtual First* GetFirstPointer() { return &first_; }
    const First* GetFirstPointer() const { return &first_; }
    void SetFirst(const First& first) { first_ = first; }
    void SetSecond(const Second& second) { second_ = second; }
    Second* GetSecondPointer() { return &second_; }
    const Second* GetSecondPointer() const { return &second_; }

  private:
    template <class T>
    static bool PartValid(const T& part) {
        if constexpr (requires { part.IsValid(); }) {
            return part.IsValid();
        } else {
            return true;
        }
    }

    First first_;
    Second second_;
};

}  // namespace common
