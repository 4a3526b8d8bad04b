/*
 * Takes calls from the proxy and resident sockets, decides whether each may run, and sends back
 * its answer. Both servers feed one object: Hello records a connection as a Peer, Call looks that
 * Peer up, lets the fault plan delay or replace the call, and otherwise Run dispatches it through
 * a method table. Peers, sessions, running calls, the counters and stopping_ are shared under
 * mutex_, while cond_ wakes delayed calls and the wait inside Stop. Start brings up the event
 * flag, accounts and delivery before the sockets, and Stop ends the sockets, then the timers, then
 * delivery and the flag.
 */
#include "platform/resident/resident_service.h"

#include "platform/kernel/kernel.h"
#include "platform/resident/ctl_protocol.h"
#include "platform/rolk/rolk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace resident {

const char* ServiceLabel(ServiceKind kind) {
    return kind == ServiceKind::Proxy ? "proxy" : "resident";
}

// Adapts one server's callbacks to the shared service by adding which service the connection
// belongs to. The kind selects the half of peers_, so equal connection numbers on the two servers
// stay apart.
struct ResidentService::Endpoint : rolk::ServerHandler {
    Endpoint(ResidentService* service, ServiceKind which) : owner(service), kind(which) {}
    int32_t OnHello(uint64_t connection, const rolk::Hello& hello, pid_t peerPid) override {
        return owner->Hello(kind, connection, hello, peerPid);
    }
    void OnWelcomed(uint64_t connection) override { owner->Welcomed(kind, connection); }
    void OnCall(uint64_t connection, const rolk::Frame& call) override {
        owner->Call(kind, connection, call);
    }
    void OnClosed(uint64_t connection) override { owner->Closed(kind, connection); }

    ResidentService* owner;
    ServiceKind kind;
};

// The class declares accounts_ and faults_ before delivery_, so both exist when delivery_ is built
// from them; keep that order. The callback lets delivery raise event bits through SetFlagBits.
ResidentService::ResidentService(std::string root)
    : root_(std::move(root)),
      accounts_(root_),
      delivery_(root_, accounts_, faults_, [this](uint32_t bits) { SetFlagBits(bits); }) {
    proxyEndpoint_ = std::make_unique<Endpoint>(this, ServiceKind::Proxy);
    residentEndpoint_ = std::make_unique<Endpoint>(this, ServiceKind::Resident);
}

ResidentService::~ResidentService() {
    Stop();
}

bool ResidentService::ListenAll(std::string* error) {
    std::string run = root_ + "/run/";
    return proxy_.Listen(run + kProxyName, error) && resident_.Listen(run + kResidentName, error);
}

bool ResidentService::Start(std::string* error) {
    // Comes first because SetFlagBits drops bits while flag_ is negative, and delivery may raise
    // some as soon as it starts.
    flag_ = Threadmgr_CreateEventFlag(kFlagName, 0, 0);
    if (flag_ < 0) {
        *error = "cannot create the event flag " + std::string(kFlagName);
        return false;
    }
    accounts_.Rescan();
    delivery_.Start();
    ctl_ = std::make_unique<CtlServer>(this);
    // All three sockets listen before either server starts, and the first failure skips the
    // remaining steps. What was already started then stays up until Stop or the destructor ends
    // it.
    if (!ListenAll(error) || !ctl_->Listen(root_ + "/run/" + kCtlName, error) ||
        !proxy_.Start(proxyEndpoint_.get()) || !resident_.Start(residentEndpoint_.get())) {
        // The servers' Start calls get no error pointer, so their failure needs a general text
        // here.
        if (error->empty()) {
            *error = "cannot start the services";
        }
        return false;
    }
    return true;
}

