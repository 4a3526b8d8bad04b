/*
 * Stands in for the mailer with one worker thread that takes queued jobs in order, waits as the
 * job's scripted answer says, and notifies the observers. The calls that queue a job record
 * themselves and return success at once, so the outcome arrives only through the notification. One
 * mutex guards the queue, the flags and the scripted data, and one condition variable carries new
 * jobs, cancels, stops and idleness. Jobs are accepted only between Open and Close. Defaults,
 * counters and the cancel delay are shared by the whole process.
 */
#include "fake_mailer_proxy.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include "core/dialog_factories.h"

namespace core {

namespace {

std::mutex g_defaultsLock;
// Copied into a fake at construction, so a change here does not reach fakes that already exist.
FakeMailerProxy::Answer g_defaults[mailer::kJobTypeCount];
std::atomic<uint32_t> g_cancelDelayMs{0};
std::atomic<FakeMailerProxy*> g_current{nullptr};
std::atomic<int32_t> g_made{0};
std::atomic<int32_t> g_destroyed{0};

// The job types without a case of their own, the three message list requests among them, share the
// list update code.
uint32_t CodeOf(int32_t type) {
    switch (type) {
        case mailer::kJobTypeInitialize:
            return mailer::kInitializeFinished;
        case mailer::kJobTypeSyncMessage:
            return mailer::kSyncMessageFinished;
        case mailer::kJobTypeGetMessage:
            return mailer::kGetMessageFinished;
        case mailer::kJobTypeGetMessageDetail:
            return mailer::kGetMessageDetailFinished;
        case mailer::kJobTypeSendMessage:
            return mailer::kSendMessageFinished;
        case mailer::kJobTypeTerminate:
            return mailer::kTerminateFinished;
        default:
            return mailer::kMessagesInfoUpdated;
    }
}

void Create(common::Result& result, int32_t type, const void*, const mailer::CommunicationIdRecord*,
            mailer::TgoMailerProxyInterface** out) {
    // An unknown type reports the error and leaves *out untouched.
    if (type != mailer::kMailerProxyTypeDefault) {
        result.SetCode(mailer::kMailerProxyErrorUnknownType);
        return;
    }
    *out = new FakeMailerProxy;
}

void Destroy(common::Result& result, mailer::TgoMailerProxyInterface* proxy) {
    delete proxy;
    result.SetCode(0);
}

}  // namespace

FakeMailerProxy::FakeMailerProxy() {
    {
        std::lock_guard<std::mutex> guard(g_defaultsLock);
        for (int32_t i = 0; i < mailer::kJobTypeCount; ++i) {
            answers_[i] = g_defaults[i];
        }
    }
    g_current.store(this);
    g_made.fetch_add(1);
}

FakeMailerProxy::~FakeMailerProxy() {
    (void)Close();
    FakeMailerProxy* self = this;
    // Clears the pointer only if it still names this fake. With A made, then B, destroying A
    // leaves Current() at B.
    g_current.compare_exchange_strong(self, nullptr);
    g_destroyed.fetch_add(1);
}

void FakeMailerProxy::Install() {
    MailerProxyFactory factory;
    factory.create = &Create;
    factory.destroy = &Destroy;
    SetMailerProxyFactory(factory);
}

FakeMailerProxy* FakeMailerProxy::Current() {
    return g_current.load();
}

void FakeMailerProxy::SetDefaultAnswer(int32_t jobType, const Answer& answer) {
    std::lock_guard<std::mutex> guard(g_defaultsLock);
    g_defaults[jobType] = answer;
}

void FakeMailerProxy::ResetDefaults() {
    std::lock_guard<std::mutex> guard(g_defaultsLock);
    for (Answer& a : g_defaults) {
        a = Answer();
    }
    // The cancel delay is read when a cancel is carried out, so this reset reaches living fakes
    // too.
    g_cancelDelayMs.store(0);
}

void FakeMailerProxy::SetCancelDelay(uint32_t ms) {
    g_cancelDelayMs.store(ms);
}

int32_t FakeMailerProxy::MadeCount() {
    return g_made.load();
}

int32_t FakeMailerProxy::DestroyedCount() {
    return g_destroyed.load();
}

void FakeMailerProxy::SetAnswer(int32_t jobType, const Answer& answer) {
    std::lock_guard<std::mutex> guard(lock_);
    // Takes effect for jobs not yet started, because the worker copies the answer when it takes a
    // job.
    answers_[jobType] = answer;
}

void FakeMailerProxy::SetJobMessage(const core::MessageParam& message) {
    std::lock_guard<std::mutex> guard(lock_);
    jobMessage_ = message;
}

void FakeMailerProxy::SetDetail(const std::string& preview, const std::string& data) {
    std::lock_guard<std::mutex> guard(lock_);
    preview_ = preview;
    data_ = data;
}

void FakeMailerProxy::SetMailList(const std::vector<core::MessageItem>& items) {
    std::lock_guard<std::mutex> guard(lock_);
    items_ = items;
}

std::vector<std::string> FakeMailerProxy::Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

int32_t FakeMailerProxy::PendingJobs() {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int32_t>(jobs_.size()) + (running_ ? 1 : 0);
}

bool FakeMailerProxy::WaitIdle(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> guard(lock_);
    // False means the time ran out, as it does while a silent job waits for a cancel. Since
    // running_ stays set through Reply, true means the observers have already been told.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return jobs_.empty() && !running_; });
}

void FakeMailerProxy::Log(const std::string& call) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(call);
}

