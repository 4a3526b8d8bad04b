/*
 * Hands events to registered observers under one lock, or carries a copy to the main call queue.
 * Adding, removing and notifying each take the lock and silently do nothing when it is refused. A
 * deferred event travels in a heap record that PostDeferred fills and DeliverDeferred frees after
 * the call.
 */
#include "common/observable.h"

namespace common {

TgoObservable::TgoObservable() : TgoObservable("_TGO_OBSERVABLE_") {}

TgoObservable::TgoObservable(const char* mutexName) : lock_(mutexName, 0) {
    observers_.Reserve(kInitialSlots);
}

void TgoObservable::AddObserver(ObserverInterface* observer) {
    if (lock_.Lock() != kOruOk) {
        return;
    }
    observers_.PushBack(observer);
    (void)lock_.Unlock();
}

void TgoObservable::RemoveObserver(ObserverInterface* observer) {
    if (lock_.Lock() != kOruOk) {
        return;
    }
    ObserverInterface** it = observers_.begin();
    while (it != observers_.end()) {
        if (*it == observer) {
            // Erase gives the next position, so the iterator is not advanced here: in A, A, B both
            // A entries go.
            it = observers_.Erase(it);
        } else {
            ++it;
        }
    }
    (void)lock_.Unlock();
}

void TgoObservable::Notify(const Value& event) {
    if (lock_.Lock() != kOruOk) {
        return;
    }
    for (int32_t i = 0; i < observers_.Count(); ++i) {
        observers_[i]->OnNotify(event);
    }
    (void)lock_.Unlock();
}

Result Observer::PostDeferred(Observer* observer, const Value& event) {
    DeferredNotification* record = new DeferredNotification;
    if (record == nullptr) {
        return Result(kOruErrorNoMemory);
    }
    record->observer = observer;
    // The delivery runs later, when the caller's event may be gone, so the record keeps its own
    // clone.
    event.Clone(record->event);
    const int32_t rc = OruCallQueue::MainQueue()->Post(&Observer::DeliverDeferred, record, nullptr);
    // After a refused post DeliverDeferred will not run, so the record is freed here.
    if (rc != kOruOk) {
        delete record;
        return Result(rc);
    }
    return Result();
}

void Observer::DeliverDeferred(void* argument) {
    DeferredNotification* record = static_cast<DeferredNotification*>(argument);
    if (record == nullptr) {
        return;
    }
    if (record->observer != nullptr && record->event) {
        record->observer->OnNotify(*record->event);
    }
    record->event.Reset();
    delete record;
}

Result Observer::CancelDeferred(uint32_t timeoutUs) {
    return Result(OruCallQueue::MainQueue()->Flush(timeoutUs));
}

}  // namespace common
