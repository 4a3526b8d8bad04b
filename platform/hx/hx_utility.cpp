// QelHxUtility: user handles, title contexts, transactions and their request
// records, the identity look-up, profiles and downloads. One registry under
// one lock; every wait (a user's delay=) waits in slices on the transaction's
// condition so that an abort ends it at once.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/hx/hx.h"
#include "platform/hx/hx_directory.h"
#include "platform/hx/hx_request_state.h"
#include "platform/hx/hx_state.h"

namespace {

using qelplatform::HxDirectory;
using qelplatform::HxUserEntry;

// Keeps the table of user handles, title contexts and transactions, and serves the look-up,
// profile and download calls that run on a transaction. A caller creates a title context, takes
// its object, creates transactions from that object and may take a transaction's request record.
// Objects and records taken are counted and have to be given back, because deleting their owner
// answers busy until then. An abort sets a flag that the look-up and profile calls test, and is
// also passed to the request state that downloads go through.
struct UserHandle {
    HxId id;
};

// The two counts are separate reasons to refuse deletion: pointers to object still out with
// callers, and transactions created from it that still exist.
struct TitleContext {
    HxTitleContextObject object;
    int32_t objectHolders = 0;
    int32_t transactions = 0;
};

// Lives behind a unique_ptr because a condition variable cannot be moved. The address of request
// therefore stays fixed for the transaction's life, and callers hold it as their record pointer.
struct Transaction {
    int32_t context = 0;
    HxRequest request{};
    int32_t requestHolders = 0;
    std::condition_variable abortSignal;
};

// One lock covers the maps, the counters and the holder counts. Pointers to a context's object
// stay valid while other contexts come and go, because a std::map does not move its elements.
// Context ids start at 0, whereas handles and transactions start at 1, so 0 is a valid context but
// can stand for "no user handle".
struct Registry {
    std::mutex lock;
    std::map<int32_t, UserHandle> handles;
    std::map<int32_t, TitleContext> contexts;
    std::map<int32_t, std::unique_ptr<Transaction>> transactions;
    int32_t nextHandle = 1;
    int32_t nextContext = 0;
    int32_t nextTransaction = 1;
};

// The registry is allocated once, on first use, and is not destroyed at exit, so calls made during
// static destruction still find it.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

std::atomic<int32_t> g_ready{1};

// Compares every byte of the struct, not just the online id, so two ids that differ in any other
// field are different.
bool SameId(const HxId* a, const HxId* b) { return std::memcmp(a, b, sizeof(HxId)) == 0; }

// The transaction of a record (lock held), or null.
Transaction* TransactionOf(Registry& r, const HxRequest* request) {
    for (auto& [id, t] : r.transactions) {
        if (&t->request == request) {
            return t.get();
        }
    }
    return nullptr;
}

// Copies a text into a fixed field when it fits whole; "" otherwise.
template <size_t N>
void CopyWhole(char (&field)[N], const std::string& text) {
    // Strictly less, because the terminator needs a place: a 16-byte field takes at most 15
    // characters, and a text of 16 leaves it empty.
    if (text.size() < N) {
        std::memcpy(field, text.c_str(), text.size() + 1);
    } else {
        field[0] = '\0';
    }
}

}  // namespace