void FakeMailerProxy::Queue(const Job& job, const std::string& call) {
    std::lock_guard<std::mutex> guard(lock_);
    // The call is recorded even when the fake is closed and the job is dropped, so Calls() may
    // list jobs that get no answer.
    calls_.push_back(call);
    if (!opened_ || stop_) {
        return;
    }
    jobs_.push_back(job);
    changed_.notify_all();
}

common::Result FakeMailerProxy::Open() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back("Open");
    // A second Open is recorded but starts no second worker. After a Close, Open clears stop_ and
    // starts a fresh one.
    if (!opened_) {
        opened_ = true;
        stop_ = false;
        worker_ = std::thread([this] { WorkerMain(); });
    }
    return common::Result();
}

// Drops the waiting jobs without answering them and ends the worker. It must not be called from an
// observer's notification, which runs on the worker, because a thread cannot join itself.
common::Result FakeMailerProxy::Close() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Returns before recording, so the destructor's Close adds no entry after an explicit one.
        if (!opened_) {
            return common::Result();
        }
        calls_.push_back("Close");
        opened_ = false;
        stop_ = true;
        jobs_.clear();
        changed_.notify_all();
        // The thread is moved out under the lock but joined after its release, since the worker
        // needs the lock to see stop_ and leave.
        worker.swap(worker_);
    }
    if (worker.joinable()) {
        worker.join();
    }
    return common::Result();
}

common::Result FakeMailerProxy::Initialize(bool) {
    Queue(Job{mailer::kJobTypeInitialize}, "Initialize");
    return common::Result();
}

common::Result FakeMailerProxy::Terminate() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The running job is cancelled; the ones waiting end at once.
        for (Job& j : jobs_) {
            // Marks a waiting job as cancelled while keeping its type: 0 becomes -1 and 3 becomes
            // -4. The plain minus sign would not mark type 0. The worker applies the same formula
            // to get the type back.
            j.type = -1 - j.type;
        }
        if (running_) {
            // No notify here: the one in Queue below wakes the running job's wait.
            cancelRequested_ = true;
        }
    }
    Queue(Job{mailer::kJobTypeTerminate}, "Terminate");
    return common::Result();
}

common::Result FakeMailerProxy::SyncMessage(uint32_t word) {
    Queue(Job{mailer::kJobTypeSyncMessage}, "SyncMessage(" + std::to_string(word) + ")");
    return common::Result();
}

common::Result FakeMailerProxy::CancelJob() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back("CancelJob");
    // Only the running job is affected. Waiting jobs stay queued, and with nothing running the
    // call is just recorded.
    if (running_) {
        cancelRequested_ = true;
        changed_.notify_all();
    }
    return common::Result();
}

common::Result FakeMailerProxy::GetMessagesInfo(int32_t pageSize) {
    Queue(Job{mailer::kJobTypeGetMessagesInfo}, "GetMessagesInfo(" + std::to_string(pageSize) + ")");
    return common::Result();
}

common::Result FakeMailerProxy::GetNextMessagesInfo() {
    Queue(Job{mailer::kJobTypeGetNextMessagesInfo}, "GetNextMessagesInfo");
    return common::Result();
}

common::Result FakeMailerProxy::GetPreviousMessagesInfo() {
    Queue(Job{mailer::kJobTypeGetPreviousMessagesInfo}, "GetPreviousMessagesInfo");
    return common::Result();
}

common::Result FakeMailerProxy::GetMailList(mailer::MessageItemList& out) {
    // Answered on the caller's thread from the scripted items, without a job or a notification.
    std::lock_guard<std::mutex> guard(lock_);
    out.GetVector().Clear();
    for (const core::MessageItem& item : items_) {
        out.GetVector().PushBack(item);
    }
    return common::Result();
}

uint32_t FakeMailerProxy::GetMessageCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<uint32_t>(items_.size());
}

common::Result FakeMailerProxy::GetMessage(const OruString& key) {
    Queue(Job{mailer::kJobTypeGetMessage}, std::string("GetMessage(") + key.GetText() + ")");
    return common::Result();
}

