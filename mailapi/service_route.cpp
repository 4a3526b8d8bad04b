// The route half of the service client: which client a method goes to, the
// counter and session lock of proxy calls, the pending-send loop, and one
// call with its wait slices, progress checks, fetch retries and the
// peer-gone answer.
#include "mailapi/bounds.h"
#include "mailapi/service_client.h"
#include "mailapi/service_client_internal.h"
#include "mailapi/service_records.h"

#include "platform/kernel/kernel.h"

#include <chrono>

namespace mailapi {

namespace {

using Clock = std::chrono::steady_clock;

// A slice is the longest single wait. The 200 ms slice sets how often progress is polled; other
// calls have nothing to poll and wait up to 60 s at a time.
constexpr uint32_t kLongSliceUs = 60'000'000;
constexpr uint32_t kShortSliceUs = 200'000;
// Five tries with a 16 ms pause between them add at most about 64 ms of pauses.
constexpr int kFetchTries = 5;
constexpr uint32_t kFetchRetryPauseUs = 16'000;
constexpr uint64_t kPeerGonePauseUs = 1'000'000;
constexpr uint32_t kWaitMode = 5;

// The two new-list methods lie in the mail range by number (0x8A, 0x8B) but go to the resident
// client, so a plain range test would misroute them.
bool IsResidentMethod(uint32_t method) {
    return method >= 0x2000 || method == kMethodNewList || method == kMethodNewListFlagged;
}

bool IsSendMethod(uint32_t method) {
    return method == kMethodSend || method == kMethodResumeSend;
}

bool HasProgress(uint32_t method) {
    return IsSendMethod(method) || method == kMethodFetchMessage;
}

// The bit that the call's completion raises.
uint32_t EventBit(uint32_t method) {
    // Calls that overlap on one client need different bits, or one would wake on the other's
    // completion. A send waits on 0x4 while its progress query waits on 0x10; a message fetch
    // waits on 0x1 and its query on 0x40. Send, resume and release can share 0x4 because the route
    // issues them one after another for a send.
    switch (method) {
        case kMethodAbortReceive:
            return 0x2;
        case kMethodSend:
        case kMethodResumeSend:
        case kMethodReleaseSend:
            return 0x4;
        case kMethodCancelSend:
            return 0x8;
        case kMethodSendProgress:
            return 0x10;
        case kMethodFetchInterval:
        case kMethodResidentValue:
            return 0x20;
        case kMethodFetchProgress:
            return 0x40;
        default:
            return 0x1;
    }
}

uint64_t MicrosecondsSince(Clock::time_point start) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

// The percentage of a running send (method 0x205 {word, pid}), or -1.
int32_t QuerySendProgress(uint32_t word) {
    ServiceClientState& state = ClientState();
    uint8_t record[kPairRecordSize];
    WritePairRecord(record, word, static_cast<uint32_t>(state.processId.load()));
    uint8_t answer[kPercentPairAnswerSize] = {};
    int32_t serviceResult = -1;
    uint32_t length = 0;
    uint32_t callId = 0;
    // Calls CallClient directly, since the send being polled already holds a unit of the counter
    // through ProxyCall. The null progress record and a method without progress keep this inner
    // call from polling in turn.
    if (CallClient(state.proxy, true, kMethodSendProgress, record, sizeof record, &serviceResult,
                   answer, sizeof answer, &length, &callId, nullptr, 0) != 0 ||
        serviceResult != 0) {
        return -1;
    }
    return ReadSendProgressAnswer(ServiceAnswer{answer, length});
}

// Reports a percentage that is new and lies in 1 to 100.
void CheckProgress(uint32_t method, MailApiEvent* progress, uint32_t progressWord,
                   int32_t* lastPercent, bool* reported) {
    const int32_t percent = method == kMethodFetchMessage ? QueryFetchProgress(progressWord)
                                                          : QuerySendProgress(progressWord);
    // The -1 of a failed query is dropped here as well. Polls of 10, 10, 0 and 35 deliver 10 and
    // 35. The comparison is for a change, not a rise, so a lower percentage is also delivered.
    if (percent == *lastPercent || percent < 1 || percent > 100) {
        return;
    }
    *lastPercent = percent;
    *reported = true;
    progress->result = method == kMethodFetchMessage ? MAILAPI_RESULT_FETCH_PROGRESS
                                                     : MAILAPI_RESULT_SEND_PROGRESS;
    progress->data0 = percent;
    ProgressDelivery deliver = ClientState().progress.load();
    if (deliver != nullptr) {
        deliver(progress);
    }
}

// The proxy service went away: the route finds out at the next
// notification. Sends are kept pending, so that they resume once it is back.
int32_t PeerGone(bool proxy, uint32_t method, int32_t* serviceResult) {
    // A resident call has no connection to restore, so it fails outright. For the proxy the return
    // is 0 and the loss is told through the service result, which lets the send loop see a pending
    // send instead of an error.
    if (!proxy) {
        return -1;
    }
    ServiceClientState& state = ClientState();
    state.reconnectNeeded.store(1);
    // The pause comes after the flag is set, and it keeps the pending-send loop from spinning
    // while the peer is away.
    if (state.pause != nullptr) {
        (void)state.pause->Sleep(kPeerGonePauseUs);
    }
    *serviceResult = IsSendMethod(method) || method == kMethodSendProgress ? kServicePending
                                                                            : kServiceNotConnected;
    return 0;
}

// A proxy call under the session lock and one unit of the counter.
int32_t ProxyCall(uint32_t method, const void* input, uint32_t inputSize, int32_t* serviceResult,
                  void* output, uint32_t outputSize, uint32_t* outLength, uint32_t* callId,
                  MailApiEvent* progress, uint32_t progressWord) {
    ServiceClientState& state = ClientState();
    const MailApiBounds bounds = GetMailApiBounds();
    // Every refusal in this method returns 0 with kServiceNotConnected, so callers must check the
    // service result as well as the return value.
    if (state.aborting.load() || state.session == nullptr) {
        *serviceResult = kServiceNotConnected;
        return 0;
    }
    // The session lock covers only the taking of the counter unit. Holding it through the call
    // would keep other callers waiting for as long as a send or fetch runs.
    if (!state.session->Acquire(bounds.proxyWaitUs)) {
        *serviceResult = kServiceNotConnected;
        return 0;
    }
    if (!TakeCounter(1, bounds.proxyWaitUs)) {
        state.session->Release();
        *serviceResult = kServiceNotConnected;
        return 0;
    }
    state.session->Release();
    // The state is read once the unit is held, because it may have changed during the two waits
    // above. From here on, every way out must give the unit back.
    if (ReadConnectionState() != 1) {
        *serviceResult = kServiceNotConnected;
        GiveCounter(1);
        return 0;
    }
    const int32_t rc = CallClient(state.proxy, true, method, input, inputSize, serviceResult,
                                  output, outputSize, outLength, callId, progress, progressWord);
    GiveCounter(1);
    return rc;
}

// Tells the proxy to forget a send that is not going on (0x204).
void ReleaseSend(uint32_t callId) {
    // The answer is ignored, as the caller has already settled its result. The release uses its
    // own result and id variables, so the send's service result stays as it was.
    const int32_t processId = ClientState().processId.load();
    uint8_t record[kPairRecordSize];
    WritePairRecord(record, static_cast<uint32_t>(processId), callId);
    uint8_t answer[kWordAnswerSize] = {};
    int32_t serviceResult = 0;
    uint32_t length = 0;
    uint32_t releaseId = 0;
    (void)ProxyCall(kMethodReleaseSend, record, sizeof record, &serviceResult, answer,
                    sizeof answer, &length, &releaseId, nullptr, 0);
}

// Index 1 reads offset 4; a word beyond the input, or a null input of size 0, gives 0.
uint32_t InputWord(const void* input, uint32_t inputSize, uint32_t index) {
    return AnswerWord(ServiceAnswer{static_cast<const uint8_t*>(input), inputSize}, 4 * index);
}

}  // namespace

bool IsPeerGone(int32_t code) {
    return code == kRolkErrorPeerGone || code == kRolkErrorNotConnected;
}

bool IsWaitTimeout(int32_t code) {
    return code == kRolkErrorWaitTimeout || code == kRolkErrorNoNotification;
}

// Remembers a call whose result nobody will fetch, so that a later call can collect it. An entry
// of 0 is free, and the compare-exchange claims it without a lock even when several threads give
// up at once.
void AbandonCall(ClientSlot& slot, uint32_t callId) {
    for (auto& call : slot.abandoned) {
        uint32_t none = 0;
        if (call.compare_exchange_strong(none, callId)) {
            return;
        }
    }
}

void DrainAbandonedCalls(ClientSlot& slot) {
    for (auto& call : slot.abandoned) {
        const uint32_t id = call.load();
        if (id == 0) {
            continue;
        }
        int32_t serviceResult = 0;
        uint32_t length = 0;
        // A null buffer of size 0 discards the answer. A call that is still busy keeps its entry
        // for the next drain; any other outcome ends it.
        const int32_t rc = slot.client->FetchResult(id, &serviceResult, nullptr, &length, 0);
        if (rc != kRolkErrorBusy) {
            // The entry is cleared only if it still holds this id, since another thread may have
            // drained it and stored a new one meanwhile.
            uint32_t expected = id;
            (void)call.compare_exchange_strong(expected, 0);
        }
    }
}

// Starts a call, waits for its event bit in slices, then fetches the result. A return of 0 means
// that *serviceResult holds an outcome, which PeerGone may have supplied; -1 means there is none.
// Progress queries re-enter this method from the wait loop, one level deep.
int32_t CallClient(ClientSlot& slot, bool proxy, uint32_t method, const void* input,
                   uint32_t inputSize, int32_t* serviceResult, void* output, uint32_t outputSize,
                   uint32_t* outLength, uint32_t* callId, MailApiEvent* progress,
                   uint32_t progressWord) {
    *serviceResult = -1;
    if (outLength != nullptr) {
        *outLength = 0;
    }
    ServiceClientState& state = ClientState();
    RolkClient* client = slot.client;
    if (client == nullptr || state.aborting.load()) {
        return PeerGone(proxy, method, serviceResult);
    }
    if (proxy && ReadConnectionState() == 2) {
        return PeerGone(proxy, method, serviceResult);
    }
    // Late results of abandoned calls are collected before a new call is started on the same
    // client.
    DrainAbandonedCalls(slot);
    const uint32_t bit = EventBit(method);
    const RolkCallOptions options{0, bit};
    int32_t rc = client->StartCall(method, input, inputSize, callId, &options);
    if (IsPeerGone(rc)) {
        return PeerGone(proxy, method, serviceResult);
    }
    if (rc != kRolkOk) {
        return -1;
    }

    const Clock::time_point start = Clock::now();
    const uint64_t bound = GetMailApiBounds().callUs;
    const uint32_t slice = HasProgress(method) ? kShortSliceUs : kLongSliceUs;
    int32_t lastPercent = -1;
    bool reported = false;
    for (;;) {
        const uint64_t spent = MicrosecondsSince(start);
        if (spent >= bound) {
            AbandonCall(slot, *callId);
            return -1;
        }
        // The last slice is cut to what remains: with a bound of 90 s and 60 s spent, the wait is
        // 30 s. The test above guarantees that something remains, so the subtraction cannot wrap.
        uint32_t timeout = bound - spent < slice ? static_cast<uint32_t>(bound - spent) : slice;
        uint32_t bits = 0;
        rc = client->Wait(0, bit, kWaitMode, &bits, &timeout);
        if (rc == kRolkOk) {
            break;
        }
        if (IsPeerGone(rc)) {
            return PeerGone(proxy, method, serviceResult);
        }
        // A timeout only ends the slice. After any other error the call may still finish in the
        // service, so its id is kept for draining.
        if (!IsWaitTimeout(rc)) {
            AbandonCall(slot, *callId);
            return -1;
        }
        if (progress != nullptr && HasProgress(method)) {
            CheckProgress(method, progress, progressWord, &lastPercent, &reported);
        }
    }

    uint32_t length = 0;
    for (int tries = 0;; ++tries) {
        // Checked before each try, because the connection can drop between the completion event
        // and the fetch, or during a pause.
        if (proxy && ReadConnectionState() == 2) {
            return PeerGone(proxy, method, serviceResult);
        }
        rc = client->FetchResult(*callId, serviceResult, output, &length, outputSize);
        // Only a busy answer is tried again. After the fifth try the busy code stays in rc and
        // fails the call below.
        if (rc != kRolkErrorBusy || tries + 1 >= kFetchTries) {
            break;
        }
        (void)LibKernel_DelayThread(kFetchRetryPauseUs);
    }
    if (IsPeerGone(rc)) {
        return PeerGone(proxy, method, serviceResult);
    }
    if (rc != kRolkOk) {
        *serviceResult = -1;
        return -1;
    }
    if (outLength != nullptr) {
        *outLength = length;
    }
    // A call that succeeds before any poll found a percentage would otherwise end without a
    // progress event, so it gets a single one of 100. Once a percentage has been reported, no
    // closing 100 is added.
    if (*serviceResult == 0 && HasProgress(method) && !reported && progress != nullptr) {
        progress->result = MAILAPI_RESULT_SEND_PROGRESS;
        progress->data0 = 100;
        ProgressDelivery deliver = state.progress.load();
        if (deliver != nullptr) {
            deliver(progress);
        }
    }
    return 0;
}

int32_t RouteServiceMethod(uint32_t method, const void* input, uint32_t inputSize,
                           int32_t* serviceResult, void* output, uint32_t outputSize,
                           uint32_t* outLength, MailApiEvent* progress) {
    if (outLength != nullptr) {
        *outLength = 0;
    }
    // This range is refused before a client is chosen, and *serviceResult is left untouched.
    if (method >= 0x2100 && method <= 0x21FF) {
        return -1;
    }
    ServiceClientState& state = ClientState();
    uint32_t callId = 0;
    if (IsResidentMethod(method)) {
        const bool getNew = method == kMethodNewList || method == kMethodNewListFlagged;
        // The flag is changed under its mutex, so code holding that mutex sees a steady value.
        // Without a mutex the flag is not touched.
        auto markGetNew = [&state](uint8_t value) {
            if (state.getNewMutex != nullptr) {
                (void)state.getNewMutex->Lock();
                state.getNewInFlight.store(value);
                (void)state.getNewMutex->Unlock();
            }
        };
        if (getNew) {
            markGetNew(1);
        }
        const int32_t rc = CallClient(state.resident, false, method, input, inputSize,
                                      serviceResult, output, outputSize, outLength, &callId,
                                      progress, 0);
        // Cleared whether the call worked or not; otherwise a failed call would leave the flag
        // raised.
        if (getNew) {
            markGetNew(0);
        }
        return rc;
    }

    // The progress word: the request's second word for 0x200, the first
    // word for 0x0D.
    uint32_t progressWord = method == kMethodFetchMessage ? InputWord(input, inputSize, 0)
                                                          : InputWord(input, inputSize, 1);
    const int32_t first = ProxyCall(method, input, inputSize, serviceResult, output, outputSize,
                                    outLength, &callId, progress, progressWord);
    // Only a send with a non-zero service result goes on. If that result is not pending, the loop
    // below is skipped and the send is just released.
    if (first != 0 || !IsSendMethod(method) || *serviceResult == 0) {
        return first;
    }
    // A pending send is waited for again with 0x203 {pid, call id}, within
    // the pending bound.
    const Clock::time_point start = Clock::now();
    const uint64_t bound = GetMailApiBounds().pendingSendUs;
    uint8_t resume[kResumeRecordSize];
    while (*serviceResult == kServicePending) {
        // No release is tried here, since ProxyCall refuses every call while aborting is set.
        if (state.aborting.load()) {
            return -1;
        }
        // The bound is tested between rounds, so a resume already running can overrun it, up to
        // its own call bound.
        if (MicrosecondsSince(start) >= bound) {
            ReleaseSend(callId);
            return -1;
        }
        // The record names the latest call id. ProxyCall below receives &callId, so once a resume
        // has started, the next round or the release refers to that resume and not to the first
        // send.
        WriteResumeRecord(resume, state.processId.load(), callId, progressWord);
        *serviceResult = 0;
        // Each round takes the lock and a counter unit anew and holds neither between rounds. The
        // original output buffer is reused, so the caller finds the final answer where it expects
        // the send's.
        const int32_t rc = ProxyCall(kMethodResumeSend, resume, kPairRecordSize, serviceResult,
                                     output, outputSize, outLength, &callId, progress,
                                     progressWord);
        if (rc != 0) {
            ReleaseSend(callId);
            return rc;
        }
    }
    if (*serviceResult != 0) {
        ReleaseSend(callId);
    }
    // first is 0 here, meaning that the call ran; how the send ended is in *serviceResult.
    return first;
}

int32_t QueryFetchProgress(uint32_t word) {
    ServiceClientState& state = ClientState();
    uint8_t record[kPairRecordSize];
    WritePairRecord(record, word, static_cast<uint32_t>(state.processId.load()));
    uint8_t answer[kWordAnswerSize] = {};
    int32_t serviceResult = -1;
    uint32_t length = 0;
    uint32_t callId = 0;
    if (CallClient(state.proxy, true, kMethodFetchProgress, record, sizeof record, &serviceResult,
                   answer, sizeof answer, &length, &callId, nullptr, 0) != 0 ||
        serviceResult != 0 || length < kWordAnswerSize) {
        return -1;
    }
    return ReadWordAnswer(ServiceAnswer{answer, length});
}

}  // namespace mailapi
