// mailresidentd's service: the proxy service "QelMailProxy" and the resident
// service "QelWubMailRs" on their sockets under DIR/run, the event flag
// "QelWubMailResidentWubMail", the sessions, sends and new lists of the
// accounts under the root, the delivery runner and the control socket.
//
// Every method's record is checked before use: a short record answers
// 0x80686202, a session that is not the connection's account's -10, a UID the
// store refuses -9; paths are built only from names the service made itself.
#pragma once

#include "platform/resident/accounts.h"
#include "platform/resident/call_log.h"
#include "platform/resident/delivery.h"
#include "platform/resident/faults.h"
#include "platform/resident/request_records.h"
#include "platform/rolk/rolk_server.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace resident {

inline constexpr char kProxyName[] = "QelMailProxy";
inline constexpr char kResidentName[] = "QelWubMailRs";
inline constexpr char kCtlName[] = "mailresidentd.ctl";
inline constexpr char kFlagName[] = "QelWubMailResidentWubMail";
inline constexpr uint32_t kBitNewMail = 0x2;
inline constexpr uint32_t kBitSearchDone = 0x100;
// Calls in flight over both services beyond which a call answers busy.
inline constexpr uint32_t kMaxCallsInFlight = 32;
// Sessions kept; the oldest goes when a new one would pass this.
inline constexpr size_t kMaxSessions = 4096;

enum class ServiceKind { Proxy = 0, Resident = 1 };
const char* ServiceLabel(ServiceKind kind);

struct Reply {
    int32_t result = 0;
    Bytes answer;
};

// One call while it runs: what 0x201 and 0x300 look for, and where a delay
// or a pending send learns that it was ended.
struct RunningCall {
    ServiceKind service = ServiceKind::Proxy;
    std::string device;
    uint32_t pid = 0;
    uint32_t method = 0;
    uint32_t firstWord = 0;
    uint32_t secondWord = 0;
    bool ended = false;   // by 0x201 or 0x300
    int32_t endedWith = 0;
};

class ResidentService {
  public:
    explicit ResidentService(std::string root);
    ResidentService(const ResidentService&) = delete;
    ResidentService& operator=(const ResidentService&) = delete;
    ~ResidentService();

    // Creates the flag, recovers and commits the spools, listens on the
    // three sockets. False with *error set.
    bool Start(std::string* error);
    // Closes the sockets (their files removed) and ends the threads.
    void Stop();

    const std::string& Root() const { return root_; }

    // The control commands (ctl_protocol.h parses them); the text to print
    // before "ok", or false with *error.
    bool Control(const std::vector<std::string>& args, std::string* out, std::string* error);

    // Entry points of the two services' endpoints.
    int32_t Hello(ServiceKind service, uint64_t connection, const rolk::Hello& hello,
                  pid_t peerPid);
    void Welcomed(ServiceKind service, uint64_t connection);
    void Call(ServiceKind service, uint64_t connection, const rolk::Frame& call);
    void Closed(ServiceKind service, uint64_t connection);

  private:
    struct Peer {
        std::string device;
        uint32_t pid = 0;
        bool notifications = false;
        uint32_t inFlight = 0;
    };
    struct Session {
        std::string device;
        uint32_t lastDetail = 0;
        int64_t newListAnswered = 0;  // last new-list entry the last 0x8A/0x8B answered
        uint64_t order = 0;
    };
    // A send of an account: kept over proxy restarts until it is answered or
    // forgotten (0x204).
    struct Send {
        uint32_t requestId = 0;
        uint32_t pid = 0;
        bool done = false;
        bool pending = false;
        int32_t result = 0;
        uint32_t reply = 0;
        int32_t percent = 0;
        SendRequest request;
    };
    struct Endpoint;
    using Handler = Reply (ResidentService::*)(const Peer&, const Bytes&, RunningCall&);

