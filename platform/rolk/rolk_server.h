// The service side of the request library: one listening Unix socket, its
// connections, and a pool of workers that run the calls. A call is answered
// by Answer, from any thread and at any time, so a slow call holds back no
// other. Static library `rolk_server`; never part of the module.
#pragma once

#include "platform/rolk/rolk_frame.h"

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rolk {

class ServerHandler {
  public:
    virtual ~ServerHandler() = default;
    // A hello on the I/O thread; peerPid is the socket's own peer (not what
    // the hello claims). 0 welcomes the client, anything else refuses it
    // (the welcome carries the code and the connection closes).
    virtual int32_t OnHello(uint64_t connection, const Hello& hello, pid_t peerPid) = 0;
    // After the welcome went out, on the I/O thread.
    virtual void OnWelcomed(uint64_t connection) { (void)connection; }
    // A call on a worker thread; answer it with Server::Answer now or later.
    virtual void OnCall(uint64_t connection, const Frame& call) = 0;
    // The connection closed (the client went, sent a malformed frame, or the
    // server dropped it); on the thread that closed it.
    virtual void OnClosed(uint64_t connection) = 0;
};

class Server {
  public:
    Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    // Binds and listens at `path` (a stale socket file there is replaced).
    // False with *error set when the path is too long for a socket (107
    // bytes) or the socket cannot be made.
    bool Listen(const std::string& path, std::string* error);
    // Starts the I/O thread; the handler must outlive Stop.
    bool Start(ServerHandler* handler);
    // Closes every connection and the listener, removes the socket file and
    // joins the threads (workers finish the calls they run).
    void Stop();
    // Drops every connection and stops listening (socket file removed);
    // Listen and Resume take up the path again.
    void DropAll();
    bool Resume();

    // Sends the call's answer (cut to the call's answer capacity). False when
    // the connection is gone.
    bool Answer(uint64_t connection, const Frame& call, int32_t result, const void* data,
                size_t size);
    // Sends a notification (at most 256 bytes); false when the connection is
    // gone.
    bool Notify(uint64_t connection, const void* data, size_t size);
    // Closes one connection.
    void Drop(uint64_t connection);
    // Welcomed connections now.
    std::vector<uint64_t> Connections();

    static constexpr size_t kMaxSocketPath = 107;

  private:
    struct Connection {
        uint64_t id = 0;
        int fd = -1;
        bool welcomed = false;
        bool closed = false;
        std::mutex writeMutex;
        FrameReader reader{FrameSide::Service};
    };

    void IoLoop();
    void Accept();
    // Reads what the connection has; false when it must close.
    bool ReadFrom(const std::shared_ptr<Connection>& connection);
    void Close(const std::shared_ptr<Connection>& connection);
    bool Send(uint64_t connection, const std::vector<uint8_t>& bytes);
    void Wake();
    void Post(std::function<void()> work);
    void WorkerLoop();

    ServerHandler* handler_ = nullptr;
    std::string path_;
    int listener_ = -1;
    int wakePipe_[2] = {-1, -1};
    bool stopping_ = false;
    std::thread io_;

    std::mutex mutex_;
    std::map<uint64_t, std::shared_ptr<Connection>> connections_;
    uint64_t nextId_ = 1;

    std::mutex workMutex_;
    std::condition_variable workCond_;
    std::deque<std::function<void()>> work_;
    std::vector<std::thread> workers_;
    size_t idleWorkers_ = 0;
    bool workStop_ = false;
};

}  // namespace rolk
