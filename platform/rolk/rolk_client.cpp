// The request library's client: one socket to one service, a reader thread
// that takes answers and notifications, and per-thread event bits.
#include "platform/rolk/rolk.h"

#include "platform/appmgr/appmgr_state.h"
#include "platform/kernel/device_path.h"
#include "platform/rolk/rolk_frame.h"
#include "platform/rolk/rolk_state.h"
#include "platform/rolk/rolk_state_internal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kMagic = 0x524f4c4b;  // "ROLK"
// Connect turns this into one deadline shared by the socket connect and the wait for the welcome.
// If connecting takes 500 ms, 1500 ms are left for the welcome.
constexpr int kWelcomeWaitMs = 2000;
// Bounds one blocked send when the service stops reading its socket. When it expires, send fails,
// SendAll returns false and StartCall marks the connection dropped.
constexpr int kSendTimeoutSeconds = 30;

// Shared by all clients in the process, so two clients do not hand out the same id until the
// counter has wrapped.
std::atomic<uint32_t> gNextCallId{1};

// Zero is skipped: after 0xFFFFFFFF the counter wraps to 0, and the loop takes the next value, 1.
// The hello frame carries call id 0, so no call shares it.
uint32_t NextCallId() {
    for (;;) {
        uint32_t id = gNextCallId.fetch_add(1);
        if (id != 0) {
            return id;
        }
    }
}

uint32_t BlockWord(const uint8_t* block, size_t offset) {
    return rolk::LoadWord(block + offset);
}

// The account a hello names: the device of the mail-storage mount point.
std::string MailAccount() {
    char mount[16] = {};
    QelAppMgrState_GetMailMountPoint(mount, sizeof mount);
    // The device is what stands before the colon: "mail1:/data" gives "mail1", and a mount without
    // a colon is taken whole. An empty mount, or one that starts with the colon, falls back to
    // "mail0".
    const char* colon = std::strchr(mount, ':');
    std::string device = colon != nullptr ? std::string(mount, static_cast<size_t>(colon - mount))
                                         : std::string(mount);
    return device.empty() ? std::string("mail0") : device;
}

// Connects to the socket path within the deadline; -1 when nothing accepts.
int ConnectSocket(const std::string& path, Clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy below includes the terminating zero, so a path that exactly fills sun_path is
    // refused too. With Linux's 108 bytes, 107 characters is the longest path.
    if (path.size() >= sizeof(address.sun_path)) {
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking only while connecting, so that a connect cannot outlast the deadline.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) {
            ::close(fd);
            return -1;
        }
        // A full backlog: wait for the service to take the connection.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1 ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            ::close(fd);
            return -1;
        }
    }
    // The rest of the client needs a blocking socket: ReaderLoop takes any recv error but EINTR as
    // the end of the connection, and SendAll does the same for send, so EAGAIN on an idle socket
    // would end it.
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval timeout{kSendTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Reads frames until the welcome; its result, or kRolkErrorNotConnected when
// none came by the deadline. Frames after it stay in the reader.
int32_t AwaitWelcome(int fd, rolk::FrameReader& reader, Clock::time_point deadline,
                     int32_t* refusal) {
    // Bytes already buffered are decoded before the socket is polled, so a welcome that arrives in
    // pieces is put together over several rounds.
    for (;;) {
        rolk::Frame frame;
        rolk::DecodeStatus status = reader.Next(&frame);
        if (status == rolk::DecodeStatus::Malformed) {
            return kRolkErrorNotConnected;
        }
        if (status == rolk::DecodeStatus::Frame) {
            // The welcome must be the first frame. An answer or notification ahead of it fails the
            // connect.
            if (frame.kind != rolk::kFrameWelcome) {
                return kRolkErrorNotConnected;
            }
            *refusal = frame.result;
            // A refusal travels apart from the return code: a welcome with result 5 sets *refusal
            // to 5 and returns kRolkErrorNotConnected. On the other failures *refusal keeps the
            // caller's value, so Connect reports 0 for them.
            return frame.result == 0 ? kRolkOk : kRolkErrorNotConnected;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLIN, 0};
        // The remaining time is tested first because poll takes a negative timeout as "wait
        // forever".
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) {
            return kRolkErrorNotConnected;
        }
        uint8_t bytes[4096];
        ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return kRolkErrorNotConnected;
        }
        reader.Feed(bytes, static_cast<size_t>(n));
    }
}