extern "C" {

int32_t HxUtility_IsInitialized(void) { return g_ready.load() != 0 ? 1 : 0; }

void QelHxState_SetReady(int32_t ready) { g_ready.store(ready != 0 ? 1 : 0); }

void QelHxState_GetLiveCounts(QelHxLiveCounts* out) {
    if (out == nullptr) {
        return;
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    out->userHandles = static_cast<int32_t>(r.handles.size());
    out->titleContexts = static_cast<int32_t>(r.contexts.size());
    out->transactions = static_cast<int32_t>(r.transactions.size());
}

int32_t HxUtility_CreateUserHandle(const HxId* id, const HxId* id2, int32_t reserved) {
    // The id has to be given twice with identical bytes; a mismatch is an argument error and uses
    // up no handle number.
    if (id == nullptr || id2 == nullptr || reserved != 0 || !SameId(id, id2)) {
        return kHxErrorInvalidArgument;
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    const int32_t handle = r.nextHandle++;
    if (r.nextHandle <= 0) {
        r.nextHandle = 1;
    }
    r.handles[handle] = UserHandle{*id};
    return handle;
}

int32_t HxUtility_DeleteUserHandle(int32_t handle) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.handles.erase(handle) == 1 ? 0 : kHxErrorNotFound;
}

int32_t HxUtility_CreateTitleContext(const void* communication, const HxId* id,
                                     int32_t userHandle, int32_t reserved) {
    if (id == nullptr || reserved != 0) {
        return kHxErrorInvalidArgument;
    }
    // Read before the lock is taken, so that other registry calls do not wait on the directory.
    const HxDirectory d = qelplatform::ReadHxDirectory();
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    // Zero means no user handle; any other value must exist now. Only the number is stored, so
    // deleting the handle later does not touch the context.
    if (userHandle != 0 && r.handles.find(userHandle) == r.handles.end()) {
        return kHxErrorNotFound;
    }
    const int32_t context = r.nextContext++;
    if (r.nextContext < 0) {
        r.nextContext = 0;
    }
    TitleContext& c = r.contexts[context];
    std::memset(&c.object, 0, sizeof(c.object));
    c.object.hxId = *id;
    c.object.userHandle = userHandle;
    c.object.serviceWord = 0;
    CopyWhole(c.object.envLabel, d.envLabel);
    // A null communication leaves the id zeroed by the memset above. Otherwise the pointer must
    // have sizeof(HxCommunicationId) readable bytes.
    if (communication != nullptr) {
        std::memcpy(&c.object.communicationId, communication, sizeof(HxCommunicationId));
    }
    return context;
}

int32_t HxUtility_DeleteTitleContext(int32_t context, int32_t reserved) {
    if (reserved != 0) {
        return kHxErrorInvalidArgument;
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.contexts.find(context);
    if (it == r.contexts.end()) {
        return kHxErrorNotFound;
    }
    // Erasing would free the object that holders still point to, and would leave transactions
    // naming a context that is gone.
    if (it->second.objectHolders != 0 || it->second.transactions != 0) {
        return kHxErrorBusy;
    }
    r.contexts.erase(it);
    return 0;
}

int32_t HxUtility_GetTitleContextObject(int32_t context, HxTitleContextObject** out) {
    if (out == nullptr) {
        return kHxErrorInvalidArgument;
    }
    *out = nullptr;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.contexts.find(context);
    if (it == r.contexts.end()) {
        return kHxErrorNotFound;
    }
    // Each successful call adds a holder, so two calls need two releases before the context can be
    // deleted.
    ++it->second.objectHolders;
    *out = &it->second.object;
    return 0;
}

int32_t HxUtility_ReleaseTitleContextObject(HxTitleContextObject* object) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    // Finds the context by comparing addresses and never reads through the argument, so a null or
    // outdated pointer that matches no entry gets kHxErrorNotFound.
    for (auto& [id, c] : r.contexts) {
        if (&c.object == object && c.objectHolders > 0) {
            --c.objectHolders;
            return 0;
        }
    }
    return kHxErrorNotFound;
}

int32_t HxUtility_CreateTransaction(HxTitleContextObject* object, int32_t reserved,
                                    const HxId* id, uint32_t serviceWord) {
    if (object == nullptr || id == nullptr || reserved != 0) {
        return kHxErrorInvalidArgument;
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    // Context ids are never negative, so -1 can mark "no match", while 0 is a real context.
    int32_t contextId = -1;
    for (auto& [cid, c] : r.contexts) {
        // The object must still be held: a pointer already released by its last holder is refused
        // even though the context exists.
        if (&c.object == object && c.objectHolders > 0) {
            contextId = cid;
        }
    }
    if (contextId < 0) {
        return kHxErrorNotFound;
    }
    auto t = std::make_unique<Transaction>();
    t->request.state = qelplatform::NewHxRequestState();
    // Checked before a number is taken or the context's count is raised, so a failure here leaves
    // the registry as it was.
    if (t->request.state == nullptr) {
        return kHxErrorNoMemory;
    }
    std::memcpy(t->request.envLabel, object->envLabel, sizeof(t->request.envLabel));
    t->context = contextId;
    (void)serviceWord;
    const int32_t transaction = r.nextTransaction++;
    if (r.nextTransaction <= 0) {
        r.nextTransaction = 1;
    }
    r.transactions[transaction] = std::move(t);
    // Matched by the decrement in HxUtility_DeleteTransaction; until then the context cannot be
    // deleted.
    ++r.contexts[contextId].transactions;
    return transaction;
}

int32_t HxUtility_DeleteTransaction(int32_t transaction) {
    // Declared outside the locked block so that the transaction outlives its map entry. Its
    // request state can then be freed after the lock is released, without making other calls wait.
    std::unique_ptr<Transaction> gone;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> hold(r.lock);
        auto it = r.transactions.find(transaction);
        if (it == r.transactions.end()) {
            return kHxErrorNotFound;
        }
        // A holder may be a caller with the record, a running download, or a look-up waiting out
        // its delay. Abort first to end those soon, then delete once they have let go.
        if (it->second->requestHolders != 0) {
            return kHxErrorBusy;
        }
        auto c = r.contexts.find(it->second->context);
        if (c != r.contexts.end()) {
            --c->second.transactions;
        }
        gone = std::move(it->second);
        r.transactions.erase(it);
    }
    qelplatform::DeleteHxRequestState(gone->request.state);
    return 0;
}

int32_t HxUtility_AbortTransaction(int32_t transaction) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.transactions.find(transaction);
    if (it == r.transactions.end()) {
        return kHxErrorNotFound;
    }
    // The flag is set before the waiter is woken, and under the lock the waiter uses for its test,
    // so the wake-up cannot be missed. Nothing here clears it again: later look-ups and profile
    // calls on this transaction answer kHxErrorAborted.
    it->second->request.aborted.store(1, std::memory_order_release);
    // Ends a transfer in progress, which does not watch the condition variable that the look-up
    // waits on.
    qelplatform::AbortHxRequestState(it->second->request.state);
    it->second->abortSignal.notify_all();
    return 0;
}

int32_t HxUtility_GetRequest(int32_t transaction, HxRequest** out) {
    if (out == nullptr) {
        return kHxErrorInvalidArgument;
    }
    *out = nullptr;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.transactions.find(transaction);
    if (it == r.transactions.end()) {
        return kHxErrorNotFound;
    }
    ++it->second->requestHolders;
    *out = &it->second->request;
    return 0;
}

int32_t HxUtility_ReleaseRequest(HxRequest* request) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    // A record of a deleted transaction is no longer in the map, so it is answered with
    // kHxErrorNotFound and not followed.
    Transaction* t = TransactionOf(r, request);
    if (t == nullptr || t->requestHolders == 0) {
        return kHxErrorNotFound;
    }
    --t->requestHolders;
    return 0;
}

