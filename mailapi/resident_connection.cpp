// The connection half of the service client: Connect, Disconnect, the
// resident-call thread with its notification loop and the rebuild of the
// proxy client, and the abort that Stop uses.
#include "mailapi/bounds.h"
#include "mailapi/service_client.h"
#include "mailapi/service_client_internal.h"
#include "mailapi/worker.h"

#include "platform/kernel/kernel.h"

#include <cstring>
#include <new>

namespace mailapi {

namespace {


constinit ServiceClientState g_state;

constexpr uint32_t kThreadPriority = 0x100000FB;
constexpr uint32_t kThreadStackSize = 0x1000;
constexpr uint32_t kNotificationWaitUs = 1'000'000;
constexpr int kProxyConnectTries = 20;
constexpr uint64_t kProxyConnectPauseUs = 500'000;
constexpr int kBusyRetries = 10;
constexpr uint32_t kBusyRetryPauseUs = 110'000;
constexpr uint64_t kResidentReconnectPauseUs = 1'000'000;
// The start semaphore is given once the proxy client exists; that takes no
// service call, so this bound only guards a thread that never ran.
constexpr uint32_t kThreadStartWaitUs = 10'000'000;
// A stopping thread ends within one connect of the request library (2 s).
constexpr uint32_t kThreadEndWaitUs = 10'000'000;
// A bit that no call raises: a zero-time wait on it tells whether the
// connection is still there.
constexpr uint32_t kProbeBit = 0x80000000u;

template <class T, class... Args>
T* MakeObject(Args&&... args) {
    void* block = Oru_OperatorNew(sizeof(T));
    return block == nullptr ? nullptr : new (block) T(std::forward<Args>(args)...);
}

template <class T>
void DeleteObject(T*& object) {
    if (object != nullptr) {
        object->~T();
        Oru_OperatorDelete(object);
        object = nullptr;
    }
}

// The 184-byte client parameter block.
void BuildBlock(uint8_t (&block)[kRolkParamBlockSize], const char* service, bool resident,
                int32_t serviceParameter) {
    std::memset(block, 0, sizeof block);
    std::memcpy(block, service, std::strlen(service));
    auto put = [&block](size_t offset, uint32_t value) {
        block[offset] = static_cast<uint8_t>(value);
        block[offset + 1] = static_cast<uint8_t>(value >> 8);
        block[offset + 2] = static_cast<uint8_t>(value >> 16);
        block[offset + 3] = static_cast<uint8_t>(value >> 24);
    };
    put(20, 1);
    put(24, 0xF00);
    put(28, 0xF00);
    put(32, 5);
    put(36, 0xF00);
    put(40, 0xF00);
    put(44, 1);
    put(48, resident ? 1 : 0);
    put(52, resident ? 0x100 : 0);
    put(180, static_cast<uint32_t>(serviceParameter));
}

// Makes a client in fresh work memory (or in `slot.memory` when it is kept).
bool CreateClient(ClientSlot& slot, const char* service, bool resident) {
    uint8_t block[kRolkParamBlockSize];
    BuildBlock(block, service, resident, g_state.serviceParameter.load());
    if (slot.memory == nullptr) {
        const uint32_t size = Rolk_GetClientWorkSize(block);
        slot.memory = size == 0 ? nullptr : Oru_memalign(64, size);
        if (slot.memory == nullptr) {
            return false;
        }
    }
    RolkClient* client = nullptr;
    if (Rolk_CreateClient(&client, block, 0, slot.memory) != kRolkOk) {
        return false;
    }
    for (auto& call : slot.abandoned) {
        call.store(0);
    }
    (void)g_state.clientsMutex->Lock();
    slot.client = client;
    (void)g_state.clientsMutex->Unlock();
    return true;
}

// Runs a client operation again while it answers "in use": ten tries 110 ms
// apart, then the caller goes on anyway.
template <typename Operation>
void RetryWhileInUse(Operation&& operation) {
    for (int tries = 0; tries < kBusyRetries; ++tries) {
        if (operation() != kRolkErrorInUse) {
            return;
        }
        (void)LibKernel_DelayThread(kBusyRetryPauseUs);
    }
}

// Destroys the client and frees its memory (keepMemory: the memory stays
// for a client made again in it).
void DestroyClient(ClientSlot& slot, bool keepMemory) {
    if (slot.client != nullptr) {
        RolkClient* client = slot.client;
        RetryWhileInUse([client] { return client->Destroy(); });
        (void)g_state.clientsMutex->Lock();
        slot.client = nullptr;
        (void)g_state.clientsMutex->Unlock();
    }
    if (!keepMemory && slot.memory != nullptr) {
        Oru_free(slot.memory);
        slot.memory = nullptr;
    }
}

bool Stopping() {
    return g_state.stop.load() != 0 || g_state.aborting.load();
}

// Connects the proxy client, up to 20 tries 500 ms apart; the state becomes
// 1 when it connected, else 0.
void ConnectProxy() {
    bool connected = false;
    for (int tries = 0; tries < kProxyConnectTries && !Stopping(); ++tries) {
        if (tries > 0 && !g_state.pause->Sleep(kProxyConnectPauseUs)) {
            break;
        }
        int32_t status = 0;
        if (g_state.proxy.client->Connect(0, 0, &status) == kRolkOk) {
            connected = true;
            break;
        }
    }
    WriteConnectionState(connected ? 1 : 0);
}

// A notification came (its content is not examined): with a proxy that was
// connected, abort it, wait for the calls in flight (all 5 units), make it
// again in its memory; then connect it.
void RebuildProxy() {
    bool unitsTaken = false;
    if (ReadConnectionState() == 1) {
        WriteConnectionState(2);
        (void)g_state.clientsMutex->Lock();
        if (g_state.proxy.client != nullptr) {
            (void)g_state.proxy.client->AbortAndDisconnect();
        }
        (void)g_state.clientsMutex->Unlock();
        const MailApiBounds bounds = GetMailApiBounds();
        // Every call in flight ends within its own bound.
        unitsTaken = TakeCounter(kCounterUnits, bounds.callUs + bounds.proxyWaitUs);
        if (!unitsTaken) {
            WriteConnectionState(0);
            g_state.reconnectNeeded.store(0);
            return;
        }
        DestroyClient(g_state.proxy, true);
        if (!CreateClient(g_state.proxy, "QelMailProxy", false)) {
            WriteConnectionState(0);
            GiveCounter(kCounterUnits);
            g_state.reconnectNeeded.store(0);
            return;
        }
    }
    if (g_state.proxy.client != nullptr) {
        ConnectProxy();
    }
    if (unitsTaken) {
        GiveCounter(kCounterUnits);
    }
    g_state.reconnectNeeded.store(0);
}

// The resident connection went away: connect again, one try a second, until
// it is back or the thread stops.
void ReconnectResident() {
    while (!Stopping()) {
        (void)g_state.resident.client->AbortAndDisconnect();
        int32_t status = 0;
        if (g_state.resident.client->Connect(0, 0, &status) == kRolkOk) {
            return;
        }
        if (!g_state.pause->Sleep(kResidentReconnectPauseUs)) {
            return;
        }
    }
}

bool ResidentConnectionLost() {
    uint32_t bits = 0;
    uint32_t none = 0;
    const int32_t rc = g_state.resident.client->Wait(0, kProbeBit, 5, &bits, &none);
    return IsPeerGone(rc);
}

// On stop: the proxy client is disconnected (aborted when that fails), the
// calls in flight end, and it is destroyed and freed.
void TakeProxyDown() {
    if (g_state.proxy.client != nullptr) {
        if (g_state.proxy.client->Disconnect() != kRolkOk) {
            (void)g_state.proxy.client->AbortAndDisconnect();
        }
        const MailApiBounds bounds = GetMailApiBounds();
        const bool taken = TakeCounter(kCounterUnits, bounds.callUs + bounds.proxyWaitUs);
        DestroyClient(g_state.proxy, false);
        if (taken) {
            GiveCounter(kCounterUnits);
        }
    } else {
        DestroyClient(g_state.proxy, false);
    }
    WriteConnectionState(0);
}

int32_t ResidentCallThread(uint32_t, void* argument) {
    MarkLibraryThread();
    int32_t startSema = 0;
    std::memcpy(&startSema, argument, sizeof startSema);
    // No proxy call can start before the first connection.
    bool sessionHeld = g_state.session->Acquire(0);
    if (!CreateClient(g_state.proxy, "QelMailProxy", false)) {
        g_state.startFailed.store(1);
        if (sessionHeld) {
            g_state.session->Release();
        }
        (void)LibKernel_SignalSema(startSema, 1);
        return 0;
    }
    (void)LibKernel_SignalSema(startSema, 1);

    uint8_t note[kRolkMaxNotification];
    while (!Stopping()) {
        uint32_t length = 0;
        uint32_t timeout = kNotificationWaitUs;
        const int32_t rc =
            g_state.resident.client->ReceiveNotification(0, note, &length, sizeof note, &timeout);
        if (Stopping()) {
            break;
        }
        if (rc == kRolkOk) {
            if (!sessionHeld) {
                sessionHeld = g_state.session->Acquire(0);
                if (!sessionHeld) {
                    break;
                }
            }
            RebuildProxy();
            sessionHeld = false;
            g_state.session->Release();
            continue;
        }
        if (rc == kRolkErrorNoNotification && !ResidentConnectionLost()) {
            // New proxy calls wait for the reconnection that the next
            // notification brings.
            if (g_state.reconnectNeeded.load() != 0 && !sessionHeld) {
                sessionHeld = g_state.session->Acquire(0);
            }
            continue;
        }
        // The resident connection is gone: a restarted service notifies the
        // new connection, and that rebuilds the proxy client.
        ReconnectResident();
    }
    if (sessionHeld) {
        g_state.session->Release();
    }
    TakeProxyDown();
    return 0;
}

// Starts the resident-call thread and waits until it has made the proxy
// client. 0 or -1.
int32_t StartResidentThread() {
    const int32_t thread = LibKernel_CreateThread("QelWubMailApiResidentCall", &ResidentCallThread,
                                                  kThreadPriority, kThreadStackSize, 0);
    if (thread < 0) {
        return -1;
    }
    const int32_t sema = LibKernel_CreateSema("QelWubMailApi_RsInit", 0, 0, 1);
    if (sema < 0) {
        (void)LibKernel_DeleteThread(thread);
        return -1;
    }
    g_state.startFailed.store(0);
    if (LibKernel_StartThread(thread, sizeof sema, &sema) < 0) {
        (void)LibKernel_DeleteSema(sema);
        (void)LibKernel_DeleteThread(thread);
        return -1;
    }
    g_state.thread = thread;
    uint32_t timeout = kThreadStartWaitUs;
    const int32_t waited = LibKernel_WaitSema(sema, 1, &timeout);
    if (waited >= 0) {
        (void)LibKernel_SignalSema(sema, 1);
    }
    (void)LibKernel_DeleteSema(sema);
    return waited >= 0 && g_state.startFailed.load() == 0 ? 0 : -1;
}

// Ends the resident-call thread: the stop byte, then the pauses and the
// resident client's waits are woken.
void EndResidentThread() {
    if (g_state.thread < 0) {
        return;
    }
    g_state.stop.store(1);
    if (g_state.pause != nullptr) {
        g_state.pause->WakeAll();
    }
    if (g_state.session != nullptr) {
        g_state.session->WakeAll();
    }
    uint32_t timeout = kThreadEndWaitUs;
    if (LibKernel_WaitThreadEnd(g_state.thread, nullptr, &timeout) >= 0) {
        (void)LibKernel_DeleteThread(g_state.thread);
    }
    g_state.thread = -1;
}

}  // namespace

ServiceClientState& ClientState() {
    return g_state;
}

uint32_t ReadConnectionState() {
    OruMutex* mutex = g_state.conStateMutex;
    if (mutex == nullptr) {
        return 0;
    }
    (void)mutex->Lock();
    const uint32_t state = g_state.connectionState;
    (void)mutex->Unlock();
    return state;
}

void WriteConnectionState(uint32_t state) {
    OruMutex* mutex = g_state.conStateMutex;
    if (mutex == nullptr) {
        return;
    }
    (void)mutex->Lock();
    g_state.connectionState = state;
    (void)mutex->Unlock();
}

uint32_t ProxyConnectionState() {
    return ReadConnectionState();
}

bool IsGetNewInFlight() {
    return g_state.getNewInFlight.load() != 0;
}

int32_t ConnectServices(ProgressDelivery progress, int32_t processId, int32_t serviceParameter) {
    if (g_state.counter <= 0) {
        g_state.counter = LibKernel_CreateSema("QelWubMailApi_MwRolkCounter", 0,
                                               static_cast<int32_t>(kCounterUnits),
                                               static_cast<int32_t>(kCounterUnits));
        if (g_state.counter < 0) {
            g_state.counter = 0;
            return -1;
        }
    }
    if (g_state.session == nullptr) {
        g_state.session = MakeObject<SessionGate>();
    }
    if (g_state.getNewMutex == nullptr) {
        g_state.getNewMutex = MakeObject<OruMutex>("QelWubMailApi_MwGetNewState");
    }
    if (g_state.conStateMutex == nullptr) {
        g_state.conStateMutex = MakeObject<OruMutex>("QelWubMailApi_MwConState");
    }
    if (g_state.clientsMutex == nullptr) {
        g_state.clientsMutex = MakeObject<OruMutex>("QelWubMailApi_MwClients");
    }
    if (g_state.pause == nullptr) {
        g_state.pause = MakeObject<AbortablePause>();
    }
    if (g_state.session == nullptr || g_state.getNewMutex == nullptr ||
        g_state.conStateMutex == nullptr || g_state.clientsMutex == nullptr ||
        g_state.pause == nullptr) {
        (void)DisconnectServices();
        return -1;
    }
    if (g_state.resident.client == nullptr) {
        g_state.progress.store(progress);
        g_state.processId.store(processId);
        g_state.serviceParameter.store(serviceParameter);
        g_state.stop.store(0);
        g_state.reconnectNeeded.store(0);
        g_state.connectionState = 0;
        if (!CreateClient(g_state.resident, "QelWubMailRs", true)) {
            (void)DisconnectServices();
            return -1;
        }
        int32_t status = 0;
        if (g_state.resident.client->Connect(0, 0, &status) != kRolkOk) {
            (void)DisconnectServices();
            return -1;
        }
    }
    if (g_state.thread < 0 && StartResidentThread() != 0) {
        (void)DisconnectServices();
        return -1;
    }
    return 0;
}

int32_t DisconnectServices() {
    // The stop byte goes first, so that the thread takes the resident
    // client's disconnect for the end it is and not for a lost connection.
    g_state.stop.store(1);
    if (g_state.resident.client != nullptr) {
        RolkClient* client = g_state.resident.client;
        RetryWhileInUse([client] { return client->Disconnect(); });
        (void)client->AbortAndDisconnect();
    }
    EndResidentThread();
    if (g_state.clientsMutex != nullptr) {
        DestroyClient(g_state.resident, false);
        DestroyClient(g_state.proxy, false);
    }
    if (g_state.counter > 0) {
        (void)LibKernel_DeleteSema(g_state.counter);
        g_state.counter = 0;
    }
    DeleteObject(g_state.session);
    DeleteObject(g_state.getNewMutex);
    DeleteObject(g_state.conStateMutex);
    DeleteObject(g_state.clientsMutex);
    DeleteObject(g_state.pause);
    g_state.connectionState = 0;
    g_state.reconnectNeeded.store(0);
    return 0;
}

void ResetServiceAbort() {
    g_state.aborting.store(false);
}

void AbortServiceCalls() {
    g_state.aborting.store(true);
    if (g_state.clientsMutex != nullptr) {
        (void)g_state.clientsMutex->Lock();
        if (g_state.proxy.client != nullptr) {
            (void)g_state.proxy.client->AbortAndDisconnect();
        }
        if (g_state.resident.client != nullptr) {
            (void)g_state.resident.client->AbortAndDisconnect();
        }
        (void)g_state.clientsMutex->Unlock();
    }
    if (g_state.pause != nullptr) {
        g_state.pause->WakeAll();
    }
    if (g_state.session != nullptr) {
        g_state.session->WakeAll();
    }
}

}  // namespace mailapi