// A call passes through two threads. StartCall records a Call and sends its frame; the reader
// thread's TakeFrame stores the answer and raises the owner's event bit; Wait sees the bit;
// FetchResult hands out the answer and frees the slot. Both sides meet in the fields under mutex_,
// and cond_ is signalled when one of them changes in a way a sleeper must see.
class ClientImpl final : public RolkClient {
  public:
    // The settings are read from the client's own copy of the block, so the caller's block is not
    // needed after construction. The service name is cut at its field size if it has no
    // terminator.
    explicit ClientImpl(const uint8_t* block) {
        std::memcpy(block_, block, sizeof block_);
        service_.assign(reinterpret_cast<const char*>(block_),
                        strnlen(reinterpret_cast<const char*>(block_), kRolkServiceNameSize));
        uint32_t calls = BlockWord(block_, kRolkParamMaxCalls);
        // A limit of 0 would make StartCall answer busy every time, so it counts as 1.
        maxCalls_ = calls == 0 ? 1 : calls;
        uint32_t request = BlockWord(block_, kRolkParamMaxRequest);
        // Zero and values above the frame limit both mean the frame limit; a smaller value is kept
        // as it is.
        maxRequest_ = request == 0 || request > rolk::kMaxFramePayload ? rolk::kMaxFramePayload
                                                                       : request;
        uint32_t answer = BlockWord(block_, kRolkParamMaxAnswer);
        // The clamp also keeps call frames valid: this value goes out as their answer capacity,
        // and PayloadFits refuses a call whose capacity is above kMaxFramePayload.
        maxAnswer_ = answer == 0 || answer > rolk::kMaxFramePayload ? rolk::kMaxFramePayload
                                                                    : answer;
        // Exactly 1 turns notifications on. With any other value, such as 2, TakeFrame throws them
        // away.
        wantsNotifications_ = BlockWord(block_, kRolkParamNotifications) == 1;
    }

    int32_t Connect(uint32_t, uint32_t, int32_t* status) override;
    int32_t Disconnect() override;
    int32_t AbortAndDisconnect() override;
    int32_t Destroy() override;
    int32_t StartCall(uint32_t method, const void* input, uint32_t inputSize, uint32_t* callId,
                      const RolkCallOptions* options) override;
    int32_t Wait(uint32_t, uint32_t pattern, uint32_t mode, uint32_t* outBits,
                 uint32_t* timeoutUs) override;
    int32_t FetchResult(uint32_t callId, int32_t* serviceResult, void* output, uint32_t* outLength,
                        uint32_t outputSize) override;
    int32_t ReceiveNotification(uint32_t, void* buffer, uint32_t* outLength, uint32_t bufferSize,
                                uint32_t* timeoutUs) override;

    uint32_t magic = kMagic;

  private:
    // Connecting claims the client while Connect works without the lock. Dropped means the stream
    // has ended but Close has not run: the descriptor and the reader thread are still held, and
    // answers that arrived earlier can still be fetched.
    enum class State { Idle, Connecting, Connected, Dropped };

    // One slot, taken by StartCall and held until FetchResult removes it or the connection is
    // closed. An answered call still counts against maxCalls_ until it is fetched.
    struct Call {
        uint32_t id = 0;
        // Several calls may share a bit; FetchResult raises it again while another answered call
        // of the same thread still needs it.
        uint32_t bit = 0;
        std::thread::id owner;
        bool answered = false;
        int32_t result = 0;
        std::vector<uint8_t> answer;
    };

    // Counts the threads inside the client, for Destroy.
    class Inside {
      public:
        explicit Inside(ClientImpl* client) : client_(client) { client_->inside_.fetch_add(1); }
        ~Inside() { client_->inside_.fetch_sub(1); }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

      private:
        ClientImpl* client_;
    };