int32_t HxUtility_GetHxIdByOnlineId(int32_t transaction, const HxOnlineId* onlineId, HxId* out,
                                    int32_t reserved) {
    if (onlineId == nullptr || out == nullptr || reserved != 0) {
        return kHxErrorInvalidArgument;
    }
    const HxDirectory d = qelplatform::ReadHxDirectory();
    const std::string id = qelplatform::OnlineIdOf(*onlineId);
    Registry& r = TheRegistry();
    std::unique_lock<std::mutex> hold(r.lock);
    auto it = r.transactions.find(transaction);
    if (it == r.transactions.end()) {
        return kHxErrorNotFound;
    }
    Transaction* t = it->second.get();
    // The wait below gives up the lock, so without this hold another thread could delete the
    // transaction, and t with it.
    ++t->requestHolders;  // keeps the transaction while the delay runs
    const HxUserEntry* user = d.FindUser(id.c_str());
    if (user != nullptr && user->delayMs != 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(user->delayMs);
        // Waits once, up to the deadline, with the lock released so that
        // HxUtility_AbortTransaction can get in. The test ignores spurious wake-ups, and a flag
        // set earlier ends the wait at once. With delay 500, an abort after 100 ms returns after
        // about 100 ms.
        t->abortSignal.wait_until(hold, until, [t] { return t->request.aborted.load() != 0; });
    }
    --t->requestHolders;
    // Tested before the look-up's own outcome, so an aborted call answers kHxErrorAborted even for
    // an unknown user or one with no delay.
    if (t->request.aborted.load() != 0) {
        return kHxErrorAborted;
    }
    if (user == nullptr) {
        return kHxErrorNoSuchUser;
    }
    // A status set for the user replaces the normal answer, and out is not filled in.
    if (user->hasLookupStatus) {
        return user->lookupStatus;
    }
    qelplatform::MakeHxId(*user, out);
    return 0;
}