void ResidentService::Stop() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // The first call does the work; later ones, such as the destructor's after an explicit
        // Stop, return here.
        if (stopping_) {
            return;
        }
        stopping_ = true;
        // Each pointer leads to a RunningCall on the stack of a Call still in progress. Marking it
        // ended makes a waiting Delay return false, and that call then answers kResultCallEnded.
        for (RunningCall* call : running_) {
            call->ended = true;
            call->endedWith = kResultCallEnded;
        }
        cond_.notify_all();
    }
    // Null when Start was not run or failed at the event flag.
    if (ctl_) {
        ctl_->Stop();
    }
    // mutex_ is released by now, because a Call that is finishing needs it to take itself off
    // running_.
    proxy_.Stop();
    resident_.Stop();
    {
        // The timers wait on cond_ for stopping_, so they end promptly.
        std::unique_lock<std::mutex> wait(mutex_);
        cond_.wait(wait, [this]() { return activeTimers_ == 0; });
    }
    // Delivery's callback uses flag_, so delivery ends before the flag is closed.
    delivery_.Stop();
    if (flag_ >= 0) {
        Threadmgr_CloseEventFlag(flag_);
        flag_ = -1;
    }
}

void ResidentService::StartTimerLocked(std::function<void()> body) {
    // Detached, so a finished timer gives its thread back at once instead of
    // waiting for Stop; the count lets Stop wait for the running ones.
    ++activeTimers_;
    std::thread([this, body = std::move(body)]() {
        body();
        std::lock_guard<std::mutex> hold(mutex_);
        // The body ran without mutex_, so it may lock it itself. The notify happens under the
        // lock: Stop cannot leave its wait, and cond_ cannot be destroyed, before notify_all has
        // returned.
        if (--activeTimers_ == 0) {
            cond_.notify_all();
        }
    }).detach();
}

int32_t ResidentService::Hello(ServiceKind service, uint64_t connection,
                               const rolk::Hello& hello, pid_t peerPid) {
    // The hello's pid must be the socket's own peer: sends and attachment
    // folders are tied to it.
    if (peerPid <= 0 || static_cast<pid_t>(hello.pid) != peerPid) {
        return kResultBadRequest;
    }
    std::optional<Account> account = accounts_.ByDevice(hello.account);
    // A well-formed device that is not in the table gets one rescan, so an account added after
    // Start is found without a restart. Malformed names are refused without the scan.
    if (!account && AccountTable::ValidDevice(hello.account)) {
        accounts_.Rescan();
        account = accounts_.ByDevice(hello.account);
    }
    if (!account) {
        return kResultUnknownSession;
    }
    Peer peer;
    peer.device = account->device;
    peer.pid = hello.pid;
    peer.notifications = rolk::LoadWord(hello.block + kRolkParamNotifications) == 1;
    // Locked only for the insert, so the account lookup and a possible rescan do not hold up other
    // calls.
    std::lock_guard<std::mutex> hold(mutex_);
    peers_[static_cast<int>(service)][connection] = peer;
    return 0;
}

void ResidentService::Welcomed(ServiceKind service, uint64_t connection) {
    // Each new resident connection hears that the proxy service is there.
    if (service == ServiceKind::Resident) {
        NotifyResidents(connection);
    }
}

// A call still running for this connection carries on with its own copy of the Peer; Call copes
// with the entry being gone when it finishes.
void ResidentService::Closed(ServiceKind service, uint64_t connection) {
    std::lock_guard<std::mutex> hold(mutex_);
    peers_[static_cast<int>(service)].erase(connection);
}

// An `only` of 0 addresses every resident connection that asked for notifications. The ids are
// gathered under mutex_ and the sending is done after its release.
void ResidentService::NotifyResidents(uint64_t only) {
    std::vector<uint64_t> targets;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (const auto& [id, peer] : peers_[static_cast<int>(ServiceKind::Resident)]) {
            if (peer.notifications && (only == 0 || id == only)) {
                targets.push_back(id);
            }
        }
    }
    static const uint8_t kProxyUp[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    for (uint64_t id : targets) {
        if (!faults_.TakeDropNotification()) {
            resident_.Notify(id, kProxyUp, sizeof kProxyUp);
        }
    }
}