    void ReaderLoop(int fd, uint64_t generation, rolk::FrameReader reader);
    void TakeFrame(const rolk::Frame& frame);
    // Ends the connection: waiters wake, calls are forgotten.
    void Close();
    Call* FindCall(uint32_t id);
    // Waits on the condition until the deadline; false once it passed.
    bool WaitUntil(std::unique_lock<std::mutex>& hold, const Clock::time_point* deadline);

    uint8_t block_[kRolkParamBlockSize];
    std::string service_;
    uint32_t maxCalls_ = 1;
    uint32_t maxRequest_ = rolk::kMaxFramePayload;
    uint32_t maxAnswer_ = rolk::kMaxFramePayload;
    bool wantsNotifications_ = false;

    std::mutex mutex_;
    std::condition_variable cond_;
    // Held for a whole frame, so frames from two threads cannot mix on the stream. Close takes it
    // before closing the descriptor, which keeps the number from being reused under a sender.
    std::mutex writeMutex_;  // taken before mutex_
    State state_ = State::Idle;
    // Goes up on each successful Connect and on Close, so a sleeping thread can tell that its
    // connection ended even if a new one is already up. A waiter that entered at 3 finds 5 after a
    // close and a reconnect, and returns kRolkErrorNotConnected although the state is Connected.
    uint64_t generation_ = 0;
    int fd_ = -1;
    std::thread reader_;
    std::vector<Call> calls_;
    // Event bits by thread. Wait reads only the caller's entry and erases it when no bit is left.
    std::map<std::thread::id, uint32_t> raised_;
    std::deque<std::vector<uint8_t>> notifications_;
    std::atomic<int> inside_{0};
};

// The pointer leads into calls_, so it holds only while mutex_ is held and until a call is added
// or erased.
ClientImpl::Call* ClientImpl::FindCall(uint32_t id) {
    for (Call& call : calls_) {
        if (call.id == id) {
            return &call;
        }
    }
    return nullptr;
}

// True does not mean that anything happened, since a condition variable may wake without cause;
// callers loop and test their state again. A null deadline waits without limit.
bool ClientImpl::WaitUntil(std::unique_lock<std::mutex>& hold, const Clock::time_point* deadline) {
    if (deadline == nullptr) {
        cond_.wait(hold);
        return true;
    }
    return cond_.wait_until(hold, *deadline) != std::cv_status::timeout ||
           Clock::now() < *deadline;
}

int32_t ClientImpl::Connect(uint32_t, uint32_t, int32_t* status) {
    int32_t scripted = 0;
    // When a scripted result is set, it is returned before the state, the socket or the out
    // parameters are touched. The other methods of the client begin the same way.
    if (qelplatform::RolkScripted(kRolkOpConnect, &scripted)) {
        return scripted;
    }
    Inside inside(this);
    if (status != nullptr) {
        *status = 0;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (state_ != State::Idle) {
            return kRolkErrorInUse;
        }
        // The mutex is released for the slow work that follows. A second Connect then gets
        // kRolkErrorInUse, and StartCall, Wait and the other readers of the state answer
        // kRolkErrorNotConnected.
        state_ = State::Connecting;
    }
    // Each failure has to go through here: without the step back to Idle, later Connect calls
    // would be told the client is in use. It takes mutex_ itself, so it must be called without it.
    auto fail = [&](int32_t refusal) {
        if (status != nullptr) {
            *status = refusal;
        }
        std::lock_guard<std::mutex> hold(mutex_);
        state_ = State::Idle;
        return kRolkErrorNotConnected;
    };
    char root[PATH_MAX];
    if (service_.empty() || !qelplatform::RootFolder(root, sizeof root)) {
        return fail(0);
    }
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWelcomeWaitMs);
    int fd = ConnectSocket(std::string(root) + "/run/" + service_, deadline);
    if (fd < 0) {
        return fail(0);
    }
    std::string account = MailAccount();
    std::vector<uint8_t> hello = rolk::MakeHelloPayload(
        block_, static_cast<uint32_t>(::getpid()), account.c_str());
    rolk::FrameReader reader(rolk::FrameSide::Client);
    int32_t refusal = 0;
    // The hello has to go out first, and the socket is not shared with other threads until the
    // welcome has come, so writeMutex_ is not needed here.
    if (!rolk::SendAll(fd, rolk::EncodeFrame(rolk::kFrameHello, 0, 0, 0, 0, hello.data(),
                                             hello.size())) ||
        AwaitWelcome(fd, reader, deadline, &refusal) != kRolkOk) {
        ::close(fd);
        return fail(refusal);
    }
    std::lock_guard<std::mutex> hold(mutex_);
    fd_ = fd;
    state_ = State::Connected;
    ++generation_;
    calls_.clear();
    raised_.clear();
    notifications_.clear();
    // The reader moves along with any frames that arrived together with the welcome. The thread
    // starts under mutex_, so it cannot deliver a frame before the new state is complete.
    reader_ = std::thread(&ClientImpl::ReaderLoop, this, fd, generation_, std::move(reader));
    return kRolkOk;
}

