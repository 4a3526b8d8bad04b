/*
 * Plays a mail library that accepts requests and answers them later through a callback. Post fixes
 * the answer, queues the request for one of three workers, and that worker's thread passes the
 * rows and the final result to Deliver, which calls the registered callback. Synchronous draws on
 * the same scripts but waits in the caller's own thread. One mutex guards the state and one
 * condition variable announces its changes; the mutex is free while the callback runs, so a
 * callback may make new calls. Reset joins the threads and so must not be called from a callback.
 */
#include "fake_mail_api.h"

#include "fake_content_api.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace mailer_test {

namespace {

// Recorded for calls that have no opcode, such as Stop and the cancels.
constexpr uint32_t kNoOpcode = 0xFFFFFFFFu;
// The result that a cancelled request or synchronous call reports in place of its scripted one.
constexpr int32_t kCancelled = 5;

// The values index the per-worker arrays in State, so they must run from 0 without gaps, with
// kWorkerCount last.
enum Worker { kReceive = 0, kSend = 1, kSearch = 2, kWorkerCount = 3 };

// Decides which thread runs a request and therefore which cancel reaches it: opcode 23 is ended by
// CancelSearch, while opcode 30 falls to the default and is ended by CancelReceive. Requests of
// one worker run one after another; those of different workers can overlap.
Worker WorkerOf(uint32_t opcode) {
    switch (opcode) {
        case 11:
        case 12:
        case 13:
        case 15:
        case 19:
        case 21:
        case 23:
            return kSearch;
        case 67:
            return kSend;
        default:
            return kReceive;
    }
}

// Holds its own copy of the answer, so a Script or SetDefault made after the post does not change
// it.
struct Request {
    uint32_t requestId;
    uint32_t opcode;
    FakeAnswer answer;
};

}  // namespace

struct FakeMailApi::State {
    std::mutex lock;
    // Workers, synchronous calls and waiting tests all sleep on this one condition, so changes are
    // sent with notify_all; waking a single thread could pick one that has nothing to do.
    std::condition_variable changed;
    std::recursive_mutex callbackLock;  // the library's "QelWubMailApi_CallBack"
    mailer::MailApiCallback callback = nullptr;
    mailer::MailApiCallback defaultCallback = nullptr;
    // Used up one answer at a time, oldest first. The entries in defaults are not used up and
    // serve once the script of an opcode has run out.
    std::map<uint32_t, std::deque<FakeAnswer>> scripts;
    std::map<uint32_t, FakeAnswer> defaults;
    std::map<uint32_t, uint32_t> lastRequest;
    std::vector<FakeCall> calls;
    uint32_t nextRequestId = 1;
    int32_t stringModeResult = 0;
    uint64_t generation = 0;  // Reset drops what older generations hold

    struct WorkerState {
        std::deque<Request> queued;
        // True from taking a request until its last callback has returned, which is what lets
        // WaitIdle promise that the callbacks are over.
        bool busy = false;
        bool cancelled = false;
        std::thread thread;
    };
    WorkerState workers[kWorkerCount];
    bool stopping = false;
    // Counts the synchronous calls now waiting in each group; a cancel marks the group only while
    // this is above 0.
    int32_t syncInside[kWorkerCount] = {};
    bool syncCancelled[kWorkerCount] = {};

    // The threads work on this State, so they must be joined before its members are destroyed. The
    // lock is dropped first because a worker needs it to notice the stop.
    ~State() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        changed.notify_all();
        for (auto& worker : workers) {
            if (worker.thread.joinable()) {
                worker.thread.join();
            }
        }
    }

    // Must be called with the lock held, as it takes answers out of the script. With one scripted
    // answer A and a default B, three calls give A, B, B. With neither, a plain answer is made,
    // and only opcodes 7 and 11 get a data1 of 7.
    FakeAnswer AnswerFor(uint32_t opcode) {
        auto script = scripts.find(opcode);
        if (script != scripts.end() && !script->second.empty()) {
            FakeAnswer answer = script->second.front();
            script->second.pop_front();
            return answer;
        }
        auto fallback = defaults.find(opcode);
        if (fallback != defaults.end()) {
            return fallback->second;
        }
        FakeAnswer answer;
        if (opcode == 7 || opcode == 11) {
            answer.data1 = 7;
        }
        return answer;
    }
};

FakeMailApi& FakeMailApi::Instance() {
    static FakeMailApi api;
    return api;
}

FakeMailApi::State& FakeMailApi::S() {
    static State state;
    return state;
}