int32_t HxUtility_GetUserProfile(int32_t transaction, const HxId* id, int32_t sizeClass,
                                 int32_t option, HxUserProfile* out) {
    // sizeClass (0 to 3) and option (0 to 2) are checked for range only; the profile is the same
    // for each of them.
    if (id == nullptr || out == nullptr || sizeClass < 0 || sizeClass > 3 || option < 0 ||
        option > 2) {
        return kHxErrorInvalidArgument;
    }
    {
        // The transaction is needed only for this check. The lock is dropped before the directory
        // is read, and an abort that comes later does not change the result.
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> hold(r.lock);
        auto it = r.transactions.find(transaction);
        if (it == r.transactions.end()) {
            return kHxErrorNotFound;
        }
        if (it->second->request.aborted.load() != 0) {
            return kHxErrorAborted;
        }
    }
    const HxDirectory d = qelplatform::ReadHxDirectory();
    const HxUserEntry* user = d.FindUser(qelplatform::OnlineIdOf(id->onlineId).c_str());
    if (user == nullptr) {
        return kHxErrorNoSuchUser;
    }
    std::memset(out, 0, sizeof(*out));
    std::memcpy(out->onlineId.data, user->onlineId.data(),
                std::min(user->onlineId.size(), sizeof(out->onlineId.data)));
    // An address too long for its field is left out, never cut.
    CopyWhole(out->avatarUrl, user->avatarUrl);
    out->colour = user->colour;
    CopyWhole(out->secondPictureUrl, user->pictureUrl);
    // Judged by the copied field, not the directory's text, so an address that was too long to fit
    // also gives 0 and the kind never promises a missing address.
    out->secondPictureKind = out->secondPictureUrl[0] != '\0' ? kHxSecondPictureKindPresent : 0;
    return 0;
}

// Shared by both download calls. The size is set to 0 before the transaction is looked up, so an
// unknown transaction leaves 0 there; an argument error leaves it untouched.
static int32_t Download(int32_t transaction, const char* url, uint32_t* outSize,
                        uint32_t bufferSize, void* buffer, int32_t reserved) {
    if (url == nullptr || outSize == nullptr || buffer == nullptr || bufferSize == 0 ||
        reserved != 0) {
        return kHxErrorInvalidArgument;
    }
    *outSize = 0;
    HxRequest* request = nullptr;
    // Taking the record keeps the transaction from being deleted during the transfer. The registry
    // lock is not held meanwhile, so HxUtility_AbortTransaction can still reach it from another
    // thread.
    const int32_t rc = HxUtility_GetRequest(transaction, &request);
    if (rc != 0) {
        return rc;
    }
    const int32_t result = qelplatform::HxDownload(request, url, buffer, bufferSize, outSize);
    (void)HxUtility_ReleaseRequest(request);
    return result;
}

int32_t HxUtility_DownloadAvatar(int32_t transaction, const char* url, uint32_t* outSize,
                                 uint32_t bufferSize, void* buffer, int32_t reserved) {
    return Download(transaction, url, outSize, bufferSize, buffer, reserved);
}

int32_t HxUtility_DownloadImage(int32_t transaction, const char* url, uint32_t* outSize,
                                uint32_t bufferSize, void* buffer, int32_t reserved) {
    return Download(transaction, url, outSize, bufferSize, buffer, reserved);
}

}  // extern "C"