void ClientImpl::ReaderLoop(int fd, uint64_t generation, rolk::FrameReader reader) {
    bool healthy = true;
    while (healthy) {
        rolk::Frame frame;
        rolk::DecodeStatus status;
        // Buffered frames are emptied before each recv. Frames that came in with the welcome would
        // otherwise sit until the service sent something more.
        while ((status = reader.Next(&frame)) == rolk::DecodeStatus::Frame) {
            TakeFrame(frame);
        }
        if (status == rolk::DecodeStatus::Malformed) {
            break;
        }
        uint8_t bytes[16384];
        ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the stream. It is also how the shutdown in Close or StartCall gets
        // this thread out of a blocking recv.
        if (n <= 0) {
            healthy = false;
        } else {
            reader.Feed(bytes, static_cast<size_t>(n));
        }
    }
    std::lock_guard<std::mutex> hold(mutex_);
    // Close raises the generation and sets Idle before it joins this thread, so a reader that ends
    // because of Close leaves the state alone.
    if (generation_ == generation && state_ == State::Connected) {
        state_ = State::Dropped;
        // The service cannot answer any more; a malformed stream is cut here.
        ::shutdown(fd, SHUT_RDWR);
    }
    // Threads in Wait wake to find the connection dropped, instead of sleeping out their timeout.
    cond_.notify_all();
}

void ClientImpl::TakeFrame(const rolk::Frame& frame) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (frame.kind == rolk::kFrameAnswer) {
        Call* call = FindCall(frame.callId);
        // An answer to an id no longer in calls_ is ignored, and so is a second answer to the same
        // call: the first one stands.
        if (call == nullptr || call->answered) {
            return;
        }
        call->answered = true;
        call->result = frame.result;
        call->answer = frame.payload;
        // The bit goes to the thread that started the call. Another thread waiting for the same
        // bit value is not satisfied by it.
        raised_[call->owner] |= call->bit;
    } else if (frame.kind == rolk::kFrameNotification) {
        if (!wantsNotifications_) {
            return;
        }
        // When the queue is full the oldest notification gives way, so a client that never reads
        // them holds at most kRolkNotificationQueue.
        if (notifications_.size() >= kRolkNotificationQueue) {
            notifications_.pop_front();
        }
        notifications_.push_back(frame.payload);
    } else {
        return;
    }
    // Wait and ReceiveNotification sleep on the same condition, so waking a single thread could
    // pick one that has no use for this frame.
    cond_.notify_all();
}

// The order matters: the state is cleared under mutex_, shutdown unblocks the reader and any
// sender, the reader is joined, and only then is the descriptor closed. Of two threads closing at
// once, the second finds Idle and returns.
void ClientImpl::Close() {
    int fd = -1;
    std::thread reader;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (state_ != State::Connected && state_ != State::Dropped) {
            return;
        }
        fd = fd_;
        fd_ = -1;
        reader = std::move(reader_);
        state_ = State::Idle;
        ++generation_;
        calls_.clear();
        raised_.clear();
        notifications_.clear();
        cond_.notify_all();
    }
    ::shutdown(fd, SHUT_RDWR);
    // Joined without mutex_, because the reader needs that lock to deliver its last frame and to
    // finish.
    if (reader.joinable()) {
        reader.join();
    }
    // Waits for a StartCall that is still sending; the shutdown above makes its send fail, so it
    // lets go of the lock.
    std::lock_guard<std::mutex> write(writeMutex_);
    ::close(fd);
}