void FakeMailApi::Reset() {
    State& s = S();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.stopping = true;
        ++s.generation;
        for (auto& worker : s.workers) {
            worker.queued.clear();
        }
    }
    s.changed.notify_all();
    // Joined without the lock, since a worker has to take it to finish and would otherwise wait
    // forever. A callback in progress is waited for. After the join the thread is no longer
    // joinable, so the next Post starts a new one.
    for (auto& worker : s.workers) {
        if (worker.thread.joinable()) {
            worker.thread.join();
        }
    }
    std::lock_guard<std::mutex> hold(s.lock);
    s.stopping = false;
    // Drops the callback passed to Start and goes back to the default, which survives Reset.
    s.callback = s.defaultCallback;
    s.scripts.clear();
    s.defaults.clear();
    s.lastRequest.clear();
    s.calls.clear();
    s.nextRequestId = 1;
    s.stringModeResult = 0;
    for (auto& worker : s.workers) {
        worker.busy = false;
        worker.cancelled = false;
    }
}

void FakeMailApi::SetDefaultCallback(mailer::MailApiCallback callback) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().defaultCallback = callback;
    // Also takes effect at once, without waiting for a Reset or a Start.
    S().callback = callback;
}

void FakeMailApi::Script(uint32_t opcode, const FakeAnswer& answer) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().scripts[opcode].push_back(answer);
}

void FakeMailApi::SetDefault(uint32_t opcode, const FakeAnswer& answer) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().defaults[opcode] = answer;
}

void FakeMailApi::SetStringModeResult(int32_t result) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().stringModeResult = result;
}

std::vector<FakeCall> FakeMailApi::Calls() {
    std::lock_guard<std::mutex> hold(S().lock);
    return S().calls;
}

std::vector<std::string> FakeMailApi::CallNames() {
    std::vector<std::string> names;
    for (const FakeCall& call : Calls()) {
        names.push_back(call.name);
    }
    return names;
}

bool FakeMailApi::WaitForCalls(const std::string& name, size_t count,
                               std::chrono::milliseconds limit) {
    State& s = S();
    std::unique_lock<std::mutex> hold(s.lock);
    // Counts the calls since the last Reset, refused ones included, so earlier calls of the same
    // name must be part of count. Returns false if the limit passes first.
    return s.changed.wait_for(hold, limit, [&] {
        size_t seen = 0;
        for (const FakeCall& call : s.calls) {
            seen += call.name == name ? 1 : 0;
        }
        return seen >= count;
    });
}

bool FakeMailApi::WaitIdle(std::chrono::milliseconds limit) {
    State& s = S();
    std::unique_lock<std::mutex> hold(s.lock);
    // A silent request keeps its worker busy, so this runs into the limit unless the request is
    // cancelled. Synchronous calls are not looked at.
    return s.changed.wait_for(hold, limit, [&] {
        for (const auto& worker : s.workers) {
            if (worker.busy || !worker.queued.empty()) {
                return false;
            }
        }
        return true;
    });
}

uint32_t FakeMailApi::LastRequestId(uint32_t opcode) {
    std::lock_guard<std::mutex> hold(S().lock);
    auto found = S().lastRequest.find(opcode);
    // 0 can mean "none" because ids start at 1. Refused posts are not noted here.
    return found == S().lastRequest.end() ? 0 : found->second;
}

void FakeMailApi::Deliver(uint32_t requestId, uint32_t opcode, int32_t result, int32_t data0,
                          int32_t data1, const void* payload, uint32_t payloadLength) {
    State& s = S();
    // Held for the whole callback, so events from the three workers arrive one at a time. Being
    // recursive, it lets a callback call Deliver again on the same thread.
    std::lock_guard<std::recursive_mutex> callback(s.callbackLock);
    mailer::MailApiCallback target = nullptr;
    {
        // Only the pointer is read under the state lock. Were the lock kept during the call, a
        // callback that posts a request would block on a mutex its own thread holds.
        std::lock_guard<std::mutex> hold(s.lock);
        target = s.callback;
    }
    if (target == nullptr) {
        return;
    }
    mailer::MailApiEvent event{};
    event.requestId = requestId;
    event.opcode = opcode;
    event.result = result;
    event.data0 = data0;
    event.data1 = data1;
    // The bytes are not copied, so the caller of Deliver must keep them alive until the callback
    // returns; a callback that needs them later must copy them.
    event.payload = reinterpret_cast<uintptr_t>(payload);
    event.payloadLength = payloadLength;
    target(&event);
}

