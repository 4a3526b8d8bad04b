// Observation: an observable keeps a list of observers and hands each event
// to every one of them in turn, on the producer's thread. An observer that
// must act on the UI thread re-posts the event with Observer::PostDeferred,
// which clones it and queues the delivery on the framework's main call queue.
#pragma once

#include <cstdint>

#include "common/framework_object.h"
#include "common/result.h"
#include "common/value.h"
#include "common/vector.h"
#include "platform/oru/oru.h"

namespace common {

class ObserverInterface {
  public:
    virtual ~ObserverInterface() = default;
    // The event is a Notification or a PayloadNotification (told apart by its
    // payload kind); it stays the caller's.
    virtual void OnNotify(const Value& event) = 0;
};

class ObservableInterface : public FrameworkObject {
  public:
    virtual ~ObservableInterface() = default;
    virtual void AddObserver(ObserverInterface* observer) = 0;
    virtual void RemoveObserver(ObserverInterface* observer) = 0;
    virtual void Notify(const Value& event) = 0;
};

// An observer list under its own framework mutex, which is also held while
// the observers run: OnNotify must return quickly and must not add, remove or
// notify on the same observable (such a re-entry is refused and does
// nothing). Registration waits for a notification in progress.
class TgoObservable : public ObservableInterface {
  public:
    static constexpr int32_t kInitialSlots = 16;

    // The mutex is named "_TGO_OBSERVABLE_".
    TgoObservable();
    // The mutex bears the given name.
    explicit TgoObservable(const char* mutexName);
    // Destroys the mutex and frees the list; notifies and unregisters nobody.
    ~TgoObservable() override = default;

    // Appends; no duplicate check, so an observer added twice is called twice.
    void AddObserver(ObserverInterface* observer) override;
    // Removes every entry equal to observer, in one pass.
    void RemoveObserver(ObserverInterface* observer) override;
    // Calls each observer's OnNotify(event) in registration order.
    void Notify(const Value& event) override;

    // The list itself, for its owner's thread (no lock taken).
    const Vector<ObserverInterface*>& GetObservers() const noexcept { return observers_; }

  private:
    Vector<ObserverInterface*> observers_;
    OruMutex lock_;
};

class Observer;

// A deferred delivery in flight: the observer and the only reference to a
// clone of the event.
struct DeferredNotification : FrameworkObject {
    Observer* observer = nullptr;
    SharedPtr<Value> event;
};

// An observer whose events arrive on the UI thread.
class Observer : public FrameworkObject {
  public:
    virtual ~Observer() = default;
    virtual void OnNotify(const Value& event) { (void)event; }

    // Clones event and queues its delivery to observer's OnNotify on the main
    // call queue. 0; kOruErrorNoMemory (nothing posted) when the record
    // cannot be allocated; the queue's code when it refuses the call.
    [[nodiscard]] static Result PostDeferred(Observer* observer, const Value& event);
    // Run on the UI thread: hands the clone to the observer, then releases
    // the clone and frees the record. A record whose clone failed delivers
    // nothing.
    static void DeliverDeferred(void* record);
    // Returns once no delivery posted before it still waits in the main call
    // queue. timeoutUs 0: no limit; otherwise kOruErrorTimeout after it.
    [[nodiscard]] static Result CancelDeferred(uint32_t timeoutUs = 0);
};

}  // namespace common