int32_t ClientImpl::Disconnect() {
    int32_t scripted = 0;
    if (qelplatform::RolkScripted(kRolkOpDisconnect, &scripted)) {
        return scripted;
    }
    Inside inside(this);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Answered calls that were not fetched count too, so each result must be taken before a
        // live connection can be ended this way. A dropped connection is closed whatever is
        // pending.
        if (state_ == State::Connected && !calls_.empty()) {
            return kRolkErrorInUse;
        }
    }
    Close();
    return kRolkOk;
}

// Unlike Disconnect, this gives up pending calls: their slots are cleared, and threads asleep in
// Wait return kRolkErrorNotConnected.
int32_t ClientImpl::AbortAndDisconnect() {
    int32_t scripted = 0;
    if (qelplatform::RolkScripted(kRolkOpAbortAndDisconnect, &scripted)) {
        return scripted;
    }
    Inside inside(this);
    Close();
    return kRolkOk;
}

int32_t ClientImpl::Destroy() {
    int32_t scripted = 0;
    if (qelplatform::RolkScripted(kRolkOpDestroy, &scripted)) {
        return scripted;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // The client must be disconnected first, even after a drop, since Dropped still holds a
        // thread and a descriptor. Destroy does not count itself in inside_, or it could never
        // succeed.
        if (state_ != State::Idle || inside_.load() > 0) {
            return kRolkErrorInUse;
        }
    }
    magic = 0;
    // Rolk_CreateClient built the object in the caller's work memory, so only the destructor runs
    // and the memory stays with the caller. The block above has ended, so mutex_ is not destroyed
    // while locked.
    this->~ClientImpl();
    return kRolkOk;
}

int32_t ClientImpl::StartCall(uint32_t method, const void* input, uint32_t inputSize,
                              uint32_t* callId, const RolkCallOptions* options) {
    int32_t scripted = 0;
    if (qelplatform::RolkScripted(kRolkOpStartCall, &scripted)) {
        return scripted;
    }
    Inside inside(this);
    if (callId == nullptr || options == nullptr || options->eventBit == 0 ||
        (input == nullptr && inputSize != 0) || inputSize > maxRequest_) {
        return kRolkErrorInvalidArgument;
    }
    // Taken before mutex_ and kept through the send, in the order given at its declaration.
    std::lock_guard<std::mutex> write(writeMutex_);
    uint32_t id = 0;
    int fd = -1;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (state_ == State::Dropped) {
            return kRolkErrorPeerGone;
        }
        if (state_ != State::Connected) {
            return kRolkErrorNotConnected;
        }
        // With a limit of 2, two answered but unfetched calls are enough to make the third start
        // busy.
        if (calls_.size() >= maxCalls_) {
            return kRolkErrorBusy;
        }
        id = NextCallId();
        Call call;
        call.id = id;
        call.bit = options->eventBit;
        call.owner = std::this_thread::get_id();
        // The call is recorded before its frame is sent, because the answer can arrive before
        // SendAll returns and TakeFrame drops answers to ids it does not know.
        calls_.push_back(std::move(call));
        fd = fd_;
    }
    // Sent without mutex_, so the reader can go on delivering answers while this send is blocked.
    if (!rolk::SendAll(fd, rolk::EncodeFrame(rolk::kFrameCall, id, method, 0, maxAnswer_, input,
                                             inputSize))) {
        std::lock_guard<std::mutex> hold(mutex_);
        // Looked up again by id: the lock was released during the send, so other threads may have
        // changed calls_.
        for (auto it = calls_.begin(); it != calls_.end(); ++it) {
            if (it->id == id) {
                calls_.erase(it);
                break;
            }
        }
        if (state_ == State::Connected) {
            state_ = State::Dropped;
            ::shutdown(fd, SHUT_RDWR);
        }
        cond_.notify_all();
        return state_ == State::Dropped ? kRolkErrorPeerGone : kRolkErrorNotConnected;
    }
    *callId = id;
    return kRolkOk;
}

