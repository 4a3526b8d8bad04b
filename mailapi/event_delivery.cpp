/*
 * Holds the application's callback and hands events to it. DeliverResult builds an event and
 * passes it to DeliverEvent, which takes the callback mutex, marks the thread as inside the
 * callback and makes the call. The callback and mutex pointers are atomics, as they are set and
 * read on different threads. While no mutex exists, events are still delivered but not serialised.
 */
#include "mailapi/event_delivery.h"

#include "platform/oru/oru.h"

#include <atomic>
#include <new>

namespace mailapi {

namespace {

std::atomic<MailApiCallback> g_callback{nullptr};
// Made and destroyed on the Receive worker (a failed start) or by Stop after
// the workers were joined, so no delivery runs while it goes.
std::atomic<OruMutex*> g_callbackMutex{nullptr};

thread_local bool t_insideCallback = false;

}  // namespace

void RegisterCallback(MailApiCallback callback) {
    g_callback.store(callback, std::memory_order_release);
}

MailApiCallback RegisteredCallback() {
    return g_callback.load(std::memory_order_acquire);
}

int32_t CreateCallbackMutex() {
    if (g_callbackMutex.load(std::memory_order_acquire) != nullptr) {
        return kOruOk;
    }
    void* block = Oru_OperatorNew(sizeof(OruMutex));
    if (block == nullptr) {
        return kOruErrorNoMemory;
    }
    // The object is built in framework memory with placement new, so DestroyCallbackMutex has to
    // run the destructor by hand and give the block back with Oru_OperatorDelete.
    g_callbackMutex.store(new (block) OruMutex("QelWubMailApi_CallBack"),
                          std::memory_order_release);
    return kOruOk;
}

void DestroyCallbackMutex() {
    // Taking the pointer out first keeps later deliveries from finding the mutex; the lock and
    // unlock then wait for one that holds it.
    OruMutex* mutex = g_callbackMutex.exchange(nullptr, std::memory_order_acq_rel);
    if (mutex == nullptr) {
        return;
    }
    (void)mutex->Lock();
    (void)mutex->Unlock();
    mutex->~OruMutex();
    Oru_OperatorDelete(mutex);
}

void DeliverEvent(const MailApiEvent* event) {
    MailApiCallback callback = RegisteredCallback();
    if (event == nullptr || callback == nullptr) {
        return;
    }
    OruMutex* mutex = g_callbackMutex.load(std::memory_order_acquire);
    if (mutex != nullptr) {
        (void)mutex->Lock();
    }
    t_insideCallback = true;
    callback(event);
    t_insideCallback = false;
    if (mutex != nullptr) {
        (void)mutex->Unlock();
    }
}

void DeliverResult(uint32_t requestId, uint32_t opcode, int32_t result) {
    MailApiEvent event{};
    event.requestId = requestId;
    event.opcode = opcode;
    event.result = result;
    DeliverEvent(&event);
}

bool InsideCallback() {
    return t_insideCallback;
}

}  // namespace mailapi