common::Result FakeMailerProxy::GetMessageDetail(const OruString& key, char* previewBuffer,
                                                 uint32_t previewCapacity, uint32_t* previewLength,
                                                 uint8_t* dataBuffer, uint32_t dataCapacity,
                                                 uint32_t* dataLength, uint8_t markUsed) {
    // The job keeps the caller's raw pointers and the worker writes through them later, so they
    // must stay valid until the job is answered. Either buffer may be null, but both length
    // pointers must be real.
    Job job{mailer::kJobTypeGetMessageDetail};
    job.preview = previewBuffer;
    job.previewCapacity = previewCapacity;
    job.previewLength = previewLength;
    job.data = dataBuffer;
    job.dataCapacity = dataCapacity;
    job.dataLength = dataLength;
    Queue(job, std::string("GetMessageDetail(") + key.GetText() + "," + std::to_string(previewCapacity) +
                   "," + std::to_string(dataCapacity) + "," + std::to_string(markUsed) + ")");
    return common::Result();
}

common::Result FakeMailerProxy::SendMessage(const core::MessageParam& message) {
    Queue(Job{mailer::kJobTypeSendMessage},
          "SendMessage(" + std::to_string(message.GetDestinations().Count()) + ")");
    return common::Result();
}

// Holds the lock except while it waits, sleeps out a cancel delay or notifies, so other threads
// can script, queue and cancel in between.
void FakeMailerProxy::WorkerMain() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [&] { return stop_ || !jobs_.empty(); });
        if (stop_) {
            return;
        }
        Job job = jobs_.front();
        jobs_.pop_front();
        running_ = true;
        // Cleared for each job, so a cancel that came too late for the last one does not hit the
        // next.
        cancelRequested_ = false;
        int32_t result = 0;
        int32_t errorCode = 0;
        bool writeLengths = false;
        // Ends without the scripted delay or the cancel delay. writeLengths also stays false, so a
        // data job ended this way writes nothing to its caller.
        if (job.type < 0) {  // cancelled by Terminate before it started
            job.type = -1 - job.type;
            result = mailer::kJobResultCancelled;
        } else {
            const Answer answer = answers_[job.type];
            writeLengths = answer.writeLengthsAlways;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer.delayMs);
            auto over = [&] { return stop_ || cancelRequested_; };
            if (answer.silent) {
                changed_.wait(guard, over);
            } else {
                // Returns at the deadline or earlier on a stop or cancel. A delay of 0 answers at
                // once.
                changed_.wait_until(guard, deadline, over);
            }
            // A stop wins over a cancel, and the job ends with no notification.
            if (stop_) {
                running_ = false;
                return;
            }
            if (cancelRequested_) {
                const uint32_t delay = g_cancelDelayMs.load();
                // Slept without the lock, so a slow cancel does not block callers on other
                // threads.
                guard.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                guard.lock();
                result = mailer::kJobResultCancelled;
            } else {
                result = answer.result;
                errorCode = answer.errorCode;
            }
        }
        // Terminate reports success even when it was cancelled or scripted to fail; a scripted
        // delay or silence still applies to it.
        if (job.type == mailer::kJobTypeTerminate) {
            result = 0;
            errorCode = 0;
        }
        if (job.type == mailer::kJobTypeGetMessageDetail && (result == 0 || writeLengths)) {
            // Cut to the caller's capacity, and the cut length is what gets reported: 10 bytes of
            // preview into a capacity of 4 copies 4 and writes 4. No terminator is added.
            const uint32_t p = std::min<uint32_t>(job.previewCapacity, static_cast<uint32_t>(preview_.size()));
            const uint32_t d = std::min<uint32_t>(job.dataCapacity, static_cast<uint32_t>(data_.size()));
            if (job.preview != nullptr) {
                std::memcpy(job.preview, preview_.data(), p);
            }
            if (job.data != nullptr) {
                std::memcpy(job.data, data_.data(), d);
            }
            *job.previewLength = p;
            *job.dataLength = d;
        }
        // Released because Reply takes the same lock for the message, and an observer may call
        // back into the proxy; the mutex is not recursive.
        guard.unlock();
        Reply(job, result, errorCode);
        guard.lock();
        running_ = false;
        changed_.notify_all();
    }
}

void FakeMailerProxy::Reply(const Job& job, int32_t result, int32_t errorCode) {
    // The third field is 1 whenever there is an error code, whatever the result says.
    const mailer::TgoMailerJobResult record(job.type, result, errorCode != 0 ? 1 : 0, errorCode);
    const uint32_t code = CodeOf(job.type);
    // These two carry the scripted message along with the result, even when the job was cancelled.
    // The payload kind has to match the notification type used.
    if (code == mailer::kGetMessageFinished || code == mailer::kGetMessageDetailFinished) {
        mailer::JobResultMessageNotification n(code, -1, -1);
        n.SetPayloadKind(common::kPayloadJobResultAndMessageParam);
        n.SetFirst(record);
        {
            std::lock_guard<std::mutex> guard(lock_);
            n.SetSecond(jobMessage_);
        }
        Notify(n);
    } else {
        mailer::JobResultNotification n(code, -1, -1);
        n.SetPayloadKind(common::kPayloadJobResult);
        n.SetPayload(record);
        Notify(n);
    }
}

}  // namespace core