namespace {

// One worker: its requests in order, each after its delay; a silent one
// waits for its cancel.
void RunWorker(FakeMailApi* api, FakeMailApi::State* sp, int index, uint64_t generation);

}  // namespace

uint32_t FakeMailApi::Post(const char* name, uint32_t opcode, int32_t argument, const char* text) {
    State& s = S();
    std::unique_lock<std::mutex> hold(s.lock);
    FakeAnswer answer = s.AnswerFor(opcode);
    // A refusal uses up the scripted answer but no id: the call is recorded with id 0 and reaches
    // no worker.
    const uint32_t requestId = answer.refuse ? 0 : s.nextRequestId++;
    s.calls.push_back(FakeCall{name, opcode, argument, text != nullptr ? text : "", requestId});
    s.changed.notify_all();
    if (requestId == 0) {
        return 0;
    }
    s.lastRequest[opcode] = requestId;
    const Worker index = WorkerOf(opcode);
    State::WorkerState& worker = s.workers[index];
    worker.queued.push_back(Request{requestId, opcode, answer});
    // The thread starts with the first request for this worker, and again after a Reset. It cannot
    // touch the queue until the lock held here is released. From then on the answer may reach the
    // callback before the caller has seen the returned id.
    if (!worker.thread.joinable()) {
        worker.thread = std::thread(RunWorker, this, &s, static_cast<int>(index), s.generation);
    }
    s.changed.notify_all();
    return requestId;
}

namespace {

void RunWorker(FakeMailApi* api, FakeMailApi::State* sp, int index, uint64_t generation) {
    FakeMailApi::State& s = *sp;
    auto& worker = s.workers[index];
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        s.changed.wait(hold, [&] { return s.stopping || !worker.queued.empty(); });
        // Leaves the rest of the queue unserved on a stop. The generation check ends a thread that
        // was started before a Reset.
        if (s.stopping || s.generation != generation) {
            return;
        }
        Request request = worker.queued.front();
        worker.queued.pop_front();
        worker.busy = true;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(request.answer.delayMs);
        // The delay runs from when the request is taken, not from when it was posted: two queued
        // requests of 100 ms each end about 200 ms after the first is taken. A cancel made while
        // the request was still queued ends the wait at once.
        s.changed.wait_until(hold, until, [&] { return s.stopping || worker.cancelled; });
        // Loops because the condition is also signalled for unrelated changes, such as a newly
        // recorded call.
        while (request.answer.silent && !s.stopping && !worker.cancelled) {
            s.changed.wait(hold);
        }
        if (s.stopping) {
            worker.busy = false;
            return;
        }
        // Read and cleared together under the lock, so that the cancel that ended this request
        // does not end the next one too.
        const bool cancelled = worker.cancelled;
        worker.cancelled = false;
        hold.unlock();
        if (cancelled) {
            api->Deliver(request.requestId, request.opcode, kCancelled);
        } else {
            // Rows go first and the closing result last, under the same request id: an answer with
            // two rows makes three events. A cancelled request makes one event and delivers none
            // of its rows.
            for (const FakeRow& row : request.answer.rows) {
                api->Deliver(request.requestId, request.opcode, row.result, row.data0, row.data1,
                             row.payload.empty() ? nullptr : row.payload.data(),
                             static_cast<uint32_t>(row.payload.size()));
            }
            const FakeAnswer& a = request.answer;
            api->Deliver(request.requestId, request.opcode, a.result, a.data0, a.data1,
                         a.payload.empty() ? nullptr : a.payload.data(),
                         static_cast<uint32_t>(a.payload.size()));
        }
        hold.lock();
        worker.busy = false;
        s.changed.notify_all();
    }
}

}  // namespace

int32_t FakeMailApi::Synchronous(const char* name, uint32_t opcode, int32_t argument,
                                 const char* text) {
    State& s = S();
    std::unique_lock<std::mutex> hold(s.lock);
    FakeAnswer answer = s.AnswerFor(opcode);
    s.calls.push_back(FakeCall{name, opcode, argument, text != nullptr ? text : "", 0});
    const Worker index = WorkerOf(opcode);
    ++s.syncInside[index];
    // Clears what an earlier cancel left behind, so that it does not end this call.
    s.syncCancelled[index] = false;
    s.changed.notify_all();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer.delayMs);
    s.changed.wait_until(hold, until, [&] { return s.stopping || s.syncCancelled[index]; });
    while (answer.silent && !s.stopping && !s.syncCancelled[index]) {
        s.changed.wait(hold);
    }
    // A cancel wins over the scripted result; a wait ended by a stop still returns the scripted
    // one.
    const bool cancelled = s.syncCancelled[index];
    --s.syncInside[index];
    s.changed.notify_all();
    return cancelled ? kCancelled : answer.result;
}