int32_t ClientImpl::Wait(uint32_t, uint32_t pattern, uint32_t mode, uint32_t* outBits,
                         uint32_t* timeoutUs) {
    int32_t scripted = 0;
    if (qelplatform::RolkScripted(kRolkOpWait, &scripted)) {
        return scripted;
    }
    Inside inside(this);
    // An empty pattern would count as met in the all-bits mode with no bit raised, and the code
    // below would then use the end iterator.
    if (pattern == 0 || (mode & ~(kRolkWaitOr | kRolkWaitClearAll | kRolkWaitClearPattern)) != 0) {
        return kRolkErrorInvalidArgument;
    }
    Clock::time_point deadline;
    if (timeoutUs != nullptr) {
        deadline = Clock::now() + std::chrono::microseconds(*timeoutUs);
    }
    std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold(mutex_);
    uint64_t generation = generation_;
    int32_t result = kRolkOk;
    for (;;) {
        auto found = raised_.find(self);
        uint32_t bits = found == raised_.end() ? 0 : found->second;
        // With bits 0101 and pattern 0110, kRolkWaitOr is met by the shared bit 0100, while the
        // default mode still waits for 0010.
        bool met = (mode & kRolkWaitOr) != 0 ? (bits & pattern) != 0
                                             : (bits & pattern) == pattern;
        if (generation != generation_ || state_ == State::Idle || state_ == State::Connecting) {
            result = kRolkErrorNotConnected;
            break;
        }
        // Tested before the dropped state, so an answer that came in ahead of the drop is still
        // reported.
        if (met) {
            if (outBits != nullptr) {
                *outBits = bits;
            }
            // *outBits has the bits from before the clearing. With bits 0101 and pattern 0100,
            // clear-all leaves nothing and clear-pattern leaves 0001; if both flags are set,
            // clear-all wins.
            if ((mode & kRolkWaitClearAll) != 0) {
                found->second = 0;
            } else if ((mode & kRolkWaitClearPattern) != 0) {
                found->second &= ~(bits & pattern);
            }
            if (found->second == 0) {
                raised_.erase(found);
            }
            break;
        }
        if (state_ == State::Dropped) {
            result = kRolkErrorPeerGone;
            break;
        }
        if (!WaitUntil(hold, timeoutUs != nullptr ? &deadline : nullptr)) {
            result = kRolkErrorWaitTimeout;
            break;
        }
    }
    // The time left is written back: 1000000 in and a bit after 300000 gives about 700000. A
    // timeout gives 0, while a lost connection still reports what was left.
    if (timeoutUs != nullptr) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        *timeoutUs = result == kRolkErrorWaitTimeout || left.count() <= 0
                         ? 0
                         : static_cast<uint32_t>(left.count());
    }
    return result;
}