void ResidentService::SetFlagBits(uint32_t bits) {
    // The fault settings may remove bits; when none are left the event flag is not touched.
    uint32_t kept = faults_.FilterBits(bits);
    if (kept != 0 && flag_ >= 0) {
        (void)Threadmgr_SetEventFlag(flag_, kept);
    }
}

// Another account's session gives the same false as an unknown id. *out receives a copy, so
// changing it does not alter the table.
bool ResidentService::FindSession(const Peer& peer, uint32_t id, Session* out) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = sessions_.find(id);
    if (found == sessions_.end() || found->second.device != peer.device) {
        return false;
    }
    if (out != nullptr) {
        *out = found->second;
    }
    return true;
}

// An id without a session is ignored, which matters because Call passes an unchecked payload word
// here.
void ResidentService::SetDetail(uint32_t session, uint32_t detail) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = sessions_.find(session);
    if (found != sessions_.end()) {
        found->second.lastDetail = detail;
    }
}

bool ResidentService::Delay(RunningCall& running, uint32_t ms) {
    // The deadline is fixed once, so wake-ups meant for others do not lengthen the delay: a 500 ms
    // wait woken after 200 ms goes back to sleep for the remaining 300.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> hold(mutex_);
    while (!running.ended) {
        if (cond_.wait_until(hold, deadline) == std::cv_status::timeout) {
            break;
        }
    }
    // Read again after a time-out, so a call ended right at the deadline still counts as ended.
    return !running.ended;
}

const ResidentService::MethodRow* ResidentService::FindMethod(ServiceKind service,
                                                             uint32_t method) {
    using S = ServiceKind;
    using R = ResidentService;
    // A number is valid only for its own service: 0x8A finds a row for Resident and nullptr for
    // Proxy. Rows sharing a handler, such as 0x88 and 0x89, can be told apart there by
    // running.method.
    static const MethodRow kTable[] = {
        {S::Proxy, 0x00, 0, &R::Accept},
        {S::Proxy, 0x01, kConnectRecordSize, &R::OpenSession},
        {S::Proxy, 0x02, 8, &R::Accept},
        {S::Proxy, 0x0D, 16, &R::FetchFull},
        {S::Proxy, 0x0F, 38, &R::SetFlags},
        {S::Proxy, 0x10, 12, &R::Accept},
        {S::Proxy, 0x1B, 524, &R::FolderCounts},
        {S::Proxy, 0x1C, 8, &R::DropNewList},
        {S::Proxy, 0x1E, 8, &R::CloseSession},
        {S::Proxy, 0x88, 12, &R::CommitSpool},
        {S::Proxy, 0x89, 12, &R::CommitSpool},
        {S::Proxy, 0x8C, 4, &R::AttachDirectory},
        {S::Proxy, 0xFE, 8, &R::LastDetail},
        {S::Proxy, 0x200, kSendRequestSize, &R::SendMessage},
        {S::Proxy, 0x201, 16, &R::WithdrawSend},
        {S::Proxy, 0x203, 8, &R::ResumeSend},
        {S::Proxy, 0x204, 8, &R::ForgetSend},
        {S::Proxy, 0x205, 8, &R::SendProgress},
        {S::Proxy, 0x300, 8, &R::EndReceive},
        {S::Proxy, 0x301, 8, &R::FetchProgress},
        {S::Proxy, 0x1016, 10, &R::GroupCommand},
        {S::Resident, 0x8A, 8, &R::NewList},
        {S::Resident, 0x8B, 8, &R::NewList},
        {S::Resident, 0x2000, 4, &R::Accept},
        {S::Resident, 0x2011, 8, &R::Accept},
        {S::Resident, 0x2021, 4, &R::SearchInvite},
        {S::Resident, 0x2022, kNoticeRecordSize, &R::InviteNotice},
    };
    for (const MethodRow& row : kTable) {
        if (row.service == service && row.method == method) {
            return &row;
        }
    }
    return nullptr;
}