uint32_t FakeMailApi::Start(mailer::MailApiCallback callback, int32_t processId,
                            int32_t parameter) {
    (void)processId;
    {
        std::lock_guard<std::mutex> hold(S().lock);
        // Set before the post, so that the answer to Start itself already goes to the new
        // callback.
        S().callback = callback;
    }
    return Post("Start", 0, parameter);
}

void FakeMailApi::Stop() {
    std::lock_guard<std::mutex> hold(S().lock);
    S().calls.push_back(FakeCall{"Stop", kNoOpcode, 0, "", 0});
    S().changed.notify_all();
}

namespace {

int32_t CancelWorker(FakeMailApi::State& s, const char* name, int index) {
    std::lock_guard<std::mutex> hold(s.lock);
    // Recorded even when there is nothing to cancel; the result is 0 either way.
    s.calls.push_back(FakeCall{name, kNoOpcode, 0, "", 0});
    // The request in progress, or the one the worker takes next.
    if (s.workers[index].busy || !s.workers[index].queued.empty()) {
        s.workers[index].cancelled = true;
    }
    if (s.syncInside[index] > 0) {
        s.syncCancelled[index] = true;
    }
    s.changed.notify_all();
    return 0;
}

}  // namespace

int32_t FakeMailApi::CancelReceive() {
    return CancelWorker(S(), "CancelReceive", kReceive);
}

int32_t FakeMailApi::CancelSend() {
    return CancelWorker(S(), "CancelSend", kSend);
}

int32_t FakeMailApi::CancelSearch() {
    return CancelWorker(S(), "CancelSearch", kSearch);
}

// Answers straight from the set result, so scripts, defaults and delays for opcode 5 have no
// effect.
int32_t FakeMailApi::SetStringMode(int32_t mode) {
    std::lock_guard<std::mutex> hold(S().lock);
    S().calls.push_back(FakeCall{"SetStringMode", 5, mode, "", 0});
    S().changed.notify_all();
    return S().stringModeResult;
}

namespace {

FakeMailApi& F() {
    return FakeMailApi::Instance();
}

uint32_t FakeStart(mailer::MailApiCallback callback, int32_t processId, int32_t parameter) {
    return F().Start(callback, processId, parameter);
}
void FakeStop() {
    F().Stop();
}
int32_t FakeCancelReceive() {
    return F().CancelReceive();
}
int32_t FakeCancelSend() {
    return F().CancelSend();
}
int32_t FakeCancelSearch() {
    return F().CancelSearch();
}
int32_t FakeSetStringMode(int32_t mode) {
    return F().SetStringMode(mode);
}
uint32_t FakeStartSession(int32_t mode, mailapi::MailApiSession*) {
    return F().Post("StartSession", 7, mode);
}
uint32_t FakeStopSession(int32_t session) {
    return F().Post("StopSession", 8, session);
}
uint32_t FakeStartSessionForSearch(int32_t mode, mailapi::MailApiSession*) {
    return F().Post("StartSessionForSearch", 11, mode);
}
uint32_t FakeStopSessionForSearch(int32_t session) {
    return F().Post("StopSessionForSearch", 12, session);
}
// The folder is read as zero-terminated char text, and a null is recorded as an empty text, not as
// "-".
uint32_t FakeSelectFolder(int32_t session, const void* folder) {
    return F().Post("SelectFolder", 14, session, static_cast<const char*>(folder));
}
// Opcode 15 belongs to the search group, so CancelSearch is the cancel that ends a waiting
// TestFolder.
int32_t FakeTestFolder(int32_t session, const void* folder) {
    return F().Synchronous("TestFolder", 15, session, static_cast<const char*>(folder));
}

// Filled by position, so the order here must match the order of the members in MailApiOperations.
constexpr mailer::MailApiOperations kFakeOperations = {
    &FakeStart,
    &FakeStop,
    &FakeCancelReceive,
    &FakeCancelSend,
    &FakeCancelSearch,
    &FakeSetStringMode,
    &FakeStartSession,
    &FakeStopSession,
    &FakeStartSessionForSearch,
    &FakeStopSessionForSearch,
    &FakeSelectFolder,
    &FakeTestFolder,
    kFakeContentOperations,
};

}  // namespace

const mailer::MailApiOperations& FakeMailApi::Operations() {
    return kFakeOperations;
}

}  // namespace mailer_test