int32_t ClientImpl::FetchResult(uint32_t callId, int32_t* serviceResult, void* output,
                                uint32_t* outLength, uint32_t outputSize) {
    int32_t scripted = 0;
    if (qelplatform::RolkScripted(kRolkOpFetchResult, &scripted)) {
        return scripted;
    }
    Inside inside(this);
    if (output == nullptr && outputSize != 0) {
        return kRolkErrorInvalidArgument;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    if (state_ == State::Idle || state_ == State::Connecting) {
        return kRolkErrorNotConnected;
    }
    Call* call = FindCall(callId);
    if (call == nullptr) {
        return kRolkErrorInvalidArgument;
    }
    // An unanswered call stays in place and reports busy, so the caller can try again. After a
    // drop no answer can come, so the slot is freed and the call fails for good.
    if (!call->answered) {
        if (state_ == State::Dropped) {
            calls_.erase(calls_.begin() + (call - calls_.data()));
            return kRolkErrorPeerGone;
        }
        return kRolkErrorBusy;
    }
    uint32_t length = static_cast<uint32_t>(call->answer.size());
    // A 100-byte answer fetched into 64 bytes gives 64 bytes and a length of 64. The call is
    // erased below, so the rest cannot be fetched later.
    if (length > outputSize) {
        length = outputSize;
    }
    if (length > 0) {
        std::memcpy(output, call->answer.data(), length);
    }
    if (outLength != nullptr) {
        *outLength = length;
    }
    if (serviceResult != nullptr) {
        *serviceResult = call->result;
    }
    // Copied out first, because erasing the call invalidates the pointer.
    uint32_t bit = call->bit;
    std::thread::id owner = call->owner;
    calls_.erase(calls_.begin() + (call - calls_.data()));
    // Two answers on one bit raise it once, and a clearing Wait takes it for both. After the first
    // fetch the bit is raised again, so the next Wait finds the second answer.
    for (const Call& other : calls_) {
        if (other.answered && other.owner == owner && other.bit == bit) {
            raised_[owner] |= bit;
            cond_.notify_all();
            break;
        }
    }
    return kRolkOk;
}

int32_t ClientImpl::ReceiveNotification(uint32_t, void* buffer, uint32_t* outLength,
                                        uint32_t bufferSize, uint32_t* timeoutUs) {
    int32_t scripted = 0;
    if (qelplatform::RolkScripted(kRolkOpReceiveNotification, &scripted)) {
        return scripted;
    }
    Inside inside(this);
    if (buffer == nullptr && bufferSize != 0) {
        return kRolkErrorInvalidArgument;
    }
    Clock::time_point deadline;
    if (timeoutUs != nullptr) {
        deadline = Clock::now() + std::chrono::microseconds(*timeoutUs);
    }
    std::unique_lock<std::mutex> hold(mutex_);
    uint64_t generation = generation_;
    int32_t result = kRolkOk;
    for (;;) {
        // Checked before the queue, so a notification of a newer connection is not given to a
        // thread that began waiting on an older one.
        if (generation != generation_ || state_ == State::Idle || state_ == State::Connecting) {
            result = kRolkErrorNotConnected;
            break;
        }
        if (!notifications_.empty()) {
            // Each notification goes to one caller and leaves the queue even if the buffer is too
            // small; what does not fit is dropped.
            std::vector<uint8_t> note = std::move(notifications_.front());
            notifications_.pop_front();
            uint32_t length = static_cast<uint32_t>(note.size());
            if (length > bufferSize) {
                length = bufferSize;
            }
            if (length > 0) {
                std::memcpy(buffer, note.data(), length);
            }
            if (outLength != nullptr) {
                *outLength = length;
            }
            break;
        }
        // A dropped connection brings no more; the wait runs out as usual.
        if (!WaitUntil(hold, timeoutUs != nullptr ? &deadline : nullptr)) {
            result = kRolkErrorNoNotification;
            break;
        }
    }
    // Any failure writes 0 here, a lost connection included, unlike in Wait.
    if (timeoutUs != nullptr) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        *timeoutUs = result != kRolkOk || left.count() <= 0 ? 0
                                                            : static_cast<uint32_t>(left.count());
    }
    return result;
}

}  // namespace

extern "C" {

uint32_t Rolk_GetClientWorkSize(const void* paramBlock) {
    if (paramBlock == nullptr) {
        return 0;
    }
    // Rounds the size up to a multiple of 64: 600 bytes would become 640. The block is only tested
    // for null, so the size does not depend on its settings.
    return static_cast<uint32_t>((sizeof(ClientImpl) + 63) / 64 * 64);
}

int32_t Rolk_CreateClient(RolkClient** client, const void* paramBlock, uint32_t reserved,
                          void* workMemory) {
    // The object is built in place, so the caller's memory must already have the alignment of
    // ClientImpl.
    if (client == nullptr || paramBlock == nullptr || workMemory == nullptr || reserved != 0 ||
        reinterpret_cast<uintptr_t>(workMemory) % alignof(ClientImpl) != 0) {
        return kRolkErrorInvalidArgument;
    }
    int32_t scripted = 0;
    if (qelplatform::RolkScripted(kRolkOpCreateClient, &scripted)) {
        return scripted;
    }
    const auto* block = static_cast<const uint8_t*>(paramBlock);
    size_t nameLength = strnlen(reinterpret_cast<const char*>(block), kRolkServiceNameSize);
    // A length equal to the field size means that there is no terminator within the field. An
    // empty name is refused as well, since Connect could not form a socket path from it.
    if (nameLength == 0 || nameLength == kRolkServiceNameSize) {
        return kRolkErrorInvalidArgument;
    }
    qelplatform::RolkRecordBlock(block);
    *client = new (workMemory) ClientImpl(block);
    return kRolkOk;
}

}  // extern "C"