Reply ResidentService::Run(ServiceKind service, uint64_t, const Peer& peer,
                           const rolk::Frame& call, RunningCall& running) {
    const MethodRow* row = FindMethod(service, call.method);
    // The minimum is a lower bound, so longer records pass. Method 0x0F with 37 bytes is refused
    // here, with 38 it reaches SetFlags.
    if (row == nullptr || call.payload.size() < row->minimum) {
        return Reply{kResultBadRequest, {}};
    }
    return (this->*(row->handler))(peer, call.payload, running);
}

void ResidentService::Call(ServiceKind service, uint64_t connection, const rolk::Frame& call) {
    int index = static_cast<int>(service);
    Peer peer;
    // Lives on this stack while running_ points to it, so every path after the push must reach the
    // erase below.
    RunningCall running;
    bool busy = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto found = peers_[index].find(connection);
        if (found == peers_[index].end()) {
            return;
        }
        // Calls arriving during Stop are answered as busy too, and never enter running_ or consult
        // the fault plan.
        if (inFlight_ >= kMaxCallsInFlight || stopping_) {
            busy = true;
        } else {
            ++inFlight_;
            // Keeps the highest number of calls one connection has had in flight at once.
            mostOnOne_ = std::max(mostOnOne_, ++found->second.inFlight);
            peer = found->second;
            running.service = service;
            running.device = peer.device;
            running.pid = peer.pid;
            running.method = call.method;
            running.firstWord = WordAt(call.payload, 0);
            running.secondWord = WordAt(call.payload, 1);
            running_.push_back(&running);
        }
    }
    Reply reply;
    if (busy) {
        reply.result = kResultBusy;
    } else {
        CallPlan plan = faults_.Take(call.method);
        if (plan.delayMs > 0 && !Delay(running, plan.delayMs)) {
            reply.result = running.endedWith;
        } else if (plan.replaced) {
            reply.result = plan.result;
            // A replaced call never reaches its handler. Its answer is zeros, as long as the
            // caller's capacity but at most 1608 bytes: a capacity of 4096 gives 1608, while 16
            // gives 16 and leaves no room for the reply word at bytes 16 to 19.
            reply.answer.assign(std::min<size_t>(call.answerCapacity, 1608), 0);
            if (plan.hasReply && reply.answer.size() >= 20) {
                rolk::StoreWord(reply.answer.data() + 16, plan.reply);
            }
            if (plan.hasDetail) {
                SetDetail(running.secondWord, plan.detail);
            }
        } else {
            reply = Run(service, connection, peer, call, running);
        }
        // Cuts real and replaced answers alike; a negative value means no cut. The sign is tested
        // first because the cast would turn -1 into a huge size.
        if (plan.shortBytes >= 0 && reply.answer.size() > static_cast<size_t>(plan.shortBytes)) {
            reply.answer.resize(static_cast<size_t>(plan.shortBytes));
        }
        std::lock_guard<std::mutex> hold(mutex_);
        // Done under mutex_, so Stop cannot write through the pointer once this frame is gone.
        running_.erase(std::remove(running_.begin(), running_.end(), &running), running_.end());
        --inFlight_;
        // Looked up afresh because the connection may have closed during the call, which would
        // leave the earlier iterator invalid.
        auto found = peers_[index].find(connection);
        if (found != peers_[index].end() && found->second.inFlight > 0) {
            --found->second.inFlight;
        }
    }
    LoggedCall logged;
    logged.service = ServiceLabel(service);
    logged.method = call.method;
    // A busy call never filled peer, so the log shows a dash.
    logged.device = busy ? std::string("-") : peer.device;
    logged.inputSize = call.payload.size();
    logged.result = reply.result;
    logged.input = call.payload;
    log_.Add(std::move(logged));
    rolk::Server& server = service == ServiceKind::Proxy ? proxy_ : resident_;
    // Sent without mutex_ and after the counts were lowered, so a client that calls again on this
    // answer does not find its finished call still counted.
    server.Answer(connection, call, reply.result, reply.answer.data(), reply.answer.size());
}

}  // namespace resident