    struct MethodRow {
        ServiceKind service;
        uint32_t method;
        size_t minimum;  // shorter records answer 0x80686202
        Handler handler;
    };
    static const MethodRow* FindMethod(ServiceKind service, uint32_t method);
    Reply Run(ServiceKind service, uint64_t connection, const Peer& peer, const rolk::Frame& call,
              RunningCall& running);
    // Sleeps `ms` unless the call is ended first; false when it was.
    bool Delay(RunningCall& running, uint32_t ms);
    // The session of the record when it belongs to the peer's account.
    bool FindSession(const Peer& peer, uint32_t id, Session* out);
    void SetDetail(uint32_t session, uint32_t detail);
    void SetFlagBits(uint32_t bits);
    void NotifyResidents(uint64_t only);
    bool ListenAll(std::string* error);

    // Mail methods (methods_mail.cpp).
    Reply Accept(const Peer&, const Bytes&, RunningCall&);
    Reply OpenSession(const Peer&, const Bytes&, RunningCall&);
    Reply CloseSession(const Peer&, const Bytes&, RunningCall&);
    Reply SetFlags(const Peer&, const Bytes&, RunningCall&);
    Reply FetchFull(const Peer&, const Bytes&, RunningCall&);
    Reply FetchProgress(const Peer&, const Bytes&, RunningCall&);
    Reply CommitSpool(const Peer&, const Bytes&, RunningCall&);
    Reply NewList(const Peer&, const Bytes&, RunningCall&);
    Reply DropNewList(const Peer&, const Bytes&, RunningCall&);
    Reply FolderCounts(const Peer&, const Bytes&, RunningCall&);
    Reply LastDetail(const Peer&, const Bytes&, RunningCall&);
    Reply GroupCommand(const Peer&, const Bytes&, RunningCall&);
    Reply EndReceive(const Peer&, const Bytes&, RunningCall&);
    Reply SearchInvite(const Peer&, const Bytes&, RunningCall&);
    Reply InviteNotice(const Peer&, const Bytes&, RunningCall&);
    // Send methods (methods_send.cpp).
    Reply AttachDirectory(const Peer&, const Bytes&, RunningCall&);
    Reply SendMessage(const Peer&, const Bytes&, RunningCall&);
    Reply ResumeSend(const Peer&, const Bytes&, RunningCall&);
    Reply ForgetSend(const Peer&, const Bytes&, RunningCall&);
    Reply WithdrawSend(const Peer&, const Bytes&, RunningCall&);
    Reply SendProgress(const Peer&, const Bytes&, RunningCall&);
    // Checks, copies and spools the send (or leaves it pending); the reply.
    Reply CarryOut(const Peer& peer, Send& send, RunningCall& running);

    // Runs BODY on a detached thread that Stop waits for; mutex_ must be held.
    void StartTimerLocked(std::function<void()> body);

    std::string root_;
    AccountTable accounts_;
    Faults faults_;
    CallLog log_;
    Delivery delivery_;
    int32_t flag_ = -1;

    std::unique_ptr<Endpoint> proxyEndpoint_;
    std::unique_ptr<Endpoint> residentEndpoint_;
    rolk::Server proxy_;
    rolk::Server resident_;

    std::mutex mutex_;
    std::condition_variable cond_;
    std::map<uint64_t, Peer> peers_[2];
    std::map<uint32_t, Session> sessions_;
    uint32_t nextSession_ = 0x1001;
    uint64_t sessionOrder_ = 0;
    std::map<std::string, std::set<uint32_t>> attachDirs_;  // device -> pids handed out
    std::map<std::string, Send> sends_;                    // device -> its send
    std::map<std::string, std::map<uint32_t, int32_t>> fetchPercent_;  // device -> word -> %
    std::vector<RunningCall*> running_;
    uint32_t inFlight_ = 0;
    uint32_t mostOnOne_ = 0;
    uint32_t activeTimers_ = 0;  // detached timer threads still running
    bool stopping_ = false;

    std::unique_ptr<class CtlServer> ctl_;
};

}  // namespace resident
